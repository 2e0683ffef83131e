#pragma once

#include <QString>

namespace quorvel::playback {

// [Player] PictureSeconds of the terminal's settings file: how long a
// picture stays on screen.
inline constexpr int DefaultPictureSeconds = 10;
// A missing file or key, or a value below 1, gives the default; values are
// capped at one day.
int readPictureSeconds(const QString& settingsFile);

// Where the player widget sends pictures and sound. Empty means libmpv's own
// choice. A terminal uses the defaults; tests and benchmarks under a virtual
// X server choose a software output through the environment:
// QUORVEL_MPV_VO (for example "x11" or "null") and QUORVEL_MPV_AO ("null").
struct MediaOutputs {
    QString videoOutput;
    QString audioOutput;

    static MediaOutputs fromEnvironment();
};

} // namespace quorvel::playback

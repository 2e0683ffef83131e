#pragma once

#include <QString>

namespace quorvel::playback {

// [Player] PictureSeconds of the terminal's settings file: how long a
// picture stays on screen.
inline constexpr int DefaultPictureSeconds = 10;
// A missing file or key, or a value below 1, gives the default; values are
// capped at one day.
int readPictureSeconds(const QString& settingsFile);
// [Player] HwDec: libmpv's hardware decoding on a terminal ("auto-safe",
// "vaapi", ...); "no" when the file or the key is missing.
QString readHardwareDecoding(const QString& settingsFile);

// libmpv's video outputs that draw into the window they are given, best
// first: OpenGL or Vulkan where the PC has it, else plain X11 images. Left to
// itself libmpv falls back to outputs that open a top-level window of their
// own (SDL, for one) wherever OpenGL does not work: a virtual machine, a PC
// without its graphics driver.
inline constexpr char WindowVideoOutputs[] = "gpu,x11";

// Where the player widget sends pictures and sound. The video output is
// WindowVideoOutputs unless QUORVEL_MPV_VO names another (for example "x11",
// or "null" for tests that need no picture); the sound output is libmpv's
// own choice unless QUORVEL_MPV_AO names one ("null").
struct MediaOutputs {
    QString videoOutput;
    QString audioOutput;

    static MediaOutputs fromEnvironment();
};

} // namespace quorvel::playback

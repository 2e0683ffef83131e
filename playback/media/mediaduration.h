#pragma once

#include <QString>
#include <optional>

namespace quorvel::playback
{

// The length of a clip in seconds, read by a libmpv of its own that opens the
// file without showing or sounding it. std::nullopt for what has no length
// (a picture, a live stream, a file that does not open within `timeoutMs`).
std::optional<double> probeDuration(const QString& entry, int timeoutMs = 5000);

} // namespace quorvel::playback

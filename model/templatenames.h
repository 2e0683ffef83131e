#pragma once

#include "model/consolesettings.h"

#include <QString>

namespace quorvel {

// The name of a template that was never named; such a template is saved
// through "另存为...".
QString untitledName();

// The largest screen side a template may have, in pixels.
inline constexpr int MaxScreenSide = 16384;

// <console folder>/models/, or models/ of the user's data folder for an
// installed console.
QString modelsFolder(const ConsoleSettings& settings);
// <models folder>/<name>.mb
QString templatePath(const ConsoleSettings& settings, const QString& name);

// A template name becomes a file name, so it must be one: not empty, no
// folder separators, no leading "." (hidden, or a folder of its own), no
// control characters. Empty when `name` will do, else what to tell the
// operator.
QString templateNameError(const QString& name);

} // namespace quorvel

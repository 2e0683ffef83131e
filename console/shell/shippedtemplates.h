#pragma once

#include "model/consolesettings.h"

#include <QString>

namespace quorvel {

// Writes the templates the console brings into its models folder, each only
// when no file of its name is there: today the notice template "通知", so
// that the first notice works before anyone has designed a template. False,
// with the reason in `error`, when one cannot be written.
bool WriteShippedTemplates(const ConsoleSettings& settings, QString* error = nullptr);

} // namespace quorvel

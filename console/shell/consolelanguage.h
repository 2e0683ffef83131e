#pragma once

#include "model/consolesettings.h"

#include <QString>

namespace quorvel
{

// Installs the console's language with Qt's own texts in it (the buttons of
// message boxes, the file dialogs): quorvel.ini's [Options] Language when it
// names one the console has, otherwise the locale's ("en_US.UTF-8" gives
// English), otherwise Chinese, the language the console is written in.
// Returns the language.
QString installConsoleLanguage(const ConsoleSettings& settings, const QString& programDir);

} // namespace quorvel

/*
 * Passes the settings' Language to the shared program-language installer, with Chinese for both
 * remaining language arguments.
 */
#include "console/shell/consolelanguage.h"

#include "core/uilanguage.h"

namespace quorvel
{

QString installConsoleLanguage(const ConsoleSettings& settings, const QString& programDir)
{
    return uilanguage::installForProgram(programDir, settings.Language, uilanguage::Chinese,
                                         uilanguage::Chinese);
}

} // namespace quorvel

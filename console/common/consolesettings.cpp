/*
 * Fixes where the console's settings file and repository folder lie: the program folder is cleaned
 * and given one trailing slash, and the repository path is read from quorvel.ini there.
 */
#include "console/common/consolesettings.h"

#include "core/profilefile.h"

#include <QDir>

namespace quorvel {

QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(u'/'))
        return folder;
    if (folder.endsWith(u'\\'))
        return folder.left(folder.size() - 1) + u'/';
    return folder + u'/';
}

ConsoleSettings ConsoleSettings::load(const QString& programDir)
{
    ConsoleSettings settings;
    settings.programDir = withTrailingSeparator(QDir::cleanPath(programDir));
    settings.settingsPath = settings.programDir + QStringLiteral("quorvel.ini");
    const ProfileFile ini(settings.settingsPath);
    const QString defaultRepository = settings.programDir + QStringLiteral("Terminal/Repositories/");
    // The configured path gets the same single trailing slash, so file names can be appended
    // without a separator.
    settings.RepositoryPath = withTrailingSeparator(
        ini.readString(u"Repositories", u"path", defaultRepository));
    return settings;
}

} // namespace quorvel

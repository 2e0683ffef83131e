/*
 * Works out the console's program and data folders and reads its settings. load picks the data
 * folder: the program folder when it can be written or when no user folder is given, otherwise the
 * user folder. loadWithData normalises both paths and reads quorvel.ini from the data folder
 * through ProfileFile, including the [Content] section handled by ContentStoreSettings.
 * createDataFolders then makes the models and repository folders.
 */
#include "model/consolesettings.h"

#include "core/profilefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace quorvel
{

namespace
{

// A missing folder or a plain file counts as not writable.
bool isWritableFolder(const QString& folder)
{
    // access() asks the kernel, which knows about read-only mounts and
    // access lists that the permission bits alone do not show.
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(u'/'))
        return folder;
    // Only the final backslash is replaced, so "C:\data\" becomes "C:\data/".
    if (folder.endsWith(u'\\'))
        return folder.left(folder.size() - 1) + u'/';
    return folder + u'/';
}

QString ConsoleSettings::dataFolder() const
{
    // A default-constructed settings object, with dataDir empty, falls back to the program folder.
    return withTrailingSeparator(dataDir.isEmpty() ? programDir : dataDir);
}

QString ConsoleSettings::modelsFolder() const
{
    return dataFolder() + QStringLiteral("models/");
}

bool ConsoleSettings::keepsFilesBesideProgram() const
{
    // Both sides end in one "/", so "/opt/q" and "/opt/q/" compare equal.
    return dataFolder() == withTrailingSeparator(programDir);
}

ConsoleSettings ConsoleSettings::load(const QString& programDir, const QString& userDataDir)
{
    // An empty userDataDir keeps the files beside the program even when its folder cannot be
    // written.
    const bool besideProgram = userDataDir.isEmpty() || isWritableFolder(programDir);
    return loadWithData(programDir, besideProgram ? programDir : userDataDir);
}

ConsoleSettings ConsoleSettings::loadWithData(const QString& programDir, const QString& dataDir)
{
    ConsoleSettings settings;
    // cleanPath drops a trailing separator, which is then added back, so "/opt/q//" becomes
    // "/opt/q/".
    settings.programDir = withTrailingSeparator(QDir::cleanPath(programDir));
    settings.dataDir = withTrailingSeparator(QDir::cleanPath(dataDir));
    settings.settingsPath = settings.dataDir + QStringLiteral("quorvel.ini");
    const ProfileFile ini(settings.settingsPath);
    const QString defaultRepository = settings.dataDir + QStringLiteral("Terminal/Repositories/");
    // The configured path is not cleaned, only given a trailing "/".
    settings.RepositoryPath =
        withTrailingSeparator(ini.readString(u"Repositories", u"path", defaultRepository));
    settings.Language = ini.readString(u"Options", u"Language");
    settings.Content = ContentStoreSettings::read(ini);
    return settings;
}

ContentStoreSettings ContentStoreSettings::read(const ProfileFile& ini)
{
    ContentStoreSettings content;
    const QString enabled = ini.readString(u"Content", u"Enabled").trimmed().toLower();
    bool number = false;
    const int value = enabled.toInt(&number);
    // After trimming and lower-casing, " Yes " and "-1" read true, while "0", "no", "false" and an
    // empty value read false.
    content.enabled = enabled == u"true" || enabled == u"yes" || (number && value != 0);
    content.folder = ini.readString(u"Content", u"Folder").trimmed();
    content.putUrl = ini.readString(u"Content", u"PutUrl").trimmed();
    content.caFile = ini.readString(u"Content", u"CaFile").trimmed();
    content.accountFile = ini.readString(u"Content", u"AccountFile").trimmed();
    return content;
}

void ContentStoreSettings::write(ProfileFile& ini) const
{
    ini.writeString(u"Content", u"Enabled", enabled ? QStringLiteral("true") : QStringLiteral("false"));
    const auto put = [&ini](QStringView key, const QString& value) {
        // Empty values remove their key, so read() gets an empty string back again.
        if (value.isEmpty())
            ini.deleteKey(u"Content", key);
        else
            ini.writeString(u"Content", key, value);
    };
    put(u"Folder", folder);
    put(u"PutUrl", putUrl);
    put(u"CaFile", caFile);
    put(u"AccountFile", accountFile);
}

QString ConsoleSettings::userDataFolder()
{
    return withTrailingSeparator(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("quorvel/");
}

void createDataFolders(const ConsoleSettings& settings)
{
    // mkpath also creates missing parent folders; its result is ignored.
    QDir().mkpath(settings.modelsFolder());
    QDir().mkpath(settings.RepositoryPath);
}

} // namespace quorvel

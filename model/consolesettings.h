#pragma once

#include <QString>

namespace quorvel
{

class ProfileFile;

// Section "[Content]" of the console's settings: the content store the
// console puts each uploaded file into once, named by its SHA-256, for
// terminals to fetch themselves. Either a folder (local or mounted) that is
// the store's root, or the base URL of a store that takes HTTP "PUT".
struct ContentStoreSettings {
    bool enabled = false;
    QString folder;
    QString putUrl;
    QString caFile;      // the CA that signed the store's certificate
    QString accountFile; // mode 600: "user:password" or "Bearer <token>"

    // Enabled and with somewhere to put files.
    bool active() const { return enabled && (!folder.isEmpty() || !putUrl.isEmpty()); }

    // "Enabled" reads true for "true", "yes" or a number other than 0.
    static ContentStoreSettings read(const ProfileFile& ini);
    // Writes the section; keys left empty are removed.
    void write(ProfileFile& ini) const;
};

// Where the console finds its things, fixed once at start-up.
struct ConsoleSettings {
    QString programDir;     // the console's own folder
    QString dataDir;        // holds quorvel.ini, models/ and Terminal/Repositories/
    QString settingsPath;   // quorvel.ini in dataDir
    QString RepositoryPath; // always ends in "/"
    QString Language;       // [Options] Language ("zh_CN", "en"); empty when not set
    ContentStoreSettings Content; // [Content]

    // The folder of the console's own files: dataDir, or the program's
    // folder when no other was set.
    QString dataFolder() const;
    // <data folder>/models/, where the templates are kept.
    QString modelsFolder() const;
    // True when the console keeps its files beside itself.
    bool keepsFilesBesideProgram() const;

    // A console whose folder can be written keeps its files there, exactly
    // as a copied folder always has. An installed one (a folder its users
    // cannot write) keeps them in `userDataDir` instead, in the same layout.
    static ConsoleSettings load(const QString& programDir, const QString& userDataDir = {});

    // Reads [Repositories] "path" from dataDir/quorvel.ini, defaulting to
    // dataDir/Terminal/Repositories/, and [Options] "Language". The folder is
    // not created or checked.
    static ConsoleSettings loadWithData(const QString& programDir, const QString& dataDir);

    // $XDG_DATA_HOME/quorvel/ (by default ~/.local/share/quorvel/).
    static QString userDataFolder();
};

// A folder path with one trailing "/" (a trailing "\" counts as one too).
QString withTrailingSeparator(const QString& folder);

// The console's folders of its own files, made when they are missing: a
// console installed for many users starts with an empty data folder.
void createDataFolders(const ConsoleSettings& settings);

} // namespace quorvel

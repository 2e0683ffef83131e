#pragma once

#include <QString>

namespace quorvel
{

// Where the console finds its things, fixed once at start-up.
struct ConsoleSettings {
    QString programDir;     // the console's own folder
    QString dataDir;        // holds quorvel.ini, models/ and Terminal/Repositories/
    QString settingsPath;   // quorvel.ini in dataDir
    QString RepositoryPath; // always ends in "/"
    QString Language;       // [Options] Language ("zh_CN", "en"); empty when not set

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

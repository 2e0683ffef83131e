#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::playback {

// Where the file names of source items are looked up: a bare name or a
// relative path in the repository folder, a "Z:\" path below the shared
// folder (a terminal's second drive; none when `sharedPath` is empty), an
// absolute path as it stands. Paths from the console use "\" or "/".
class SourceFiles {
public:
    SourceFiles() = default;
    SourceFiles(QString repositoryPath, QString sharedPath = {});

    QString repositoryPath() const { return m_repositoryPath; }
    QString sharedPath() const { return m_sharedPath; }

    // The plain files that `body` (a file, or a folder and a pattern with "*"
    // and "?") names, in the order the file system lists them. Empty when
    // nothing matches. Never looks in the current directory: a path with a
    // drive letter other than "Z:" finds nothing, and so does a "Z:\" path
    // that climbs out of the shared folder with "..".
    QStringList expand(const QString& body) const;

    // One file's full path, the same rules; empty when `body` cannot name a
    // file here. The file need not exist.
    QString resolve(const QString& body) const;

private:
    QString m_repositoryPath;
    QString m_sharedPath;
};

} // namespace quorvel::playback

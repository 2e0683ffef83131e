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
    // On a terminal names come from templates sent over the network: they
    // reach the repository and the shared folder, and nothing else. In the
    // console the operator's own absolute paths are looked up as they stand.
    enum class Scope { AnyPath, RepositoryOnly };

    SourceFiles() = default;
    SourceFiles(QString repositoryPath, QString sharedPath = {}, Scope scope = Scope::AnyPath);

    QString repositoryPath() const { return m_repositoryPath; }
    QString sharedPath() const { return m_sharedPath; }
    bool confined() const { return m_scope == Scope::RepositoryOnly; }

    // The plain files that `body` (a file, or a folder and a pattern with "*"
    // and "?") names, in the order the file system lists them. Empty when
    // nothing matches. Never looks in the current directory: a path with a
    // drive letter other than "Z:" finds nothing, and so does a "Z:\" path
    // that climbs out of the shared folder with "..", and with
    // Scope::RepositoryOnly an absolute path or one that climbs out of the
    // repository.
    QStringList expand(const QString& body) const;

    // One file's full path, the same rules; empty when `body` cannot name a
    // file here. The file need not exist.
    QString resolve(const QString& body) const;

    // What a player opens for a source that is a file or an address: an
    // address ("scheme://...") as it stands, a file name as resolve() finds
    // it. With Scope::RepositoryOnly only addresses of the network pass
    // (http, https, streams): "file:" and the media library's own schemes
    // could read any file of the terminal. Empty when it may not be opened.
    QString address(const QString& body) const;

    // Whether `path` lies in the repository or the shared folder (always
    // with Scope::AnyPath). Links are followed first.
    bool reaches(const QString& path) const;

    // "scheme:" in front, of two letters or more (a drive letter is one).
    static bool hasScheme(const QString& text);
    // http, https and the streaming protocols.
    static bool isNetworkAddress(const QString& text);

private:
    QString m_repositoryPath;
    QString m_sharedPath;
    Scope m_scope = Scope::AnyPath;
};

} // namespace quorvel::playback

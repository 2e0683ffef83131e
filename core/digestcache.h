#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

// The size and SHA-256 (64 lower-case hexadecimal digits) of a file.
struct FileDigest {
    qint64 size = 0;
    QByteArray sha256;
    bool operator==(const FileDigest&) const = default;
};

// SHA-256 a block at a time, for bytes that come in parts (an upload).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(QByteArrayView bytes);
    // The digest in hexadecimal; the hash starts again empty.
    QByteArray finish();
    void reset();

private:
    void* m_context;
};

// 64 hexadecimal digits, either case.
bool isSha256Hex(QByteArrayView text);

// Digests of files, kept so that a large file is read again only once it
// changed: an entry holds for its path as long as the file's size and time
// of change (to the nanosecond) are those it was made for. The entries live
// in memory and, when a store file is given, in that file between runs
// (written by save(), read at the first question). Safe on many threads;
// files are read outside the lock.
class DigestCache {
public:
    // Called between blocks while a file is read; false gives up.
    using KeepGoing = std::function<bool()>;

    // `storeFile` empty: in memory only.
    explicit DigestCache(QString storeFile = {});

    // The digest of the plain file at `path`, from the cache or read anew
    // (and kept). std::nullopt when it is no plain file, cannot be read, or
    // `keepGoing` gave up.
    std::optional<FileDigest> digest(const QString& path, const KeepGoing& keepGoing = {});
    // The cached digest alone, without reading the file: std::nullopt when
    // none holds for the file as it is now.
    std::optional<FileDigest> cached(const QString& path);
    // Records the digest of a file just written whole (an upload whose
    // bytes were hashed as they came), so it is not read again.
    void remember(const QString& path, const QByteArray& sha256Hex);
    void forget(const QString& path);

    // Writes the entries whose files are still there as they were to the
    // store file (a temporary file renamed over it). true when there is no
    // store file or nothing changed.
    bool save();

    // Reads a whole file: its digest, or std::nullopt.
    static std::optional<FileDigest> hashFile(const QString& path, const KeepGoing& keepGoing = {});

private:
    struct Entry {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        QByteArray sha256;
    };
    void loadLocked();

    QString m_storeFile;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    bool m_loaded = false;
    bool m_changed = false;
};

} // namespace quorvel

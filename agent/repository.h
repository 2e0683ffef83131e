#pragma once

#include "agent/partialupload.h"
#include "agent/uploadfile.h"
#include "core/digestcache.h"
#include "platform/system/diskspace.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel
{

// The agent's flat file store and the lookups the console's names go
// through. Every name that comes from the wire is confined here: it reaches
// the repository folder, or for "Z:\" paths the shared folder, and nothing
// outside them. Stateless apart from its paths; safe on many threads.
class Repository {
public:
    static constexpr qint64 UploadMargin = 2048;
    // Partial files of uploads that no upload went on with for this long
    // are removed.
    static constexpr int PartialKeepDays = 7;
    // Name prefix of the partial files; the repository never shows or finds
    // them, and no upload may take such a name.
    static constexpr char PartialPrefix[] = ".quorvel-partial-";
    // The digests of the folder's files, kept between runs.
    static constexpr char DigestFile[] = ".quorvel-digests";

    // Both paths end in "/"; an empty `sharedPath` means no "Z:\" drive.
    Repository(QString repositoryPath, QString sharedPath, const DiskSpace& disk);

    QString path() const { return m_path; }
    QString sharedPath() const { return m_sharedPath; }

    // Full paths of the plain files that match a bare name or a pattern
    // ("*", "?" in the last component; "*.*" matches every name) in the
    // repository folder, or a "Z:\" path below the shared folder ("\" and
    // "/" both separate). Hidden files are found; folders and the agent's
    // own temporary files are not. A name with ".." or any other folder
    // part finds nothing. Names are matched and given as shown names (see
    // shownName), so whatever a listing shows is found again.
    QStringList FindRepoFiles(const QString& name) const;

    // The name to look up for a path as the console knows it: the whole path
    // when it begins with "Z:\" (either case, either separator), else the text
    // after the last "\", "/" or ":".
    static QString RepoFileName(const QString& path);

    // One "DIR" line per plain, not hidden file, in the order of the folder,
    // under its shown name.
    // Sizes of 2 GiB and more are shown as 2147483647; a name that the
    // line format cannot carry (a double quote or a line break in it) is
    // left out.
    QList<QByteArray> ListRepository() const;

    // Bytes available on the repository's volume less 2048; 0 when the
    // volume cannot be queried.
    qint64 FreeUploadSpace() const;
    // "SOK,total,free-2048" or "SFA".
    QByteArray SpaceReply() const;
    // Size and free space of the repository's volume; std::nullopt when the
    // volume cannot be queried.
    std::optional<DiskFigures> diskFigures() const;

    // Starts writing the bare file name `name` (see isBareFileName and
    // canCreate); the old file of that name stays until the upload is
    // finished.
    std::unique_ptr<UploadFile> OpenUploadFile(const QString& name, QString* error) const;
    static bool WriteUploadChunk(UploadFile& file, QByteArrayView block, QString* error);

    // Writes a whole file under a bare name, replacing the old one only when
    // every byte is on disk.
    bool storeFile(const QString& name, const QByteArray& content, QString* error) const;
    // A path that FindRepoFiles gave.
    bool deleteFile(const QString& fullPath) const;

    // True for a name that is one file name of this folder: not empty, not
    // "." or "..", and without "\" or "/".
    static bool isBareFileName(const QString& name);

    // Names on disk are bytes, mostly UTF-8; files copied in by hand may
    // carry another encoding. A name is shown (listed, found) as its bytes
    // read as UTF-8, where a byte that is no part of a UTF-8 character
    // shows as U+EF00 plus the byte (U+EF80 to U+EFFF). The bytes of a
    // character that is itself in that range show the same way, so no two
    // names show alike and diskName() gives back the bytes of every shown
    // name.
    static QString shownName(QByteArrayView diskBytes);
    static QByteArray diskName(QStringView shown);
    // Whether a shown name stands for bytes that are not UTF-8 text; such
    // names can be found and deleted, but not written.
    static bool showsRawBytes(QStringView shown);

    // Whether an upload under the bare name `name` can end in a file: a
    // name the folder's file system can hold (not too long, not taken by a
    // folder) and one that is UTF-8 text. false with the reason otherwise.
    bool canCreate(const QString& name, QString* error) const;
    // A name that begins with "." and the schedule "playlist.ini".
    static bool isHiddenName(const QString& name);

    // The size and SHA-256 of the one file a bare name or "Z:\" path
    // finds: from the digest cache while the file is unchanged, else read
    // (with `keepGoing` between blocks). std::nullopt when the name finds
    // no file, a pattern, or a name that is not text.
    std::optional<FileDigest> fileDigest(const QString& name,
                                         const DigestCache::KeepGoing& keepGoing = {}) const;
    DigestCache& digests() const { return *m_digests; }

    // Opens the partial file of an upload of `size` bytes with `sha256`
    // under the bare name `name` (see canCreate).
    std::unique_ptr<PartialUpload> OpenPartialUpload(const QString& name, qint64 size,
                                                     const QByteArray& sha256,
                                                     PartialUpload::OpenResult* result,
                                                     QString* error) const;
    // The bytes a partial file of that content holds already; 0 when
    // there is none.
    qint64 partialHeld(qint64 size, const QByteArray& sha256) const;
    // Notes that an upload of the bare name `name` runs until the mark
    // returned goes; a download from the content store waits for it.
    std::shared_ptr<void> markUpload(const QString& name) const;
    bool uploadRunning(const QString& name) const;
    // Removes the partial files not changed since `now` less
    // PartialKeepDays days; those that an upload holds are left alone.
    // (An upload touches its partial when it begins.)
    void removeOldPartials(const QDateTime& now = QDateTime::currentDateTime()) const;

    // The agent's own files of the folder (temporary and partial uploads,
    // the digest cache): never found, listed or written by a console.
    static bool isAgentFileName(QStringView name);

    // Removes temporary files left by an agent that stopped in the middle
    // of an upload. Only while no upload runs.
    void removeStaleUploads() const;

    // An upload (a file, a template, a schedule) was stored now; when the
    // last one was, invalid before any. Any thread.
    void noteUploadStored() const;
    QDateTime lastUploadStored() const;

private:
    QString m_path;
    QString m_sharedPath;
    const DiskSpace& m_disk;
    mutable std::atomic<qint64> m_lastUploadMs{0}; // 0: none
    std::shared_ptr<DigestCache> m_digests;
    std::shared_ptr<PartialHolders> m_holders;
    struct UploadNames {
        std::mutex mutex;
        QHash<QString, int> running;
    };
    std::shared_ptr<UploadNames> m_uploads;
};

} // namespace quorvel

#pragma once

#include "core/digestcache.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace quorvel {

// An upload that survives a cut line: the bytes go to a hidden partial file
// in the repository folder named by the content's size and SHA-256, which
// stays when the upload stops short, so the next upload of the same content
// goes on from where it ended, whatever the line or the name it comes under.
// Only once every byte is there and the whole file's SHA-256 is the one
// announced does it take its name; other bytes are dropped, partial and all,
// and the old file of that name stays as it was.
//
// One upload at a time holds a partial: a second one of the same content,
// on another connection, is told so rather than writing into it.
class PartialUpload {
public:
    enum class OpenResult { Opened, Busy, Failed };
    enum class FinishResult { Stored, Mismatch, Failed };

    // Closes the file; the partial stays for the next upload.
    ~PartialUpload();
    PartialUpload(const PartialUpload&) = delete;
    PartialUpload& operator=(const PartialUpload&) = delete;

    // Opens the partial at `partialPath` (creating it) for an upload of
    // `size` bytes with `sha256` that ends as `targetPath`. A partial longer
    // than the content is begun anew. Its time of change is set to now:
    // partials are removed once no upload touched them for a while.
    static std::unique_ptr<PartialUpload> open(const QString& partialPath,
                                               const QString& targetPath, qint64 size,
                                               const QByteArray& sha256, OpenResult* result,
                                               QString* error);

    // Bytes of the content already held: where the upload goes on.
    qint64 held() const { return m_held; }
    qint64 size() const { return m_size; }
    qint64 left() const { return m_size - m_held; }
    QString targetPath() const { return m_targetPath; }
    QString partialPath() const { return m_partialPath; }
    QByteArray sha256() const { return m_sha256; }

    // Reads the bytes held so far into the hash, before more are added.
    // When they cannot be read the partial is begun anew (held() is then
    // 0); false only when `keepGoing` gave up.
    bool hashHeld(const DigestCache::KeepGoing& keepGoing);
    bool write(QByteArrayView bytes, QString* error);
    // Once every byte is held: compares the digest and, when it matches,
    // puts the file under its name (the old one replaced in one step);
    // else drops the partial.
    FinishResult finish(QString* error);

private:
    PartialUpload(QString partialPath, QString targetPath, qint64 size, QByteArray sha256, int fd);
    void beginAnew();

    QString m_partialPath;
    QString m_targetPath;
    qint64 m_size;
    QByteArray m_sha256;
    int m_fd;
    qint64 m_held = 0;
    bool m_hashed = false;
    Sha256 m_hash;
};

} // namespace quorvel

#pragma once

#include "core/digestcache.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel {

// Which partial files uploads hold right now, for the whole agent. An
// upload whose line went down silently still holds its partial until the
// agent's idle limit ends its connection; an upload of the same content
// that comes meanwhile (the console trying again) takes the partial over
// once the holder has had no byte for QuietMs, and the old one may then
// write nothing more (what it gathered goes to the file first). One that is
// still receiving keeps it.
class PartialHolders {
public:
    static constexpr qint64 QuietMs = 5000;

    struct Holder {
        std::mutex mutex;
        bool superseded = false; // guarded by `mutex`
        std::atomic<qint64> lastActiveMs{0};
        // Writes what the holder gathered but has not written yet, so the
        // one taking over goes on from every byte that arrived. Called
        // with `mutex` held; guarded by it.
        std::function<void()> flush;
    };

    // The holder for `path`, or nullptr while another upload that is not
    // quiet holds it.
    std::shared_ptr<Holder> claim(const QString& path);
    void release(const QString& path, const std::shared_ptr<Holder>& holder);
    bool isHeld(const QString& path);
    static qint64 nowMs();

private:
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Holder>> m_held;
};

// An upload that survives a cut line: the bytes go to a hidden partial file
// in the repository folder named by the content's size and SHA-256, which
// stays when the upload stops short, so the next upload of the same content
// goes on from where it ended, whatever the line or the name it comes under.
// Only once every byte is there and the whole file's SHA-256 is the one
// announced does it take its name; other bytes are dropped, partial and all,
// and the old file of that name stays as it was.
//
// One upload at a time holds a partial (see PartialHolders): a second one
// of the same content, on another connection, is told so rather than
// writing into it.
class PartialUpload {
public:
    enum class OpenResult { Opened, Busy, Failed };
    enum class FinishResult { Stored, Mismatch, Failed };

    // Bytes gathered before they go to the file in one write.
    static constexpr qsizetype WriteBlock = 1 << 20;

    // Writes what is gathered and closes the file; the partial stays for
    // the next upload.
    ~PartialUpload();
    PartialUpload(const PartialUpload&) = delete;
    PartialUpload& operator=(const PartialUpload&) = delete;

    // Opens the partial at `partialPath` (creating it) for an upload of
    // `size` bytes with `sha256` that ends as `targetPath`. A partial longer
    // than the content is begun anew. Its time of change is set to now:
    // partials are removed once no upload touched them for a while.
    static std::unique_ptr<PartialUpload> open(PartialHolders& holders,
                                               const QString& partialPath,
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
    // Takes the next bytes: into the hash at once, to the file in blocks
    // of WriteBlock (the rest when the partial is closed or finished). A
    // write that fails leaves held() at the bytes the file has.
    bool write(QByteArrayView bytes, QString* error);
    // Drops the bytes held: the content comes again from its first byte.
    void restart()
    {
        beginAnew();
        m_hashed = true;
    }
    // Once every byte is held: compares the digest and, when it matches,
    // puts the file under its name (the old one replaced in one step);
    // else drops the partial.
    FinishResult finish(QString* error);

private:
    PartialUpload(QString partialPath, QString targetPath, qint64 size, QByteArray sha256, int fd);
    void beginAnew();
    // Writes the gathered bytes; the caller holds m_holder->mutex and has
    // checked that no other upload took the partial over.
    bool flushLocked(QString* error);
    bool writeAll(const char* data, qsizetype size, QString* error);

    PartialHolders* m_holders = nullptr;
    std::shared_ptr<PartialHolders::Holder> m_holder;

    QString m_partialPath;
    QString m_targetPath;
    qint64 m_size;
    QByteArray m_sha256;
    int m_fd;
    qint64 m_held = 0; // in the file and gathered
    QByteArray m_gathered; // bytes after the file's end, not written yet
    bool m_hashed = false;
    Sha256 m_hash;
};

} // namespace quorvel

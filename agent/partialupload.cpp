/*
 * Resumable uploads into a partial file, plus one registry for the whole agent that lets one
 * upload at a time own each partial path. claim() gives out a shared Holder; it takes over an
 * entry that has had no bytes for QuietMs by flushing the old upload's gathered bytes and marking
 * it superseded. release() drops an entry only while it still maps to that same holder. A
 * PartialUpload resumes at the partial's size and hashes the bytes already held lazily, before its
 * first write or finish. It gathers small writes in memory and writes them to the file under the
 * holder's mutex, which is the lock a takeover also needs. finish() checks size and SHA-256, then
 * syncs and renames the partial into place, or unlinks it on a mismatch.
 */
#include "agent/partialupload.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Must be called right after the failing call, before anything else can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

qint64 PartialHolders::nowMs()
{
    // Steady clock: wall-clock changes cannot make a holder look quiet or busy; only differences
    // are used.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<PartialHolders::Holder> PartialHolders::claim(const QString& path)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_held.constFind(path); it != m_held.constEnd()) {
        const std::shared_ptr<Holder>& old = *it;
        // E.g. last byte 3000 ms ago gives nullptr (Busy); 6000 ms ago lets the new upload take
        // over.
        if (nowMs() - old->lastActiveMs < QuietMs)
            return nullptr;
        std::lock_guard oldLock(old->mutex); // waits out a write under way
        if (old->flush)
            old->flush();
        // Set under the old holder's mutex: its later write() and finish() refuse, and its
        // destructor skips flushing into a file that is no longer its own.
        old->superseded = true;
    }
    auto holder = std::make_shared<Holder>();
    holder->lastActiveMs = nowMs();
    m_held.insert(path, holder);
    return holder;
}

void PartialHolders::release(const QString& path, const std::shared_ptr<Holder>& holder)
{
    std::lock_guard lock(m_mutex);
    // The pointer comparison keeps an upload that was taken over from removing its successor's
    // entry.
    if (const auto it = m_held.constFind(path); it != m_held.constEnd() && *it == holder)
        m_held.erase(it);
}

bool PartialHolders::isHeld(const QString& path)
{
    std::lock_guard lock(m_mutex);
    return m_held.contains(path);
}

PartialUpload::PartialUpload(QString partialPath, QString targetPath, qint64 size,
                             QByteArray sha256, int fd)
    : m_partialPath(std::move(partialPath)), m_targetPath(std::move(targetPath)), m_size(size),
      m_sha256(std::move(sha256)), m_fd(fd)
{
}

PartialUpload::~PartialUpload()
{
    if (m_holder) {
        // What arrived stays for the next upload (one that took the partial
        // over had it written then).
        std::lock_guard lock(m_holder->mutex);
        // Cleared first so a later claim() never calls into this object after it is gone.
        m_holder->flush = nullptr;
        if (!m_holder->superseded && m_fd >= 0)
            flushLocked(nullptr);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_holders)
        m_holders->release(m_partialPath, m_holder);
}

std::unique_ptr<PartialUpload> PartialUpload::open(PartialHolders& holders,
                                                   const QString& partialPath,
                                                   const QString& targetPath, qint64 size,
                                                   const QByteArray& sha256, OpenResult* result,
                                                   QString* error)
{
    *result = OpenResult::Failed;
    std::shared_ptr<PartialHolders::Holder> holder = holders.claim(partialPath);
    if (!holder) {
        *result = OpenResult::Busy;
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(partialPath);
    // O_CREAT without O_TRUNC keeps existing bytes to resume from; O_NOFOLLOW refuses a link at
    // that path.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error)
            *error = systemError();
        // No upload object exists yet whose destructor would release the claim.
        holders.release(partialPath, holder);
        return nullptr;
    }
    std::unique_ptr<PartialUpload> upload(
        new PartialUpload(partialPath, targetPath, size, sha256, fd));
    upload->m_holders = &holders;
    upload->m_holder = holder;
    {
        PartialUpload* const self = upload.get();
        std::lock_guard lock(holder->mutex);
        // The raw pointer stays valid because the destructor clears `flush` under this same mutex.
        holder->flush = [self] { self->flushLocked(nullptr); };
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (error)
            *error = systemError();
        // Dropping `upload` closes the fd and releases the claim through the destructor; *result
        // stays Failed.
        return nullptr;
    }
    // Touched: this upload continues it.
    ::futimens(fd, nullptr);
    upload->m_held = qint64(status.st_size);
    // A longer file cannot be a prefix of this content, e.g. size 1000 with 1200 bytes held starts
    // again from 0.
    if (upload->m_held > size)
        upload->beginAnew();
    if (::lseek(fd, upload->m_held, SEEK_SET) < 0) {
        if (error)
            *error = systemError();
        return nullptr;
    }
    *result = OpenResult::Opened;
    return upload;
}

void PartialUpload::beginAnew()
{
    // Locked only when a holder is set; callers of beginAnew do not hold the mutex themselves.
    std::unique_lock<std::mutex> lock;
    if (m_holder)
        lock = std::unique_lock(m_holder->mutex);
    m_hash.reset();
    m_held = 0;
    m_gathered.truncate(0);
    // The file is another upload's once it took the partial over.
    if ((!m_holder || !m_holder->superseded) && ::ftruncate(m_fd, 0) == 0)
        ::lseek(m_fd, 0, SEEK_SET);
}

bool PartialUpload::hashHeld(const DigestCache::KeepGoing& keepGoing)
{
    m_hash.reset();
    // The gathered bytes are not in the file yet, e.g. 3 MiB held with 100 bytes gathered reads 3
    // MiB minus 100 bytes from disk.
    const qint64 inFile = m_held - m_gathered.size();
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 at = 0;
    while (at < inFile) {
        // pread at explicit offsets leaves the write position alone until it is set again below.
        const ssize_t n =
            ::pread(m_fd, block.data(), size_t(qMin<qint64>(block.size(), inFile - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read error or a file shorter than expected makes the held bytes unusable:
            // everything restarts from 0, so the step below is skipped.
            beginAnew();
            break;
        }
        m_hash.add(QByteArrayView(block.constData(), n));
        at += n;
        // Giving up leaves m_hashed false, so write() or finish() hashes the file again from the
        // start.
        if (keepGoing && !keepGoing())
            return false;
    }
    if (m_held > 0) {
        m_hash.add(m_gathered);
        ::lseek(m_fd, m_held - m_gathered.size(), SEEK_SET);
    }
    m_hashed = true;
    return true;
}

bool PartialUpload::writeAll(const char* data, qsizetype size, QString* error)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = systemError();
            // Held is what the file has; its hash is read again before
            // anything more is taken.
            struct stat status;
            // E.g. the file reached 4.2 MiB before a failed write: held becomes 4.2 MiB (never
            // above m_size), and m_hashed false makes the next write rehash it.
            m_held = ::fstat(m_fd, &status) == 0 ? qMin<qint64>(status.st_size, m_size) : 0;
            ::lseek(m_fd, m_held, SEEK_SET);
            m_gathered.truncate(0);
            m_hashed = false;
            return false;
        }
        done += n;
    }
    return true;
}

bool PartialUpload::flushLocked(QString* error)
{
    if (m_gathered.isEmpty())
        return true;
    if (!writeAll(m_gathered.constData(), m_gathered.size(), error))
        return false;
    m_gathered.truncate(0); // keeps its room for the next block
    return true;
}

bool PartialUpload::write(QByteArrayView bytes, QString* error)
{
    if (!m_hashed && m_held > 0)
        hashHeld({});
    // Also covers a fresh partial (nothing held), which needs no hashing.
    m_hashed = true;
    std::lock_guard lock(m_holder->mutex);
    if (m_holder->superseded) {
        if (error)
            *error = QStringLiteral("another upload of the same content took it over");
        return false;
    }
    // Keeps a retry of the same content Busy while bytes still arrive here.
    m_holder->lastActiveMs = PartialHolders::nowMs();
    // Flushing first keeps byte order. E.g. 600 KiB gathered plus 500 KiB new: the 600 KiB are
    // written, then the 500 KiB are gathered.
    if (m_gathered.size() + bytes.size() > WriteBlock && !flushLocked(error))
        return false;
    // m_gathered is always empty here, so a large block can go straight to the file without
    // reordering bytes.
    if (bytes.size() >= WriteBlock) {
        if (!writeAll(bytes.data(), bytes.size(), error))
            return false;
    } else {
        if (m_gathered.capacity() < WriteBlock)
            m_gathered.reserve(WriteBlock);
        m_gathered.append(bytes);
    }
    // Counted only after the bytes are written or gathered, so held() and the hash stay in step.
    m_hash.add(bytes);
    m_held += bytes.size();
    return true;
}

PartialUpload::FinishResult PartialUpload::finish(QString* error)
{
    if (!m_hashed && m_held > 0)
        hashHeld({});
    std::lock_guard lock(m_holder->mutex);
    if (m_holder->superseded) {
        if (error)
            *error = QStringLiteral("another upload of the same content took it over");
        return FinishResult::Failed;
    }
    if (!flushLocked(error))
        return FinishResult::Failed;
    const QByteArray got = m_hash.finish();
    const QByteArray path = QFile::encodeName(m_partialPath);
    if (m_held != m_size || got != m_sha256) {
        ::unlink(path.constData());
        if (error)
            *error = QStringLiteral("SHA-256 %1 instead of %2").arg(QString::fromLatin1(got),
                                                                      QString::fromLatin1(m_sha256));
        return FinishResult::Mismatch;
    }
    // The content is on disk before rename() gives it the target name, which replaces any old file
    // in one step.
    if (::fsync(m_fd) != 0 ||
        std::rename(path.constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
        if (error)
            *error = systemError();
        return FinishResult::Failed;
    }
    return FinishResult::Stored;
}

} // namespace quorvel

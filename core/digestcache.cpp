/*
 * Computes SHA-256 digests of files through OpenSSL's EVP interface and caches them by path, size
 * and nanosecond change time. Sha256 wraps one digest context, and finish() resets it so the
 * object can be used again. DigestCache reads its store file lazily, under the mutex, at the first
 * call that needs the entries. It answers from memory while the file's stat still matches;
 * otherwise it hashes the file outside the lock and keeps the result only if the file stayed
 * unchanged during the read. save() rewrites the store through QSaveFile and drops entries that no
 * longer match.
 */
#include "core/digestcache.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

EVP_MD_CTX* context(void* p) { return static_cast<EVP_MD_CTX*>(p); }

struct Status {
    qint64 size = 0;
    qint64 mtimeNs = 0;
};

std::optional<Status> plainFileStatus(const QByteArray& path)
{
    struct stat status;
    // stat() follows symbolic links; a directory, a device or a missing path gives std::nullopt.
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return Status{qint64(status.st_size),
                  qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// Blocks large enough that reading costs little beside hashing.
constexpr qsizetype ReadBlock = 1 << 20;

} // namespace

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) { reset(); }

Sha256::~Sha256() { EVP_MD_CTX_free(context(m_context)); }

// This runs both from the constructor and after each finish(), so the context is always ready for
// add().
void Sha256::reset() { EVP_DigestInit_ex(context(m_context), EVP_sha256(), nullptr); }

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(context(m_context), bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::finish()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context(m_context), out, &length);
    reset();
    // SHA-256 yields 32 bytes, which toHex() turns into 64 lower-case digits.
    return QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex();
}

bool isSha256Hex(QByteArrayView text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

DigestCache::DigestCache(QString storeFile) : m_storeFile(std::move(storeFile)) {}

std::optional<FileDigest> DigestCache::hashFile(const QString& path, const KeepGoing& keepGoing)
{
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    // fstat() on the open descriptor checks the very file that is then read, not whatever the path
    // names later.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    QByteArray block(ReadBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // keepGoing is asked after every read, and a refusal closes the descriptor before
        // returning.
        if (n < 0 || (keepGoing && !keepGoing())) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        hash.add(QByteArrayView(block.constData(), n));
        total += n;
    }
    ::close(fd);
    // The size is the count of bytes actually read, which digest() compares against the size that
    // stat() reported.
    return FileDigest{total, hash.finish()};
}

void DigestCache::loadLocked()
{
    if (m_loaded)
        return;
    // This is set before the read, so a missing or unreadable store file is not tried again.
    m_loaded = true;
    if (m_storeFile.isEmpty())
        return;
    QFile file(m_storeFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One entry a line: digest, size, time of change in ns, path, separated
    // by tabs. Lines that are not such an entry are passed over.
    while (!file.atEnd()) {
        QByteArray line = file.readLine(64 * 1024);
        if (line.endsWith('\n'))
            line.chop(1);
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 4 || !isSha256Hex(parts[0]))
            continue;
        bool sizeOk = false;
        bool timeOk = false;
        Entry entry{parts[1].toLongLong(&sizeOk), parts[2].toLongLong(&timeOk),
                    parts[0].toLower()};
        const QString path = QString::fromUtf8(parts[3]);
        if (sizeOk && timeOk && entry.size >= 0 && !path.isEmpty())
            m_entries.insert(path, entry);
    }
}

std::optional<FileDigest> DigestCache::cached(const QString& path)
{
    // stat() runs before the lock is taken, so the mutex is never held across disk access here.
    const std::optional<Status> status = plainFileStatus(QFile::encodeName(path));
    if (!status)
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    loadLocked();
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || it->size != status->size || it->mtimeNs != status->mtimeNs)
        return std::nullopt;
    return FileDigest{it->size, it->sha256};
}

std::optional<FileDigest> DigestCache::digest(const QString& path, const KeepGoing& keepGoing)
{
    const QByteArray diskPath = QFile::encodeName(path);
    const std::optional<Status> before = plainFileStatus(diskPath);
    if (!before)
        return std::nullopt;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        const auto it = m_entries.constFind(path);
        if (it != m_entries.constEnd() && it->size == before->size &&
            it->mtimeNs == before->mtimeNs)
            return FileDigest{it->size, it->sha256};
    }
    // The lock is released during the read, so two threads may hash the same file at once; the
    // later insert wins.
    std::optional<FileDigest> read = hashFile(path, keepGoing);
    if (!read)
        return std::nullopt;
    // A file written while it was read is given as read, but not kept: the
    // next question reads it again.
    const std::optional<Status> after = plainFileStatus(diskPath);
    // If the file grows from 100 to 150 bytes during the read, after->size no longer equals
    // before->size and the result is not kept.
    if (after && after->size == before->size && after->mtimeNs == before->mtimeNs &&
        read->size == before->size) {
        QMutexLocker lock(&m_mutex);
        m_entries.insert(path, Entry{read->size, before->mtimeNs, read->sha256});
        m_changed = true;
    }
    return read;
}

void DigestCache::remember(const QString& path, const QByteArray& sha256Hex)
{
    const std::optional<Status> status = plainFileStatus(QFile::encodeName(path));
    if (!status || !isSha256Hex(sha256Hex))
        return;
    QMutexLocker lock(&m_mutex);
    loadLocked();
    // The size and time stored are the file's current ones, paired with the digest the caller
    // gave.
    m_entries.insert(path, Entry{status->size, status->mtimeNs, sha256Hex.toLower()});
    m_changed = true;
}

void DigestCache::forget(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    if (m_entries.remove(path))
        m_changed = true;
}

bool DigestCache::save()
{
    QMutexLocker lock(&m_mutex);
    if (m_storeFile.isEmpty() || !m_changed)
        return true;
    QByteArray text;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Entries of files deleted or changed since are left behind.
        const std::optional<Status> status = plainFileStatus(QFile::encodeName(it.key()));
        // Keys holding a tab or a line feed cannot fit the line format. They are erased from
        // memory as well as left out of the file.
        if (!status || status->size != it->size || status->mtimeNs != it->mtimeNs ||
            it.key().contains(u'\n') || it.key().contains(u'\t')) {
            it = m_entries.erase(it);
            continue;
        }
        text += it->sha256 + '\t' + QByteArray::number(it->size) + '\t' +
                QByteArray::number(it->mtimeNs) + '\t' + it.key().toUtf8() + '\n';
        ++it;
    }
    QSaveFile file(m_storeFile);
    // On failure the old store file stays as it was and m_changed stays true, so a later save()
    // tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return false;
    m_changed = false;
    return true;
}

} // namespace quorvel

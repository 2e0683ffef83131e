#include "agent/playlogtally.h"

#include "core/playrecord.h"
#include "core/playwindows.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

QString dayFileName(QDate day) { return day.toString(QStringLiteral("yyyy-MM-dd")) + ".log"; }

// Opens a plain file for reading without following a link and without
// waiting on a FIFO; -1 for anything else.
int openPlainFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PlayLogTally::PlayLogTally(QString folder, QDate today) : m_folder(std::move(folder))
{
    for (const QDate day : {today.addDays(-1), today}) {
        const QString name = dayFileName(day);
        m_offsets[name] = std::max<qint64>(0, plainFileSize(m_folder + name));
    }
}

qint64 PlayLogTally::plainFileSize(const QString& path)
{
    const int fd = openPlainFile(path);
    if (fd < 0)
        return -1;
    struct stat info {};
    const qint64 size = ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
    ::close(fd);
    return size;
}

void PlayLogTally::update(QDate today)
{
    const QString yesterday = dayFileName(today.addDays(-1));
    const QString current = dayFileName(today);
    // Days that went by are done with; a day file that comes new is read
    // from its beginning.
    std::map<QString, qint64> kept;
    for (const QString& name : {yesterday, current}) {
        const auto found = m_offsets.find(name);
        kept[name] = found == m_offsets.end() ? 0 : found->second;
    }
    m_offsets.swap(kept);
    qint64 budget = MaxBytesPerPass;
    for (auto& [name, offset] : m_offsets)
        follow(name, offset, budget);
}

void PlayLogTally::follow(const QString& name, qint64& offset, qint64& budget)
{
    const int fd = openPlainFile(m_folder + name);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return;
    }
    const qint64 size = info.st_size;
    if (size < offset)
        offset = size; // cut or replaced: on from its end
    const qint64 want = std::min(size - offset, budget);
    QByteArray bytes;
    if (want > 0) {
        bytes.resize(want);
        const ssize_t got = ::pread(fd, bytes.data(), size_t(want), off_t(offset));
        bytes.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    // Whole lines only: a line being written is taken on the next pass.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) {
        // No line is that long: whatever it is, it is passed over.
        if (want >= MaxBytesPerPass) {
            offset += want;
            budget -= want;
        }
        return;
    }
    budget -= end + 1;
    offset += end + 1;
    bytes.truncate(end);
    for (const QByteArray& line : bytes.split('\n')) {
        const std::optional<PlayRecord> record =
            PlayRecord::fromLine(line.endsWith('\r') ? QByteArrayView(line).chopped(1) : line);
        if (!record)
            continue;
        ++m_records;
        // A line with another window number is no player's: it would only
        // add series.
        if (record->how == QLatin1String(PlayRecord::Skipped) && record->window >= 1 &&
            record->window <= MaxPlayWindows)
            ++m_skips[record->window];
    }
}

} // namespace quorvel

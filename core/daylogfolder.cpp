#include "core/daylogfolder.h"

#include "core/playlogdayreader.h"
#include "core/playrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

constexpr char DayFormat[] = "yyyy-MM-dd";
constexpr char Suffix[] = ".log";

QByteArray keyOf(const QDateTime& time)
{
    return '"' + PlayRecord::timeText(time).toLatin1() + '"';
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// Holds the day file's lock between writers for the few microseconds of a
// write, so that a write cut short can be taken back without cutting
// another writer's line. Anyone of the group may hold the lock, so it is
// not waited for long: without it a cut write is only taken back when
// nothing came after it.
class AppendLock
{
public:
    explicit AppendLock(int fd) : m_fd(fd)
    {
        for (int attempt = 0; attempt < 50 && !m_locked; ++attempt) {
            m_locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!m_locked)
                ::usleep(200);
        }
    }
    ~AppendLock()
    {
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
    }
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

// One write() of the whole line to a file opened with O_APPEND, so lines of
// several writers never mix. A write cut short (the disk filled up after
// the free-space check) is taken back, so the next record is never glued to
// half of this one.
bool appendWhole(int fd, QByteArray line, QString* error)
{
    const AppendLock lock(fd);
    struct stat before {
    };
    const bool sized = ::fstat(fd, &before) == 0;
    // A file cut inside a line (a crash of some writer, a copy that broke
    // off) would glue this line to that half and lose both: the half is
    // ended first, so only it is lost.
    char last = '\n';
    if (sized && before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 &&
        last != '\n')
        line.prepend('\n');
    ssize_t written = -1;
    do
        written = ::write(fd, line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    const int writeErrno = errno;
    if (written == line.size())
        return true;
    if (written > 0 && sized) {
        struct stat after {
        };
        if (lock.locked() ||
            (::fstat(fd, &after) == 0 && after.st_size == before.st_size + written))
            ::ftruncate(fd, before.st_size);
    }
    if (error)
        *error = written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                             : QStringLiteral("the disk is full");
    return false;
}

} // namespace

DayLogFolder::DayLogFolder(QString path, Shape shape) : m_path(std::move(path)), m_shape(shape)
{
    if (!m_path.endsWith(u'/'))
        m_path += u'/';
}

QString DayLogFolder::besideRepository(const QString& repositoryPath, const QString& name)
{
    return QDir::cleanPath(repositoryPath + QStringLiteral("/../") + name) + u'/';
}

QString DayLogFolder::dayFile(QDate day) const
{
    return m_path + day.toString(QLatin1String(DayFormat)) + QLatin1String(Suffix);
}

std::optional<QDate> DayLogFolder::dayOfFileName(const QString& name)
{
    if (name.size() != 14 || !name.endsWith(QLatin1String(Suffix)))
        return std::nullopt;
    const QDate day = QDate::fromString(name.left(10), QLatin1String(DayFormat));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

bool DayLogFolder::appendLine(QDate day, const QByteArray& line, QString* error,
                              bool* created) const
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (created)
        *created = false;
    if (!QDir().mkpath(m_path))
        return fail(QStringLiteral("cannot make the folder %1").arg(m_path));
    const QByteArray path = QFile::encodeName(dayFile(day));
    struct statvfs volume {
    };
    if (::statvfs(path.left(path.lastIndexOf('/') + 1).constData(), &volume) == 0 &&
        qint64(volume.f_bavail) * qint64(volume.f_frsize) < ReserveBytes)
        return fail(QStringLiteral("the disk is full"));

    // The folder is writable by the group that shares the terminal: a day
    // file may have been replaced by a link to someone's file, or by a FIFO
    // that would block the writer. Only a plain file of its own is a day
    // file (O_NONBLOCK: opening a FIFO must not wait for a reader).
    // Read as well as write: the end of the file is looked at before each
    // line (see appendWhole); a file this process may only write to is
    // written all the same.
    constexpr int Flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.constData(), Flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        if (created)
            *created = true;
    } else if (errno == EEXIST) {
        fd = ::open(path.constData(), Flags);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), (Flags & ~O_RDWR) | O_WRONLY);
    }
    if (fd < 0)
        return fail(errno == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(dayFile(day))
                                   : QString::fromLocal8Bit(std::strerror(errno)));
    const FileCloser closer{fd};
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
        return fail(QStringLiteral("%1 is not a plain file of its own").arg(dayFile(day)));
    return appendWhole(fd, line + '\n', error);
}

bool DayLogFolder::forEachDaySince(
    const QDateTime& since, const QDateTime& until,
    const std::function<bool(const QList<QByteArray>& lines)>& take) const
{
    // A link in the day files' place is none of them.
    QStringList names = QDir(m_path).entryList({QStringLiteral("*") + QLatin1String(Suffix)},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    const QByteArray sinceKey = keyOf(since);
    const QByteArray untilKey = until.isValid() ? keyOf(until) : sinceKey;
    const PlayLogDayReader reader(PlayLogDayReader::keyOf(sinceKey),
                                  PlayLogDayReader::keyOf(untilKey), until.isValid(), m_shape);
    for (const QString& name : names) {
        const std::optional<QDate> day = dayOfFileName(name);
        if (!day || *day < since.date() || (until.isValid() && *day > until.date()))
            continue;
        if (!reader.read(m_path + name, take))
            return false;
    }
    return true;
}

QList<QByteArray> DayLogFolder::linesSince(const QDateTime& since, const QDateTime& until) const
{
    QList<QByteArray> lines;
    forEachDaySince(since, until, [&lines](const QList<QByteArray>& day) {
        lines += day;
        return true;
    });
    return lines;
}

QDateTime DayLogFolder::latestTime() const
{
    // A day file that a full disk or someone's hand left without a whole
    // line is passed over; a few of them at most are looked at.
    constexpr int MostFiles = 8;
    constexpr qint64 TailBytes = PlayLogDayReader::MaxLineBytes;
    QStringList names = QDir(m_path).entryList({QStringLiteral("*") + QLatin1String(Suffix)},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    names.removeIf([](const QString& name) { return !dayOfFileName(name); });
    int looked = 0;
    for (qsizetype i = names.size(); i-- > 0 && looked < MostFiles; ++looked) {
        QFile file(m_path + names[i]);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 from = std::max<qint64>(0, file.size() - TailBytes);
        if (!file.seek(from))
            continue;
        QList<QByteArray> lines = file.read(TailBytes).split('\n');
        lines.removeLast(); // no line feed yet: being written, or cut short
        if (from > 0 && !lines.isEmpty())
            lines.removeFirst(); // the tail began inside it
        QByteArray latest;
        for (const QByteArray& line : lines)
            if (m_shape(line) && line.left(PlayLogDayReader::KeyBytes) > latest)
                latest = line.left(PlayLogDayReader::KeyBytes);
        if (!latest.isEmpty())
            return PlayRecord::parseTime(QString::fromLatin1(latest.mid(1, 19)))
                .value_or(QDateTime());
    }
    return {};
}

int DayLogFolder::prune(QDate today, int keepDays) const
{
    const int keep = std::max(1, keepDays);
    const QDate oldestKept = today.addDays(-keep);
    QList<std::pair<QDate, QString>> days;
    const QStringList names =
        QDir(m_path).entryList({QStringLiteral("*") + QLatin1String(Suffix)}, QDir::Files);
    for (const QString& name : names)
        if (const std::optional<QDate> day = dayOfFileName(name))
            days.append({*day, name});
    // Newest first. The days a running terminal keeps (today and `keep`
    // days before it) stay whatever the date: a clock set a year ahead
    // must not take every record with it at the next day file.
    std::sort(days.begin(), days.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    int removed = 0;
    for (qsizetype i = keep + 1; i < days.size(); ++i)
        if (days[i].first < oldestKept && QFile::remove(m_path + days[i].second))
            ++removed;
    return removed;
}

} // namespace quorvel

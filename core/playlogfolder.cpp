#include "core/playlogfolder.h"

#include "core/playlogdayreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr char DayFormat[] = "yyyy-MM-dd";
constexpr char Suffix[] = ".log";

QByteArray keyOf(const QDateTime& time)
{
    return '"' + PlayRecord::timeText(time).toLatin1() + '"';
}

} // namespace

PlayLogFolder::PlayLogFolder(QString path) : m_path(std::move(path))
{
    if (!m_path.endsWith(u'/'))
        m_path += u'/';
}

PlayLogFolder PlayLogFolder::besideRepository(const QString& repositoryPath)
{
    return PlayLogFolder(QDir::cleanPath(repositoryPath + QStringLiteral("/../PlayLog")));
}

QString PlayLogFolder::dayFile(QDate day) const
{
    return m_path + day.toString(QLatin1String(DayFormat)) + QLatin1String(Suffix);
}

std::optional<QDate> PlayLogFolder::dayOfFileName(const QString& name)
{
    if (name.size() != 14 || !name.endsWith(QLatin1String(Suffix)))
        return std::nullopt;
    const QDate day = QDate::fromString(name.left(10), QLatin1String(DayFormat));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

bool PlayLogFolder::append(const PlayRecord& record, QString* error, bool* created) const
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
    const QByteArray path = QFile::encodeName(dayFile(record.begin.date()));
    struct statvfs volume {};
    if (::statvfs(path.left(path.lastIndexOf('/') + 1).constData(), &volume) == 0 &&
        qint64(volume.f_bavail) * qint64(volume.f_frsize) < ReserveBytes)
        return fail(QStringLiteral("the disk is full"));

    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (created)
            *created = true;
    } else if (errno == EEXIST) {
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const QByteArray line = record.toLine() + '\n';
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    const int writeErrno = errno;
    ::close(fd);
    if (written != line.size())
        return fail(written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                                : QStringLiteral("the disk is full"));
    return true;
}

bool PlayLogFolder::forEachDaySince(
    const QDateTime& since, const QDateTime& until,
    const std::function<bool(const QList<QByteArray>& lines)>& take) const
{
    QStringList names = QDir(m_path).entryList({QStringLiteral("*") + QLatin1String(Suffix)},
                                               QDir::Files, QDir::Name);
    const QByteArray sinceKey = keyOf(since);
    const QByteArray untilKey = until.isValid() ? keyOf(until) : sinceKey;
    const PlayLogDayReader reader(PlayLogDayReader::keyOf(sinceKey),
                                  PlayLogDayReader::keyOf(untilKey), until.isValid());
    for (const QString& name : names) {
        const std::optional<QDate> day = dayOfFileName(name);
        if (!day || *day < since.date() || (until.isValid() && *day > until.date()))
            continue;
        if (!reader.read(m_path + name, take))
            return false;
    }
    return true;
}

QList<QByteArray> PlayLogFolder::linesSince(const QDateTime& since, const QDateTime& until) const
{
    QList<QByteArray> lines;
    forEachDaySince(since, until, [&lines](const QList<QByteArray>& day) {
        lines += day;
        return true;
    });
    return lines;
}

int PlayLogFolder::prune(QDate today, int keepDays) const
{
    const QDate oldestKept = today.addDays(-std::max(1, keepDays));
    int removed = 0;
    const QStringList names = QDir(m_path).entryList({QStringLiteral("*") + QLatin1String(Suffix)},
                                                     QDir::Files);
    for (const QString& name : names) {
        const std::optional<QDate> day = dayOfFileName(name);
        if (day && *day < oldestKept && QFile::remove(m_path + name))
            ++removed;
    }
    return removed;
}

} // namespace quorvel

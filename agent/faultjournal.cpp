#include "agent/faultjournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

// The folder is writable by the group that shares the terminal, so the
// mark may have been replaced by a link to someone's file, by a FIFO or by
// a hard link. Only a plain file of its own is the mark: anything else is
// left as it is (O_NOFOLLOW, O_NONBLOCK so that a FIFO does not block, no
// O_TRUNC before it is known to be the mark).
struct Mark {
    int fd = -1;
    ~Mark()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isPlainFileOfItsOwn(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid();
}

// Opens the mark, made when `create` and it is not there; -1 when it is
// missing or is not the mark.
int openMark(const QString& path, bool create)
{
    const QByteArray name = QFile::encodeName(path);
    constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.constData(), Flags);
    if (fd < 0 && errno == ENOENT && create)
        fd = ::open(name.constData(), Flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return -1;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !isPlainFileOfItsOwn(status)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The mark's status when it is a plain file of the agent's own.
std::optional<struct stat> markStatus(const QString& path)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 ||
        !isPlainFileOfItsOwn(status))
        return std::nullopt;
    return status;
}

// The mark holds the agent's process number, for whoever looks by hand.
// False when something that is not the mark stands in its place.
bool writeMark(const QString& path)
{
    const Mark mark{openMark(path, true)};
    if (mark.fd < 0)
    {
        struct stat status {
        };
        return ::lstat(QFile::encodeName(path).constData(), &status) != 0;
    }
    const QByteArray pid = QByteArray::number(qint64(QCoreApplication::applicationPid())) + '\n';
    if (::ftruncate(mark.fd, 0) == 0)
        (void)!::write(mark.fd, pid.constData(), size_t(pid.size()));
    return true;
}

} // namespace

FaultJournal::FaultJournal(const QString& repositoryPath, int keepDays)
    : m_folder(FaultLogFolder::besideRepository(repositoryPath)), m_keepDays(keepDays)
{
}

QString FaultJournal::runningMark() const
{
    return m_folder.path() + QStringLiteral(".running");
}

bool FaultJournal::record(const QString& kind, int window, const QString& subject,
                          const QString& detail)
{
    const FaultRecord event{m_now(), kind, window, subject, detail};
    QString error;
    bool created = false;
    if (!m_folder.append(event, &error, &created)) {
        if (!m_failing.exchange(true))
            std::fprintf(stderr, "tarrow: the fault journal is not kept: %s\n",
                         error.toLocal8Bit().constData());
        return false;
    }
    m_failing = false;
    if (created)
        m_folder.prune(event.time.date(), m_keepDays);
    return true;
}

void FaultJournal::agentStarted(const QString& version)
{
    m_folder.prune(m_now().date(), m_keepDays);
    QString before;
    struct stat seen {
    };
    const QByteArray markName = QFile::encodeName(runningMark());
    if (::lstat(markName.constData(), &seen) == 0) {
        if (isPlainFileOfItsOwn(seen)) {
            const QDateTime lastSeen = QDateTime::fromSecsSinceEpoch(seen.st_mtim.tv_sec);
            before = QStringLiteral("the run before did not stop cleanly; last seen %1")
                         .arg(PlayRecord::timeText(lastSeen));
        }
        // Anything else is someone else's and says nothing of the run
        // before; writing the mark below says so.
    }
    record(QString::fromLatin1(FaultRecord::Start), 0, version, before);
    QDir().mkpath(m_folder.path());
    keepMark();
}

void FaultJournal::keepMark()
{
    if (writeMark(runningMark())) {
        m_markTaken = false;
        return;
    }
    if (!m_markTaken.exchange(true))
        std::fprintf(stderr,
                     "tarrow: %s is not a plain file of the agent's own; it is left as it is, "
                     "and a run that ends without its stop will not be told at the next start\n",
                     QFile::encodeName(runningMark()).constData());
}

void FaultJournal::agentAlive()
{
    const Mark mark{openMark(runningMark(), false)};
    if (mark.fd >= 0) {
        ::futimens(mark.fd, nullptr);
        return;
    }
    // Gone (removed by hand): made again, or the next start could not tell.
    keepMark();
}

void FaultJournal::agentStopped(const QString& how, const QString& detail)
{
    record(QString::fromLatin1(FaultRecord::Stop), 0, how, detail);
    // unlink() never follows a link, but a planted one is not ours to take.
    if (markStatus(runningMark()))
        ::unlink(QFile::encodeName(runningMark()).constData());
}

void FaultJournal::checkDisk(const std::optional<DiskFigures>& figures, double lowPercent)
{
    if (!figures || figures->totalBytes <= 0 || lowPercent <= 0)
        return;
    const double freePercent =
        100.0 * double(std::max<qint64>(0, figures->availableBytes)) / double(figures->totalBytes);
    if (m_low) {
        m_low = freePercent < lowPercent + RecoveryPoints;
        return;
    }
    if (freePercent >= lowPercent)
        return;
    // Said once it is written: a disk too full for the line is tried again
    // at the next look.
    m_low =
        record(QString::fromLatin1(FaultRecord::LowDisk), 0, QString::number(freePercent, 'f', 1),
               QStringLiteral("%1 of %2").arg(figures->availableBytes).arg(figures->totalBytes));
}

} // namespace quorvel

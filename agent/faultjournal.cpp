#include "agent/faultjournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/time.h>

namespace quorvel
{
namespace
{

// The mark holds the agent's process number, for whoever looks by hand.
void writeMark(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(qint64(QCoreApplication::applicationPid())) + '\n');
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
    const QFileInfo mark(runningMark());
    if (mark.exists()) {
        const QDateTime lastSeen = mark.lastModified();
        before = lastSeen.isValid()
                     ? QStringLiteral("the run before did not stop cleanly; last seen %1")
                           .arg(PlayRecord::timeText(lastSeen))
                     : QStringLiteral("the run before did not stop cleanly");
    }
    record(QString::fromLatin1(FaultRecord::Start), 0, version, before);
    QDir().mkpath(m_folder.path());
    writeMark(runningMark());
}

void FaultJournal::agentAlive()
{
    const QByteArray mark = QFile::encodeName(runningMark());
    // Gone (removed by hand): made again, or the next start could not tell.
    if (::utimes(mark.constData(), nullptr) != 0)
        writeMark(runningMark());
}

void FaultJournal::agentStopped(const QString& how, const QString& detail)
{
    record(QString::fromLatin1(FaultRecord::Stop), 0, how, detail);
    QFile::remove(runningMark());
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

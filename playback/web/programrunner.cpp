#include "playback/web/programrunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

bool groupAlive(qint64 group)
{
    return group > 0 && ::kill(-pid_t(group), 0) == 0;
}

bool waitForGroup(qint64 group, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (groupAlive(group)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

ProgramRunner::ProgramRunner(QObject* parent) : QObject(parent) {}

ProgramRunner::~ProgramRunner()
{
    end();
}

bool ProgramRunner::start(const QString& program, const QStringList& arguments,
                          const QString& workingDir, const QRect& geometry, QString* error)
{
    end();
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDir.isEmpty())
        process->setWorkingDirectory(workingDir);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (geometry.isValid())
        environment.insert(QStringLiteral("QUORVEL_WINDOW_GEOMETRY"), QStringLiteral("%1,%2,%3,%4")
                                                                          .arg(geometry.x())
                                                                          .arg(geometry.y())
                                                                          .arg(geometry.width())
                                                                          .arg(geometry.height()));
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    process->start();
    if (!process->waitForStarted(10000)) {
        if (error)
            *error = process->errorString();
        delete process;
        return false;
    }
    m_process = process;
    m_processId = process->processId();
    m_group = m_processId;
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process)
            emit finished();
    });
    return true;
}

bool ProgramRunner::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ProgramRunner::end()
{
    QProcess* process = std::exchange(m_process, nullptr);
    const qint64 group = std::exchange(m_group, 0);
    m_processId = 0;
    if (process)
        process->disconnect(this); // an end asked for is no finished()
    if (group > 0 && groupAlive(group)) {
        ::kill(-pid_t(group), SIGTERM);
        if (process)
            process->waitForFinished(300); // reaps it, so it no longer counts
        if (!waitForGroup(group, 200)) {
            ::kill(-pid_t(group), SIGKILL);
            waitForGroup(group, 1000);
        }
    }
    if (process) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
    }
}

} // namespace quorvel

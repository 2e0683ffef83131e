/*
 * Starts one program at a time through QProcess and tells when it, and everything it started, has
 * ended. start() ends whatever still runs, then launches the program as the leader of a new
 * process group and watches its first process. When that process exits while others of its group
 * still live, a repeating timer polls the group until it is empty, and only then is finished()
 * emitted. end() disconnects before it ends anything, so a program that is ended never reports
 * finished(). m_process, m_group and the watch timer are the state these paths share.
 */
#include "playback/web/programrunner.h"

#include "playback/web/processgroup.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

// How often a program whose first process has ended is looked at again while
// what it started in the background still runs.
constexpr int GroupWatchMs = 500;

} // namespace

ProgramRunner::ProgramRunner(QObject* parent) : QObject(parent)
{
    // The watch runs only after the first process has exited; it stops itself and reports once
    // processGroupLives says no process of the group is left.
    m_groupWatch = new QTimer(this);
    m_groupWatch->setInterval(GroupWatchMs);
    connect(m_groupWatch, &QTimer::timeout, this, [this] {
        if (processGroupLives(m_group))
            return;
        m_groupWatch->stop();
        emit finished();
    });
}

ProgramRunner::~ProgramRunner()
{
    end();
}

bool ProgramRunner::start(const QString& program, const QStringList& arguments,
                          const QString& workingDir, const QRect& geometry, QString* error)
{
    // Ending first means an earlier program never outlives its replacement, and its handlers are
    // disconnected before the new process exists.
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
    // This runs in the child before exec. setpgid(0, 0) makes the child lead a group whose id
    // equals its pid, which is why m_group is taken from processId() below. PR_SET_PDEATHSIG sends
    // it SIGTERM if its parent dies.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    process->start();
    // On failure the QProcess is deleted here and m_process stays null after the end() above, so
    // isRunning() reports false.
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
        // A finished signal from a process that is no longer the current one is ignored.
        if (process != m_process)
            return;
        // A script that put its program in the background has ended, the
        // program has not: it ends when the last of the group does.
        if (processGroupLives(m_group))
            m_groupWatch->start();
        else
            emit finished();
    });
    return true;
}

bool ProgramRunner::isRunning() const
{
    if (!m_process)
        return false;
    return m_process->state() != QProcess::NotRunning || processGroupLives(m_group);
}

void ProgramRunner::end()
{
    m_groupWatch->stop();
    QProcess* process = std::exchange(m_process, nullptr);
    const qint64 group = std::exchange(m_group, 0);
    m_processId = 0;
    if (process)
        process->disconnect(this); // an end asked for is no finished()
    // The whole group is ended first, with 500 passed as its wait; the first process is then
    // killed only if it still runs, and waited on for up to a second before it is deleted.
    endProcessGroup(group, 500);
    if (process) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
    }
}

} // namespace quorvel

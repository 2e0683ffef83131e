#include "playback/media/programrun.h"

#include <QDeadlineTimer>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace quorvel::playback {
namespace {

bool groupExists(qint64 group) { return group > 0 && ::kill(-pid_t(group), 0) == 0; }

} // namespace

ProgramRun::ProgramRun(QObject* parent) : QObject(parent) {}

ProgramRun::~ProgramRun() { end(500); }

bool ProgramRun::start(const QString& program, const QStringList& arguments,
                       const QString& workingDir, const QProcessEnvironment& extraEnvironment,
                       QString* error)
{
    end();
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extraEnvironment);
    process->setProcessEnvironment(environment);
    // Its output is not read; let it go where ours goes.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before exec: the child leads a group of its own.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted(5000)) {
        if (error)
            *error = process->errorString();
        return false;
    }
    m_processId = process->processId();
    connect(process.get(), &QProcess::finished, this, &ProgramRun::finished);
    m_process = std::move(process);
    return true;
}

bool ProgramRun::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ProgramRun::end(int graceMs)
{
    if (!m_process)
        return;
    const qint64 group = m_processId;
    // The leader may be gone while what it started runs on.
    if (groupExists(group)) {
        ::kill(-pid_t(group), SIGTERM);
        QDeadlineTimer deadline(graceMs);
        while (groupExists(group) && !deadline.hasExpired()) {
            // Reaps the leader, so that its group can empty.
            m_process->waitForFinished(20);
            if (m_process->state() == QProcess::NotRunning)
                QThread::msleep(20);
        }
        if (groupExists(group))
            ::kill(-pid_t(group), SIGKILL);
    }
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(2000);
    // Dropping the process must not report as if the program ended by itself.
    m_process->disconnect(this);
    m_process.reset();
    m_processId = 0;
}

} // namespace quorvel::playback

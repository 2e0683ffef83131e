/*
 * Sets the clock by running a configured command with the local time appended as its last
 * argument. It waits within m_timeoutMs both for the start and for the end, and reports any
 * failure through error.
 */
#include "platform/system/commandsystemclock.h"

#include "core/processtree.h"

#include <QProcess>

namespace quorvel {

CommandSystemClock::CommandSystemClock(QString command, int timeoutMs)
    : m_command(std::move(command)), m_timeoutMs(timeoutMs)
{
}

bool CommandSystemClock::setLocalTime(const QDateTime& localTime, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!localTime.isValid())
        return fail(QStringLiteral("invalid date and time"));
    QStringList arguments = QProcess::splitCommand(m_command);
    if (arguments.isEmpty())
        return fail(QStringLiteral("no clock command"));
    const QString program = arguments.takeFirst();
    // The time is one argument of the form "yyyy-MM-dd HH:mm:ss". It is added after splitting, so
    // its space stays inside it.
    arguments << localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    QProcess process;
    // The command's own output goes straight to the agent's stdout and stderr.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([] { closeInheritedOnExec(); });
    process.start(program, arguments);
    if (!process.waitForStarted(m_timeoutMs))
        return fail(process.errorString());
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        // After the kill it waits up to one more second, so the process is reaped before the
        // failure is returned.
        process.waitForFinished(1000);
        return fail(QStringLiteral("clock command did not finish"));
    }
    // Both a crash and a nonzero exit count as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("clock command failed with status %1").arg(process.exitCode()));
    return true;
}

} // namespace quorvel

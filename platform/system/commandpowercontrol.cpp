/*
 * Starts the configured power-off or restart command detached through startDetachedProgram. The
 * command line is split with QProcess::splitCommand, and the call returns once the program is
 * launched, not when it ends.
 */
#include "platform/system/commandpowercontrol.h"

#include "platform/system/detachedprocess.h"

#include <QProcess>

namespace quorvel {

CommandPowerControl::CommandPowerControl(QString powerOffCommand, QString restartCommand)
    : m_powerOffCommand(std::move(powerOffCommand)), m_restartCommand(std::move(restartCommand))
{
}

bool CommandPowerControl::powerOff(QString* error) { return startDetached(m_powerOffCommand, error); }

bool CommandPowerControl::restart(QString* error) { return startDetached(m_restartCommand, error); }

bool CommandPowerControl::startDetached(const QString& commandLine, QString* error)
{
    // An empty or blank command yields no arguments and fails with "no command configured".
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty()) {
        if (error)
            *error = QStringLiteral("no command configured");
        return false;
    }
    const QString program = arguments.takeFirst();
    return startDetachedProgram(program, arguments, QString(), error);
}

} // namespace quorvel

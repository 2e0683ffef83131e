/*
 * Switches a display by running an external program with one fixed argument list for off and
 * another for on. The two factories fill in the program and arguments for cec-ctl or ddcutil.
 * setDisplayOn picks the list and hands it to the runner, which is runProgram unless a test
 * supplies its own. It then turns the Outcome into true or a reason. m_unanswered keeps only the
 * timed-out flag of the latest call, so unanswered() describes the last request alone.
 */
#include "platform/display/commanddisplaypower.h"

#include "core/processtree.h"

#include <QProcess>

namespace quorvel {

CommandDisplayPower::CommandDisplayPower(QString name, QString program, QStringList offArguments,
                                         QStringList onArguments, Runner runner)
    : m_name(std::move(name)), m_program(std::move(program)),
      m_offArguments(std::move(offArguments)), m_onArguments(std::move(onArguments)),
      m_runner(runner ? std::move(runner) : Runner([](const QString& p, const QStringList& a) {
          // An empty runner falls back to runProgram with its default 15 s time-out.
          return runProgram(p, a);
      }))
{
}

std::unique_ptr<CommandDisplayPower> CommandDisplayPower::cec(const QString& device, Runner runner)
{
    const QString adapter = device.isEmpty() ? QStringLiteral("/dev/cec0") : device;
    // "--playback" claims a logical address on the adapter first; without
    // one the adapter may send nothing.
    const QStringList common{QStringLiteral("--device"), adapter, QStringLiteral("--playback"),
                             QStringLiteral("--to"), QStringLiteral("0")};
    // Off and on share the common prefix; with an empty device, off runs "cec-ctl --device
    // /dev/cec0 --playback --to 0 --standby".
    return std::unique_ptr<CommandDisplayPower>(new CommandDisplayPower(
        QStringLiteral("cec"), QStringLiteral("cec-ctl"), common + QStringList{"--standby"},
        common + QStringList{"--image-view-on"}, std::move(runner)));
}

std::unique_ptr<CommandDisplayPower> CommandDisplayPower::ddc(const QString& display, Runner runner)
{
    QStringList common;
    // Without a display number ddcutil picks its own first display; with "2", off runs "ddcutil
    // --display 2 setvcp d6 4".
    if (!display.isEmpty())
        common << QStringLiteral("--display") << display;
    common << QStringLiteral("setvcp") << QStringLiteral("d6");
    return std::unique_ptr<CommandDisplayPower>(
        new CommandDisplayPower(QStringLiteral("ddc"), QStringLiteral("ddcutil"),
                                common + QStringList{"4"}, common + QStringList{"1"},
                                std::move(runner)));
}

bool CommandDisplayPower::setDisplayOn(bool on, QString* error)
{
    const QStringList& arguments = on ? m_onArguments : m_offArguments;
    const Outcome outcome = m_runner(m_program, arguments);
    // Overwritten on every call, so a later answered request clears a previous time-out.
    m_unanswered = outcome.timedOut;
    if (outcome.started && outcome.exitCode == 0)
        return true;
    if (error) {
        // The reason quotes the whole command line, arguments joined by single spaces. A program
        // that never started gives QProcess's error text; one that ran gives its exit code and
        // trimmed output.
        const QString line = m_program + u' ' + arguments.join(u' ');
        *error = !outcome.started
                     ? QStringLiteral("\"%1\" could not be run: %2").arg(line, outcome.output)
                     : QStringLiteral("\"%1\" ended with %2: %3")
                           .arg(line)
                           .arg(outcome.exitCode)
                           .arg(outcome.output.trimmed());
    }
    return false;
}

CommandDisplayPower::Outcome CommandDisplayPower::runProgram(const QString& program,
                                                             const QStringList& arguments,
                                                             int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // A hung cec-ctl must not hold the agent's broker connection open.
    process.setChildProcessModifier([] { closeInheritedOnExec(); });
    process.start(program, arguments);
    // Starting and finishing each get the full timeoutMs, so a call may take about twice the
    // bound, plus the second spent reaping, before it returns.
    if (!process.waitForStarted(timeoutMs))
        return {false, -1, process.errorString()};
    if (!process.waitForFinished(timeoutMs)) {
        // Killed and reaped briefly, so a hung program is not left behind once the call returns.
        process.kill();
        process.waitForFinished(1000);
        // Only here is timedOut set; with 15000 ms the text reads "no answer within 15 s".
        return {true, -1, QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000), true};
    }
    // stdout and stderr arrive merged here, cut to 400 characters for the reason.
    const QString output = QString::fromLocal8Bit(process.readAll()).left(400);
    // A crash is reported with exit code -1, so setDisplayOn treats it as a failure.
    if (process.exitStatus() != QProcess::NormalExit)
        return {true, -1, output};
    return {true, process.exitCode(), output};
}

} // namespace quorvel

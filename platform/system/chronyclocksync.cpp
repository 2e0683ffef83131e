#include "platform/system/chronyclocksync.h"

#include "core/processtree.h"

#include <QProcess>

namespace quorvel
{
namespace
{

// A tracking report is one short line; anything longer is not one.
constexpr qint64 MaxReplyBytes = 4096;

} // namespace

ChronyClockSync::ChronyClockSync(QString program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
}

ClockSyncState ChronyClockSync::read()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { closeInheritedOnExec(); });
    // -n: no name look-ups, which could outlast the bound.
    process.start(m_program,
                  {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("tracking")});
    if (!process.waitForStarted(m_timeoutMs))
        return readKernelClockSync(); // no chronyc here
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ClockSyncState unknown;
        unknown.source = ClockSyncState::Source::Chrony;
        return unknown;
    }
    // chronyc ends with a failure status when no chronyd answers it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return readKernelClockSync();
    const QByteArray output = process.read(MaxReplyBytes);
    return parseChronyTracking(output.left(output.indexOf('\n')));
}

} // namespace quorvel

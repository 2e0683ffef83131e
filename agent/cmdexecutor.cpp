/*
 * Implements the command queue. AddCmds stores each command as "NAME=PARAM" under the mutex and
 * then kicks; kick posts one queued call of OnTimer until that call runs. CmdName, CmdParam and
 * NextCmd read or drop the head under the same mutex. The timer calls OnTimer every IntervalMs
 * while active, and setEnabled starts or stops it.
 */
#include "agent/cmdexecutor.h"

#include <QMutexLocker>

namespace quorvel {

TCmdExecutor::TCmdExecutor(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
    m_timer.start();
}

void TCmdExecutor::AddCmd(const QString& command)
{
    AddCmds({command});
}

void TCmdExecutor::AddCmds(const QStringList& commands)
{
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& command : commands)
            m_cmdList.append(command.contains(u'=') ? command : command + QStringLiteral("=NULL"));
    }
    kick();
}

void TCmdExecutor::kick()
{
    // exchange returns the old flag, so kicks before the posted call runs post nothing more.
    if (m_kickPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before OnTimer runs, so a kick made inside the handler posts a new call.
            m_kickPending = false;
            if (isEnabled() && OnTimer)
                OnTimer();
        },
        Qt::QueuedConnection);
}

QString TCmdExecutor::CmdName() const
{
    QMutexLocker lock(&m_mutex);
    if (m_cmdList.isEmpty())
        return {};
    const QString& head = m_cmdList.front();
    return head.left(head.indexOf(u'='));
}

QString TCmdExecutor::CmdParam() const
{
    QMutexLocker lock(&m_mutex);
    if (m_cmdList.isEmpty())
        return {};
    const QString& head = m_cmdList.front();
    // Only the first "=" splits: "PLAY=a=b" gives name "PLAY" and parameter "a=b".
    return head.mid(head.indexOf(u'=') + 1);
}

void TCmdExecutor::NextCmd()
{
    QMutexLocker lock(&m_mutex);
    if (!m_cmdList.isEmpty())
        m_cmdList.removeFirst();
}

QStringList TCmdExecutor::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_cmdList;
}

void TCmdExecutor::setEnabled(bool enabled)
{
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace quorvel

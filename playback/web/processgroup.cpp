/*
 * Checks, waits for and ends whole process groups. kill is called with the negative group id so
 * that it reaches every member, and allProcesses gives the member list.
 */
#include "playback/web/processgroup.h"

#include "core/processtree.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace quorvel
{
namespace
{

constexpr int KillWaitMs = 2000;

} // namespace

bool processGroupLives(qint64 group)
{
    // An id of zero or less is never a group, so it reports that nothing runs.
    if (group <= 0)
        return false;
    // No process at all in the group: the common answer, and a cheap one.
    if (::kill(-pid_t(group), 0) != 0 && errno == ESRCH)
        return false;
    for (const ProcessStat& process : allProcesses())
        if (process.group == group && !process.ended())
            return true;
    return false;
}

qint64 processGroupOf(qint64 pid)
{
    if (pid <= 0)
        return 0;
    const pid_t group = ::getpgid(pid_t(pid));
    return group < 0 ? 0 : group;
}

bool waitForProcessGroup(qint64 group, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (processGroupLives(group)) {
        if (deadline.hasExpired())
            return false;
        // Polls every 10 ms and blocks the calling thread until the group is gone or the deadline
        // passes.
        QThread::msleep(10);
    }
    return true;
}

bool endProcessGroup(qint64 group, int graceMs)
{
    if (!processGroupLives(group))
        return true;
    ::kill(-pid_t(group), SIGTERM);
    if (waitForProcessGroup(group, graceMs))
        return true;
    ::kill(-pid_t(group), SIGKILL);
    // After SIGKILL it waits KillWaitMs more; false means some process is still there.
    return waitForProcessGroup(group, KillWaitMs);
}

} // namespace quorvel

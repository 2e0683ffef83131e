#include "playback/web/processgroup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <optional>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace quorvel
{
namespace
{

constexpr int KillWaitMs = 2000;

struct ProcessState {
    char state = 0;
    qint64 group = 0;
};

// /proc/PID/stat: "pid (name) state ppid pgrp ...". The name may hold blanks
// and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessState> readState(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 group = fields[2].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcessState{fields[0][0], group};
}

} // namespace

bool processGroupLives(qint64 group)
{
    if (group <= 0)
        return false;
    // No process at all in the group: the common answer, and a cheap one.
    if (::kill(-pid_t(group), 0) != 0 && errno == ESRCH)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        if (entry.isEmpty() || !entry[0].isDigit())
            continue;
        const auto state = readState(entry);
        if (state && state->group == group && state->state != 'Z' && state->state != 'X')
            return true;
    }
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
    return waitForProcessGroup(group, KillWaitMs);
}

} // namespace quorvel

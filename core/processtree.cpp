/*
 * Reads facts about processes from /proc: the state, parent, group, session and start time of one
 * process or of every process listed, and the program file a process runs. closeInheritedOnExec
 * marks every descriptor past standard error close-on-exec, for use between fork and exec.
 */
#include "core/processtree.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

std::optional<ProcessStat> readStat(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // "pid (name) state ppid pgrp session ...": the name may hold blanks and
    // parentheses, so the fields are counted from the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name, fields[0] is the state, followed by parent, group and session; fields[19] is
    // the start time.
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    // Field 22 of the line, the start time, is the 20th after the name.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    ProcessStat stat;
    bool ok[5] = {};
    // The pid comes from the text before the first blank.
    stat.pid = line.left(line.indexOf(' ')).toLongLong(&ok[0]);
    stat.state = fields[0][0];
    stat.parent = fields[1].toLongLong(&ok[1]);
    stat.group = fields[2].toLongLong(&ok[2]);
    stat.session = fields[3].toLongLong(&ok[3]);
    stat.startTicks = fields[19].toULongLong(&ok[4]);
    // One number that fails to parse rejects the whole line.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4])
        return std::nullopt;
    return stat;
}

} // namespace

std::optional<ProcessStat> readProcessStat(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    return readStat(QString::number(pid));
}

std::vector<ProcessStat> allProcesses()
{
    std::vector<ProcessStat> result;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Only directories whose name starts with a digit are read as processes; one that ends
        // between listing and reading is left out.
        if (entry.isEmpty() || !entry[0].isDigit())
            continue;
        if (const auto stat = readStat(entry))
            result.push_back(*stat);
    }
    return result;
}

QString executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QLatin1StringView deleted(" (deleted)");
    // The kernel adds this suffix to a program file that was replaced or removed; dropping it
    // leaves the old path.
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

void closeInheritedOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    // A kernel before 5.11: every possible descriptor, one at a time.
    struct rlimit limit {};
    // The soft descriptor limit bounds the loop; when it cannot be read or is unlimited, 65536 is
    // used.
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 65536;
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(int(fd), F_GETFD);
        // Unopened descriptors fail F_GETFD and are skipped; ones already marked are left as they
        // are.
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace quorvel

#include "core/processtree.h"

#include <QDir>
#include <QFile>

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
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 4 || fields[0].isEmpty())
        return std::nullopt;
    ProcessStat stat;
    bool ok[4] = {};
    stat.pid = line.left(line.indexOf(' ')).toLongLong(&ok[0]);
    stat.state = fields[0][0];
    stat.parent = fields[1].toLongLong(&ok[1]);
    stat.group = fields[2].toLongLong(&ok[2]);
    stat.session = fields[3].toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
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
        if (entry.isEmpty() || !entry[0].isDigit())
            continue;
        if (const auto stat = readStat(entry))
            result.push_back(*stat);
    }
    return result;
}

} // namespace quorvel

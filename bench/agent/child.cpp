/*
 * Starts this program again as a child server and reads the port it prints. While the child runs,
 * its thread count, memory and CPU time are read from /proc. stop() ends it by closing its
 * standard input, then kills it if it does not exit.
 */
#include "bench/agent/child.h"

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <unistd.h>

namespace quorvel::bench {

std::optional<Child> Child::start(const QStringList& arguments)
{
    Child child;
    child.process = std::make_unique<QProcess>();
    // The child's errors show on our standard error; its standard output stays ours to read for
    // the PORT line.
    child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process->start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.process->waitForStarted(10000))
        return std::nullopt;
    // Up to 10 s for each read until one whole line is in.
    while (!child.process->canReadLine())
        if (!child.process->waitForReadyRead(10000))
            return std::nullopt;
    const QByteArray line = child.process->readLine().trimmed();
    if (!line.startsWith("PORT "))
        return std::nullopt;
    // "PORT 40123" gives 40123; text that is not a number gives 0.
    child.port = uint16_t(line.mid(5).toUInt());
    return child;
}

qint64 Child::statusField(const char* field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    return -1;
}

double Child::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process->processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold
    // blanks: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    // Times in /proc/<pid>/stat are clock ticks; sysconf gives ticks per second.
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

void Child::stop()
{
    process->closeWriteChannel();
    // 10 s to exit after its input closes, then killed, with 5 s more to reap it.
    if (!process->waitForFinished(10000))
        process->kill();
    process->waitForFinished(5000);
}

} // namespace quorvel::bench

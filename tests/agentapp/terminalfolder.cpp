/*
 * Test helpers that find processes through /proc, find player windows by title, and set up a
 * terminal folder for the real agent. install copies the agent in as "tarrow" and the player as
 * "browser", plus "browser-full" if that file sits beside the player. It then picks a free
 * loopback port and writes a tarrow.ini that serves it. startAgent runs the copied program and
 * probes that port, so it needs install first. ask sends one request on a fresh connection, and
 * stop, which the destructor also calls, ends the agent and then kills the players left in the
 * folder.
 */
#include "tests/agentapp/terminalfolder.h"

#include "platform/windows/windowsystem.h"
#include "tests/agentapp/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace quorvel::test {

QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    const QString canonical = QFileInfo(program).canonicalFilePath();
    // A program that is not there runs nowhere; an empty name would match
    // every process whose program cannot be read or was deleted.
    if (canonical.isEmpty())
        return found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // /proc/<pid>/exe links to the program a process runs; both sides are canonical, so only
        // processes started from this exact file match. Entries such as "self" fail toLongLong and
        // are skipped.
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() == canonical)
            found << pid;
    }
    return found;
}

QList<qint64> playerProcesses(const QString& folder)
{
    const QDir dir(folder);
    // A folder without "browser-full" adds nothing, because processesOf returns empty for a
    // missing file.
    return processesOf(dir.filePath(QStringLiteral("browser"))) +
           processesOf(dir.filePath(QStringLiteral("browser-full")));
}

std::optional<QRect> playerGeometry(WindowSystem& windows, int number)
{
    const QString title = QStringLiteral("sgPlayer%1").arg(number);
    // Titles must match exactly; the first top-level window that matches is used.
    for (const WindowInfo& info : windows.topLevelWindows())
        if (info.title == title)
            return info.geometry;
    return std::nullopt;
}

// The trailing slash lets path() append a name directly.
TerminalFolder::TerminalFolder(QString folder)
    : m_folder(folder.endsWith(u'/') ? folder : folder + u'/')
{
}

TerminalFolder::~TerminalFolder()
{
    stop();
}

bool TerminalFolder::install(const QString& agentProgram, const QString& playerProgram,
                             const QString& extraSettings, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(path(QStringLiteral("Repositories"))))
        return fail(QStringLiteral("cannot make %1").arg(path(QStringLiteral("Repositories"))));
    if (!QFile::copy(agentProgram, path(QStringLiteral("tarrow")))
        || !QFile::copy(playerProgram, path(QStringLiteral("browser"))))
        return fail(QStringLiteral("cannot copy the programs into %1").arg(m_folder));
    // The player hands most play modes over to its companion beside it.
    const QString full = QFileInfo(playerProgram).absolutePath() + QStringLiteral("/browser-full");
    if (QFileInfo::exists(full) && !QFile::copy(full, path(QStringLiteral("browser-full"))))
        return fail(QStringLiteral("cannot copy %1 into %2").arg(full, m_folder));
    // Listening on port 0 lets the system choose a free port; the probe closes right away so the
    // agent can bind that port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return fail(probe.errorString());
    m_port = probe.serverPort();
    probe.close();
    QFile ini(path(QStringLiteral("tarrow.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return fail(ini.errorString());
    // extraSettings comes after the [System] section, so its own sections follow whole.
    ini.write(QStringLiteral("[Repositories]\r\npath=Repositories/\r\n"
                             "[Server]\r\nPort=%1\r\nBind=127.0.0.1\r\n"
                             "[System]\r\nShutdown=true\r\nReboot=true\r\nSetClock=true\r\n")
                  .arg(m_port)
                  .toUtf8()
              + extraSettings.toUtf8());
    return true;
}

bool TerminalFolder::startAgent(const QProcessEnvironment& environment, bool listening)
{
    m_agent.setProcessEnvironment(environment);
    m_agent.setWorkingDirectory(QDir::rootPath());
    m_agent.setProcessChannelMode(QProcess::ForwardedChannels);
    m_agent.start(path(QStringLiteral("tarrow")), {});
    if (!m_agent.waitForStarted(10000))
        return false;
    if (!listening)
        return true;
    QTcpSocket probe;
    return waitUntil(
        [&] {
            // abort clears the previous failed attempt, so each poll connects anew, for up to
            // 30000 ms in all.
            probe.abort();
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(1000);
        },
        30000);
}

QList<QByteArray> TerminalFolder::ask(const QByteArray& line, bool many) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write(line + "\r\n");
    QList<QByteArray> lines;
    QByteArray buffer;
    // If the agent sends nothing for 5 s, the lines gathered so far are returned, and an
    // unfinished line is dropped.
    while (socket.waitForReadyRead(5000)) {
        buffer += socket.readAll();
        qsizetype end = 0;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            lines << buffer.left(end);
            buffer.remove(0, end + 2);
            // With many set, the closing "." is returned as the last line.
            if (!many || lines.last() == ".")
                return lines;
        }
    }
    return lines;
}

void TerminalFolder::killAgent()
{
    // The players are not touched; stop or the destructor still kills them later.
    m_agent.kill();
    m_agent.waitForFinished(5000);
}

void TerminalFolder::stop()
{
    if (m_agent.state() != QProcess::NotRunning) {
        // The agent closes its players first, which may take a while.
        m_agent.terminate();
        // terminate gives the agent up to 20 s to close its players before it is killed.
        if (!m_agent.waitForFinished(20000))
            m_agent.kill();
        m_agent.waitForFinished(5000);
    }
    // Any process running this folder's player programs is killed, whoever started it.
    for (qint64 pid : playerProcesses(m_folder))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace quorvel::test

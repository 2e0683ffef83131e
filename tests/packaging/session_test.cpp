// The kiosk session script around the real agent, on an X server of the
// test's own: the agent serves, comes back after it is killed, and the
// session ends when the agent's own menu ends it.

#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

using quorvel::test::processesOf;
using quorvel::test::TerminalFolder;

class TerminalSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(folder.install(QStringLiteral(QUORVEL_AGENT_PROGRAM),
                                   QStringLiteral(QUORVEL_TEST_PLAYER), {}, &error))
            << error.toStdString();
        QProcessEnvironment environment = server.environment();
        environment.insert(QStringLiteral("QUORVEL_AGENT"), folder.path(QStringLiteral("tarrow")));
        environment.insert(QStringLiteral("QUORVEL_RESTART_DELAY"), QStringLiteral("1"));
        session.setProcessEnvironment(environment);
        // Into a file, not the test's own output: a session left behind by a
        // failed test must not hold the test runner's pipe open.
        session.setStandardOutputFile(dir.filePath(QStringLiteral("session.log")));
        session.setStandardErrorFile(dir.filePath(QStringLiteral("session.log")),
                                     QIODevice::Append);
        session.start(QStringLiteral(QUORVEL_SESSION_SCRIPT), {});
        ASSERT_TRUE(session.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (session.state() != QProcess::NotRunning) {
            session.terminate();
            if (!session.waitForFinished(20000))
                session.kill();
        }
        // A session that did not end in order may have left its agent.
        for (qint64 pid : agents())
            ::kill(pid_t(pid), SIGKILL);
        if (HasFailure()) {
            QFile log(dir.filePath(QStringLiteral("session.log")));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "session's output:\n%s\n", log.readAll().constData());
        }
    }

    QByteArray hello()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, folder.port());
        if (!socket.waitForConnected(1000))
            return {};
        socket.write("HLO\r\n");
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(3000))
            reply += socket.readAll();
        return reply.left(reply.indexOf('\r'));
    }

    QList<qint64> agents() const { return processesOf(folder.path(QStringLiteral("tarrow"))); }

    // One agent runs, and it is not `previous`.
    bool anotherAgentThan(qint64 previous) const
    {
        const QList<qint64> running = agents();
        return running.size() == 1 && running.first() != previous;
    }

    // xdotool against the session's X server.
    bool xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(server.environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

    XvfbServer server;
    QTemporaryDir dir;
    TerminalFolder folder{dir.path()};
    QProcess session;
};

TEST_F(TerminalSession, AgentComesBackAfterAKillAndItsExitEndsTheSession)
{
    ASSERT_TRUE(waitUntil([&] { return hello() == "STB"; }, 30000)) << "the agent never answered";
    ASSERT_EQ(agents().size(), 1);
    const qint64 first = agents().value(0);

    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return anotherAgentThan(first); }, 20000)) << "no new agent";
    EXPECT_TRUE(waitUntil([&] { return hello() == "STB"; }, 30000))
        << "the new agent never answered";
    EXPECT_EQ(session.state(), QProcess::Running);

    // A polite kill is a kill too: the agent comes back.
    ASSERT_EQ(agents().size(), 1);
    const qint64 second = agents().value(0);
    ::kill(pid_t(second), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return anotherAgentThan(second); }, 20000))
        << "no new agent after SIGTERM";
    EXPECT_TRUE(waitUntil([&] { return hello() == "STB"; }, 30000));

    // "exit" of the agent's menu (F10 on its window) ends the session.
    ASSERT_TRUE(waitUntil(
        [&] {
            return xdotool({"search", "--name", "^Server$"});
        },
        20000))
        << "no agent window (xdotool is needed for this test)";
    // (xdotool may complain that the window went away under it.)
    xdotool({"search", "--name", "^Server$", "windowfocus", "--sync", "key", "F10"});
    ASSERT_TRUE(session.waitForFinished(20000)) << "the session did not end";
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_TRUE(agents().isEmpty());
}

TEST_F(TerminalSession, EndingTheSessionEndsTheAgent)
{
    ASSERT_TRUE(waitUntil([&] { return hello() == "STB"; }, 30000)) << "the agent never answered";
    session.terminate();
    ASSERT_TRUE(session.waitForFinished(20000));
    EXPECT_TRUE(waitUntil([&] { return agents().isEmpty(); }, 20000));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

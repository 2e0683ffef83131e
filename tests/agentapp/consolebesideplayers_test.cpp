// A PC that is console and terminal at once: the real agent, the real player
// and the real console on one X server with a window manager. A template
// that covers the whole screen must leave the operator a way back to the
// console.

#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using quorvel::test::playerGeometry;
using quorvel::test::playerProcesses;

// One red text window over the whole 1024 x 768 screen.
const QByteArray FullScreen =
    "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
    "[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\nRectangle=0,0,1024,768\r\n"
    "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=255\r\nSource_0=[T]hello\r\n";
constexpr qint64 Red = 0xFF0000;
const QString ConsoleTitle = QStringLiteral("Quorvel [Lumacast]");

class ConsoleBesidePlayersTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());
    }

    void TearDown() override
    {
        if (m_console.state() != QProcess::NotRunning) {
            m_console.kill();
            m_console.waitForFinished(5000);
        }
    }

    void startTerminal(const QString& extraSettings)
    {
        QString error;
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                       extraSettings, &error))
            << error.toStdString();
        QFile model(m_terminal.path(QStringLiteral("Repositories/full.mb")));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write(FullScreen);
        model.close();
        ASSERT_TRUE(m_terminal.startAgent(m_server.environment()));
    }

    // The console, from a folder of its own.
    void startConsole()
    {
        const QString folder = m_dir.filePath(QStringLiteral("console"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QUORVEL_CONSOLE_PROGRAM, folder + QStringLiteral("/quorvel")));
        m_console.setProcessEnvironment(m_server.environment());
        m_console.setWorkingDirectory(folder);
        m_console.start(folder + QStringLiteral("/quorvel"), {});
        ASSERT_TRUE(m_console.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return m_windows->findByTitle(ConsoleTitle).has_value(); }, 30000));
    }

    QByteArray request(const QByteArray& line)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_terminal.port());
        if (!socket.waitForConnected(1000))
            return {};
        socket.write(line + "\r\n");
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return reply.left(reply.indexOf('\r'));
    }

    bool xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_server.environment());
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    // The console's window brought to the front, as a click on it or the
    // taskbar would.
    bool raiseConsole()
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                        QStringLiteral("^Quorvel \\[Lumacast\\]$"), QStringLiteral("windowactivate"),
                        QStringLiteral("--sync")}) ||
               xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                        QStringLiteral("^Quorvel \\[Lumacast\\]$"), QStringLiteral("windowraise")});
    }

    // The middle of the screen: the console's child area when it is in
    // front, the red play window otherwise.
    bool middleIsRed() const { return m_server.pixel(512, 400) == Red; }

    void playFullScreen()
    {
        ASSERT_EQ(request("PLY,full"), "POK");
        ASSERT_TRUE(waitUntil([&] { return playerGeometry(*m_windows, 1).has_value() && middleIsRed(); }))
            << "the template covers the screen";
    }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
    QProcess m_console;
};

TEST_F(ConsoleBesidePlayersTest, TheGlobalKeyStopsPlayingAndTheConsoleCanBeUsed)
{
    startTerminal({});
    startConsole();
    playFullScreen();
    // Players stay in front of the console by default.
    ASSERT_TRUE(raiseConsole());
    waitUntil([&] { return !middleIsRed(); }, 1500);
    EXPECT_TRUE(middleIsRed());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+q")}));
    EXPECT_TRUE(waitUntil([&] {
        return playerProcesses(m_terminal.path(QString())).isEmpty() &&
               !playerGeometry(*m_windows, 1).has_value();
    })) << "the key stops the players";
    EXPECT_EQ(request("HLO"), "STB");
    ASSERT_TRUE(raiseConsole());
    EXPECT_TRUE(waitUntil([&] { return !middleIsRed(); })) << "the console is in front";
}

TEST_F(ConsoleBesidePlayersTest, WithAboveConsoleOffTheRaisedConsoleStaysInFront)
{
    startTerminal(QStringLiteral("[Player]\r\nAboveConsole=0\r\n"));
    startConsole();
    playFullScreen();
    ASSERT_TRUE(raiseConsole());
    EXPECT_TRUE(waitUntil([&] { return !middleIsRed(); })) << "the console comes in front";
    // It stays there while the template plays on behind it.
    waitUntil([&] { return middleIsRed(); }, 1500);
    EXPECT_FALSE(middleIsRed());
    EXPECT_EQ(request("HLO"), "WKG");
}

} // namespace

// The real agent with the real player "browser" on a virtual X server of the
// test's own: what the console sees while players start, and what a stop
// leaves.

#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace quorvel;
using quorvel::test::playerGeometry;
using quorvel::test::playerProcesses;

// A web page (slow to start: Qt WebEngine) beside a text caption.
const QByteArray WebAndText =
    "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=2\r\n"
    "[Window1]\r\nMode=5\r\nRectangle=0,0,512,384\r\nSource_0=[F]page.html\r\n"
    "[Window2]\r\nMode=0\r\nEffect=0\r\nSpeed=50\r\nRectangle=512,0,1024,384\r\n"
    "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=8388608\r\nSource_0=[T]hello\r\n";

class RealPlayersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        write("Repositories/page.html",
              "<html><body style='background:#208040'><h1>page</h1></body></html>");
        write("Repositories/t.mb", WebAndText);
        ASSERT_TRUE(m_terminal.startAgent(m_server.environment()));
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_terminal.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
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

    // The player processes, whichever of the two player programs they run.
    qsizetype players() const
    {
        return playerProcesses(m_terminal.path("")).size();
    }

    bool anyPlayerWindow()
    {
        return playerGeometry(*m_windows, 1).has_value() ||
               playerGeometry(*m_windows, 2).has_value();
    }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

TEST_F(RealPlayersTest, StatusQueriesWhilePlayersStartLoseNothing)
{
    ASSERT_EQ(request("PLY,t"), "POK");
    // The console's monitor may ask at any moment, also before the windows
    // are up; here it asks all the time.
    QDeadlineTimer storm(5000);
    while (!storm.hasExpired()) {
        EXPECT_NE(request("HLO"), "");
        QThread::msleep(20);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return playerGeometry(*m_windows, 1) == QRect(0, 0, 512, 384) &&
                   playerGeometry(*m_windows, 2) == QRect(512, 0, 512, 384);
        },
        30000));
    EXPECT_EQ(request("HLO"), "WKG");

    EXPECT_EQ(request("STP"), "COK");
    EXPECT_TRUE(waitUntil([&] { return !anyPlayerWindow(); }));
    EXPECT_TRUE(waitUntil([&] { return players() == 0; }))
        << "every player process ends";
    EXPECT_EQ(request("HLO"), "STB");
}

TEST_F(RealPlayersTest, AStopBeforeTheWindowsAppearEndsThePlayers)
{
    // Stopped while Qt WebEngine still starts: the web player has no window
    // to ask yet, and must not appear later.
    ASSERT_EQ(request("PLY,t"), "POK");
    ASSERT_TRUE(waitUntil([&] { return players() == 2; }));
    EXPECT_EQ(request("STP"), "COK");
    EXPECT_TRUE(waitUntil([&] { return players() == 0; }));
    QThread::msleep(2000);
    EXPECT_FALSE(anyPlayerWindow());
    EXPECT_EQ(request("HLO"), "STB");

    // The next play stands alone.
    ASSERT_EQ(request("PLY,t"), "POK");
    ASSERT_TRUE(waitUntil(
        [&] {
            return playerGeometry(*m_windows, 1).has_value() &&
                   playerGeometry(*m_windows, 2).has_value();
        },
        30000));
    int titled = 0;
    for (const WindowInfo& window : m_windows->topLevelWindows())
        titled += window.title.startsWith("sgPlayer");
    EXPECT_EQ(titled, 2) << "one set of players";
    EXPECT_EQ(players(), 2);
}

// The processes that run `sleep <seconds>` in `folder`.
QList<qint64> sleepsIn(const QString& folder, const QByteArray& seconds)
{
    QList<qint64> found;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = cmdline.readAll().split('\0');
        if (words.size() >= 2 && words[0].endsWith("sleep") && words[1] == seconds &&
            QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).canonicalFilePath() == canonical)
            found << entry.toLongLong();
    }
    return found;
}

TEST_F(RealPlayersTest, WhatAProgramPutInTheBackgroundEndsWithItsPlayer)
{
    write("Repositories/job.bat", "sleep 777 &\n");
    write("Repositories/job.mb", "[Common]\r\nWindows Number=1\r\n"
                                 "[Window1]\r\nMode=1\r\nRectangle=0,0,400,300\r\nLoop=1\r\n"
                                 "Source_0=[F]job.bat\r\n");
    const QString repository = m_terminal.path("Repositories");
    ASSERT_EQ(request("PLY,job"), "POK");
    ASSERT_TRUE(waitUntil([&] { return sleepsIn(repository, "777").size() == 1; }, 30000));
    const qint64 firstSleep = sleepsIn(repository, "777").constFirst();

    // The player dies in the middle of the play; the agent starts it again,
    // and it runs the script again.
    const QList<qint64> killed = playerProcesses(m_terminal.path(""));
    ASSERT_EQ(killed.size(), 1);
    ::kill(pid_t(killed.constFirst()), SIGKILL);
    QList<qint64> sleeps;
    ASSERT_TRUE(waitUntil(
        [&] {
            sleeps = sleepsIn(repository, "777");
            return sleeps.size() == 1 && sleeps.constFirst() != firstSleep;
        },
        30000))
        << "the first sleep goes with its player, the new player starts another; running: "
        << sleeps.size() << ", the first among them: " << sleeps.contains(firstSleep);

    EXPECT_EQ(request("STP"), "COK");
    EXPECT_TRUE(waitUntil([&] { return players() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return sleepsIn(repository, "777").isEmpty(); }))
        << "a sleep outlived the stop";
}

} // namespace

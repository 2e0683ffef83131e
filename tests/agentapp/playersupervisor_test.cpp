#include "agent/app/playersupervisor.h"
#include "agent/app/playerwindows.h"
#include "platform/windows/fakewindowsystem.h"
#include "tests/agentapp/waituntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using quorvel::FakeWindowSystem;
using quorvel::PlayerLauncher;
using quorvel::PlayerSupervisor;
using quorvel::PlayerWindows;

// Real player processes (shell scripts standing in for "browser") on a
// desktop without windows; the clock and the restart pauses are the test's.
class PlayerSupervisorTest : public testing::Test
{
protected:
    void installPlayer(const QByteArray& script)
    {
        QFile file(m_dir.path() + "/browser");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

    // Waits for the next restart the supervisor asks for and hands it over.
    std::function<void()> nextRestart()
    {
        EXPECT_TRUE(waitUntil([&] { return bool(m_pending); })) << "no restart was asked for";
        return std::exchange(m_pending, nullptr);
    }

    QTemporaryDir m_dir;
    FakeWindowSystem m_desktop;
    PlayerWindows m_windows{m_desktop, 1000};
    PlayerLauncher m_launcher{m_dir.path()};
    PlayerSupervisor m_supervisor{m_launcher, m_windows, 1000};
    qint64 m_now = 0;
    QList<int> m_delays;
    std::function<void()> m_pending;

    void SetUp() override
    {
        m_supervisor.setClock([this] { return m_now; });
        m_supervisor.setRestartScheduler([this](int delayMs, std::function<void()> restart) {
            m_delays << delayMs;
            m_pending = std::move(restart);
        });
    }
};

TEST_F(PlayerSupervisorTest, APlayerThatFailsIsStartedAgainAfterDoublingPauses)
{
    installPlayer("exit 1\n");
    m_supervisor.play("t.mb", {0});
    for (int i = 0; i < 9; ++i) {
        auto restart = nextRestart();
        ASSERT_TRUE(restart);
        restart();
    }
    EXPECT_EQ(m_delays, QList<int>({1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));

    // A player that ran for a minute before it ended starts again soon.
    nextRestart()();
    m_now += PlayerSupervisor::SteadyRunMs;
    nextRestart()();
    EXPECT_EQ(m_delays.mid(9), QList<int>({60000, 1000}));
    EXPECT_EQ(m_supervisor.restartCount(), 11);

    // A stop drops the restart that was due.
    auto due = nextRestart();
    m_supervisor.stop();
    due();
    EXPECT_EQ(m_supervisor.restartCount(), 11);
    EXPECT_FALSE(m_supervisor.anyRunning());
}

TEST_F(PlayerSupervisorTest, ThePlaysStartInstantReachesEveryStartOfItsPlayers)
{
    // Each start notes the instant it was given ("-" for none).
    installPlayer("echo \"$2:${QUORVEL_SYNC_START:--}\" >> starts.log\nexit 1\n");
    const QString log = m_dir.path() + "/starts.log";
    auto starts = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // One the agent itself was started with is no play's.
    qputenv("QUORVEL_SYNC_START", "42");
    m_supervisor.play("t.mb", {2, 2}, 1765600000123);
    nextRestart()(); // a player that comes back rejoins the same play
    ASSERT_TRUE(waitUntil([&] { return starts().count('\n') == 3; })) << starts().constData();
    for (const QByteArray& line : starts().trimmed().split('\n'))
        EXPECT_TRUE(line.endsWith(":1765600000123")) << line.constData();

    m_supervisor.stop();
    QFile::remove(log);
    m_supervisor.play("u.mb", {2});
    ASSERT_TRUE(waitUntil([&] { return !starts().isEmpty(); }));
    EXPECT_EQ(starts(), "1:-\n");
    qunsetenv("QUORVEL_SYNC_START");
}

TEST_F(PlayerSupervisorTest, ANewPlayDropsTheRestartsOfTheOldOne)
{
    installPlayer("exit 1\n");
    m_supervisor.play("t.mb", {0});
    auto old = nextRestart();
    m_supervisor.play("u.mb", {3});
    old();
    EXPECT_EQ(m_supervisor.restartCount(), 0);
    nextRestart()();
    EXPECT_EQ(m_supervisor.restartCount(), 1) << "the new play's player comes back";
}

TEST_F(PlayerSupervisorTest, AStopEndsPlayersWithoutAWindowAndTheirGroup)
{
    // Two players that never open a window; the second ignores the request
    // to end and is killed after the stop time-out, with the process it
    // started.
    installPlayer("if [ \"$2\" = 2 ]; then trap '' TERM; fi\n"
                  "sleep 300 &\necho $! > \"$2.child\"\nwait\n");
    m_supervisor.play("t.mb", {0, 0});
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(m_dir.path() + "/1.child") && QFile::exists(m_dir.path() + "/2.child");
    }));
    ASSERT_EQ(m_supervisor.runningCount(), 2);
    bool ended = false;
    QObject::connect(&m_supervisor, &PlayerSupervisor::allEnded, [&] { ended = true; });

    m_supervisor.stop();
    EXPECT_TRUE(waitUntil([&] { return m_supervisor.runningCount() == 1; }));
    m_now += 1000; // the stop time-out has passed by the supervisor's clock
    EXPECT_TRUE(waitUntil([&] { return ended; }, 20000));
    EXPECT_FALSE(m_supervisor.anyRunning());
    for (const char* name : {"/1.child", "/2.child"}) {
        QFile pidFile(m_dir.path() + name);
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t child = pid_t(pidFile.readAll().trimmed().toInt());
        EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; })) << name;
    }
    EXPECT_TRUE(m_delays.isEmpty()) << "nothing restarts after a stop";
}

} // namespace

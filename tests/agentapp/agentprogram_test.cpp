// The real tarrow program on a virtual X server of the test's own, in a
// folder of its own (a copy of the program, its settings file, a repository),
// driven over the wire on a free loopback port. The player beside it is the
// test player, which notes its starts and closes in players.log. Power
// commands only leave marker files.

#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

namespace {

using quorvel::X11WindowSystem;

// Where the test template leaves the screen uncovered: the background or
// black shows there.
constexpr int UncoveredX = 900, UncoveredY = 700;

// Three windows in the template's ini form, with CRLF line ends. Each Rectangle is
// left,top,right,bottom, so the windows together cover 0..800 by 0..600. The point 900,700
// therefore lies outside all three. The first test expects the modes 2, 0, 5 in the order the
// players were started.
const QByteArray ThreeWindows = "[Common]\r\nWindows Number=3\r\n"
                                "[Window1]\r\nRectangle=0,0,400,300\r\nMode=2\r\n"
                                "[Window2]\r\nRectangle=400,0,800,300\r\nMode=0\r\n"
                                "[Window3]\r\nRectangle=0,300,800,600\r\nMode=5\r\n";

// One line of players.log as notes() splits it at tabs. The first column is the kind, the second
// the process number, and the remaining columns go to fields.
struct PlayerNote {
    QString what; // start, close, refused
    // Read with toLongLong from the second column; text that is not a number gives 0.
    qint64 pid = 0;
    QStringList fields; // start: mode, number, template, folder; else: number
};

// Test parameter: with Openbox, SetUp also starts a window manager on the virtual server before
// anything else runs.
enum class Desktop { Bare, Openbox };

// Owns the agent process and the layout of its folder. Tests call install once, then writeSettings
// and writeRepoFile, then start or startServing; the destructor stops it. It keeps a reference to
// the server, so the server must outlive it.
class AgentProgram {
public:
    // The folder must already exist; install only creates Repositories inside it.
    AgentProgram(const XvfbServer& server, const QString& dir) : m_server(server), m_dir(dir) {}
    ~AgentProgram() { stop(); }

    // Opening a listener on port 0 makes the system pick a free loopback port; closing the probe
    // frees it again, so the port is free at this moment but not held. QString::arg always fills
    // the lowest-numbered marker left, so the chain fills %1 (port), then %2 and %3 (marker
    // paths), then %4, then %5. %5 sits inside [Server], so extra lines such as Allow= land in
    // that section. WriteOnly truncates, so a later call replaces the whole file with a fresh
    // port.
    void writeSettings(int stopTimeoutSeconds = 30, const QString& moreServerLines = {})
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        QFile ini(path("tarrow.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Repositories]\r\npath=Repositories/\r\n"
                                 "[Server]\r\nPort=%1\r\nBind=127.0.0.1\r\n%5"
                                 "[System]\r\nShutdown=touch %2\r\nReboot=touch %3\r\n"
                                 "SetClock=true\r\nStopTimeout=%4\r\n")
                      .arg(m_port)
                      .arg(path("shutdown-ran"), path("reboot-ran"))
                      .arg(stopTimeoutSeconds)
                      .arg(moreServerLines)
                      .toUtf8());
    }

    // QFile::copy does not overwrite, so calling this twice on one folder fails. The agent comes
    // in as "tarrow" and the test player as "browser".
    void install()
    {
        QDir().mkpath(path("Repositories"));
        ASSERT_TRUE(QFile::copy(QUORVEL_AGENT_PROGRAM, path("tarrow")));
        ASSERT_TRUE(QFile::copy(QUORVEL_TEST_PLAYER, path("browser")));
    }

    // Truncates any earlier file of that name. Repositories must exist already, which install
    // makes sure of.
    void writeRepoFile(const QString& name, const QByteArray& content)
    {
        QFile file(path("Repositories/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Builds the environment from the server's own, so DISPLAY points at the test's X server
    // unless headless removes it. LC_ALL, LC_MESSAGES and LANGUAGE are cleared because they would
    // take precedence over LANG. The root working directory makes the agent find its settings and
    // repository from its own location rather than the current folder. With keepErrors, stdout is
    // still forwarded but stderr stays in the QProcess for errors().
    void start(const QStringList& arguments = {}, const QString& refusingPlayers = {},
               bool headless = false)
    {
        QProcessEnvironment env = m_server.environment();
        if (headless) {
            env.remove("DISPLAY");
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        env.insert("QUORVEL_TEST_PLAYER_LOG", path("players.log"));
        if (!m_lang.isEmpty()) {
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
                env.remove(QString::fromLatin1(name));
            env.insert("LANG", m_lang);
        }
        if (!refusingPlayers.isEmpty())
            env.insert("QUORVEL_TEST_PLAYER_REFUSE", refusingPlayers);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(QDir::rootPath()); // paths come from its own folder
        m_process.setProcessChannelMode(m_keepErrors ? QProcess::ForwardedOutputChannel
                                                     : QProcess::ForwardedChannels);
        m_process.start(path("tarrow"), arguments);
        // Only waits for the process to exist; nothing here says it serves yet.
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    // Polls HLO for up to 20 s; any non-empty reply counts as serving, whatever the state it
    // names.
    void startServing(bool headless = false)
    {
        start({}, {}, headless);
        ASSERT_TRUE(waitUntil([&] { return !request("HLO").isEmpty(); }, 20000))
            << "the agent does not answer on port " << m_port;
    }

    // One request on a connection of its own; the first reply line, or
    // empty when none came.
    QByteArray request(const QByteArray& line) { return exchange({line}); }

    // Opens a fresh connection for every call and sends each line with CRLF. It then reads until a
    // newline has arrived or 5 s pass with no data. Only the text before the first '\r' is
    // returned, and later reply lines are dropped. With no '\r', indexOf gives -1 and left(-1)
    // returns everything, so no reply gives an empty array.
    QByteArray exchange(const QList<QByteArray>& lines)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(1000))
            return {};
        for (const QByteArray& line : lines)
            socket.write(line + "\r\n");
        socket.flush();
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return reply.left(reply.indexOf('\r'));
    }

    // Rereads the whole log on every call, so counts always include every note so far. A missing
    // log gives an empty list. Lines with fewer than three tab fields are skipped, which covers
    // the empty piece after the final newline.
    QList<PlayerNote> notes() const
    {
        QList<PlayerNote> result;
        QFile log(path("players.log"));
        if (!log.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split('\t');
            if (fields.size() < 3)
                continue;
            result.append({fields[0], fields[1].toLongLong(), fields.mid(2)});
        }
        return result;
    }
    // Counts notes of one kind, for example "start", "close", "refused" or "nodisplay".
    int count(const QString& what) const
    {
        int n = 0;
        for (const PlayerNote& note : notes())
            n += note.what == what;
        return n;
    }

    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    QProcess& process() { return m_process; }
    // The locale the agent starts in (LANG alone), or the test's own.
    void setLang(const QString& lang) { m_lang = lang; }
    quint16 port() const { return m_port; }
    // Keeps the program's stderr for errors() instead of passing it on.
    void keepErrors() { m_keepErrors = true; }
    // readAllStandardError drains the buffer, so the text is appended to m_errors and each call
    // sees everything written so far. It stays empty unless keepErrors was called before start.
    QByteArray errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }

    // Ends the agent as a session would, then any player that is left.
    void stop()
    {
        // SIGTERM first, so the agent can end its players in order; kill only after 10 s.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Then SIGKILL goes to every process number that ever noted a start, dead or alive, so
        // players that outlived the agent do not linger. The destructor and the language test both
        // rely on this between runs.
        for (const PlayerNote& note : notes())
            if (note.what == "start")
                ::kill(pid_t(note.pid), SIGKILL);
    }

    // Every file of the test lives under the temporary folder; names may contain subfolders, such
    // as "Repositories/a.txt".
    QString path(const QString& name) const { return m_dir + '/' + name; }

private:
    const XvfbServer& m_server;
    QString m_dir;
    QProcess m_process;
    QString m_lang;
    quint16 m_port = 0;
    bool m_keepErrors = false;
    QByteArray m_errors;
};

// Fixture that runs each TEST_P once per Desktop value.
class AgentProgramTest : public testing::TestWithParam<Desktop> {
protected:
    // Order matters: the window system needs the running server's display, and the agent needs the
    // server's environment. Settings and templates are left to each test, since several need
    // different ones.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        if (GetParam() == Desktop::Openbox) {
            ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        }
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());
        m_agent = std::make_unique<AgentProgram>(m_server, m_dir.path());
        m_agent->install();
    }
    // Ends the agent and its players while the X server is still up.
    void TearDown() override { m_agent.reset(); }

    // Samples the uncovered point. Any value above 0 means the background shows; screenIsBlack
    // wants exactly 0. A value below 0 satisfies neither.
    bool backgroundShows() const
    {
        const qint64 colour = m_server.pixel(UncoveredX, UncoveredY);
        return colour > 0;
    }
    bool screenIsBlack() const { return m_server.pixel(UncoveredX, UncoveredY) == 0; }
    // Player windows are found by the title sgPlayer<number>, where number is the window's place
    // in the template.
    bool playerWindowOpen(int number)
    {
        return m_windows->findByTitle(QStringLiteral("sgPlayer%1").arg(number)).has_value();
    }

    // Members are destroyed in reverse order: agent, window system, server, folder.
    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    std::unique_ptr<AgentProgram> m_agent;
};

// A full cycle: idle background, PLY starting one player per window, a black screen behind them,
// then STP back to idle.
TEST_P(AgentProgramTest, PlaysOnePlayerPerWindowAndStopsThem)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->startServing();

    // The server answers from before the window is on the screen.
    ASSERT_TRUE(waitUntil([&] { return m_windows->findFirstByClass("TsgAgentForm").has_value(); }));
    // While idle, nothing covers 900,700 and the background colour is non-zero there.
    EXPECT_TRUE(waitUntil([&] { return backgroundShows(); }));
    // STB is the idle answer to HLO, and WKG the answer while playing.
    EXPECT_EQ(m_agent->request("HLO"), "STB");

    EXPECT_EQ(m_agent->request("PLY,t"), "POK");
    // Exactly three starts, one for each window section of ThreeWindows.
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 3; }));
    // The players note their starts as they get to run, in any order; their
    // process numbers tell the order in which the agent started them.
    QList<PlayerNote> notes = m_agent->notes();
    // Sorting by process number assumes the system hands out rising numbers in the order the agent
    // started them.
    std::sort(notes.begin(), notes.end(),
              [](const PlayerNote& a, const PlayerNote& b) { return a.pid < b.pid; });
    // Mode of Window1, Window2 and Window3 in ThreeWindows, in that order.
    const QStringList modes = {"2", "0", "5"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i].fields.value(0), modes[i]) << "mode of window " << i + 1;
        EXPECT_EQ(notes[i].fields.value(1), QString::number(i + 1));
        EXPECT_EQ(notes[i].fields.value(2), "t.mb");
        // The fourth field is the player's folder, which must be the agent's folder even though
        // the agent itself was started in the root directory.
        EXPECT_EQ(notes[i].fields.value(3), m_dir.path()) << "players start in the agent's folder";
    }
    ASSERT_TRUE(waitUntil([&] { return playerWindowOpen(1) && playerWindowOpen(3); }));
    EXPECT_EQ(m_agent->request("HLO"), "WKG");
    // Behind the players the screen is black, and the players are in front.
    EXPECT_TRUE(waitUntil([&] { return screenIsBlack(); }));
    // The last entry is treated as the topmost window, as in the preview test.
    const auto top = m_windows->topLevelWindows();
    ASSERT_FALSE(top.empty());
    EXPECT_TRUE(top.back().title.startsWith("sgPlayer")) << top.back().title.toStdString();

    // STP answers COK; each player then notes a close, and HLO returns to STB.
    EXPECT_EQ(m_agent->request("STP"), "COK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->count("close") == 3; }));
    EXPECT_TRUE(waitUntil([&] { return m_agent->request("HLO") == "STB"; }));
    EXPECT_TRUE(waitUntil([&] { return backgroundShows(); }));
}

// Players killed from outside come back with the same arguments and rectangles; after STP nothing
// comes back.
TEST_P(AgentProgramTest, KilledPlayersComeBackAtTheirRectanglesUntilTheStop)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->keepErrors();
    m_agent->startServing();
    EXPECT_EQ(m_agent->request("PLY,t"), "POK");
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 3 && playerWindowOpen(3); }));
    // The geometry of each player window is recorded before the kill and compared after.
    std::map<int, QRect> rectangles;
    for (int number = 1; number <= 3; ++number) {
        ASSERT_TRUE(waitUntil([&] { return quorvel::test::playerGeometry(*m_windows, number).has_value(); }));
        rectangles[number] = *quorvel::test::playerGeometry(*m_windows, number);
    }

    // Only start notes are in the log at this point, so exactly the three players are killed.
    for (const PlayerNote& note : m_agent->notes())
        ::kill(pid_t(note.pid), SIGKILL);
    // Six starts means each killed player came back once.
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 6; }));
    // Notes are in log order, so mid(3) holds the three restarts.
    for (const PlayerNote& note : m_agent->notes().mid(3))
        EXPECT_EQ(note.fields.value(2), "t.mb") << "the same command line";
    for (int number = 1; number <= 3; ++number)
        EXPECT_TRUE(waitUntil([&] {
            return quorvel::test::playerGeometry(*m_windows, number) == rectangles[number];
        })) << "window " << number << " back at its rectangle";
    EXPECT_EQ(m_agent->request("HLO"), "WKG");
    // One "starting it again" message per killed player.
    EXPECT_EQ(m_agent->errors().count("starting it again"), 3) << m_agent->errors().constData();

    // After a stop, a player that ends is not started again.
    EXPECT_EQ(m_agent->request("STP"), "COK");
    ASSERT_TRUE(waitUntil([&] { return m_agent->request("HLO") == "STB"; }));
    // The wait must outlast a restart pause, so a restart wrongly scheduled after the stop would
    // show up as a seventh start.
    QThread::msleep(2500); // longer than the first pause of a restart
    EXPECT_EQ(m_agent->count("start"), 6);
    EXPECT_EQ(m_agent->errors().count("starting it again"), 3);
}

// Runs the fixture's tests with and without a window manager, named Bare and Openbox.
INSTANTIATE_TEST_SUITE_P(Desktops, AgentProgramTest,
                         testing::Values(Desktop::Bare, Desktop::Openbox),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::Bare ? "Bare" : "Openbox";
                         });

// The remaining cases do not depend on a window manager.
class AgentProgramBareTest : public AgentProgramTest {};

// The power commands only touch marker files, so the agent keeps running after both. SHD makes
// only the shutdown marker.
TEST_P(AgentProgramBareTest, ShutdownAndRestartRunTheConfiguredCommands)
{
    m_agent->writeSettings();
    m_agent->startServing();
    EXPECT_EQ(m_agent->request("SHD"), "COK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->exists("shutdown-ran"); }));
    EXPECT_FALSE(m_agent->exists("reboot-ran"));
    EXPECT_EQ(m_agent->request("REB"), "COK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->exists("reboot-ran"); }));
    EXPECT_EQ(m_agent->process().state(), QProcess::Running);
}

// Without DISPLAY and with the offscreen platform, the agent still serves and runs commands.
TEST_P(AgentProgramBareTest, RunsHeadlessWithoutADisplay)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->startServing(/*headless=*/true);
    EXPECT_EQ(m_agent->request("HLO"), "STB");
    EXPECT_EQ(m_agent->request("PLY,t"), "POK");
    EXPECT_EQ(m_agent->request("SHD"), "COK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->exists("shutdown-ran"); }));
    // Players without a display open no window: nothing plays.
    EXPECT_EQ(m_agent->request("HLO"), "STB");

    // SIGTERM ends it in order, and its exit status says a signal did
    // (the kiosk session starts it again), unlike the menu's "exit".
    m_agent->process().terminate();
    // 128 + SIGTERM is 143 on Linux. NormalExit means the agent returned that code itself rather
    // than dying from the signal.
    ASSERT_TRUE(m_agent->process().waitForFinished(10000));
    EXPECT_EQ(m_agent->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_agent->process().exitCode(), 128 + SIGTERM);
}

// SCH carries a schedule as ini lines ended by a lone "."; the test uses CMD=0 to play MODULE and
// CMD=1 to shut down.
TEST_P(AgentProgramBareTest, ScheduleFiresPlayAndShutTasks)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->startServing();

    // A lone task at 00:00 is due at any time of the day it is loaded.
    EXPECT_EQ(m_agent->exchange({"SCH", "[TASK_1]", "TIME=00:00", "CMD=0", "MODULE=t", "."}),
              "SOK");
    // Up to 30 s, since the task fires on the agent's own timing rather than at once.
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 3; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return m_agent->request("HLO") == "WKG"; }));
    EXPECT_FALSE(m_agent->exists("shutdown-ran"));

    // A new schedule stops the players before it runs.
    EXPECT_EQ(m_agent->exchange({"SCH", "[TASK_1]", "TIME=00:00", "CMD=1", "MODULE=", "."}),
              "SOK");
    // The second schedule replaces the first. The players close and none of t.mb starts again:
    // three closes and still three starts.
    EXPECT_TRUE(waitUntil([&] { return m_agent->exists("shutdown-ran"); }, 30000));
    EXPECT_EQ(m_agent->count("close"), 3);
    EXPECT_EQ(m_agent->count("start"), 3);
}

// StopTimeout is 10 s here, and every player with number 2 refuses to close.
TEST_P(AgentProgramBareTest, AStopWaitsForAPlayerThatNeverClosesWithoutHoldingTheAgent)
{
    m_agent->writeSettings(10);
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->writeRepoFile("u.mb", "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=3\r\n");
    // start instead of startServing, because only start passes the list of refusing players.
    m_agent->start({}, "2");
    ASSERT_TRUE(waitUntil([&] { return !m_agent->request("HLO").isEmpty(); }, 20000));

    EXPECT_EQ(m_agent->request("PLY,t"), "POK");
    // Every window is up, so each player is asked through it (a player
    // without a window yet would be ended without being asked).
    ASSERT_TRUE(waitUntil([&] {
        return m_agent->count("start") == 3 && playerWindowOpen(1) && playerWindowOpen(2) &&
               playerWindowOpen(3);
    }));
    // Process number of player 2, used later to check that it was ended.
    qint64 stubborn = 0;
    for (const PlayerNote& note : m_agent->notes())
        if (note.what == "start" && note.fields.value(1) == "2")
            stubborn = note.pid;
    // The next template waits behind the stop of the first, while the agent
    // goes on with everything else: a shut-down runs meanwhile.
    EXPECT_EQ(m_agent->request("PLY,u"), "POK");
    // A refused note shows player 2 was asked and said no, so the stop is now waiting.
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("refused") >= 1; }));
    EXPECT_EQ(m_agent->request("SHD"), "COK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->exists("shutdown-ran"); }));
    // Checked before the 10 s time-out can have run out.
    EXPECT_TRUE(playerWindowOpen(2)) << "still within the stop time-out";
    EXPECT_EQ(m_agent->count("start"), 3) << "nothing of u.mb yet";

    // After the time-out the stubborn player is ended, and u.mb plays.
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 4; }, 30000));
    const QList<PlayerNote> notes = m_agent->notes();
    EXPECT_EQ(notes.back().fields.value(2), "u.mb");
    EXPECT_EQ(notes.back().fields.value(0), "3") << "the clock window of u.mb";
    // Players 1 and 3 noted a close; the stubborn one never did.
    EXPECT_EQ(m_agent->count("close"), 2);
    // kill with signal 0 sends nothing and returns non-zero once the process is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(stubborn), 0) != 0; }))
        << "the player that never closed is ended";
    // Window 1 is now u.mb's only window, and window 2 has disappeared.
    EXPECT_TRUE(waitUntil([&] { return playerWindowOpen(1) && !playerWindowOpen(2); }));
}

// Three requests on three connections in quick succession; any reply is accepted, and the outcome
// must be the last PLY alone.
TEST_P(AgentProgramBareTest, APlayAStopAndAPlayQueuedTogetherEndWithTheLastPlay)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->writeRepoFile("u.mb", "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=3\r\n"
                                   "Rectangle=500,400,700,500\r\n");
    m_agent->startServing();

    for (const QByteArray& line : {QByteArray("PLY,t"), QByteArray("STP"), QByteArray("PLY,u")})
        EXPECT_NE(m_agent->request(line), "") << line.constData();
    ASSERT_TRUE(waitUntil([&] {
        const auto rect = quorvel::test::playerGeometry(*m_windows, 1);
        // u.mb's Rectangle 500,400,700,500 is right/bottom based, so the QRect is 500,400 with
        // size 200 by 100.
        return rect == QRect(500, 400, 200, 100);
    })) << "window 1 of u.mb";
    EXPECT_FALSE(playerWindowOpen(2));
    EXPECT_FALSE(playerWindowOpen(3));
    // Counts players still alive (signal 0 succeeds); each must belong to u.mb.
    int running = 0;
    for (const PlayerNote& note : m_agent->notes())
        if (note.what == "start" && ::kill(pid_t(note.pid), 0) == 0) {
            ++running;
            EXPECT_EQ(note.fields.value(2), "u.mb") << "a player of t.mb is left";
        }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(m_agent->request("HLO"), "WKG");
}

TEST_P(AgentProgramBareTest, TwoPlaysSentAtOnceLeaveOneTemplatePlaying)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("a.mb", "[Common]\r\nWindows Number=1\r\n"
                                   "[Window1]\r\nMode=0\r\nRectangle=0,0,200,100\r\n");
    m_agent->writeRepoFile("b.mb", "[Common]\r\nWindows Number=2\r\n"
                                   "[Window1]\r\nMode=3\r\nRectangle=0,100,200,200\r\n"
                                   "[Window2]\r\nMode=3\r\nRectangle=200,100,400,200\r\n");
    m_agent->startServing();
    const std::map<QString, int> windows = {{"a.mb", 1}, {"b.mb", 2}};
    // The players running now, counted by template.
    const auto running = [&] {
        std::map<QString, int> result;
        for (const PlayerNote& note : m_agent->notes())
            if (note.what == "start" && ::kill(pid_t(note.pid), 0) == 0)
                ++result[note.fields.value(2)];
        return result;
    };
    // True only for a single template running with its full number of players.
    const auto oneTemplate = [&](const std::map<QString, int>& players) {
        return players.size() == 1 && windows.count(players.begin()->first) &&
               players.begin()->second == windows.at(players.begin()->first);
    };

    // The race is repeated 25 times to make a lost ordering likely to show.
    constexpr int Rounds = 25;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(round);
        // Two consoles ask at the same moment.
        QTcpSocket first, second;
        first.connectToHost(QHostAddress::LocalHost, m_agent->port());
        second.connectToHost(QHostAddress::LocalHost, m_agent->port());
        ASSERT_TRUE(first.waitForConnected(1000) && second.waitForConnected(1000));
        first.write("PLY,a\r\n");
        second.write("PLY,b\r\n");
        first.flush();
        second.flush();
        // Waits until a whole line has arrived on each socket; both must answer POK.
        for (QTcpSocket* socket : {&first, &second}) {
            while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
            }
            EXPECT_EQ(socket->readLine(), "POK\r\n");
        }
        // Whichever comes second replaces the first: players of both never
        // run together, while the plays are carried out or after.
        std::map<QString, int> players;
        // For one second, sampled every 20 ms, players of both templates must never be alive at
        // once.
        QDeadlineTimer watch(1000);
        while (!watch.hasExpired()) {
            players = running();
            ASSERT_LE(players.size(), 1u)
                << "players of a.mb: " << players["a.mb"] << ", of b.mb: " << players["b.mb"];
            QThread::msleep(20);
        }
        // Then one template must end up with all its players. The lambda assigns players so the
        // failure message shows the last sample.
        EXPECT_TRUE(waitUntil([&] { return oneTemplate(players = running()); }))
            << "players of a.mb: " << players["a.mb"] << ", of b.mb: " << players["b.mb"];
    }
    EXPECT_EQ(m_agent->request("HLO"), "WKG");
}

// DAT uploads a file: name, content lines, then ".".
TEST_P(AgentProgramBareTest, ATemplateWithMoreWindowsThanATerminalPlaysIsRefused)
{
    m_agent->writeSettings();
    m_agent->keepErrors();
    m_agent->startServing();
    // 100000 windows is refused with DFA and not saved, while 64 gives DOK, so 64 is the largest
    // count accepted.
    EXPECT_EQ(m_agent->exchange({"DAT", "huge.mb", "[Common]", "Windows Number=100000", "."}),
              "DFA");
    EXPECT_FALSE(m_agent->exists("Repositories/huge.mb"));
    EXPECT_EQ(m_agent->exchange({"DAT", "full.mb", "[Common]", "Windows Number=64", "."}), "DOK");

    // One that came by other means is not played.
    m_agent->writeRepoFile("huge.mb", "[Common]\r\nWindows Number=100000\r\n");
    EXPECT_EQ(m_agent->request("PLY,huge"), "POK");
    EXPECT_TRUE(waitUntil([&] { return m_agent->errors().contains("more than 64; not played"); }))
        << m_agent->errors().constData();
    EXPECT_EQ(m_agent->count("start"), 0);
    EXPECT_EQ(m_agent->request("HLO"), "STB");
}

// The players take every client the X server allows (some are refused and
// tried again): the status query still sees those that play.
TEST(AgentProgramFullDisplay, TheStatusSeesThePlayersWhenTheyFillTheServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    XvfbServer server;
    QString error;
    // maxclients 64 makes the server refuse some of the 64 players, since the agent and the test
    // hold connections too.
    ASSERT_TRUE(server.start(&error, QStringLiteral("1024x768x24"), {"-maxclients", "64"}))
        << error.toStdString();
    X11WindowSystem windows(server.display());
    // Makes sure the test's own connection got one of the limited clients.
    ASSERT_TRUE(windows.isAvailable(&error)) << error.toStdString();
    AgentProgram agent(server, dir.path());
    agent.install();
    agent.writeSettings();
    QByteArray many = "[Common]\r\nWindows Number=64\r\n";
    // Window n is a 50 by 50 square at n*10,n*10; for example, window 1 is 10,10,60,60.
    for (int number = 1; number <= 64; ++number)
        many += QStringLiteral("[Window%1]\r\nRectangle=%2,%3,%4,%5\r\n")
                    .arg(number)
                    .arg(number * 10)
                    .arg(number * 10)
                    .arg(number * 10 + 50)
                    .arg(number * 10 + 50)
                    .toUtf8();
    agent.writeRepoFile("many.mb", many);
    agent.startServing();
    EXPECT_EQ(agent.request("HLO"), "STB");

    EXPECT_EQ(agent.request("PLY,many"), "POK");
    // A nodisplay note shows at least one player found no free client.
    ASSERT_TRUE(waitUntil([&] { return agent.count("nodisplay") >= 1; }, 30000))
        << "the server took every player";
    // Despite refused players, the status still reports playing.
    EXPECT_TRUE(waitUntil([&] { return agent.request("HLO") == "WKG"; }));
    EXPECT_EQ(agent.request("STP"), "COK");
    EXPECT_TRUE(waitUntil([&] { return agent.request("HLO") == "STB"; }));
}

TEST_P(AgentProgramBareTest, APlayerThatAlwaysFailsIsStartedAgainWithGrowingPauses)
{
    m_agent->writeSettings();
    // One window, so exactly one player is started each time.
    m_agent->writeRepoFile("t.mb", "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=0\r\n");
    // A player that notes its start and ends at once.
    QFile::remove(m_agent->path("browser"));
    QFile script(m_agent->path("browser"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf 'start\\t%s\\t%s\\t%s\\t%s\\n' $$ \"$1\" \"$2\" \"$3\" "
                 ">> \"$QUORVEL_TEST_PLAYER_LOG\"\nexit 1\n");
    script.close();
    // Without the owner's execute bit the agent could not run the script.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    m_agent->keepErrors();
    m_agent->startServing();

    EXPECT_EQ(m_agent->request("PLY,t"), "POK");
    // The agent says how long it waits each time: the pauses double.
    ASSERT_TRUE(waitUntil([&] { return m_agent->errors().contains("again in 4 s"); }, 30000))
        << m_agent->errors().constData();
    EXPECT_EQ(m_agent->count("start"), 3);
    const QByteArray errors = m_agent->errors();
    const qsizetype one = errors.indexOf("again in 1 s"), two = errors.indexOf("again in 2 s"),
                    four = errors.indexOf("again in 4 s");
    EXPECT_TRUE(one >= 0 && two > one && four > two) << errors.constData();
    // The 1 s pause appears once, so the pause keeps growing across failures instead of starting
    // over.
    EXPECT_EQ(errors.count("again in 1 s"), 1) << errors.constData();
    // A player that keeps failing does not count as playing.
    EXPECT_EQ(m_agent->request("HLO"), "STB");

    EXPECT_EQ(m_agent->request("STP"), "COK");
    const int starts = m_agent->count("start");
    // Outlasts the 4 s pause that was pending when STP arrived.
    QThread::msleep(5000); // longer than the pause that was due
    EXPECT_EQ(m_agent->count("start"), starts) << "nothing restarts after a stop";
}

// With -d the agent plays the named template as a preview and serves no port.
TEST_P(AgentProgramBareTest, PreviewPlaysTheTemplateAndItsPanelEndsIt)
{
    m_agent->writeSettings();
    m_agent->writeRepoFile("t.mb", ThreeWindows);
    m_agent->start({"-d", "t.mb"});
    ASSERT_TRUE(waitUntil([&] { return m_agent->count("start") == 3; }));
    // 预览控制 is the panel title the language test pairs with "Preview control".
    ASSERT_TRUE(waitUntil([&] { return m_windows->findByTitle("预览控制").has_value(); }));
    EXPECT_TRUE(m_agent->request("HLO").isEmpty()) << "a preview serves nobody";

    // After two seconds the panel stands above the players, in its corner.
    const auto panel = *m_windows->findByTitle("预览控制");
    // The panel becomes the last, topmost, entry only after a while.
    EXPECT_TRUE(waitUntil([&] {
        const auto windows = m_windows->topLevelWindows();
        return !windows.empty() && windows.back().id == panel;
    }));
    const auto windows = m_windows->topLevelWindows();
    // The panel sits in the top-left corner at 43 by 42 pixels.
    EXPECT_EQ(windows.back().geometry, QRect(0, 0, 43, 42));

    QProcess click;
    click.setProcessEnvironment(m_server.environment());
    // A click at 20,20 lands inside the panel; the agent must then exit with 0 after its three
    // players note a close.
    click.start("xdotool", {"mousemove", "20", "20", "click", "1"});
    ASSERT_TRUE(click.waitForFinished(10000)) << "xdotool is needed for this test";
    EXPECT_TRUE(m_agent->process().waitForFinished(15000)) << "the agent did not end";
    EXPECT_EQ(m_agent->process().exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return m_agent->count("close") == 3; }));
}

// A missing template still opens the panel but starts no player, so the background stays visible.
TEST_P(AgentProgramBareTest, PreviewOfAMissingTemplateShowsTheBackgroundOnly)
{
    m_agent->writeSettings();
    m_agent->start({"-d", "missing.mb"});
    ASSERT_TRUE(waitUntil([&] { return m_windows->findByTitle("预览控制").has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return backgroundShows(); }));
    EXPECT_EQ(m_agent->count("start"), 0);
}

TEST_P(AgentProgramBareTest, AnUnreadableAllowListIsReportedAndServesNobody)
{
    m_agent->writeSettings(30, "Allow=127.0.0.1, 127.0.0.1/40\r\n");
    m_agent->writeRepoFile("a.txt", "x");
    m_agent->keepErrors();
    m_agent->start({}, {}, /*headless=*/true);
    ASSERT_TRUE(waitUntil([&] { return m_agent->errors().contains("Allow"); }, 20000))
        << m_agent->errors().constData();
    EXPECT_TRUE(m_agent->errors().contains("\"127.0.0.1/40\"")) << m_agent->errors().constData();

    // The agent listens, and closes every connection unanswered.
    ASSERT_TRUE(waitUntil([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_agent->port());
        return socket.waitForConnected(1000);
    }, 20000));
    // DEL,* goes unanswered and leaves the repository untouched, and the agent keeps running.
    EXPECT_EQ(m_agent->request("DEL,*"), "");
    EXPECT_EQ(m_agent->request("HLO"), "");
    EXPECT_TRUE(m_agent->exists("Repositories/a.txt"));
    EXPECT_EQ(m_agent->process().state(), QProcess::Running);
}

// The agent's window texts follow [Player] Language in tarrow.ini, and the
// locale when the key is missing (C as Chinese, the language of old).
TEST_P(AgentProgramBareTest, ItsWindowsSpeakTheLanguageOfItsSettings)
{
    // Each case gives the settings lines, the LANG value and the panel title expected.
    struct Case {
        const char* lines;
        const char* lang;
        const char* panelTitle;
    };
    const Case cases[] = {
        {"[Player]\r\nLanguage=en\r\n", "C.UTF-8", "Preview control"},
        {"[Player]\r\nLanguage=en\r\n", "zh_CN.UTF-8", "Preview control"},
        {"", "C.UTF-8", "预览控制"},
        {"", "en_US.UTF-8", "Preview control"},
    };
    // Each case stops the previous agent, rewrites the settings on a fresh port and starts a
    // preview of a missing template, which only opens the panel. The destructor ends the last one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " LANG=" + c.lang);
        m_agent->stop();
        m_agent->writeSettings(30, QString::fromLatin1(c.lines));
        m_agent->setLang(QString::fromLatin1(c.lang));
        m_agent->start({"-d", "missing.mb"});
        EXPECT_TRUE(waitUntil([&] {
            return m_windows->findByTitle(QString::fromUtf8(c.panelTitle)).has_value();
        })) << "no window titled "
            << c.panelTitle;
    }
}

// Runs these cases only once, without a window manager.
INSTANTIATE_TEST_SUITE_P(Bare, AgentProgramBareTest, testing::Values(Desktop::Bare),
                         [](const testing::TestParamInfo<Desktop>&) { return "Bare"; });

} // namespace

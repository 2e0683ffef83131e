// Screen power through the real agent and the real player on a virtual X
// server of the test's own: the schedule's screen times and the console's
// requests darken the screen and light it again. The display is switched
// through the cec driver, whose program is a stand-in on the agent's PATH
// that only writes down its command lines: no display of the machine is
// ever touched.

#include "client/commandclient.h"
#include "client/termscreenshot.h"
#include "core/playlogfolder.h"
#include "core/playrecord.h"
#include "core/textcodec.h"
#include "core/wirehealth.h"
#include "core/wirescreen.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

using namespace quorvel;

const QString Address = QStringLiteral("127.0.0.1");
const QRect Screen(0, 0, 1024, 768);
// A text window on green, away from the screen's corners.
const QRect TextWindow(100, 120, 400, 300);
const QColor Green(0, 0x80, 0); // BgColor 32768
const QString Template =
    QStringLiteral("[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
                   "[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\n"
                   "Rectangle=100,120,500,420\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                   "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=32768\r\n"
                   "Source_0=[T]屏幕开关\r\n");
// Plays "hall" from midnight on, with the screen off every day of the week.
const QByteArray DarkWeek = "[TASK_1]\r\nTIME=00:00\r\nCMD=0\r\nMODULE=hall\r\n"
                            "[SCREEN]\r\nMON=\r\nTUE=\r\nWED=\r\nTHU=\r\nFRI=\r\nSAT=\r\nSUN=\r\n";
const QString CecDevice = QStringLiteral("/dev/cec-test");

// The share of `region`'s pixels near `colour` (JPEG blurs edges and text).
double shareNear(const QImage& image, const QRect& region, QColor colour)
{
    int near = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    48;
        }
    return double(near) / (region.width() * region.height());
}

class DarkScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        // The stand-in for the driver's program: its command lines, one a
        // line, and then what the test asks of it.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile cec(bin + u'/' + m_program);
        ASSERT_TRUE(cec.open(QIODevice::WriteOnly));
        cec.write("#!/bin/sh\necho \"$*\" >> '" + m_cecLog.toUtf8() + "'\n" + m_programEnd);
        cec.close();
        cec.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, m_screen,
                                       &error))
            << error.toStdString();
        m_options.port = m_terminal.port();
        QFile file(m_terminal.path(QStringLiteral("Repositories/hall.mb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGb18030(Template));
        file.close();
        QFile schedule(m_dir.filePath(QStringLiteral("darkweek.sch")));
        ASSERT_TRUE(schedule.open(QIODevice::WriteOnly));
        schedule.write(DarkWeek);
        schedule.close();

        QProcessEnvironment environment = m_server.environment();
        environment.insert(QStringLiteral("PATH"),
                           bin + u':' + environment.value(QStringLiteral("PATH")));
        ASSERT_TRUE(m_terminal.startAgent(environment));
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());
    }
    void TearDown() override { m_terminal.stop(); }

    QImage screen() const
    {
        const TermScreenshot shot = TermScreenshot::take(m_options, Address);
        return shot.taken() ? QImage::fromData(shot.jpeg, "JPEG") : QImage();
    }
    bool playing() const
    {
        const QImage image = screen();
        return image.size() == Screen.size() && shareNear(image, TextWindow, Green) > 0.8 &&
               !test::playerProcesses(m_terminal.path({})).isEmpty();
    }
    // The screen black from corner to corner, and the players gone.
    bool dark(double* blackShare = nullptr) const
    {
        const QImage image = screen();
        const double share =
            image.size() == Screen.size() ? shareNear(image, Screen, Qt::black) : 0;
        if (blackShare)
            *blackShare = share;
        return share > 0.995 && test::playerProcesses(m_terminal.path({})).isEmpty();
    }
    std::optional<wire::ScreenState> screenState() const
    {
        std::optional<wire::ScreenState> state;
        CommandClient(m_options).ScreenPower(Address, wire::ScreenRequest::Status, &state);
        return state;
    }
    QStringList cecCalls() const
    {
        QFile log(m_cecLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The top window of the screen, as X stacks them.
    std::optional<WindowInfo> topWindow() const
    {
        const std::vector<WindowInfo> windows = m_windows->topLevelWindows();
        if (windows.empty())
            return std::nullopt;
        return windows.back();
    }
    QList<PlayRecord> records() const
    {
        QList<PlayRecord> found;
        const PlayLogFolder folder =
            PlayLogFolder::besideRepository(m_terminal.path(QStringLiteral("Repositories/")));
        for (const QByteArray& line : folder.linesSince(QDateTime::currentDateTime().addDays(-1)))
            if (const std::optional<PlayRecord> record = PlayRecord::fromLine(line))
                found << *record;
        return found;
    }

    std::optional<wire::TerminalHealth> health() const
    {
        std::optional<wire::TerminalHealth> health;
        CommandClient(m_options).GetHealth(Address, &health);
        return health;
    }

    // The driver: cec, through a stand-in cec-ctl that always works.
    QString m_screen = QStringLiteral("[Screen]\r\nPower=cec\r\nDevice=%1\r\n").arg(CecDevice);
    QString m_program = QStringLiteral("cec-ctl");
    QByteArray m_programEnd;
    QTemporaryDir m_dir;
    const QString m_cecLog = m_dir.filePath(QStringLiteral("cec-ctl.log"));
    XvfbServer m_server;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
    std::unique_ptr<X11WindowSystem> m_windows;
    ClientOptions m_options;
};

TEST_F(DarkScreenTest, ScreenTimesAndRequestsDarkenTheScreenAndLightItAgain)
{
    const CommandClient client(m_options);
    const QString standby =
        QStringLiteral("--device %1 --playback --to 0 --standby").arg(CecDevice);
    const QString wake =
        QStringLiteral("--device %1 --playback --to 0 --image-view-on").arg(CecDevice);

    ASSERT_TRUE(client.PlayTermTemplate(Address, QStringLiteral("hall")).succeeded());
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000)) << "the template never showed";
    EXPECT_EQ(screenState(), wire::ScreenState::OnByPlan);
    EXPECT_TRUE(cecCalls().isEmpty());

    // A schedule whose screen times keep the screen off today: started, it
    // darkens the screen rather than play its task of the moment.
    ASSERT_TRUE(client.SendScheduleFile(Address, m_dir.filePath(QStringLiteral("darkweek.sch")))
                    .succeeded());
    ASSERT_TRUE(client.BeginSchedule(Address).succeeded());
    // The backdrop with no player on it is black too, for a moment while
    // the schedule starts: dark is when the agent also says it switched off.
    double black = 0;
    ASSERT_TRUE(waitUntil(
        [&] { return dark(&black) && screenState() == wire::ScreenState::OffByPlan; }, 30000))
        << "share of black " << black << ", players "
        << test::playerProcesses(m_terminal.path({})).size();
    const QDateTime darkFrom = QDateTime::currentDateTime();
    EXPECT_EQ(screenState(), wire::ScreenState::OffByPlan);
    EXPECT_EQ(cecCalls(), QStringList{standby});
    const std::optional<wire::TerminalHealth> told = health();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->display, "cec");
    EXPECT_EQ(told->displayState, "off");
    // The agent's black window over everything, the whole screen.
    const std::optional<WindowInfo> top = topWindow();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->geometry, Screen) << top->title.toStdString();
    EXPECT_EQ(top->title, QStringLiteral("Server"));
    EXPECT_FALSE(test::playerGeometry(*m_windows, 1).has_value());

    // It stays dark: nothing plays, nothing is switched again.
    QThread::msleep(3000);
    EXPECT_TRUE(dark(&black)) << black;
    EXPECT_EQ(cecCalls(), QStringList{standby});

    // On by hand: the display wakes and the plan of the moment plays.
    const QDateTime darkUntil = QDateTime::currentDateTime();
    std::optional<wire::ScreenState> state;
    ASSERT_TRUE(client.ScreenPower(Address, wire::ScreenRequest::On, &state).succeeded());
    EXPECT_EQ(state, wire::ScreenState::OnByHand);
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000)) << "the plan did not play again";
    EXPECT_EQ(cecCalls(), (QStringList{standby, wake}));
    EXPECT_EQ(screenState(), wire::ScreenState::OnByHand);

    // Off by hand, as the console's "关闭屏幕" asks.
    ASSERT_TRUE(client.ScreenPower(Address, wire::ScreenRequest::Off, &state).succeeded());
    EXPECT_EQ(state, wire::ScreenState::OffByHand);
    ASSERT_TRUE(waitUntil([&] { return dark(&black) && cecCalls().size() == 3; }, 30000)) << black;
    EXPECT_EQ(cecCalls(), (QStringList{standby, wake, standby}));

    // The play records: the template up to the dark, and again after it,
    // nothing in between.
    const QList<PlayRecord> played = records();
    ASSERT_GE(played.size(), 2);
    int before = 0;
    int after = 0;
    // Records keep whole seconds.
    const QDateTime darkBegan = darkFrom.addSecs(1);
    const QDateTime darkEnded = darkUntil.addSecs(-1);
    for (const PlayRecord& record : played) {
        SCOPED_TRACE(record.toLine().toStdString());
        EXPECT_EQ(record.templateName, QStringLiteral("hall"));
        EXPECT_TRUE(record.end <= darkBegan || record.begin >= darkEnded)
            << "shown while the screen was dark";
        before += record.end <= darkBegan;
        after += record.begin >= darkEnded;
    }
    EXPECT_GE(before, 1);
    EXPECT_GE(after, 1);
}

// A monitor that leaves the bus as it sleeps: ddcutil reports every "off"
// as failed. The screen still comes on when asked: "on" is sent, and the
// health reply tells the driver's state all along.
class DdcDarkScreenTest : public DarkScreenTest
{
protected:
    DdcDarkScreenTest()
    {
        m_screen = QStringLiteral("[Screen]\r\nPower=ddc\r\n");
        m_program = QStringLiteral("ddcutil");
        m_programEnd = "[ \"$3\" = 4 ] && { echo 'Display not found'; exit 1; }\nexit 0\n";
    }
};

TEST_F(DdcDarkScreenTest, AFailedOffKeepsNotTheScreenDark)
{
    const CommandClient client(m_options);
    ASSERT_TRUE(client.PlayTermTemplate(Address, QStringLiteral("hall")).succeeded());
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000)) << "the template never showed";

    std::optional<wire::ScreenState> state;
    ASSERT_TRUE(client.ScreenPower(Address, wire::ScreenRequest::Off, &state).succeeded());
    double black = 0;
    ASSERT_TRUE(waitUntil([&] { return dark(&black); }, 30000)) << black;
    // Tried a few times, then left to the black window; said so.
    ASSERT_TRUE(waitUntil(
        [&] { return cecCalls().size() == 3 && health() && health()->displayState == "failed"; },
        30000))
        << cecCalls().join(u", ").toStdString();
    EXPECT_EQ(cecCalls(), QStringList(3, QStringLiteral("setvcp d6 4")));
    EXPECT_TRUE(health()->displayError.contains("Display not found"))
        << health()->displayError.toStdString();
    EXPECT_EQ(health()->display, "ddc");

    ASSERT_TRUE(client.ScreenPower(Address, wire::ScreenRequest::On, &state).succeeded());
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 30000)) << "the template did not play again";
    ASSERT_TRUE(waitUntil([&] { return health() && health()->displayState == "on"; }, 30000));
    EXPECT_EQ(cecCalls().last(), "setvcp d6 1") << cecCalls().join(u", ").toStdString();
    EXPECT_EQ(screenState(), wire::ScreenState::OnByHand);
}

} // namespace

// The terminal player "browser" as a terminal runs it: the real agent and the
// real player, copied side by side into a folder of the test's own, on a
// virtual X server of the test's own with a window manager, driven by the
// console's command client over loopback. With $QUORVEL_SCREENSHOT_DIR set,
// the screens are saved there as playtext-*.png.

#include "client/commandclient.h"
#include "core/textcodec.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

namespace {

using namespace quorvel;

// The whole screen as the X server has it.
QImage grabScreen(const QByteArray& display)
{
    // Connects to the display by name and reads the whole root window as a Z-pixmap with every
    // plane. The data is taken as 32-bit RGB, 4 bytes a pixel, and copied because the reply buffer
    // is freed just after. The result is a null image when the connection fails or the reply is
    // short.
    QImage image;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const int w = screen->width_in_pixels, h = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(w),
                             uint16_t(h), ~0u),
            nullptr);
        // The length check keeps a smaller reply from being read past its end.
        if (reply && xcb_get_image_data_length(reply) >= w * h * 4)
            image = QImage(xcb_get_image_data(reply), w, h, w * 4, QImage::Format_RGB32).copy();
        // xcb replies are plain malloc'd memory; freeing a null reply does nothing.
        std::free(reply);
    }
    // Called on the error path too, because xcb_connect returns a connection object that must
    // still be released.
    xcb_disconnect(c);
    return image;
}

// Saved from the run with a window manager, the desktop of a terminal.
void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // Only the Openbox run is saved: the parameter's name from the generator below ends each test
    // name.
    if (!dir.isEmpty() && test && QString(test->name()).endsWith("Openbox"))
        image.save(QDir(dir).filePath(QStringLiteral("playtext-%1.png").arg(name)));
}

// Pixels of `region` whose colour is near `colour`.
int countNear(const QImage& image, const QRect& region, QColor colour, int tolerance = 60)
{
    // A pixel counts when the summed per-channel distance is below the tolerance. Against Navy
    // with tolerance 20, (0,0,0x90) is 16 away and counts, while (0,0,0xA0) is 32 away and does
    // not.
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 for a near pixel and 0 otherwise.
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                     std::abs(c.blue() - colour.blue()) <
                 tolerance;
        }
    return n;
}

// How wide the yellow text in `region` spreads.
int yellowWidth(const QImage& image, const QRect& region)
{
    // Starting left past the right edge and right before the left edge makes a region with no
    // yellow give 0.
    int left = region.right() + 1, right = region.left() - 1;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // The span runs from the leftmost to the rightmost yellow column over all rows, so columns 10
    // to 109 give 100.
    return right >= left ? right - left + 1 : 0;
}


const QRect ScrollWindow(0, 0, 1024, 100);
// The template gives rectangles as left,top,right,bottom: "0,100,512,400" is a 512 by 300 area at
// (0,100).
const QRect StillWindow(0, 100, 512, 300);
const QRect ClockWindow(512, 100, 512, 300);
// 8388608 is 0x800000; read with red in the lowest byte, it is blue 0x80. In the same way 65535
// gives red and green 255 with blue 0.
const QColor Navy(0, 0, 0x80);   // BgColor 8388608
const QColor Yellow(255, 255, 0); // font colour 65535

enum class Desktop { Bare, Openbox };

class TerminalPlayerTest : public testing::TestWithParam<Desktop> {
protected:
    // Order matters: the X server first, then the window manager if asked, then the window system
    // on that display. After those come the console folder, the terminal's installed agent and
    // player, and finally a client on the terminal's port.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        if (GetParam() == Desktop::Openbox) {
            ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        }
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());

        QDir().mkpath(console(""));
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        ClientOptions options;
        options.port = m_terminal.port();
        m_client = std::make_unique<CommandClient>(options);
    }

    // Stops the terminal's programs so they do not outlive the test and its X server.
    void TearDown() override { m_terminal.stop(); }

    QString terminal(const QString& name) const { return m_terminal.path(name); }
    QString console(const QString& name) const { return m_dir.path() + "/console/" + name; }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    void startAgent()
    {
        ASSERT_TRUE(m_terminal.startAgent(m_server.environment()));
        // The agent counts as ready once a HelloTerm succeeds, polled for up to 20 seconds.
        ASSERT_TRUE(waitUntil([&] { return m_client->HelloTerm("127.0.0.1").succeeded(); }, 20000));
    }

    std::optional<QRect> playerGeometry(int number) { return test::playerGeometry(*m_windows, number); }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    std::unique_ptr<CommandClient> m_client;
    // Declared after m_dir, so its path is taken from a folder that already exists.
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

TEST_P(TerminalPlayerTest, PlaysTextAndClockWindowsUntilStopped)
{
    // On the console: a notice in GB18030 and a template that plays it still,
    // a caption that scrolls "_scroll.txt" (the terminal holds an old, short
    // one), a digital clock, and a fourth window that was never set.
    write(console("notice.txt"), toGb18030(u"今日通知：\r\n下午三点在大厅开会，请准时参加。\r\n"));
    const QString templateText =
        QStringLiteral(
            "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=4\r\nPanels Number=0\r\n"
            "[Window1]\r\nMode=0\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=200\r\n"
            "Rectangle=0,0,1024,100\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"楷体_GB2312\"/[]/36/65535\r\nLoop=1\r\nBgColor=8388608\r\n"
            "Source_0=[F]_scroll.txt\r\n"
            "[Window2]\r\nMode=0\r\nEffect=3\r\nRandomEeffect=0\r\nSpeed=50\r\n"
            "Rectangle=0,100,512,400\r\nHorizMargin=8\r\nVertMargin=8\r\n"
            "Font=\"宋体\"/[粗体]/18/65535\r\nLoop=1\r\nBgColor=8388608\r\n"
            "Source_0=[F]%1\r\n"
            "[Window3]\r\nMode=3\r\nEffect=1\r\nRandomEeffect=0\r\nSpeed=50\r\n"
            "Rectangle=512,100,1024,400\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"黑体\"/[]/28/65535\r\nLoop=1\r\nBgColor=8388608\r\n"
            "Source_0=YYYY年MM月DD日 hh:mm:ss\r\nSource_1=\r\n")
            .arg(console("notice.txt"));
    // Saved in GB18030 like the notice. Window 2 names the notice by its full console path, and
    // window 4 is counted in "Windows Number" but has no section.
    write(console("show.mb"), toGb18030(templateText));

    startAgent();
    write(console("old-caption.txt"), toGb18030(u"旧"));
    // Sent before the template, so the terminal already holds a one-character "_scroll.txt".
    ASSERT_TRUE(
        m_client->SendFileAs("127.0.0.1", console("old-caption.txt"), "_scroll.txt").succeeded());
    QString uploadText;
    // Files the terminal holds are not sent again.
    ASSERT_TRUE(m_client->UploadTemplate("127.0.0.1", console("show.mb"), nullptr, false, 100,
                                         &uploadText)
                    .succeeded())
        << uploadText.toStdString();
    // Uploading the template copied the notice it names into the terminal's repository.
    ASSERT_TRUE(QFile::exists(terminal("Repositories/notice.txt")));
    ASSERT_TRUE(m_client->PlayTermTemplate("127.0.0.1", "show").succeeded());

    // Each window at its rectangle, in front of the agent.
    const QRect expected[] = {ScrollWindow, StillWindow, ClockWindow};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return playerGeometry(i + 1) == expected[i]; }))
            << "sgPlayer" << i + 1 << " at "
            << playerGeometry(i + 1).value_or(QRect()).x() << ","
            << playerGeometry(i + 1).value_or(QRect()).y();
    }
    // The unset fourth window still opens a player window.
    EXPECT_TRUE(waitUntil([&] { return playerGeometry(4).has_value(); }))
        << "a window never set shows its black and stays";
    // The agent answers "WKG" while playing; after stop the test waits for "STB".
    EXPECT_TRUE(m_client->HelloTerm("127.0.0.1").reply == "WKG");
    const auto top = m_windows->topLevelWindows();
    ASSERT_FALSE(top.empty());
    // The test expects the last of the top-level windows to be a player's.
    EXPECT_TRUE(top.back().title.startsWith("sgPlayer")) << top.back().title.toStdString();

    // The still notice shows in yellow on navy; the clock draws its time.
    QImage screen;
    ASSERT_TRUE(waitUntil([&] {
        screen = grabScreen(m_server.display());
        // The still window is inset by its 8-pixel margins before counting, so only the drawing
        // area is checked.
        return countNear(screen, StillWindow.adjusted(8, 8, -8, -8), Yellow) > 200 &&
               countNear(screen, ClockWindow, Yellow) > 100;
    }));
    EXPECT_GT(countNear(screen, ScrollWindow, Navy, 20), 1000) << "the caption's background";
    // The old caption "旧" is a single character, far narrower than 120 pixels.
    EXPECT_LT(yellowWidth(screen, ScrollWindow), 120) << "the old caption is one character";
    saveShot(screen, "1-old-caption");

    // The caption sent while it plays shows on the walk's next pass.
    write(console("caption.txt"), toGb18030(u"欢迎光临！本店今日全场八折，营业时间至晚上十点。"));
    ASSERT_TRUE(m_client->SendFileAs("127.0.0.1", console("caption.txt"), "_scroll.txt").succeeded());
    // Allowed 30 seconds, because the walk reads "_scroll.txt" again only on its next pass.
    ASSERT_TRUE(waitUntil([&] {
        screen = grabScreen(m_server.display());
        return yellowWidth(screen, ScrollWindow) > 400;
    }, 30000)) << "the new caption never came";
    const QImage first = screen;
    saveShot(first, "2-caption-and-clock");

    // The caption moves and the clock changes.
    QImage later;
    EXPECT_TRUE(waitUntil([&] {
        later = grabScreen(m_server.display());
        return later.copy(ScrollWindow) != first.copy(ScrollWindow) &&
               later.copy(ClockWindow) != first.copy(ClockWindow);
    }));
    saveShot(later, "3-moved-on");

    // Stop: every window closes and no player is left.
    EXPECT_EQ(test::playerProcesses(terminal("")).size(), 4);
    ASSERT_TRUE(m_client->StopPlay("127.0.0.1").succeeded());
    EXPECT_TRUE(waitUntil([&] {
        return !playerGeometry(1) && !playerGeometry(2) && !playerGeometry(3) && !playerGeometry(4);
    }));
    EXPECT_TRUE(waitUntil([&] { return test::playerProcesses(terminal("")).isEmpty(); }))
        << test::playerProcesses(terminal("")).size() << " players left";
    EXPECT_TRUE(waitUntil([&] { return m_client->HelloTerm("127.0.0.1").reply == "STB"; }));
    saveShot(grabScreen(m_server.display()), "4-stopped");
}

TEST_P(TerminalPlayerTest, RefusedStartsOpenNoWindowAndSigtermEndsAPlayer)
{
    // Written straight into the terminal's repository; its rectangle 10,10,210,60 becomes a 200 by
    // 50 window at (10,10).
    write(terminal("Repositories/one.mb"),
          "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=0\r\nEffect=2\r\n"
          "Rectangle=10,10,210,60\r\nSource_0=[T]x\r\n");
    struct Case {
        QStringList arguments;
    };
    // In order: a template that is not there, no template argument, a name with "..", and mode 9.
    const Case refused[] = {
        {{"0", "1", "missing.mb"}},
        {{"0", "1"}},
        {{"0", "1", "../one.mb"}},
        {{"9", "1", "one.mb"}},
    };
    for (const Case& c : refused) {
        QProcess player;
        player.setProcessEnvironment(m_server.environment());
        player.start(terminal("browser"), c.arguments);
        ASSERT_TRUE(player.waitForFinished(10000));
        // Each refusal exits with code 2, writes a reason to stderr and opens no window.
        EXPECT_EQ(player.exitCode(), 2) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(player.readAllStandardError().trimmed().isEmpty());
        EXPECT_FALSE(m_windows->findByTitle("sgPlayer1").has_value());
    }

    QProcess player;
    player.setProcessEnvironment(m_server.environment());
    player.start(terminal("browser"), {"0", "1", "one.mb"});
    ASSERT_TRUE(waitUntil([&] { return m_windows->findByTitle("sgPlayer1").has_value(); }));
    EXPECT_EQ(playerGeometry(1), QRect(10, 10, 200, 50));
    // QProcess::terminate sends SIGTERM; the player must end normally with code 0, not be killed
    // by the signal.
    player.terminate();
    ASSERT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, TerminalPlayerTest,
                         testing::Values(Desktop::Bare, Desktop::Openbox),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             // These names end each test's name, which saveShot checks for
                             // "Openbox".
                             return info.param == Desktop::Bare ? "Bare" : "Openbox";
                         });

} // namespace

int main(int argc, char** argv)
{
    // InitGoogleTest removes the gtest flags from argv first, so the QCoreApplication that the Qt
    // classes in the tests need is built from what remains.
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

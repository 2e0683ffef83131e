// Video and universal windows as a terminal plays them: the real agent and
// the real player "browser", copied side by side into a folder of the test's
// own, on a virtual X server of the test's own with a window manager, driven
// by the console's command client over loopback. With
// $QUORVEL_SCREENSHOT_DIR set, the screens are saved there as
// playmedia-terminal-*.png.

#include "client/commandclient.h"
#include "core/textcodec.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agent/qtprinters.h"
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

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

using namespace quorvel;

// Grabs the whole root window of the given X display as an RGB32 image, or returns a null image if
// anything fails.
QImage grabScreen(const QByteArray& display)
{
    QImage image;
    // xcb_connect returns a connection object even on failure, and that object must still be
    // released with xcb_disconnect. That is why disconnecting is done outside the error check.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const int w = screen->width_in_pixels, h = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(w),
                          uint16_t(h), ~0u),
            nullptr);
        // Four bytes per pixel are assumed. The length check makes sure the buffer holds w × h × 4
        // bytes (3,145,728 for a 1024×768 screen) before it is wrapped.
        if (reply && xcb_get_image_data_length(reply) >= w * h * 4)
            image = QImage(xcb_get_image_data(reply), w, h, w * 4, QImage::Format_RGB32).copy();
        std::free(reply);
    }
    xcb_disconnect(c);
    return image;
}

void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    // Screenshots are saved only when QUORVEL_SCREENSHOT_DIR is set and not empty.
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(QStringLiteral("playmedia-terminal-%1.png").arg(name)));
}

// The share of `region` near `colour`, 0..1.
double shareNear(const QImage& image, const QRect& region, QColor colour)
{
    int near = 0;
    // Samples every fourth pixel in both directions, starting at the region's top-left corner.
    for (int y = region.top(); y <= region.bottom(); y += 4)
        for (int x = region.left(); x <= region.right(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            // A sample counts as near when the summed channel differences stay under 120. For
            // example, (10,120,5) against (0,128,0) gives 10+8+5 = 23, which counts.
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    120;
        }
    // Equals the number of samples taken: for a 480×320 region, ((320+3)/4)·((480+3)/4) = 80·120 =
    // 9600. An empty region returns 0 instead of dividing by zero.
    const int all = ((region.height() + 3) / 4) * ((region.width() + 3) / 4);
    return all ? double(near) / all : 0;
}


// Runs ffmpeg quietly, overwriting any existing output, and succeeds only if it exits with code 0
// within the 60-second wait.
bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

bool makeClip(const QString& path, const QString& colour, int seconds)
{
    // Makes a single-colour 160×120 clip at 25 frames per second, lasting the given number of
    // seconds.
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("color=c=%1:s=160x120:r=25:d=%2").arg(colour).arg(seconds),
                   "-c:v", "mpeg4", "-q:v", "2", path});
}

// Matches the template's "Rectangle=40,40,520,360": 520−40 = 480 wide and 360−40 = 320 high.
const QRect VideoWindow(40, 40, 480, 320);
const QRect UniversalWindow(560, 200, 400, 300);

class TerminalMediaTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        // A window manager runs alongside the X server, and the player windows' geometry is read
        // back through X11WindowSystem.
        ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());

        QDir().mkpath(console(""));
        // The terminal is installed with a player setting of two seconds per picture.
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                       QStringLiteral("[Player]\r\nPictureSeconds=2\r\n"), &error))
            << error.toStdString();
        ClientOptions options;
        options.port = m_terminal.port();
        m_client = std::make_unique<CommandClient>(options);
    }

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
        QProcessEnvironment environment = m_server.environment();
        // The players draw with the output libmpv has on a terminal (or
        // QUORVEL_MPV_VO's); no sound.
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        ASSERT_TRUE(m_terminal.startAgent(environment));
        ASSERT_TRUE(waitUntil([&] { return m_client->HelloTerm("127.0.0.1").succeeded(); }, 20000));
    }

    // Yields nothing when the numbered player window does not exist, which the stop check relies
    // on.
    std::optional<QRect> playerGeometry(int number) { return test::playerGeometry(*m_windows, number); }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    std::unique_ptr<CommandClient> m_client;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

TEST_F(TerminalMediaTest, VideoAndUniversalWindowsPlayInTheirRectanglesUntilStopped)
{
    // On the console: two clips of different colours behind a corrupt one,
    // and a picture and a clip for the universal window.
    ASSERT_TRUE(makeClip(console("red.avi"), "red", 2));
    ASSERT_TRUE(makeClip(console("blue.avi"), "blue", 2));
    ASSERT_TRUE(makeClip(console("yellow.avi"), "yellow", 2));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=green:s=64x48", "-frames:v", "1",
                        console("green.jpg")}));
    write(console("corrupt.avi"), QByteArray(3000, 'q'));
    const QString templateText =
        QStringLiteral(
            "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=2\r\nPanels Number=0\r\n"
            "[Window1]\r\nMode=2\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\n"
            "Rectangle=40,40,520,360\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"宋体\"/[]/9/0\r\nLoop=1\r\nBgColor=0\r\n"
            "Source_0=[F]%1\r\nSource_1=[F]%2\r\nSource_2=[F]%3\r\n"
            "[Window2]\r\nMode=7\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\n"
            "Rectangle=560,200,960,500\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"宋体\"/[]/9/0\r\nLoop=1\r\nBgColor=0\r\n"
            "Source_0=[F]%4\r\nSource_1=[F]%5\r\n")
            .arg(console("corrupt.avi"), console("red.avi"), console("blue.avi"),
                 console("green.jpg"), console("yellow.avi"));
    write(console("media.mb"), toGb18030(templateText));

    startAgent();
    QString uploadText;
    ASSERT_TRUE(m_client->UploadTemplate("127.0.0.1", console("media.mb"), nullptr, true, 100,
                                         &uploadText)
                    .succeeded())
        << uploadText.toStdString();
    ASSERT_TRUE(m_client->PlayTermTemplate("127.0.0.1", "media").succeeded());

    // Playback is checked only once both player windows sit exactly at their template rectangles.
    ASSERT_TRUE(waitUntil([&] { return playerGeometry(1) == VideoWindow; }))
        << playerGeometry(1).value_or(QRect()).x();
    ASSERT_TRUE(waitUntil([&] { return playerGeometry(2) == UniversalWindow; }))
        << playerGeometry(2).value_or(QRect()).x();

    // Each colour fills its window in turn; the corrupt clip never holds it.
    const auto seen = [&](const QRect& window, QColor colour, const QString& shot) {
        QImage screen;
        // The last grab is kept in screen, so the saved shot is the one that passed the check.
        const bool ok = waitUntil(
            [&] {
                screen = grabScreen(m_server.display());
                // The window counts as shown once more than 95% of its samples are near the
                // colour.
                return shareNear(screen, window, colour) > 0.95;
            },
            20000);
        // An empty shot name skips saving; the loop check uses this.
        if (ok && !shot.isEmpty())
            saveShot(screen, shot);
        return ok;
    };
    EXPECT_TRUE(seen(VideoWindow, Qt::red, QStringLiteral("1-red")));
    EXPECT_TRUE(seen(VideoWindow, Qt::blue, QStringLiteral("2-blue")));
    // ffmpeg's "green" is #008000.
    EXPECT_TRUE(seen(UniversalWindow, QColor(0, 128, 0), QStringLiteral("3-picture")));
    EXPECT_TRUE(seen(UniversalWindow, Qt::yellow, QStringLiteral("4-clip")));
    // Red appearing after blue shows the video window went back to its first good clip, passing
    // over the corrupt one again.
    EXPECT_TRUE(seen(VideoWindow, Qt::red, {})) << "the video window loops";

    // Stop: both windows close and no player is left.
    EXPECT_EQ(quorvel::test::playerProcesses(terminal("")).size(), 2);
    ASSERT_TRUE(m_client->StopPlay("127.0.0.1").succeeded());
    // Both windows gone and no player processes left together show that stopping really ended
    // playback.
    EXPECT_TRUE(waitUntil([&] { return !playerGeometry(1) && !playerGeometry(2); }));
    EXPECT_TRUE(waitUntil([&] { return quorvel::test::playerProcesses(terminal("")).isEmpty(); }))
        << quorvel::test::playerProcesses(terminal("")).size() << " players left";
}

// A 2 × 2 wall on one terminal: four video windows, each one screen's tile
// of a clip of four coloured quarters, read from the template's wall keys by
// the real player. Each window is filled by its own quarter, where a window
// without its tile would show all four colours.
TEST_F(TerminalMediaTest, WallTilesShowTheirQuarterOfTheClip)
{
    // Four 160×120 colours stacked two by two make a 320×240 clip with red top-left, lime
    // top-right, blue bottom-left and yellow bottom-right.
    const QString quarters = QStringLiteral(
        "color=c=red:s=160x120:r=25:d=3[a];color=c=lime:s=160x120:r=25:d=3[b];"
        "color=c=blue:s=160x120:r=25:d=3[c];color=c=yellow:s=160x120:r=25:d=3[d];"
        "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack");
    ASSERT_TRUE(ffmpeg({"-filter_complex", quarters, "-c:v", "mpeg4", "-q:v", "2",
                        console("quarters.avi")}));
    struct Tile {
        int column;
        int row;
        QRect window;
        QColor colour;
    };
    // The windows lie apart on this one screen; each stands for a screen of
    // the wall. The bezel of 10 pixels hides a band of the clip along the
    // middle lines, not the colours.
    const Tile tiles[] = {
        {1, 1, QRect(40, 40, 240, 180), Qt::red},
        {2, 1, QRect(320, 40, 240, 180), QColor(0, 255, 0)},
        {1, 2, QRect(40, 260, 240, 180), Qt::blue},
        {2, 2, QRect(320, 260, 240, 180), Qt::yellow},
    };
    QString templateText = QStringLiteral(
        "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=4\r\nPanels Number=0\r\n");
    // Each window gets the same clip and the same 2×2 wall with a bezel of 10, and differs only in
    // its column and row.
    for (int i = 0; i < 4; ++i) {
        const Tile& tile = tiles[i];
        templateText +=
            QStringLiteral("[Window%1]\r\nMode=2\r\nRectangle=%2,%3,%4,%5\r\nLoop=1\r\n"
                           "Wall Columns=2\r\nWall Rows=2\r\nWall Column=%6\r\nWall Row=%7\r\n"
                           "Wall Bezel=10\r\nSource_0=[F]%8\r\n")
                .arg(i + 1)
                .arg(tile.window.left())
                .arg(tile.window.top())
                .arg(tile.window.left() + tile.window.width())
                .arg(tile.window.top() + tile.window.height())
                .arg(tile.column)
                .arg(tile.row)
                .arg(console("quarters.avi"));
    }
    write(console("wall.mb"), toGb18030(templateText));

    startAgent();
    QString uploadText;
    ASSERT_TRUE(m_client->UploadTemplate("127.0.0.1", console("wall.mb"), nullptr, true, 100,
                                         &uploadText)
                    .succeeded())
        << uploadText.toStdString();
    ASSERT_TRUE(m_client->PlayTermTemplate("127.0.0.1", "wall").succeeded());
    // Each window must sit at its tile rectangle before the colours are checked.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(waitUntil([&] { return playerGeometry(i + 1) == tiles[i].window; }))
            << "window " << i + 1;

    QImage screen;
    const bool filled = waitUntil(
        [&] {
            screen = grabScreen(m_server.display());
            // All four tiles must pass on the same grab, so the saved shot shows them at once.
            return std::all_of(std::begin(tiles), std::end(tiles), [&](const Tile& tile) {
                return shareNear(screen, tile.window, tile.colour) > 0.95;
            });
        },
        20000);
    saveShot(screen, QStringLiteral("wall"));
    // Each tile is checked again on its own so that a failure names the tile, even after a
    // timeout.
    for (const Tile& tile : tiles)
        EXPECT_GT(shareNear(screen, tile.window, tile.colour), 0.95)
            << "tile " << tile.column << "," << tile.row;
    EXPECT_TRUE(filled);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // QCoreApplication is created after InitGoogleTest, so googletest's own flags have already
    // been taken out of argv.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

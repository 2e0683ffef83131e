// Screenshots of a terminal as it plays: the real agent and the real player
// side by side in a folder of the test's own, on a virtual X server of the
// test's own, asked over loopback by the console's client and by hand.

#include "client/commandclient.h"
#include "client/termscreenshot.h"
#include "core/textcodec.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

using namespace quorvel;

// A text window on green, away from the screen's corners.
const QRect TextWindow(100, 120, 400, 300);
const QColor Green(0, 0x80, 0); // BgColor 32768
const QString Template =
    QStringLiteral("[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
                   "[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\n"
                   "Rectangle=100,120,500,420\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                   "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=32768\r\n"
                   "Source_0=[T]屏幕截图\r\n");

QImage decode(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "JPEG");
}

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

class ScreenCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        m_options.port = m_terminal.port();
        QFile file(m_terminal.path(QStringLiteral("Repositories/shot.mb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGb18030(Template));
        file.close();
        ASSERT_TRUE(m_terminal.startAgent(m_server.environment()));
    }
    void TearDown() override { m_terminal.stop(); }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
    ClientOptions m_options;
};

TEST_F(ScreenCaptureTest, PictureOfTheScreenAsItPlays)
{
    const CommandClient client(m_options);
    ASSERT_TRUE(
        client.PlayTermTemplate(QStringLiteral("127.0.0.1"), QStringLiteral("shot")).succeeded());

    // The whole screen, the player's window in it at its rectangle.
    QImage screen;
    ASSERT_TRUE(waitUntil(
        [&] {
            const TermScreenshot shot =
                TermScreenshot::take(m_options, QStringLiteral("127.0.0.1"));
            if (!shot.taken())
                return false;
            screen = decode(shot.jpeg);
            return screen.size() == QSize(1024, 768) && shareNear(screen, TextWindow, Green) > 0.8;
        },
        30000))
        << "last picture " << screen.width() << "x" << screen.height() << ", green share "
        << (screen.isNull() ? 0.0 : shareNear(screen, TextWindow, Green));
    EXPECT_LT(shareNear(screen, QRect(700, 500, 200, 200), Green), 0.05)
        << "outside the window the agent's background shows";

    // A smaller copy keeps the screen's aspect and what it shows.
    const TermScreenshot small = TermScreenshot::take(m_options, QStringLiteral("127.0.0.1"), 480);
    ASSERT_TRUE(small.taken()) << small.message().toStdString();
    const QImage smallImage = decode(small.jpeg);
    EXPECT_EQ(smallImage.size(), QSize(480, 360));
    EXPECT_GT(shareNear(smallImage, QRect(60, 70, 160, 120), Green), 0.8);
    EXPECT_LT(small.jpeg.size(), screen.sizeInBytes());

    // On one connection: the count, exactly the picture, and the next
    // request served as before.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_options.port);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("CAP,200\r\nHLO\r\n");
    QByteArray received;
    auto line = [&] {
        while (!received.contains('\n') && socket.waitForReadyRead(5000))
            received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n");
        const QByteArray text = end < 0 ? received : received.left(end);
        received.remove(0, end < 0 ? received.size() : end + 2);
        return text;
    };
    const QByteArray head = line();
    ASSERT_TRUE(head.startsWith("IOK,")) << head.constData();
    const qint64 count = head.mid(4).toLongLong();
    while (received.size() < count && socket.waitForReadyRead(5000))
        received += socket.readAll();
    ASSERT_GE(received.size(), count);
    EXPECT_EQ(decode(received.left(count)).width(), 200);
    received.remove(0, count);
    EXPECT_EQ(line(), "WKG");

    // Several consoles at once: each gets a whole picture of its own size.
    std::vector<TermScreenshot> shots(6);
    std::vector<std::thread> consoles;
    for (size_t i = 0; i < shots.size(); ++i)
        consoles.emplace_back([&, i] {
            shots[i] =
                TermScreenshot::take(m_options, QStringLiteral("127.0.0.1"), i % 2 ? 320 : 0);
        });
    for (std::thread& console : consoles)
        console.join();
    for (size_t i = 0; i < shots.size(); ++i) {
        ASSERT_TRUE(shots[i].taken()) << i << ": " << shots[i].message().toStdString();
        EXPECT_EQ(decode(shots[i].jpeg).width(), i % 2 ? 320 : 1024) << i;
    }

    // The command queue was not held: a stop is carried out.
    ASSERT_TRUE(client.StopPlay(QStringLiteral("127.0.0.1")).succeeded());
    EXPECT_TRUE(
        waitUntil([&] { return client.HelloTerm(QStringLiteral("127.0.0.1")).reply == "STB"; }));
}

} // namespace

// A notice sent with quorvelctl to a fresh terminal (the real agent and
// player, installed as a terminal folder, on an X server of the test's own)
// shows its text on the terminal's screen: the console folder's notice
// template goes along because the terminal has none.

#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

constexpr QRgb NoticeBackground = 0x102050; // the notice template's dark blue

struct ScreenCount {
    qint64 background = 0;
    qint64 light = 0; // white-ish: the notice's type
};

// The whole screen at once (`import` of ImageMagick), counted on a grid.
std::optional<ScreenCount> countScreen(const XvfbServer& server, const QString& shot)
{
    QProcess grab;
    grab.setProcessEnvironment(server.environment());
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
        return std::nullopt;
    const QImage image(shot);
    if (image.isNull())
        return std::nullopt;
    ScreenCount count;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb rgb = image.pixel(x, y) & 0xFFFFFF;
            if (rgb == NoticeBackground)
                ++count.background;
            else if (qRed(rgb) > 200 && qGreen(rgb) > 200 && qBlue(rgb) > 200)
                ++count.light;
        }
    }
    return count;
}

TEST(NoticeScreen, QuorvelctlNoticeShowsOnAFreshTerminal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    XvfbServer server;
    QString error;
    ASSERT_TRUE(server.start(&error, QStringLiteral("1920x1080x24"))) << error.toStdString();
    ASSERT_TRUE(server.startWindowManager(&error)) << error.toStdString();
    X11WindowSystem windows(server.display());

    TerminalFolder terminal(dir.filePath(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
        << error.toStdString();
    ASSERT_TRUE(terminal.startAgent(server.environment()));
    ASSERT_TRUE(QDir(terminal.path(QStringLiteral("Repositories"))).isEmpty())
        << "a fresh terminal";

    // A console folder that has never run: no models/ yet.
    const QString console = dir.filePath(QStringLiteral("console"));
    ASSERT_TRUE(QDir().mkpath(console));
    const QString text = dir.filePath(QStringLiteral("notice.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("今晚十点起停电检修\n请提前保存工作\n").toUtf8());
    }
    QProcess ctl;
    ctl.start(QStringLiteral(QUORVELCTL_PATH),
              {QStringLiteral("--port"), QString::number(terminal.port()),
               QStringLiteral("--console"), console, QStringLiteral("127.0.0.1"),
               QStringLiteral("notice"), text});
    ASSERT_TRUE(ctl.waitForFinished(60000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    EXPECT_EQ(ctl.readAllStandardOutput(), "notice playing [POK]\n");
    EXPECT_TRUE(QFile::exists(console + QStringLiteral("/models/通知.mb")));
    EXPECT_TRUE(QFile::exists(terminal.path(QStringLiteral("Repositories/通知.mb"))));

    // One player over the whole screen, showing light type on the dark
    // blue of the template.
    EXPECT_TRUE(waitUntil(
        [&] { return playerGeometry(windows, 1) == QRect(0, 0, 1920, 1080); }, 30000));
    const QString shot = dir.filePath(QStringLiteral("notice.png"));
    std::optional<ScreenCount> count;
    EXPECT_TRUE(waitUntil(
        [&] {
            count = countScreen(server, shot);
            return count && count->light > 500;
        },
        30000));
    ASSERT_TRUE(count);
    const qint64 samples = 960 * 540;
    EXPECT_GT(count->background, samples / 2) << "the template's background fills the screen";
    EXPECT_GT(count->light, 500) << "the notice's text is drawn";
    EXPECT_LT(count->light, samples / 4);
    // Kept for a look by hand when asked for.
    if (const QByteArray keep = qgetenv("QUORVEL_KEEP_SHOT"); !keep.isEmpty())
        QFile::copy(shot, QString::fromLocal8Bit(keep));
    terminal.stop();
}

} // namespace
} // namespace quorvel::test

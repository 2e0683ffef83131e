// What the terminal's players show and run, through the real agent and the
// real player "browser" of a terminal folder, on a virtual X server of the
// test's own with a window manager: video drawn inside its window with
// libmpv's default output, a program's window confined without taking the
// other players' windows, and sources that never leave the repository.
// libmpv chooses its own video output here: QUORVEL_MPV_VO is not passed on.

#include "client/commandclient.h"
#include "core/faultlogfolder.h"
#include "core/faultrecord.h"
#include "core/textcodec.h"
#include "model/playmode.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

// Writes a three-second 160x120 clip of one solid colour at 25 frames a second through ffmpeg's
// lavfi colour source; false when ffmpeg cannot be run, runs past 60 s or exits non-zero.
bool makeClip(const QString& path, const QString& colour)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=%1:s=160x120:r=25:d=3").arg(colour), "-c:v", "mpeg4",
                  "-q:v", "2", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// False on a failed open or a short write; with `executable`, the owner's execute bit is added
// after the file is closed, so a script can be started as a program.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable ||
           file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Empty both for an empty file and for one that does not exist, so a file that nothing has written
// to yet reads as no output.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One play window's section: `rect` as left, top, right, bottom.
QString windowSection(int number, PlayMode mode, const QRect& rect, const QStringList& sources,
                      bool region = false, bool loop = true)
{
    // `rect` goes out as left, top and exclusive right and bottom: VideoWindow (40, 40, 320, 240)
    // becomes Rectangle=40,40,360,280; `region` fills RandomEeffect, `loop` fills Loop, and the
    // sources become Source_0, Source_1 and so on in list order.
    QString text =
        QStringLiteral("[Window%1]\r\nMode=%2\r\nEffect=0\r\nRandomEeffect=%3\r\n"
                       "Speed=50\r\nRectangle=%4,%5,%6,%7\r\nHorizMargin=0\r\n"
                       "VertMargin=0\r\nFont=\"宋体\"/[]/9/0\r\nLoop=%8\r\nBgColor=0\r\n")
            .arg(number)
            .arg(int(mode))
            .arg(region ? 1 : 0)
            .arg(rect.left())
            .arg(rect.top())
            .arg(rect.x() + rect.width())
            .arg(rect.y() + rect.height())
            .arg(loop ? 1 : 0);
    for (int i = 0; i < sources.size(); ++i)
        text += QStringLiteral("Source_%1=%2\r\n").arg(i).arg(sources[i]);
    return text;
}

class TerminalPlaybackTest : public testing::Test
{
protected:
    // The order matters: the window manager needs the server's display, X11WindowSystem reads
    // windows of that display, and the client can only be built once install has given the
    // terminal's port. A failed ASSERT here ends SetUp, and gtest then does not run the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        // outside("") is the elsewhere folder itself, which has to exist before the tests write
        // clips and scripts into it.
        ASSERT_TRUE(QDir().mkpath(outside("")));
        ClientOptions options;
        options.port = m_terminal.port();
        m_client = std::make_unique<CommandClient>(options);
    }

    // Stops the agent and its players before the members are destroyed, while the X server they
    // draw on is still up.
    void TearDown() override { m_terminal.stop(); }

    QString repository(const QString& name) const
    {
        return m_terminal.path(QStringLiteral("Repositories/")) + name;
    }
    // A folder of the terminal's disk that is not its repository.
    QString outside(const QString& name) const { return m_dir.path() + "/elsewhere/" + name; }

    // The common section's 1024x768 matches the X server's default screen, and the text is written
    // in GB18030 as a .mb file of the repository. The ASSERT only leaves this helper, so the
    // calling test goes on after a failed write.
    void writeTemplate(const QString& name, const QStringList& windows)
    {
        QString text =
            QStringLiteral("[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=%1\r\n"
                           "Panels Number=0\r\n")
                .arg(windows.size());
        for (const QString& window : windows)
            text += window;
        ASSERT_TRUE(writeFile(repository(name + ".mb"), toGb18030(text)));
    }

    // Starts the agent with the test display's environment, no audio output and TMPDIR inside the
    // test's folder, waits up to 20 s until it answers a hello, then asks it to play template
    // `name`; keys of `extra` are inserted last and so win over these.
    void play(const QString& name, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment environment = m_server.environment();
        environment.remove(QStringLiteral("QUORVEL_MPV_VO"));
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        environment.insert(QStringLiteral("TMPDIR"), m_dir.path());
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        ASSERT_TRUE(m_terminal.startAgent(environment));
        ASSERT_TRUE(waitUntil([&] { return m_client->HelloTerm("127.0.0.1").succeeded(); }, 20000));
        ASSERT_TRUE(m_client->PlayTermTemplate("127.0.0.1", name).succeeded());
    }

    // The share of a grid of points inside `rect` whose colour is near
    // `colour` (0xRRGGBB).
    double shareNear(const QRect& rect, quint32 colour) const
    {
        // Samples about six rows and six columns, starting 8 pixels in and stopping 8 short of the
        // far edge: for 320x240 at (40, 40) that is x 48, 101 … 313 and y 48, 88 … 248, 36 points.
        // A point is near when its red, green and blue differences add up to under 120, so
        // 0xf00808 against 0xff0000 (15+8+8) is near. The step is a sixth of each side, so `rect`
        // needs at least 6 pixels each way.
        int near = 0, all = 0;
        for (int y = rect.top() + 8; y < rect.bottom() - 8; y += rect.height() / 6)
            for (int x = rect.left() + 8; x < rect.right() - 8; x += rect.width() / 6) {
                const qint64 pixel = m_server.pixel(x, y);
                ++all;
                // An unreadable pixel still counts in `all`, so a screen that cannot be read
                // lowers the share instead of being left out.
                if (pixel < 0)
                    continue;
                int distance = 0;
                for (int shift : {16, 8, 0})
                    distance +=
                        std::abs(int((pixel >> shift) & 0xff) - int((colour >> shift) & 0xff));
                near += distance < 120;
            }
        // An empty grid gives 0 instead of a division by zero.
        return all ? double(near) / all : 0;
    }

    std::optional<WindowInfo> windowWhere(const std::function<bool(const WindowInfo&)>& test)
    {
        for (const WindowInfo& info : m_windows->topLevelWindows())
            if (test(info))
                return info;
        return std::nullopt;
    }

    std::optional<QRect> playerGeometry(int number)
    {
        return test::playerGeometry(*m_windows, number);
    }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    std::unique_ptr<CommandClient> m_client;
    // Declared after m_dir, so m_dir's path exists when this is built; members are destroyed in
    // reverse, so the terminal folder goes first, and the X server is stopped only after the
    // client and window system, before the temporary folder is removed.
    TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

const QRect VideoWindow(40, 40, 320, 240);

TEST_F(TerminalPlaybackTest, VideoDrawsInsideItsWindowWithLibmpvsOwnChoiceOfOutput)
{
    ASSERT_TRUE(makeClip(repository("red.mp4"), "red"));
    writeTemplate("video", {windowSection(1, pmVideo, VideoWindow, {"[F]red.mp4"})});
    play("video");

    // Waits first for the player's window to have the template's rectangle, so the colour sampled
    // next lies inside that window.
    ASSERT_TRUE(waitUntil([&] { return playerGeometry(1) == VideoWindow; }));
    // Red on over 95 % of the sampled points within 20 s; on failure the pixel at (200, 160),
    // inside the window, is printed in hex.
    EXPECT_TRUE(waitUntil([&] { return shareNear(VideoWindow, 0xff0000) > 0.95; }, 20000))
        << "the video window stays " << std::hex << m_server.pixel(200, 160);
    // A window whose title, class or instance name contains mpv, in any case, would be one that
    // libmpv made itself instead of drawing into the player's window.
    const auto ownWindow = [](const WindowInfo& info) {
        return info.title.contains(u"mpv", Qt::CaseInsensitive) ||
               info.className.contains(u"mpv", Qt::CaseInsensitive) ||
               info.instanceName.contains(u"mpv", Qt::CaseInsensitive);
    };
    const std::optional<WindowInfo> stray = windowWhere(ownWindow);
    EXPECT_FALSE(stray) << "a window of libmpv's own: "
                        << stray.value_or(WindowInfo()).title.toStdString();
}

TEST_F(TerminalPlaybackTest, AProgramsWindowIsConfinedAndTheOtherPlayersKeepTheirRectangles)
{
    const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
    if (xmessage.isEmpty())
        GTEST_SKIP() << "xmessage (x11-utils) is not installed";
    const QRect programWindow(40, 40, 400, 300);
    const QRect webWindow(520, 100, 400, 400);
    // The program's window comes late, after the other players' windows.
    ASSERT_TRUE(writeFile(repository("note.bat"), "sleep 3\nexec " + xmessage.toUtf8() +
                                                      " -geometry 150x60+0+0 confined\n"));
    ASSERT_TRUE(writeFile(repository("page.html"),
                          "<html><body style='background:#00ff00'></body></html>"));
    // Window 1 runs note.bat as a [C] source with the region flag set; window 2 shows page.html,
    // untagged.
    writeTemplate("program", {windowSection(1, pmCustom, programWindow, {"[C]note.bat"}, true),
                              windowSection(2, pmHtml, webWindow, {"page.html"})});
    play("program");

    // The program's window is found by its instance name, xmessage, not by the players' titles.
    const auto isProgram = [](const WindowInfo& info) {
        return info.instanceName.compare(u"xmessage", Qt::CaseInsensitive) == 0;
    };
    // The manager's frame may put the client a title bar lower.
    const auto confined = [&] {
        // Confined means exactly programWindow's size and a top-left at most 40 pixels off in x
        // plus y; the script asked for 150x60 at 0,0, so neither holds unless the player moves and
        // resizes it.
        const auto program = windowWhere(isProgram);
        return program && program->geometry.size() == programWindow.size() &&
               (program->geometry.topLeft() - programWindow.topLeft()).manhattanLength() <= 40;
    };
    // On failure, prints where the program's window is, or 0,0 0x0 when none has been found.
    EXPECT_TRUE(waitUntil(confined, 20000)) << "the program's window is at " << [&] {
        const QRect at = windowWhere(isProgram).value_or(WindowInfo()).geometry;
        return QStringLiteral("%1,%2 %3x%4")
            .arg(at.x())
            .arg(at.y())
            .arg(at.width())
            .arg(at.height())
            .toStdString();
    }();
    // Long past the time in which a new window is taken.
    QThread::msleep(3000);
    // After the 3 s wait, player 2 still has its own rectangle and was not taken as the program's
    // window, and player 1 still has programWindow.
    EXPECT_EQ(playerGeometry(2), webWindow);
    EXPECT_EQ(playerGeometry(1), programWindow);
}

TEST_F(TerminalPlaybackTest, SourcesOutsideTheRepositoryAreNeitherRunNorRead)
{
    const QRect inside(40, 40, 320, 240), elsewhere(400, 40, 320, 240);
    const QRect programs(40, 320, 320, 240), shows(400, 320, 320, 240);
    ASSERT_TRUE(makeClip(repository("red.mp4"), "red"));
    // The blue clip exists only outside the repository, so any blue in `elsewhere` could only come
    // from it.
    ASSERT_TRUE(makeClip(outside("blue.mp4"), "blue"));
    const QString runs = m_dir.filePath("runs");
    // Both spellings of the extension are offered from outside; each script appends to `runs`,
    // whose text tells which of them ran.
    for (const char* name : {"evil.BAT", "evil.bat"})
        ASSERT_TRUE(writeFile(outside(name), "echo evil >> '" + runs.toUtf8() + "'\n"));
    ASSERT_TRUE(writeFile(repository("ok.BAT"), "echo ok >> '" + runs.toUtf8() + "'\n"));
    // Slide files of the same kind inside and outside; the stub office below tells which of them
    // it was asked for.
    ASSERT_TRUE(writeFile(outside("show.ppt"), "outside"));
    ASSERT_TRUE(writeFile(repository("inside.ppt"), "inside"));
    // An office that only says which file it was asked to convert, and
    // fails: what it said comes back in the player's reason for the skip.
    ASSERT_TRUE(writeFile(m_dir.filePath("soffice"),
                          "#!/bin/sh\nfor a; do last=\"$a\"; done\necho \"asked $last\"\nexit 1\n",
                          true));
    // Collects, from the last day's skip records of the fault journal beside the repository, the
    // text from "asked " on, one line per record; each call reads the journal afresh.
    const auto asked = [&] {
        QString said;
        const FaultLogFolder journal =
            FaultLogFolder::besideRepository(m_terminal.path(QStringLiteral("Repositories/")));
        for (const QByteArray& line : journal.linesSince(QDateTime::currentDateTime().addDays(-1)))
            if (const std::optional<FaultRecord> record = FaultRecord::fromLine(line))
                if (record->kind == QLatin1String(FaultRecord::Skip) &&
                    record->detail.contains(QStringLiteral("asked ")))
                    said += record->detail.mid(record->detail.indexOf(QStringLiteral("asked "))) +
                            u'\n';
        return said.toStdString();
    };

    // Windows 3 and 4 play each source once, with loop off; ok.BAT and inside.ppt are the last
    // sources of their windows.
    writeTemplate("hostile",
                  {// A video named without a tag: in the repository, and elsewhere.
                   windowSection(1, pmVideo, inside, {"red.mp4"}),
                   windowSection(2, pmVideo, elsewhere, {outside("blue.mp4")}),
                   windowSection(3, pmCustom, programs,
                                 {outside("evil.BAT"), "[C]" + outside("evil.bat"), "[C]ok.BAT"},
                                 false, false),
                   windowSection(4, pmPpt, shows, {"[F]" + outside("show.ppt"), "[F]inside.ppt"},
                                 false, false)});
    // The stub office and a slide cache folder inside the test's folder are added to the agent's
    // environment.
    QProcessEnvironment office;
    office.insert(QStringLiteral("QUORVEL_SOFFICE"), m_dir.filePath("soffice"));
    office.insert(QStringLiteral("QUORVEL_SLIDE_CACHE"), m_dir.filePath("cache"));
    play("hostile", office);

    EXPECT_TRUE(waitUntil([&] { return shareNear(inside, 0xff0000) > 0.95; }, 20000))
        << "the untagged video of the repository does not play";
    // The checks below run only once ok.BAT has run and inside.ppt has been asked for.
    EXPECT_TRUE(waitUntil([&] { return readFile(runs).contains("ok"); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return QString::fromStdString(asked()).contains("inside.ppt"); },
                          20000));
    EXPECT_FALSE(readFile(runs).contains("evil")) << readFile(runs).toStdString();
    // Exactly one asked line, for inside.ppt, and none for show.ppt from outside.
    EXPECT_EQ(QString::fromStdString(asked()).count("asked "), 1) << asked();
    EXPECT_FALSE(QString::fromStdString(asked()).contains("show.ppt")) << asked();
    // The clip elsewhere had as long as the one inside to show.
    EXPECT_LT(shareNear(elsewhere, 0x0000ff), 0.05);
}

} // namespace
} // namespace quorvel::test

// gtest takes its own flags out of argc and argv first; the Qt application built next lives for
// the whole run of all tests.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

// What the terminal player plays through the web library besides its own
// modes: the universal window's Flash clips and slide shows, and the analog
// clock's Flash dial.
#include "playback/browser/playerfactory.h"
#include "playback/clockplayer.h"
#include "playback/media/terminalmediaplayer.h"
#include "playback/web/flashdial.h"
#include "playback/web/flashview.h"
#include "playback/web/foreignentries.h"
#include "playback/web/slideshowconverter.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvel;
using namespace quorvel::playback;

namespace
{

// True when Ruffle cannot be found, with the reason written to why.
bool ruffleMissing(QString* why)
{
    return !FlashView::isRuffleInstalled(why);
}

// One pixel of the test's X server.
QColor screenColour(QPoint global)
{
    // Window id 0 grabs from the whole screen, here a 1 by 1 region at the global point. A null
    // grab gives an invalid QColor, which near() rejects and which equals no valid colour.
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// Near `want`: libmpv's scaling and colour conversion move a plain colour a
// little.
bool near(const QColor& have, const QColor& want)
{
    // Each channel must differ by less than 40: (10, 20, 230) is near (0, 0, 255), since the
    // differences are 10, 20 and 25.
    return have.isValid() && std::abs(have.red() - want.red()) < 40 &&
           std::abs(have.green() - want.green()) < 40 && std::abs(have.blue() - want.blue()) < 40;
}

// The drawn dial's face at one of four points around the centre: the hands
// cover three at most.
bool faceAround(QPoint centre)
{
    // Samples 40 pixels out on each diagonal and succeeds if any point shows the face colour
    // 0xf4f1e8.
    for (const QPoint step : {QPoint(40, 40), QPoint(-40, 40), QPoint(40, -40), QPoint(-40, -40)})
        if (near(screenColour(centre + step), QColor(0xf4, 0xf1, 0xe8)))
            return true;
    return false;
}

// A terminal's play window: frameless at the rectangle, the player filling it.
struct TerminalWindow {
    // Builds the window at the record's rectangle, with a zero-margin layout so the player fills
    // it. release() gives up the unique_ptr's ownership; addWidget then makes the player a child
    // of the window, which deletes it along with the window.
    TerminalWindow(PlayMode mode, const WINDOW_REC& rec, const QString& repository)
        : window(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        window.setGeometry(rec.Rect.Left, rec.Rect.Top, rec.Rect.width(), rec.Rect.height());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        PlayerContext context;
        // Sources are looked up only in the given repository, so the bare "[F]" names in the tests
        // resolve there.
        context.files = SourceFiles(repository, {}, SourceFiles::Scope::RepositoryOnly);
        context.emptyPassRetryMs = 5000;
        player = createPlayer(mode, context, &window).release();
        // Settings are loaded before the player is laid out and shown.
        player->LoadSettings(rec);
        layout->addWidget(player);
        window.show();
    }
    QPoint centre() const { return window.geometry().center(); }

    QWidget window;
    Player* player = nullptr;
};

} // namespace

// Each entry has its own colour, green, blue and red, so a single pixel at the window's centre
// shows which entry is on screen.
TEST(UniversalWindow, PlaysAnUpperCaseFlashClipThenAPictureAndSkipsABrokenClip)
{
    QString why;
    if (ruffleMissing(&why))
        GTEST_SKIP() << qPrintable(why);
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("broken.swf"), QByteArray(200, 'x')));
    ASSERT_TRUE(writeFile(dir.filePath("clip.SWF"), minimalSwf(QColor(0, 255, 0), 10, 30)));
    ASSERT_TRUE(writeFile(dir.filePath("last.swf"), minimalSwf(QColor(255, 0, 0), 10, 10)));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(dir.filePath("pic.bmp")));

    WINDOW_REC rec;
    rec.Mode = pmUniversal;
    rec.Rect = {120, 90, 520, 390};
    // Bare names, resolved inside dir through the window's SourceFiles.
    rec.Sources = {"[F]broken.swf", "[F]clip.SWF", "[F]pic.bmp", "[F]last.swf"};
    rec.Loop = false;
    TerminalWindow play(pmUniversal, rec, dir.path());
    // The factory must give a TerminalMediaPlayer for the universal mode; the signals below need
    // that type.
    auto* media = qobject_cast<TerminalMediaPlayer*>(play.player);
    ASSERT_NE(media, nullptr);
    QStringList log;
    bool ended = false;
    QObject::connect(media, &TerminalMediaPlayer::entryStarted,
                     [&](const QString& e) { log << "start " + QFileInfo(e).fileName(); });
    QObject::connect(media, &TerminalMediaPlayer::entrySkipped,
                     [&](const QString& e) { log << "skip " + QFileInfo(e).fileName(); });
    QObject::connect(media, &TerminalMediaPlayer::walkEnded, [&] { ended = true; });
    // Nothing plays until start() is called, so the log catches the first entry.
    media->start();

    // The clip's background fills the window, then the picture does.
    const QPoint centre = play.centre();
    // The Flash colours are compared exactly; only the picture, which libmpv shows, goes through
    // near().
    ASSERT_TRUE(waitUntil([&] { return screenColour(centre) == QColor(0, 255, 0); }, 90000))
        << qPrintable(log.join(", ")) << " " << qPrintable(screenColour(centre).name());
    // When green appears, the broken clip has already started and been skipped, and nothing after
    // clip.SWF has started yet.
    EXPECT_EQ(log, (QStringList{"start broken.swf", "skip broken.swf", "start clip.SWF"}));
    saveShot(grabScreen(), "playweb-universal-flash.png");
    ASSERT_TRUE(waitUntil([&] { return near(screenColour(centre), QColor(0, 0, 255)); }, 60000))
        << qPrintable(log.join(", ")) << " " << qPrintable(screenColour(centre).name());
    saveShot(grabScreen(), "playweb-universal-picture.png");
    // A clip after a picture: the Flash view comes back over libmpv's window.
    ASSERT_TRUE(waitUntil([&] { return screenColour(centre) == QColor(255, 0, 0); }, 60000))
        << qPrintable(log.join(", ")) << " " << qPrintable(screenColour(centre).name());
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000)) << qPrintable(log.join(", "));
    // The full order: only broken.swf is skipped, and every other entry starts once.
    EXPECT_EQ(log, (QStringList{"start broken.swf", "skip broken.swf", "start clip.SWF",
                                "start pic.bmp", "start last.swf"}));
}

TEST(ForeignEntries, SlideShowsPlayTheirPagesAndWhatCannotPlayEndsAtOnce)
{
    QTemporaryDir dir;
    QTemporaryDir cache;
    // Converted pages go to the test's own temporary cache folder.
    SlideShowConverter::instance()->setCacheFolder(cache.path());
    // The list file holds only the path of a presentation that is not there.
    ASSERT_TRUE(writeFile(dir.filePath("missing.lst"), dir.filePath("nowhere.ppt").toUtf8()));
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "not a slide show"));

    ForeignEntries entries(1);
    entries.widget()->setGeometry(100, 100, 320, 240);
    entries.widget()->show();
    std::optional<bool> result;
    // Each call resets result; the done callback fails the test if it is called a second time for
    // the same play.
    auto play = [&](const QString& file) {
        result.reset();
        entries.play(file, [&](bool played) {
            EXPECT_FALSE(result.has_value()) << "done once";
            result = played;
        });
    };

    // Nothing to try: answered before play() returns.
    play(dir.filePath("notes.txt"));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    {
        // A clip with no Flash player to play it.
        const QByteArray saved = qgetenv("QUORVEL_RUFFLE_DIR");
        qputenv("QUORVEL_RUFFLE_DIR", "/nonexistent/ruffle");
        auto restore = qScopeGuard([&] { qputenv("QUORVEL_RUFFLE_DIR", saved); });
        // A separate instance, created while the variable points nowhere.
        ForeignEntries noRuffle(1);
        std::optional<bool> played;
        ASSERT_TRUE(writeFile(dir.filePath("a.swf"), minimalSwf(Qt::red, 10, 5)));
        noRuffle.play(dir.filePath("a.swf"), [&](bool p) { played = p; });
        // This failure is also answered before play() returns, with a non-empty lastError.
        ASSERT_TRUE(played.has_value());
        EXPECT_FALSE(*played);
        EXPECT_FALSE(noRuffle.lastError().isEmpty());
    }

    // A list whose presentation is not there: no page, not played.
    play(dir.filePath("missing.lst"));
    // The list is answered later, through the event loop, so the test waits for it; the error
    // names the presentation that is missing.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(entries.lastError().contains("nowhere.ppt")) << qPrintable(entries.lastError());

    QString why;
    const QString show = twoPagePresentation(&why);
    // twoPagePresentation gives an empty path and a reason when it cannot supply a presentation,
    // and the rest of the test is skipped.
    if (show.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(QFile::copy(show, dir.filePath("show.PPS")));
    QList<int> pages;
    play(dir.filePath("show.PPS"));
    // Connected after play() returns; the expected {0, 1} requires that the first page is shown
    // later, from the event loop.
    QObject::connect(entries.slideShowView(), &SlideShowView::pageShown,
                     [&](const QString&, int page, int) { pages << page; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 240000));
    EXPECT_TRUE(*result);
    EXPECT_EQ(pages, (QList<int>{0, 1}));

    // Stopped while it shows: done is not called for it.
    result.reset();
    bool called = false;
    entries.play(dir.filePath("show.PPS"), [&](bool) { called = true; });
    // A third page is the first page of the second run, so the show is playing when stop() is
    // called.
    ASSERT_TRUE(waitUntil([&] { return pages.size() == 3; }, 60000));
    entries.stop();
    // The 2500 ms wait gives a done callback that should not come time to arrive.
    QTest::qWait(2500);
    EXPECT_FALSE(called);
}

namespace
{

enum class Shows { Dial, Clip };

struct DialCase {
    const char* name;
    bool defaultClock; // RandomEffect, "默认"
    bool clockClip;    // "_clock.swf" in the repository
    // Junk bytes written as _clock.swf; the table never sets this together with clockClip.
    bool brokenClockClip;
    // When false, QUORVEL_RUFFLE_DIR points at a folder that does not exist for this case.
    bool ruffle;
    Shows shows;
    QColor colour; // of the clip shown
};

} // namespace

TEST(AnalogClock, PlaysItsDialClipOrTheDefaultClipWhenPresentAndDrawsTheDialOtherwise)
{
    QString why;
    if (ruffleMissing(&why))
        GTEST_SKIP() << qPrintable(why);
    installFlashDials();
    // The flash clip factory is cleared when the test returns, so later tests in the process start
    // without it.
    auto uninstall = qScopeGuard([] { ClockPlayer::setFlashClipFactory({}); });

    const QColor own(0, 255, 0), clock(0, 0, 255);
    // The own clip is green and the default clip blue, so the centre pixel shows which clip was
    // chosen. The no-Ruffle case has the default clip present and still expects the drawn dial.
    const DialCase cases[] = {
        {"default clock, clip present", true, true, false, true, Shows::Clip, clock},
        {"default clock, no clip", true, false, false, true, Shows::Dial, {}},
        {"default clock, broken clip", true, false, true, true, Shows::Dial, {}},
        {"default clock, no Ruffle", true, true, false, false, Shows::Dial, {}},
        {"own clip", false, true, false, true, Shows::Clip, own},
    };
    for (const DialCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir repository;
        // own.swf is always present, so the default-clock cases show that the choice ignores the
        // named source.
        ASSERT_TRUE(writeFile(repository.filePath("own.swf"), minimalSwf(own, 10, 5)));
        if (c.clockClip) {
            ASSERT_TRUE(writeFile(repository.filePath("_clock.swf"), minimalSwf(clock, 10, 5)));
        }
        if (c.brokenClockClip) {
            ASSERT_TRUE(writeFile(repository.filePath("_clock.swf"), QByteArray(200, 'x')));
        }
        // Saved and restored on each pass, so one case's setting does not carry into the next.
        const QByteArray saved = qgetenv("QUORVEL_RUFFLE_DIR");
        if (!c.ruffle)
            qputenv("QUORVEL_RUFFLE_DIR", "/nonexistent/ruffle");
        auto restore = qScopeGuard([&] { qputenv("QUORVEL_RUFFLE_DIR", saved); });

        WINDOW_REC rec;
        rec.Mode = pmClock;
        rec.Rect = {200, 160, 440, 400};
        rec.Effect = 0;
        rec.RandomEffect = c.defaultClock;
        rec.Sources = {"[F]own.swf"};
        TerminalWindow play(pmClock, rec, repository.path());
        auto* clockPlayer = qobject_cast<ClockPlayer*>(play.player);
        ASSERT_NE(clockPlayer, nullptr);
        // StartClock must succeed before the centre is sampled.
        ASSERT_TRUE(clockPlayer->StartClock());
        const QPoint centre = play.centre();
        if (c.shows == Shows::Clip) {
            // When a clip is chosen, the clock is not drawing its dial even before the clip
            // appears.
            EXPECT_FALSE(clockPlayer->drawsDial());
            ASSERT_TRUE(waitUntil([&] { return screenColour(centre) == c.colour; }, 60000))
                << qPrintable(screenColour(centre).name());
            if (c.defaultClock)
                saveShot(grabScreen(), "playweb-clock-default-clip.png");
        } else {
            // A broken clip shows until Ruffle gives it up.
            ASSERT_TRUE(waitUntil([&] { return clockPlayer->drawsDial(); }, 60000));
            // Once the drawn dial takes over, no Flash clip is left and Image1 is visible.
            EXPECT_EQ(clockPlayer->flashClip(), nullptr);
            EXPECT_TRUE(clockPlayer->Image1->isVisible());
            // Up to 10 s for the face to be painted at one of the four sample points.
            ASSERT_TRUE(waitUntil([&] { return faceAround(centre); }, 10000))
                << qPrintable(screenColour(centre + QPoint(40, 40)).name());
            if (!c.clockClip && !c.brokenClockClip)
                saveShot(grabScreen(), "playweb-clock-drawn-dial.png");
        }
    }
}

TEST(AnalogClock, TheTerminalPlayerPlaysTheDefaultClipFromItsStart)
{
    QString why;
    if (ruffleMissing(&why))
        GTEST_SKIP() << qPrintable(why);
    // The player as a terminal has it: tarrow.ini beside it names the
    // repository, which holds the template and the clip.
    QTemporaryDir terminal;
    QDir(terminal.path()).mkpath("Repositories");
    // browser and browser-full are copied next to each other, as they sit in the build folder.
    ASSERT_TRUE(QFile::copy(QUORVEL_TEST_BROWSER, terminal.filePath("browser")));
    ASSERT_TRUE(QFile::copy(QFileInfo(QUORVEL_TEST_BROWSER).absolutePath() + "/browser-full",
                            terminal.filePath("browser-full")));
    ASSERT_TRUE(
        writeFile(terminal.filePath("tarrow.ini"), "[Repositories]\r\npath=Repositories/\r\n"));
    // Only the default clip is written, in magenta; own.swf, which the template names, does not
    // exist.
    ASSERT_TRUE(writeFile(terminal.filePath("Repositories/_clock.swf"),
                          minimalSwf(QColor(255, 0, 255), 10, 5)));
    // The template's rectangle 300,200,540,440 has its centre at (420, 320), the pixel sampled
    // below.
    ASSERT_TRUE(writeFile(terminal.filePath("Repositories/clock.mb"),
                          "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=3\r\nEffect=0\r\n"
                          "RandomEeffect=1\r\nRectangle=300,200,540,440\r\n"
                          "Source_0=[F]own.swf\r\n"));
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(terminal.filePath("browser"), {"3", "1", "clock.mb"});
    ASSERT_TRUE(player.waitForStarted(10000));
    // Ends the player even when an assertion fails: terminate, then kill if it has not exited
    // within 10 s.
    auto end = qScopeGuard([&] {
        player.terminate();
        if (!player.waitForFinished(10000))
            player.kill();
        player.waitForFinished(5000);
    });
    // Magenta can come only from _clock.swf, so this shows the default clip playing from the
    // player's start.
    EXPECT_TRUE(
        waitUntil([] { return screenColour(QPoint(420, 320)) == QColor(255, 0, 255); }, 60000))
        << qPrintable(screenColour(QPoint(420, 320)).name());
    saveShot(grabScreen(), "playweb-browser-default-clock.png");
}

/*
 * Exercises Flash playback: FlashPlayer walking a folder's entries, FlashView loading and looping
 * one clip, TPlayFlashForm's polling timer, and analogDialClip choosing the analog clock's clip.
 * Each test writes clips made by minimalSwf into a temporary directory and, where the result must
 * be seen, samples screen pixels under the widget. Tests that need Ruffle skip when
 * FlashView::isRuffleInstalled says it is missing, and one test points QUORVEL_RUFFLE_DIR at a
 * folder that does not exist to exercise that case. Signal handlers are connected before PlayNext
 * so that the first entry's events are caught.
 */
#include "playback/web/flashplayer.h"
#include "playback/web/flashview.h"
#include "playback/web/tplayflashform.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvel;

namespace
{

// The do/while(0) lets the macro stand as one statement after an if. GTEST_SKIP returns from the
// enclosing function, so the macro must be used directly in a TEST body and not inside a helper.
#define REQUIRE_RUFFLE()                                                                           \
    do {                                                                                           \
        QString why;                                                                               \
        if (!FlashView::isRuffleInstalled(&why))                                                   \
            GTEST_SKIP() << qPrintable(why) << " (scripts/setup.sh installs it)";                  \
    } while (0)

// The rectangle is left, top, right, bottom: the form test's {30, 30, 330, 230} gives the 300 by
// 200 size it expects, so the default here gives 320 by 240. The single source is the pattern with
// the "[F]" prefix the players' source lists use.
WINDOW_REC flashWindow(const QString& pattern, bool loop, WindowRect rect = {40, 40, 360, 280})
{
    WINDOW_REC rec;
    rec.Mode = pmFlash;
    rec.Rect = rect;
    rec.Sources = QStringList{QStringLiteral("[F]") + pattern};
    rec.Loop = loop;
    return rec;
}

// Maps the widget-local point to global coordinates and reads it from a whole-screen grab. A point
// outside the grab gives 0, whose alpha is zero, so it never equals an opaque qRgb colour.
QRgb screenPixelAt(QWidget* widget, QPoint local)
{
    const QImage screen = grabScreen();
    const QPoint global = widget->mapToGlobal(local);
    return screen.valid(global) ? screen.pixel(global) : 0;
}

} // namespace

// "*.*" matches all three files, so the player itself must accept the upper-case ".SWF" extension,
// try the broken clip and pass over the text file.
TEST(FlashPlayer, PlaysAnUpperCaseClipAndPassesOverWhatCannotPlay)
{
    REQUIRE_RUFFLE();
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("clip.SWF"), minimalSwf(QColor(0, 255, 0), 10, 30)));
    ASSERT_TRUE(writeFile(dir.filePath("broken.swf"), QByteArray(200, 'x')));
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "not a clip"));

    FlashPlayer player(dir.path() + "/", PlayerRole::Terminal);
    player.setGeometry(50, 50, 320, 240);
    player.show();
    QStringList started, skipped;
    bool ended = false;
    QObject::connect(&player, &FlashPlayer::entryStarted,
                     [&](const QString& e) { started << QFileInfo(e).fileName(); });
    QObject::connect(&player, &FlashPlayer::entrySkipped,
                     [&](const QString& e, const QString&) { skipped << QFileInfo(e).fileName(); });
    QObject::connect(&player, &FlashPlayer::walkEnded, [&] { ended = true; });
    bool sawGreen = false;
    // Only the Playing state of clip.SWF is checked, because broken.swf also starts and may report
    // its own states first.
    QObject::connect(player.flashView(), &FlashView::stateChanged, [&](FlashView::State state) {
        if (state != FlashView::State::Playing ||
            QFileInfo(player.flashView()->movie()).fileName() != u"clip.SWF")
            return;
        // Ruffle drew the clip's background where the window is.
        sawGreen = waitUntil(
            [&] { return screenPixelAt(&player, QPoint(160, 120)) == qRgb(0, 255, 0); }, 5000);
        if (sawGreen)
            saveShot(grabScreen(), "playweb-flash.png");
    });

    player.LoadSettings(flashWindow(dir.path() + "/*.*", false));
    player.PlayNext();
    // Loop is off, so walkEnded fires once every entry has been played or skipped.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 90000));
    // Both lists are sorted, so the checks do not depend on the order in which the folder is
    // listed.
    started.sort();
    skipped.sort();
    // broken.swf shows up here and in the skipped list: it starts, then fails and is skipped,
    // while notes.txt is skipped without ever starting.
    EXPECT_EQ(started, (QStringList{"broken.swf", "clip.SWF"}));
    EXPECT_EQ(skipped, (QStringList{"broken.swf", "notes.txt"}));
    EXPECT_TRUE(sawGreen);
}

TEST(FlashPlayer, WithoutRuffleClipsArePassedOverAndTheWalkEnds)
{
    const QByteArray saved = qgetenv("QUORVEL_RUFFLE_DIR");
    qputenv("QUORVEL_RUFFLE_DIR", "/nonexistent/ruffle");
    // The scope guard puts the saved value back even when an assertion below returns early.
    auto restore = qScopeGuard([&] { qputenv("QUORVEL_RUFFLE_DIR", saved); });
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("a.swf"), minimalSwf(Qt::red, 10, 5)));

    FlashPlayer player(dir.path() + "/", PlayerRole::Preview);
    QStringList reasons;
    bool ended = false;
    QObject::connect(&player, &FlashPlayer::entrySkipped,
                     [&](const QString&, const QString& why) { reasons << why; });
    QObject::connect(&player, &FlashPlayer::walkEnded, [&] { ended = true; });
    player.LoadSettings(flashWindow(dir.path() + "/a.swf", true));
    player.PlayNext();
    // Checked straight after PlayNext with no wait, so the walk must end before PlayNext returns,
    // even with Loop on.
    EXPECT_TRUE(ended); // Loop on, and still no spinning on a clip that cannot play
    // Exactly one reason: the one clip is skipped once rather than being retried on each pass of
    // the loop.
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains("Ruffle is not installed")) << qPrintable(reasons[0]);
}

TEST(FlashView, ALoopingDialClipPlaysOnPastItsFrames)
{
    REQUIRE_RUFFLE();
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("_clock.swf"), minimalSwf(Qt::white, 10, 5)));
    FlashView dial;
    dial.resize(200, 200);
    dial.show();
    bool stopped = false;
    QObject::connect(&dial, &FlashView::movieStopped, [&] { stopped = true; });
    QString error;
    ASSERT_TRUE(dial.loadMovie(dir.filePath("_clock.swf"), true, &error)) << qPrintable(error);
    dial.play();
    ASSERT_TRUE(waitUntil([&] { return dial.state() == FlashView::State::Playing; }, 60000));
    // The clip lasts 0.5 s per pass, so after 2000 ms it has run past its last frame several
    // times; a clip loaded with looping on must still be playing and must not have sent
    // movieStopped.
    QTest::qWait(2000); // four times its frames
    std::optional<bool> playing;
    // isPlaying answers through a callback rather than a return value, so the test waits until the
    // optional is filled.
    dial.isPlaying([&](bool answer) { playing = answer; });
    ASSERT_TRUE(waitUntil([&] { return playing.has_value(); }));
    EXPECT_TRUE(*playing);
    EXPECT_FALSE(stopped);

    QString missing;
    // Loading a file that does not exist fails and fills the error text.
    EXPECT_FALSE(dial.loadMovie(dir.filePath("none.swf"), true, &missing));
    EXPECT_FALSE(missing.isEmpty());
}

TEST(TPlayFlashForm, PollsEveryFiveSecondsAndMovesOnAfterTheClipStops)
{
    REQUIRE_RUFFLE();
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("short.SWF"), minimalSwf(Qt::blue, 10, 10)));
    // The QPointer guard lets the scope guard close the form only if it still exists when the test
    // returns.
    auto* form = new TPlayFlashForm(dir.path() + "/");
    QPointer<TPlayFlashForm> guard(form);
    auto closeForm = qScopeGuard([&] {
        if (guard)
            guard->close();
    });
    form->LoadSettings(flashWindow(dir.path() + "/*.swf", false, {30, 30, 330, 230}));
    // LoadSettings sets the title and takes its size from the rectangle: 330 - 30 by 230 - 30.
    EXPECT_EQ(form->windowTitle(), "PlayFlashForm");
    EXPECT_EQ(form->size(), QSize(300, 200));
    form->show();
    bool ended = false;
    QObject::connect(form->player(), &FlashPlayer::walkEnded, [&] { ended = true; });
    form->PlayNext();
    // The form's poll timer is found by its object name; its 5000 ms interval is the "every five
    // seconds" in the test's name.
    auto* timer2 = form->findChild<QTimer*>("Timer2");
    ASSERT_NE(timer2, nullptr);
    EXPECT_EQ(timer2->interval(), 5000);
    EXPECT_TRUE(timer2->isActive());
    ASSERT_TRUE(waitUntil(
        [&] { return form->player()->flashView()->state() == FlashView::State::Stopped; }, 60000));
    // The stop is seen first by the Flash view; the form reports walkEnded only at its next poll,
    // so up to 15 s is allowed for one more 5 s tick.
    EXPECT_FALSE(ended); // the preview notices at its next poll
    ASSERT_TRUE(waitUntil([&] { return ended; }, 15000));
    // After the walk ends, polling stops.
    EXPECT_FALSE(timer2->isActive());
}

TEST(FlashView, TheAnalogClockPlaysItsClipOrTheDefaultClockClipWhenPresent)
{
    REQUIRE_RUFFLE();
    QTemporaryDir repository;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath("dial.swf"), minimalSwf(Qt::white, 10, 5)));
    ASSERT_TRUE(writeFile(repository.filePath("own.swf"), minimalSwf(Qt::white, 10, 5)));
    WINDOW_REC rec;
    rec.Mode = pmClock;
    rec.Effect = 0;
    rec.Sources = QStringList{"[F]" + elsewhere.filePath("dial.swf")};
    const QString repositoryPath = repository.path() + "/";

    // An absolute path after "[F]" is returned as it is.
    EXPECT_EQ(analogDialClip(rec, repositoryPath), elsewhere.filePath("dial.swf"));
    rec.Sources = QStringList{"[F]own.swf"};
    // A bare name is resolved inside the repository path.
    EXPECT_EQ(analogDialClip(rec, repositoryPath), repository.filePath("own.swf"));
    // "默认": the default clip even when the first item names another, and
    // nothing while it is not there.
    rec.RandomEffect = true;
    // With RandomEffect on, only _clock.swf in the repository is chosen, whatever the first source
    // names; while it is absent the result is empty rather than own.swf.
    EXPECT_TRUE(analogDialClip(rec, repositoryPath).isEmpty());
    ASSERT_TRUE(writeFile(repository.filePath("_clock.swf"), minimalSwf(Qt::white, 10, 5)));
    EXPECT_EQ(analogDialClip(rec, repositoryPath), repository.filePath("_clock.swf"));
    rec.RandomEffect = false;
    rec.Sources = QStringList{"[F]" + elsewhere.filePath("missing.swf")};
    // A named clip that does not exist also gives an empty result.
    EXPECT_TRUE(analogDialClip(rec, repositoryPath).isEmpty());
}

/*
 * Runs the two standalone viewer programs as child processes and checks their exit codes. The
 * slide-show viewer plays a converted .ppt and a .lst, and the Flash runner plays a generated
 * clip. Each test is skipped when LibreOffice or Ruffle is missing. A third test feeds values into
 * the window-geometry variable and checks what viewerGeometry makes of them.
 */
#include "playback/web/flashview.h"
#include "playback/web/viewerwindow.h"
#include "tests/playweb/testfiles.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace
{

// `exited` says whether the viewer ended within the timeout; `status` holds the exit code on a
// normal exit, else -1.
struct ViewerRun {
    bool exited = false;
    int status = -1;
    QByteArray errors;
};

// Runs a viewer with one file at a geometry and waits for it to end by itself.
ViewerRun runViewer(const QString& program, const QStringList& arguments, const QString& cache,
                    int timeoutMs)
{
    QProcess viewer;
    // Each viewer gets the test's own environment plus a 320 × 240 window at 20, 20, half-second
    // slides and the given slide cache.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVEL_WINDOW_GEOMETRY", "20,20,320,240");
    environment.insert("QUORVEL_SLIDE_SECONDS", "0.5");
    environment.insert("QUORVEL_SLIDE_CACHE", cache);
    viewer.setProcessEnvironment(environment);
    viewer.start(program, arguments);
    ViewerRun run;
    run.exited = viewer.waitForFinished(timeoutMs);
    // A viewer that outlives the timeout is killed and reaped, so its status comes out as -1.
    if (!run.exited) {
        viewer.kill();
        viewer.waitForFinished();
    }
    run.status = viewer.exitStatus() == QProcess::NormalExit ? viewer.exitCode() : -1;
    run.errors = viewer.readAllStandardError();
    return run;
}

} // namespace

TEST(Viewers, PPVIEW32ShowsASlideShowAndExitsAfterItsLastPage)
{
    QString why;
    const QString show = twoPagePresentation(&why);
    if (show.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(show, dir.filePath("show.ppt")));
    // The list names the same show twice, so the viewer has four pages to play before it exits.
    ASSERT_TRUE(writeFile(dir.filePath("both.lst"), "show.ppt\r\nshow.ppt\r\n"));
    ASSERT_TRUE(writeFile(dir.filePath("bad.ppt"), "x"));

    ViewerRun run =
        runViewer(QUORVEL_TEST_PPVIEW32, {dir.filePath("show.ppt")}, dir.filePath("cache"), 240000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.errors.constData();
    // A quoted path, as a command line passed whole brings it, and a list.
    run = runViewer(QUORVEL_TEST_PPVIEW32, {'"' + dir.filePath("both.lst") + '"'},
                    dir.filePath("cache"), 240000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.errors.constData();

    // Exit code 2 means no file was given, and 1 means the named file does not exist.
    EXPECT_EQ(runViewer(QUORVEL_TEST_PPVIEW32, {}, dir.filePath("cache"), 30000).status, 2);
    EXPECT_EQ(
        runViewer(QUORVEL_TEST_PPVIEW32, {dir.filePath("none.ppt")}, dir.filePath("cache"), 30000)
            .status,
        1);
}

TEST(Viewers, SwfrunnerPlaysAClipOnceAndExits)
{
    QString why;
    if (!FlashView::isRuffleInstalled(&why))
        GTEST_SKIP() << qPrintable(why);
    QTemporaryDir dir;
    // Ten frames at 10 fps make a one-second clip, well inside the timeout.
    ASSERT_TRUE(writeFile(dir.filePath("clip.SWF"), minimalSwf(Qt::yellow, 10, 10)));
    // 300 bytes with no SWF header: the runner must exit with code 1. Two arguments give code 2.
    ASSERT_TRUE(writeFile(dir.filePath("broken.swf"), QByteArray(300, 'z')));

    ViewerRun run = runViewer(QUORVEL_TEST_SWFRUNNER, {dir.filePath("clip.SWF")}, {}, 120000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.errors.constData();
    run = runViewer(QUORVEL_TEST_SWFRUNNER, {dir.filePath("broken.swf")}, {}, 120000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(runViewer(QUORVEL_TEST_SWFRUNNER, {"a", "b"}, {}, 30000).status, 2);
}

TEST(Viewers, GeometryComesFromTheEnvironmentWithASafeFallback)
{
    const QByteArray saved = qgetenv("QUORVEL_WINDOW_GEOMETRY");
    auto restore = qScopeGuard([&] { qputenv("QUORVEL_WINDOW_GEOMETRY", saved); });
    const struct {
        const char* value;
        QRect expected;
    } cases[] = {
        {"10,20,300,200", QRect(10, 20, 300, 200)}, {"-5, 7, 640, 480", QRect(-5, 7, 640, 480)},
        {"1,2,3", QRect(0, 0, 400, 300)},           {"1,2,0,5", QRect(0, 0, 400, 300)},
        {"a,b,c,d", QRect(0, 0, 400, 300)},         {"", QRect(0, 0, 400, 300)},
    };
    for (const auto& c : cases) {
        qputenv("QUORVEL_WINDOW_GEOMETRY", c.value);
        EXPECT_EQ(viewerGeometry(), c.expected) << c.value;
    }
}

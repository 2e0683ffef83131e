/*
 * Checks the console's two preview forms on a real display. TPlaymovieForm plays a window's video
 * sources in order through its embedded MpvPlayer. TPlayAllForm starts an outside viewer program
 * for each file source from the given viewer folder and reports each command line through
 * programStarted. Both tests check the window geometry derived from the record's rectangle, then
 * check what appears on screen or what was started, and then that closing the form ends
 * everything.
 */
#include "console/preview/tplayallform.h"
#include "console/preview/tplaymovieform.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"
#include "tests/media/recorder.h"
#include "tests/media/viewerfolder.h"

#include <QPointer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

// Builds a WINDOW_REC from a mode, source strings carrying a "[F]" or "[U]" prefix, a loop flag
// and a left, top, right, bottom rectangle.
WINDOW_REC record(PlayMode mode, QStringList sources, bool loop, WindowRect rect)
{
    WINDOW_REC rec;
    rec.Mode = mode;
    rec.Rect = rect;
    rec.Sources = std::move(sources);
    rec.Loop = loop;
    return rec;
}

QString media(const char* name) { return MediaFiles::instance().path(QLatin1String(name)); }

// A pid of zero or less counts as gone without calling kill, since kill addresses process groups
// for such values. Otherwise signal 0 only tests whether the process exists, and ESRCH means it
// does not.
bool processGone(qint64 pid) { return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH); }

} // namespace

TEST(TPlaymovieForm, LiesOverTheRegionAndPlaysItsClipsPassingOverBrokenOnes)
{
    auto* form = new TPlaymovieForm(
        record(pmVideo, {"[F]corrupt.avi", "[F]red.avi", "[F]blue.avi"}, false,
               {200, 150, 520, 390}),
        MediaFiles::instance().dir(), 1);
    QPointer<TPlaymovieForm> alive(form);
    EXPECT_EQ(form->objectName(), QStringLiteral("PlaymovieForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("PlaymovieForm"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    // The rectangle {200,150,520,390} gives a width of 520−200 = 320 and a height of 390−150 =
    // 240, at position (200,150).
    EXPECT_EQ(form->size(), QSize(320, 240));
    EXPECT_EQ(form->pos(), QPoint(200, 150));
    EXPECT_EQ(form->Timer1()->interval(), 500);
    EXPECT_FALSE(form->Timer1()->isActive());
    ASSERT_EQ(form->findChild<MpvPlayer*>(QStringLiteral("WindowsMediaPlayer1")),
              form->WindowsMediaPlayer1());

    PlayerLog log;
    log.watch(form->WindowsMediaPlayer1());
    bool stopped = false;
    QObject::connect(form, &TPlaymovieForm::walkStopped, [&stopped] { stopped = true; });
    form->show();
    form->PlayNext();
    // (160,120) is the centre of the 320×240 form, mapped to screen coordinates for shadeAt.
    const QPoint middle = form->mapToGlobal(QPoint(160, 120));
    ASSERT_TRUE(waitUntil([&] { return shadeAt(middle.x(), middle.y()) == Shade::Red; }))
        << log.lines.join(u", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return stopped; })) << log.lines.join(u", ").toStdString();
    // With looping off, the walk stops after the last source. The corrupt clip fails without a
    // start line, and the two good clips each start and finish once.
    EXPECT_EQ(log.lines, QStringList({"end corrupt.avi Failed", "start red.avi",
                                      "end red.avi Finished", "start blue.avi",
                                      "end blue.avi Finished"}));
    // The last picture stays until the form is closed; closing destroys it.
    EXPECT_EQ(shadeAt(middle.x(), middle.y()), Shade::Blue);
    form->close();
    // WA_DeleteOnClose deletes the form after close, which clears the QPointer.
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

TEST(TPlayAllForm, StartsEachFilesViewerAtTheRegionOneAfterAnother)
{
    ViewerFolder folder;
    ASSERT_TRUE(folder.ok());
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.swf"));
    ASSERT_TRUE(MediaFiles::writeFile(clip, "FWS"));
    ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(QStringLiteral("note.doc")), "x"));

    TPlayAllForm form(record(pmUniversal,
                             {"[F]red.avi", "[F]" + dir.filePath(QStringLiteral("note.doc")),
                              "[U]http://example.org/", "[F]green.jpg", "[F]" + clip},
                             false, {40, 30, 240, 180}),
                      MediaFiles::instance().dir(), folder.xlators());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("PlayAllForm"));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // {40,30,240,180} gives 200×150.
    EXPECT_EQ(form.size(), QSize(200, 150));
    EXPECT_EQ(form.Timer2()->interval(), 5000);
    EXPECT_TRUE(form.Label1()->text().isEmpty());

    QStringList started;
    bool stopped = false;
    QObject::connect(&form, &TPlayAllForm::programStarted,
                     [&started](const QString& line) { started << line; });
    QObject::connect(&form, &TPlayAllForm::walkStopped, [&stopped] { stopped = true; });
    form.show();
    form.PlayNext();
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000)) << started.join(u'\n').toStdString();
    const QString vidrunner = folder.vidrunner();
    // Only the .avi and .jpg sources appear as started viewer command lines. The .doc file, the
    // "[U]" source and the .swf file do not.
    EXPECT_EQ(started, QStringList({vidrunner + " \"" + media("red.avi") + '"',
                                    vidrunner + " \"" + media("green.jpg") + '"'}));
    // No Flash viewer in this folder: its start fails with the whole command line.
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("运行\"%1/swfrunner.EXE \"%2\"\"失败！")
                                         .arg(folder.xlators(), clip));
}

TEST(TPlayAllForm, ClosingTheFormEndsTheRunningViewer)
{
    ViewerFolder folder;
    ASSERT_TRUE(folder.ok());
    auto* form = new TPlayAllForm(record(pmUniversal, {"[F]long.avi"}, true, {300, 200, 500, 360}),
                                  MediaFiles::instance().dir(), folder.xlators());
    QPointer<TPlayAllForm> alive(form);
    form->show();
    form->PlayNext();
    const qint64 viewer = form->ProcessId();
    // A positive process id means an outside viewer process is running for long.avi.
    ASSERT_GT(viewer, 0);
    // The viewer's window lies at the window's rectangle.
    // Its first frames may come before the window has its size.
    EXPECT_TRUE(waitUntil(
        [] { return shadeAt(400, 280) == Shade::Red && shadeAt(303, 203) == Shade::Red; }));
    form->close();
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() && processGone(viewer); }));
}

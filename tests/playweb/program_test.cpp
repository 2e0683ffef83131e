/*
 * Drives ProgramPlayer and the TPlayCustForm and TPlayPptForm forms with small shell scripts
 * written into temporary folders under .bat, .BAT and .exe names, and checks what those scripts
 * leave behind: log lines, pid files, the process state in /proc, and the player's signals and
 * label text. Each test follows the same order: build a player or form, LoadSettings with a
 * WINDOW_REC whose Sources carry "[C]" or "[F]" before each path, connect to the signals, then
 * PlayNext and wait. Forms are created with new and watched through a QPointer, because closing
 * one can delete it; the scope guards close only a form that still exists.
 */
#include "platform/windows/x11windowsystem.h"
#include "playback/web/programplayer.h"
#include "playback/web/programrunner.h"
#include "playback/web/tplaycustform.h"
#include "playback/web/tplaypptform.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace quorvel;

namespace
{

// Builds a pmCustom window record. The confine flag is stored in RandomEffect, and the region test
// shows that field is what makes the player emit windowConfined for a started program's window.
// The default rect {300, 200, 700, 500} is a 400 by 300 area, as the viewer test's expected
// geometry shows.
WINDOW_REC customWindow(QStringList sources, bool loop = false, bool confine = false,
                        WindowRect rect = {300, 200, 700, 500})
{
    WINDOW_REC rec;
    rec.Mode = pmCustom;
    rec.Rect = rect;
    rec.Sources = std::move(sources);
    rec.Loop = loop;
    rec.RandomEffect = confine;
    return rec;
}

// Gone, or a zombie nobody reaped yet: either way it runs no more.
bool processGone(qint64 pid)
{
    // A stat file that cannot be opened means there is no such process.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The last ')' is used because the command name in parentheses may itself hold one; the state
    // letter sits two characters later, so in "1234 (sh) Z ..." the ')' is at index 8 and 'Z' at
    // index 10. With no ')' at all, close is -1 and the process counts as still running.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Returns 0 while the file is missing or still empty, so callers can poll until it reads as a real
// id.
qint64 readPid(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace

TEST(ProgramPlayer, RunsOneProgramAtATimeAndPassesOverOneThatDoesNotStart)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    // Each script logs its start, sleeps 0.3 seconds, then logs its end. If two ran at once their
    // lines would interleave, so a strictly paired log proves they ran one at a time. The log path
    // is single-quoted for the shell.
    auto script = [&](const char* name) {
        return QByteArray("echo start ") + name + " >> '" + log.toUtf8() +
               "'\nsleep 0.3\necho end " + name + " >> '" + log.toUtf8() + "'\n";
    };
    ASSERT_TRUE(writeFile(dir.filePath("a.bat"), script("a")));
    ASSERT_TRUE(writeFile(dir.filePath("b.BAT"), script("b")));
    ASSERT_TRUE(writeFile(dir.filePath("c.exe"), "#!/bin/sh\nexit 0\n")); // not executable

    ProgramPlayer player(ProgramPlayer::Kind::CustomPrograms, dir.path() + "/",
                         PlayerRole::Terminal);
    QStringList skipped;
    bool ended = false;
    QObject::connect(&player, &ProgramPlayer::entrySkipped,
                     [&](const QString& e, const QString&) { skipped << e; });
    QObject::connect(&player, &ProgramPlayer::walkEnded, [&] { ended = true; });
    // The entries mix the "[C]" and "[F]" prefixes and the .bat and .BAT case, and place the
    // program that cannot start between two that can.
    player.LoadSettings(customWindow({"[C]" + dir.filePath("a.bat"), "[C]" + dir.filePath("c.exe"),
                                      "[F]" + dir.filePath("b.BAT")}));
    player.PlayNext();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // b still runs after c fails, so a failed start moves the walk on instead of ending it.
    EXPECT_EQ(file.readAll(), "start a\nend a\nstart b\nend b\n");
    EXPECT_EQ(skipped, QStringList{dir.filePath("c.exe")});
    // The terminal's player said nothing on screen.
    EXPECT_TRUE(player.label()->text().isEmpty());
}

// The broken program comes first, so the failure text is already on the label by the time PlayNext
// returns. quick.bat then starts and is watched by Timer2 rather than by its own end.
TEST(TPlayCustForm, ShowsTheFailureWithTheProgramsPathAndPollsEveryFiveSeconds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("broken.exe"), "not a program"));
    ASSERT_TRUE(writeFile(dir.filePath("quick.bat"), "exit 0\n"));
    auto* form = new TPlayCustForm(dir.path() + "/");
    QPointer<TPlayCustForm> guard(form);
    auto closeForm = qScopeGuard([&] {
        if (guard)
            guard->close();
    });
    form->LoadSettings(
        customWindow({"[C]" + dir.filePath("broken.exe"), "[C]" + dir.filePath("quick.bat")}));
    form->show();
    bool ended = false;
    QObject::connect(form->player(), &ProgramPlayer::walkEnded, [&] { ended = true; });
    form->PlayNext();
    // Unlike the terminal's player, the form's player shows the failure on its label, quoting the
    // full path of the program.
    EXPECT_EQ(form->player()->label()->text(),
              QStringLiteral("运行\"%1\"失败！").arg(dir.filePath("broken.exe")));
    auto* timer2 = form->findChild<QTimer*>("Timer2");
    ASSERT_NE(timer2, nullptr);
    EXPECT_EQ(timer2->interval(), 5000);
    EXPECT_TRUE(timer2->isActive()); // quick.bat runs, or has run
    QTest::qWait(1000);
    // quick.bat ends almost at once, yet walkEnded stays silent for the first second. The 10
    // second wait allows the next two polls of the five-second timer.
    EXPECT_FALSE(ended); // its end is only seen at the poll
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
}

TEST(TPlayCustForm, ClosingEndsTheProgramAndWhatItStarted)
{
    QTemporaryDir dir;
    // The script starts a 300 second sleep in the background, then writes the sleep's pid and its
    // own pid under relative names, then waits. The test reads both files from dir, where the
    // script runs.
    ASSERT_TRUE(writeFile(dir.filePath("long.bat"),
                          "sleep 300 &\necho $! > child.pid\necho $$ > self.pid\nwait\n"));
    auto* form = new TPlayCustForm(dir.path() + "/");
    QPointer<TPlayCustForm> guard(form);
    form->LoadSettings(customWindow({"[F]" + dir.filePath("long.bat")}));
    form->show();
    form->PlayNext();
    ASSERT_TRUE(waitUntil([&] {
        return readPid(dir.filePath("child.pid")) > 0 && readPid(dir.filePath("self.pid")) > 0;
    }));
    const qint64 script = readPid(dir.filePath("self.pid"));
    const qint64 child = readPid(dir.filePath("child.pid"));
    EXPECT_FALSE(processGone(script));
    EXPECT_FALSE(processGone(child));
    // The script is expected to be gone as soon as close returns. Its background child may take up
    // to 3 seconds, and the form deletes itself either at once or soon after.
    form->close();
    EXPECT_TRUE(processGone(script));
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }, 3000));
    EXPECT_TRUE(guard.isNull() || waitUntil([&] { return guard.isNull(); }, 3000));
}

TEST(TPlayCustForm, TheRegionOptionMovesTheFirstNewWindowOverTheForm)
{
    const QString xmessage = QStandardPaths::findExecutable("xmessage");
    if (xmessage.isEmpty())
        GTEST_SKIP() << "xmessage (x11-utils) is not installed";
    X11WindowSystem windows;
    if (!windows.isAvailable())
        GTEST_SKIP() << "no X server";
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("note.bat"),
                          "exec " + xmessage.toUtf8() + " -geometry 150x60+0+0 confined\n"));

    // Each pass builds and closes its own form. The scope guard lives inside the loop body, so it
    // still closes the form when the region-off pass leaves through continue.
    for (const bool confine : {true, false}) {
        SCOPED_TRACE(confine ? "region on" : "region off");
        auto* form = new TPlayCustForm(dir.path() + "/");
        QPointer<TPlayCustForm> guard(form);
        auto closeForm = qScopeGuard([&] {
            if (guard)
                guard->close();
        });
        // The player is given the test's X11WindowSystem, so the window ids in windowConfined can
        // be looked up in that same list of top-level windows.
        form->player()->setWindowSystem(&windows);
        form->LoadSettings(
            customWindow({"[C]" + dir.filePath("note.bat")}, false, confine, {300, 200, 700, 500}));
        form->show();
        std::optional<QRect> confinedTo;
        quint32 confinedWindow = 0;
        QObject::connect(form->player(), &ProgramPlayer::windowConfined,
                         [&](quint32 id, const QRect& region) {
                             confinedWindow = id;
                             confinedTo = region;
                         });
        form->PlayNext();
        // With the region off, 1.5 seconds pass and no window may be confined, even though
        // xmessage does open one.
        if (!confine) {
            QTest::qWait(1500);
            EXPECT_FALSE(confinedTo.has_value());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return confinedTo.has_value(); }, 10000));
        // The region is the form's frame, outside rectangle included, and not the xmessage's own
        // 150x60 at 0,0.
        EXPECT_EQ(*confinedTo, form->frameGeometry());
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const WindowInfo& w : windows.topLevelWindows())
                    if (w.id == confinedWindow) // inside its X border, if it keeps one
                        return w.geometry.size() == confinedTo->size() &&
                               (w.geometry.topLeft() - confinedTo->topLeft()).manhattanLength() <=
                                   2;
                return false;
            },
            5000));
    }
}

TEST(TPlayPptForm, RunsTheViewerWithTheQuotedPathAndEndsItOnClose)
{
    QTemporaryDir console;
    QTemporaryDir shows;
    ASSERT_TRUE(writeFile(shows.filePath("a.ppt"), "x"));
    ASSERT_TRUE(writeFile(shows.filePath("d.doc"), "x"));
    // The player looks for the viewer under Terminal/Xlators inside the console folder that
    // setConsoleFolder gives it.
    const QString xlators = console.filePath("Terminal/Xlators");
    // A stand-in viewer that records its command line and geometry and stays.
    ASSERT_TRUE(writeFile(xlators + "/PPVIEW32.EXE",
                          "#!/bin/sh\necho \"$1|$QUORVEL_WINDOW_GEOMETRY|$(pwd)\" > '" +
                              console.filePath("args").toUtf8() + "'\nexec sleep 300\n",
                          true));
    auto* form = new TPlayPptForm(shows.path() + "/");
    QPointer<TPlayPptForm> guard(form);
    auto closeForm = qScopeGuard([&] {
        if (guard)
            guard->close();
    });
    form->player()->setConsoleFolder(console.path() + "/");
    // The "*.*" pattern covers both a.ppt and d.doc, and a.ppt is the entry expected first, in
    // both the viewer's arguments and the failure text.
    WINDOW_REC rec = customWindow({"[F]" + shows.path() + "/*.*"});
    rec.Mode = pmPpt;
    form->LoadSettings(rec);
    EXPECT_EQ(form->windowTitle(), "PlayPptForm");
    form->show();
    qint64 viewer = 0;
    QObject::connect(form->player(), &ProgramPlayer::entryStarted,
                     [&](const QString&, qint64 pid) { viewer = pid; });
    form->PlayNext();
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(console.filePath("args")).size() > 0; }));
    QFile args(console.filePath("args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The viewer gets the presentation's path as one argument, runs in the Xlators folder, and has
    // QUORVEL_WINDOW_GEOMETRY set. From the rect 300,200,700,500 that value is "0,0,400,300",
    // since 700 minus 300 is 400 and 500 minus 200 is 300.
    EXPECT_EQ(args.readAll().trimmed(),
              (shows.filePath("a.ppt") + "|0,0,400,300|" + xlators).toUtf8());
    form->close();
    EXPECT_TRUE(processGone(viewer));

    // Without the viewer the start fails, quoting the whole command line.
    QFile::remove(xlators + "/PPVIEW32.EXE");
    // A second form built with the same record, now with the viewer file removed. It is never
    // shown, yet the failure text is still set on its player's label.
    auto* second = new TPlayPptForm(shows.path() + "/");
    QPointer<TPlayPptForm> secondGuard(second);
    auto closeSecond = qScopeGuard([&] {
        if (secondGuard)
            secondGuard->close();
    });
    second->player()->setConsoleFolder(console.path() + "/");
    second->LoadSettings(rec);
    second->PlayNext();
    EXPECT_EQ(second->player()->label()->text(),
              QStringLiteral("运行\"%1/PPVIEW32.EXE \"%2\"\"失败！")
                  .arg(xlators, shows.filePath("a.ppt")));
}

TEST(ProgramPlayer, AProgramThatEndsAtOnceDoesNotSpinTheTerminal)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("starts");
    ASSERT_TRUE(writeFile(dir.filePath("quick.bat"), "echo x >> '" + log.toUtf8() + "'\n"));
    ProgramPlayer player(ProgramPlayer::Kind::CustomPrograms, dir.path() + "/",
                         PlayerRole::Terminal);
    // Loop is on and the program ends at once, so the player restarts the same entry for as long
    // as the test waits.
    player.LoadSettings(customWindow({"[C]" + dir.filePath("quick.bat")}, true));
    player.PlayNext();
    QTest::qWait(3000);
    player.endProgram();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qsizetype starts = file.readAll().count('\n');
    // Over three seconds, two to five starts allow restarts about once a second. A player that
    // restarted with no pause would log hundreds.
    EXPECT_GE(starts, 2); // it does run again
    EXPECT_LE(starts, 5); // about once a second, not as fast as it can
}

// A script that starts its program in the background ends at once; the
// program it left is what plays, and it runs until it ends by itself: then,
// and not before, the next program starts.
TEST(ProgramPlayer, AProgramLeftRunningByItsScriptCountsAsRunning)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("starts");
    const QString pidFile = dir.filePath("program.pid");
    // The script logs one line, then starts a shell in the background that writes its pid and
    // execs a 4 second sleep, so the recorded pid is the sleep. The script itself ends at once.
    ASSERT_TRUE(writeFile(dir.filePath("background.bat"),
                          "echo x >> '" + log.toUtf8() + "'\n" + "sh -c 'echo $$ > \"" +
                              pidFile.toUtf8() + "\"; exec sleep 4' &\n"));
    ProgramPlayer player(ProgramPlayer::Kind::CustomPrograms, dir.path() + "/",
                         PlayerRole::Terminal);
    player.LoadSettings(customWindow({"[C]" + dir.filePath("background.bat")}, true));
    const auto starts = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    player.PlayNext();
    ASSERT_TRUE(waitUntil([&] { return readPid(pidFile) > 0; }));
    const qint64 program = readPid(pidFile);
    // 2.5 seconds is well past the script's own end but before the sleep's, so only one start is
    // logged.
    QTest::qWait(2500);
    EXPECT_EQ(starts(), 1);
    EXPECT_FALSE(processGone(program)) << "the program was ended under way";
    EXPECT_TRUE(player.runner()->isRunning());
    // Its end is the end of the entry: the walk goes on (Loop on).
    EXPECT_TRUE(waitUntil([&] { return starts() == 2; }, 15000));
    EXPECT_TRUE(processGone(program));
    // Stops the restarted entry so that nothing outlives the test.
    player.endProgram();
}

#include "playback/web/slideclock.h"
#include "playback/web/slideshowconverter.h"
#include "playback/web/slideshowplayer.h"
#include "playback/web/slideshowview.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;

TEST(SlideClock, ThePageAndTheTimeToTheNextTurnFollowTheTimeSinceTheStart)
{
    const QList<qint64> even{4000, 4000, 4000};
    const QList<qint64> uneven{2000, 500, 1500};
    constexpr qint64 tenDays = 10LL * 24 * 3600 * 1000; // a multiple of 12 s
    struct Case {
        const char* what;
        QList<qint64> pages;
        bool loop;
        qint64 since;
        SlidePosition expected;
    };
    const Case cases[] = {
        {"before the start", even, true, -2500, {0, 6500}},
        {"at the start", even, true, 0, {0, 4000}},
        {"first page", even, true, 1500, {0, 2500}},
        {"just before a turn", even, true, 3999, {0, 1}},
        {"exact boundary", even, true, 4000, {1, 4000}},
        {"last page", even, true, 11000, {2, 1000}},
        {"end of a pass is the start of the next", even, true, 12000, {0, 4000}},
        {"after many loops", even, true, tenDays + 9000, {2, 3000}},
        {"late join", even, true, 3 * 12000 + 5000, {1, 3000}},
        {"spans of their own", uneven, true, 2100, {1, 400}},
        {"boundary after a short page", uneven, true, 2500, {2, 1500}},
        {"no loop: inside", uneven, false, 2600, {2, 1400}},
        {"no loop: past the end the last page stays", uneven, false, 4000, {2, -1}},
        {"no loop: long after", uneven, false, tenDays, {2, -1}},
        {"no pages", {}, true, 1000, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlidePosition at = slidePositionAt(c.since, c.pages, c.loop);
        EXPECT_EQ(at.page, c.expected.page);
        EXPECT_EQ(at.untilNextMs, c.expected.untilNextMs);
    }
}

namespace
{

// A show in step needs no office here: its PDF is put in the converter's
// cache, where a converted presentation is kept.
class SlidesInStep : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cache.isValid() && m_dir.isValid());
        SlideShowConverter::instance()->setCacheFolder(m_cache.path());
    }

    // A presentation whose pages are plain `colours`, already converted.
    QString presentation(const QString& name, const QList<QColor>& colours)
    {
        return presentationAt(m_dir.filePath(name), colours);
    }

    static QString presentationAt(const QString& file, const QList<QColor>& colours)
    {
        EXPECT_TRUE(writeFile(file, "a presentation"));
        QPdfWriter pdf(SlideShowConverter::instance()->cachedPdfPath(file));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&pdf);
        for (int i = 0; i < colours.size(); ++i) {
            if (i > 0)
                pdf.newPage();
            painter.fillRect(painter.viewport(), colours[i]);
        }
        return file;
    }

    static WINDOW_REC window(QStringList sources, bool loop = true)
    {
        WINDOW_REC rec;
        rec.Mode = pmPpt;
        rec.Sources = std::move(sources);
        rec.Loop = loop;
        return rec;
    }

    QTemporaryDir m_cache, m_dir;
};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

QColor shownAt(const QWidget& widget)
{
    QTest::qWait(300);
    const QImage screen = grabScreen();
    return QColor(screen.pixel(widget.mapToGlobal(widget.rect().center())));
}

} // namespace

// A terminal that joins a show long after its start shows the page the
// clock says, and turns to the next at the instant the clock gives.
TEST_F(SlidesInStep, ALateJoinerShowsThePageOfTheClockAndTurnsWhenItSays)
{
    presentation("show.ppt", {Qt::red, Qt::blue});
    SlideShowPlayer player(m_dir.path() + "/", PlayerRole::Terminal);
    constexpr qint64 PageMs = 4000;
    player.view()->setPageMilliseconds(int(PageMs));
    // Three passes of 8 s and 5 s of the fourth ago: the blue page, 3 s to go.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() - (3 * 2 * PageMs + 5000);
    player.setSyncStart(startMs, [] { return QDateTime::currentMSecsSinceEpoch(); });
    player.setGeometry(200, 150, 480, 360);
    player.show();

    struct Shown {
        int page;
        qint64 sinceStart;
        QColor colour;
    };
    QList<Shown> shown;
    QObject::connect(player.view(), &SlideShowView::pageShown, [&](const QString&, int page, int) {
        const qint64 since = QDateTime::currentMSecsSinceEpoch() - startMs;
        shown.append({page, since, shownAt(player)});
    });
    QStringList unsynchronised;
    QObject::connect(&player, &SlideShowPlayer::unsynchronised,
                     [&](const QString& entry, const QString&) { unsynchronised << entry; });
    player.LoadSettings(window({"[F]" + m_dir.path() + "/*.*"}));
    player.start();

    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 2; }, 30000));
    EXPECT_TRUE(player.inStep());
    EXPECT_TRUE(unsynchronised.isEmpty());
    // Joined on the second page, blue.
    EXPECT_EQ(shown[0].page, 1);
    EXPECT_TRUE(near(shown[0].colour, Qt::blue)) << qPrintable(shown[0].colour.name());
    // The fourth pass begins at 32 s: never before, and not long after.
    EXPECT_EQ(shown[1].page, 0);
    EXPECT_GE(shown[1].sinceStart, 4 * 2 * PageMs);
    EXPECT_LT(shown[1].sinceStart, 4 * 2 * PageMs + 2000);
    EXPECT_TRUE(near(shown[1].colour, Qt::red)) << qPrintable(shown[1].colour.name());
}

// A presentation named but not there is passed over by every terminal
// alike and the show stays in step; one that is there but gives no pages
// here cannot be timed: the window plays on its own and says so once.
TEST_F(SlidesInStep, WhatGivesNoPagesHereMakesTheWindowPlayOnItsOwn)
{
    presentation("good.ppt", {Qt::green});
    const QByteArray saved = qgetenv("QUORVEL_SOFFICE");
    auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("QUORVEL_SOFFICE");
        else
            qputenv("QUORVEL_SOFFICE", saved);
    });
    qputenv("QUORVEL_SOFFICE", "/bin/false");
    ASSERT_TRUE(writeFile(m_dir.filePath("broken.ppt"), "not converted here"));
    ASSERT_TRUE(writeFile(m_dir.filePath("missing.lst"), "good.ppt\r\nmissing.ppt\r\n"));
    ASSERT_TRUE(writeFile(m_dir.filePath("broken.lst"), "good.ppt\r\nbroken.ppt\r\n"));

    struct Case {
        const char* list;
        bool inStep;
    };
    for (const Case& c : {Case{"missing.lst", true}, Case{"broken.lst", false}}) {
        SCOPED_TRACE(c.list);
        SlideShowPlayer player(m_dir.path() + "/", PlayerRole::Preview);
        player.view()->setPageMilliseconds(60000);
        player.setSyncStart(QDateTime::currentMSecsSinceEpoch() - 1000,
                            [] { return QDateTime::currentMSecsSinceEpoch(); });
        QStringList unsynchronised, skipped, pages;
        QObject::connect(&player, &SlideShowPlayer::unsynchronised,
                         [&](const QString& entry, const QString&) {
                             unsynchronised << QFileInfo(entry).fileName();
                         });
        QObject::connect(
            &player, &SlideShowPlayer::entrySkipped,
            [&](const QString& entry, const QString&) { skipped << QFileInfo(entry).fileName(); });
        QObject::connect(
            player.view(), &SlideShowView::pageShown, [&](const QString& p, int page, int) {
                pages << QStringLiteral("%1:%2").arg(QFileInfo(p).fileName()).arg(page);
            });
        player.LoadSettings(window({"[F]" + m_dir.filePath(c.list)}));
        player.start();
        ASSERT_TRUE(waitUntil([&] { return !pages.isEmpty(); }, 30000));
        EXPECT_EQ(player.inStep(), c.inStep);
        EXPECT_EQ(pages.first(), "good.ppt:0");
        if (c.inStep) {
            EXPECT_EQ(skipped, QStringList{"missing.ppt"});
            EXPECT_TRUE(unsynchronised.isEmpty());
        } else {
            EXPECT_EQ(unsynchronised, QStringList{"broken.ppt"});
        }
    }
}

namespace
{

// A terminal's folder with the player programs, its tarrow.ini and a
// template of one slide-show window (540 × 440 at 300, 200) playing
// `source` in a loop.
bool makeTerminal(const QTemporaryDir& terminal, const QString& source)
{
    QDir(terminal.path()).mkpath("Repositories");
    return QFile::copy(QUORVEL_TEST_BROWSER, terminal.filePath("browser")) &&
           QFile::copy(QFileInfo(QUORVEL_TEST_BROWSER).absolutePath() + "/browser-full",
                       terminal.filePath("browser-full")) &&
           writeFile(terminal.filePath("tarrow.ini"), "[Repositories]\r\npath=Repositories/\r\n") &&
           writeFile(terminal.filePath("Repositories/slides.mb"),
                     "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=6\r\n"
                     "Rectangle=300,200,540,440\r\nLoop=1\r\nSource_0=" +
                         source.toUtf8() + "\r\n");
}

// Runs the terminal's player on the template, in step from `startMs`, until
// the guard it answers goes.
auto runPlayer(QProcess& player, const QTemporaryDir& terminal, qint64 startMs,
               const QString& cache, const QByteArray& office = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVEL_SYNC_START", QString::number(startMs));
    environment.insert("QUORVEL_SLIDE_CACHE", cache);
    if (!office.isEmpty())
        environment.insert("QUORVEL_SOFFICE", QString::fromUtf8(office));
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(terminal.filePath("browser"), {"6", "1", "slides.mb"});
    return qScopeGuard([&player] {
        player.terminate();
        if (!player.waitForFinished(10000))
            player.kill();
        player.waitForFinished(5000);
    });
}

} // namespace

// The terminal's player program, given the agreed start in its environment
// as the agent gives it, joins a slide show on the page the clock says: its
// first page shown is the second of the show, not the first.
TEST_F(SlidesInStep, TheTerminalPlayerJoinsOnThePageOfTheClock)
{
    QTemporaryDir terminal;
    ASSERT_TRUE(makeTerminal(terminal, "[F]show.ppt"));
    presentationAt(terminal.filePath("Repositories/show.ppt"), {Qt::red, Qt::blue});
    // Pages of 10 s: 52 s after the start is 12 s into the third pass, the
    // blue page with 8 s to go.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() - 52000;
    QProcess player;
    auto end = runPlayer(player, terminal, startMs, m_cache.path());
    ASSERT_TRUE(player.waitForStarted(10000));
    QColor first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = QColor(grabScreen().pixel(420, 320));
            return near(first, Qt::red) || near(first, Qt::blue);
        },
        30000))
        << qPrintable(first.name());
    EXPECT_LT(QDateTime::currentMSecsSinceEpoch() - startMs, 60000) << "too slow to tell";
    EXPECT_TRUE(near(first, Qt::blue)) << qPrintable(first.name());
}

// A show it cannot time (a presentation that gives no pages here) is said
// once in the terminal's fault journal, and the window plays on its own.
TEST_F(SlidesInStep, TheTerminalJournalsOnceAShowItCannotTime)
{
    QTemporaryDir terminal;
    ASSERT_TRUE(makeTerminal(terminal, "[F]*.ppt"));
    presentationAt(terminal.filePath("Repositories/a.ppt"), {Qt::green});
    ASSERT_TRUE(writeFile(terminal.filePath("Repositories/broken.ppt"), "not converted here"));
    QProcess player;
    auto end = runPlayer(player, terminal, QDateTime::currentMSecsSinceEpoch() - 1000,
                         m_cache.path(), "/bin/false");
    ASSERT_TRUE(player.waitForStarted(10000));
    auto journal = [&] {
        QByteArray all;
        const QDir folder(terminal.filePath("FaultLog"));
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    };
    ASSERT_TRUE(waitUntil([&] { return journal().contains("\"unsync\""); }, 30000))
        << journal().constData();
    // The green page plays on its own; the walk comes round to the broken
    // presentation again and again, and says nothing more.
    ASSERT_TRUE(
        waitUntil([&] { return near(QColor(grabScreen().pixel(420, 320)), Qt::green); }, 30000));
    QTest::qWait(12000);
    const QByteArray lines = journal();
    EXPECT_EQ(lines.count("\"unsync\""), 1) << lines.constData();
    EXPECT_TRUE(lines.contains("broken.ppt")) << lines.constData();
}

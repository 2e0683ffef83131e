#include "playback/web/officesandbox.h"
#include "playback/web/slideshowconverter.h"
#include "playback/web/slideshowplayer.h"
#include "playback/web/slideshowview.h"
#include "tests/agent/qtprinters.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>
#include <optional>

using namespace quorvel;

namespace
{

// Builds a pmPpt record. Rect keeps its default, because the players here are placed with
// setGeometry instead.
WINDOW_REC pptWindow(QStringList sources, bool loop = false)
{
    WINDOW_REC rec;
    rec.Mode = pmPpt;
    rec.Sources = std::move(sources);
    rec.Loop = loop;
    return rec;
}

class SlideShows : public testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // twoPagePresentation fills why when it cannot produce a file. Skipping in SetUp means the
        // test body never runs.
        m_show = twoPagePresentation(&why);
        if (m_show.isEmpty())
            GTEST_SKIP() << qPrintable(why);
        ASSERT_TRUE(m_cache.isValid());
        // Every fixture test converts into its own empty cache, so a PDF cached by an earlier test
        // cannot make a conversion look instant.
        SlideShowConverter::instance()->setCacheFolder(m_cache.path());
    }

    QString m_show;
    QTemporaryDir m_cache;
};

} // namespace

TEST_F(SlideShows, ShowsThePagesOneAfterAnotherInTheWindowAndMovesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(m_show, dir.filePath("show.ppt")));
    // readme.txt also matches "*.*", yet only pages 0 and 1 are expected, so the text file adds no
    // pages.
    ASSERT_TRUE(writeFile(dir.filePath("readme.txt"), "not a slide show"));

    SlideShowPlayer player(dir.path() + "/", PlayerRole::Terminal);
    player.view()->setPageMilliseconds(1500);
    player.setGeometry(200, 150, 480, 360);
    player.show();
    QList<int> pages;
    QImage firstPage, secondPage;
    QObject::connect(player.view(), &SlideShowView::pageShown,
                     [&](const QString&, int page, int count) {
                         EXPECT_EQ(count, 2);
                         pages << page;
                         // The 300 ms wait lets the page reach the screen before it is grabbed.
                         // The first page's grab goes to firstPage and every later one to
                         // secondPage.
                         QTest::qWait(300);
                         QImage screen = grabScreen();
                         (page == 0 ? firstPage : secondPage) = screen;
                     });
    bool ended = false;
    QObject::connect(&player, &SlideShowPlayer::walkEnded, [&] { ended = true; });
    player.LoadSettings(pptWindow({"[F]" + dir.path() + "/*.*"}));
    player.PlayNext();
    // The long limit covers the office converting the presentation the first time.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 240000));
    EXPECT_EQ(pages, (QList<int>{0, 1}));

    // Red, then blue, fitted into the window's rectangle.
    const QPoint centre = player.mapToGlobal(QPoint(15, 180));
    // The sample point is 15 pixels in from the left edge, halfway down the 360-pixel-high window,
    // mapped to screen coordinates because the grab covers the whole screen.
    ASSERT_FALSE(firstPage.isNull());
    EXPECT_EQ(QColor(firstPage.pixel(centre)).red(), 255);
    EXPECT_EQ(QColor(secondPage.pixel(centre)).blue(), 255);
    saveShot(firstPage, "playweb-slideshow-page1.png");
    saveShot(secondPage, "playweb-slideshow-page2.png");

    // Converted once: the next time it comes from the cache at once.
    EXPECT_TRUE(QFileInfo(SlideShowConverter::instance()->cachedPdfPath(dir.filePath("show.ppt")))
                    .isFile());
}

TEST_F(SlideShows, APresentationThatDoesNotConvertIsPassedOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("a.ppt"), "x"));
    ASSERT_TRUE(QFile::copy(m_show, dir.filePath("b.ppt")));
    // A null saved value means the variable was not set, so it is unset again afterwards instead
    // of being left empty.
    const QByteArray saved = qgetenv("QUORVEL_SOFFICE");
    auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("QUORVEL_SOFFICE");
        else
            qputenv("QUORVEL_SOFFICE", saved);
    });

    // /bin/false starts and fails, while the second path does not exist at all. Both are expected
    // to skip every entry.
    for (const char* office : {"/bin/false", "/nonexistent/soffice"}) {
        SCOPED_TRACE(office);
        qputenv("QUORVEL_SOFFICE", office);
        SlideShowPlayer player(dir.path() + "/", PlayerRole::Preview);
        QStringList skipped, reasons;
        bool ended = false;
        QObject::connect(&player, &SlideShowPlayer::entrySkipped,
                         [&](const QString& e, const QString& why) {
                             skipped << QFileInfo(e).fileName();
                             reasons << why;
                         });
        QObject::connect(&player, &SlideShowPlayer::walkEnded, [&] { ended = true; });
        // Loop is on, yet walkEnded must still come: a walk in which every entry is skipped ends
        // instead of retrying forever. b.ppt is a real presentation and still fails, because the
        // office itself is broken.
        player.LoadSettings(
            pptWindow({"[F]" + dir.filePath("a.ppt"), "[F]" + dir.filePath("b.ppt")}, true));
        player.PlayNext();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 30000));
        EXPECT_EQ(skipped, (QStringList{"a.ppt", "b.ppt"}));
        // Only a missing office has a reason that names LibreOffice. /bin/false's reason is not
        // checked.
        if (QByteArray(office).startsWith("/nonexistent")) {
            EXPECT_TRUE(reasons.value(0).contains("LibreOffice is not installed"))
                << qPrintable(reasons.value(0));
        }
    }
}

TEST_F(SlideShows, AListNamesPresentationsOneALine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(m_show, dir.filePath("one.ppt")));
    ASSERT_TRUE(writeFile(dir.filePath("show.lst"),
                          "one.ppt\r\n\r\n  missing.ppt  \r\nC:\\shows\\one.ppt\r\n"));
    // Reading the list drops blank lines, trims spaces and CR, and resolves names against the
    // list's folder, even names of files that do not exist. The Windows path keeps only its file
    // name, so it becomes dir/one.ppt again.
    EXPECT_EQ(readSlideShowList(dir.filePath("show.lst")),
              (QStringList{dir.filePath("one.ppt"), dir.filePath("missing.ppt"),
                           dir.filePath("one.ppt")}));

    SlideShowView view;
    view.setPageMilliseconds(200);
    view.resize(200, 150);
    QStringList shown, failed;
    bool finished = false;
    QObject::connect(&view, &SlideShowView::pageShown, [&](const QString& p, int page, int) {
        shown << QStringLiteral("%1:%2").arg(QFileInfo(p).fileName()).arg(page);
    });
    QObject::connect(&view, &SlideShowView::presentationFailed,
                     [&](const QString& p, const QString&) { failed << QFileInfo(p).fileName(); });
    QObject::connect(&view, &SlideShowView::finished, [&] { finished = true; });
    // The view plays the list's entries in order: one.ppt, missing.ppt, then one.ppt a second
    // time.
    view.play(dir.filePath("show.lst"));
    ASSERT_TRUE(waitUntil([&] { return finished; }, 240000));
    // The missing file fails on its own and play goes on, so the later copy of one.ppt still shows
    // both its pages.
    EXPECT_EQ(shown, (QStringList{"one.ppt:0", "one.ppt:1", "one.ppt:0", "one.ppt:1"}));
    EXPECT_EQ(failed, QStringList{"missing.ppt"});
}

TEST_F(SlideShows, APictureLinkedFromOutsideIsNotLoaded)
{
    // A one-page presentation (LibreOffice's flat XML under a ".ppt" name)
    // whose only content is a picture linked from another folder.
    QTemporaryDir elsewhere;
    QImage green(200, 150, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(elsewhere.filePath("secret.png")));
    // The link is an absolute file URL into another temporary folder.
    const QByteArray link = QUrl::fromLocalFile(elsewhere.filePath("secret.png")).toEncoded();
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(
        dir.filePath("linked.ppt"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
        "<office:automatic-styles><style:page-layout style:name=\"PM1\">"
        "<style:page-layout-properties fo:page-width=\"28cm\" fo:page-height=\"21cm\"/>"
        "</style:page-layout></office:automatic-styles>"
        "<office:master-styles><style:master-page style:name=\"Default\" "
        "style:page-layout-name=\"PM1\"/></office:master-styles>"
        "<office:body><office:presentation>"
        "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">"
        "<draw:frame svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"28cm\" svg:height=\"21cm\">"
        "<draw:image xlink:href=\"" +
            link +
            "\" xlink:type=\"simple\" xlink:show=\"embed\" "
            "xlink:actuate=\"onLoad\"/></draw:frame></draw:page>"
            "</office:presentation></office:body></office:document>\n"));

    SlideShowPlayer player(dir.path() + "/", PlayerRole::Terminal);
    player.view()->setPageMilliseconds(1500);
    player.setGeometry(200, 150, 480, 360);
    player.show();
    QImage shown;
    QObject::connect(player.view(), &SlideShowView::pageShown, [&](const QString&, int, int) {
        QTest::qWait(300);
        shown = grabScreen();
    });
    bool ended = false;
    QObject::connect(&player, &SlideShowPlayer::walkEnded, [&] { ended = true; });
    player.LoadSettings(pptWindow({"[F]" + dir.filePath("linked.ppt")}));
    player.PlayNext();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 240000));
    ASSERT_FALSE(shown.isNull()) << "the presentation was not shown";
    saveShot(shown, "playweb-slideshow-linked.png");
    // The window is 480 by 360, so (240, 180) is its middle, where the linked green picture would
    // cover the page if it were loaded.
    const QColor centre(shown.pixel(player.mapToGlobal(QPoint(240, 180))));
    // Fails only for a clearly green pixel, so any page background other than the picture passes.
    EXPECT_FALSE(centre.green() > 200 && centre.red() < 80) << centre.name().toStdString();
}

namespace
{

// An office that keeps writing into its profile and output folders from a
// helper process of its own, as LibreOffice's soffice.bin does behind its
// launcher, and never finishes. The helper's id goes to the file
// `helperPidName` in its profile folder (the sandbox lets it write nowhere
// else).
QByteArray busyOffice(const QString& helperPidName)
{
    return "#!/bin/sh\n"
           "for a in \"$@\"; do\n"
           "  case \"$prev\" in --outdir) out=\"$a\";; esac\n"
           "  case \"$a\" in -env:UserInstallation=file://*) "
           "profile=\"${a#-env:UserInstallation=file://}\";; esac\n"
           "  prev=\"$a\"\n"
           "done\n"
           "( while :; do mkdir -p \"$profile/user\" \"$out\"; sleep 0.05; done ) &\n"
           "echo $! > \"$profile/" +
           helperPidName.toUtf8() +
           "\"\n"
           "wait\n";
}

// Unlike processGone, a pid of 0 or less counts as not running, so the test's poll stays false
// until the helper's id has been read.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// Hidden folders are included, so a dot-named office folder would still be found.
QStringList officeFolders(const QString& tempDir)
{
    return QDir(tempDir).entryList({"quorvel-office-*", "quorvel-slides-*"},
                                   QDir::Dirs | QDir::Hidden);
}

} // namespace

// The office's folders in the temporary folder go with the conversion,
// whether the player closes in the middle of it (the converter goes with
// the program) or the time limit ends it; nothing of the office is left to
// write them again.
TEST(SlideShowConverter, AnEndedConversionLeavesNoOfficeNorItsFolders)
{
    QTemporaryDir dir, temp, cache;
    ASSERT_TRUE(dir.isValid() && temp.isValid() && cache.isValid());
    const QString office = dir.filePath("soffice");
    ASSERT_TRUE(writeFile(office, busyOffice("helper.pid"), true));
    ASSERT_TRUE(writeFile(dir.filePath("show.ppt"), "not converted"));
    const QByteArray savedOffice = qgetenv("QUORVEL_SOFFICE");
    // Both variables are restored together by the guard. A null saved value is unset again.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        for (auto [name, saved] :
             {std::pair{"QUORVEL_SOFFICE", savedOffice}, {"TMPDIR", savedTemp}}) {
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        }
    });
    qputenv("QUORVEL_SOFFICE", office.toUtf8());
    // The converter is expected to create its office profile and output folders in TMPDIR, which
    // is where the test looks for them.
    qputenv("TMPDIR", temp.path().toUtf8());

    for (const bool byTimeLimit : {false, true}) {
        SCOPED_TRACE(byTimeLimit ? "time limit" : "player closed");
        // A converter of its own: the one the other tests share would keep
        // its office profile in the usual temporary folder.
        delete SlideShowConverter::instance();
        SlideShowConverter* converter = SlideShowConverter::instance();
        converter->setCacheFolder(cache.path());
        // A short limit ends the conversion on its own. The long one leaves deleting the converter
        // as the only way the conversion can end.
        converter->setTimeLimit(byTimeLimit ? 2 : 180);
        QObject context;
        std::optional<QString> error;
        converter->convert(dir.filePath("show.ppt"), &context,
                           [&](const QString&, const QString& why) { error = why; });

        qint64 helper = 0;
        // Waits until the helper has written its pid into the profile and both the profile and the
        // output folder exist, so the conversion is known to be under way.
        ASSERT_TRUE(waitUntil([&] {
            const QStringList profiles = QDir(temp.path()).entryList({"quorvel-office-*"}, QDir::Dirs);
            QFile file(temp.filePath(profiles.value(0) + "/helper.pid"));
            helper = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
            return helper > 0 && officeFolders(temp.path()).size() == 2;
        }));
        if (byTimeLimit) {
            ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 30000));
            EXPECT_FALSE(error->isEmpty());
        } else {
            // Deleting the converter mid-conversion stands for the player closing. The callback is
            // not expected here.
            delete converter;
        }
        // The helper is a grandchild of the converter, so this checks that the office's whole
        // process tree is ended, not just the process that was started.
        EXPECT_TRUE(waitUntil([&] { return !processRuns(helper); }, 5000));
        // Long enough for a helper left running to write its folders again.
        QTest::qWait(500);
        if (byTimeLimit) {
            // The profile is kept for the next conversion; its output is not.
            EXPECT_EQ(QDir(temp.path()).entryList({"quorvel-slides-*"}, QDir::Dirs), QStringList());
            // Deleting this converter too is what must remove the kept profile folder.
            delete SlideShowConverter::instance();
        }
        EXPECT_EQ(officeFolders(temp.path()), QStringList());
        // A helper left running would outlive the test and keep writing into a folder that is
        // about to be removed.
        if (processRuns(helper))
            ::kill(pid_t(helper), SIGKILL);
    }
}

namespace
{

// A one-page presentation whose page holds an object linked by its path, as
// LibreOffice saves a linked OLE object.
QByteArray presentationLinking(const QString& linked)
{
    // Builds a flat presentation whose single frame holds a draw:object linked to the given
    // absolute path as a file URL.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:automatic-styles><style:page-layout style:name=\"PM1\">"
           "<style:page-layout-properties fo:page-width=\"28cm\" fo:page-height=\"21cm\"/>"
           "</style:page-layout></office:automatic-styles><office:master-styles>"
           "<style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\"/>"
           "</office:master-styles><office:body><office:presentation>"
           "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">"
           "<draw:frame svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"28cm\" svg:height=\"21cm\">"
           "<draw:object xlink:href=\"" +
           QUrl::fromLocalFile(linked).toEncoded() +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"
           "</draw:frame></draw:page></office:presentation></office:body></office:document>\n";
}

} // namespace

// A presentation that links a file of the disk by its path is converted,
// and the office never opens that file: it runs where the file is not.
TEST_F(SlideShows, AnObjectLinkedFromTheDiskIsNeverOpened)
{
    // available fills noSandbox with the reason when bwrap or namespaces are unusable.
    QString noSandbox;
    if (!OfficeSandbox::available(&noSandbox))
        GTEST_SKIP() << qPrintable(noSandbox);
    QTemporaryDir dir, elsewhere;
    const QString secret = elsewhere.filePath("secret.fodg");
    ASSERT_TRUE(writeFile(secret, twoPageFlatPresentation()));
    ASSERT_TRUE(writeFile(dir.filePath("linking.fodp"), presentationLinking(secret)));
    // Every opening of the linked file, by anyone, is seen here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is added only after the secret file has been written, so the test's own writing is
    // not reported. The non-blocking descriptor lets the final read return at once, and
    // close-on-exec keeps it out of the office's processes.
    ASSERT_GE(watch, 0);
    auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(secret).constData(), IN_OPEN), 0);

    QObject context;
    std::optional<std::pair<QString, QString>> done;
    SlideShowConverter::instance()->convert(dir.filePath("linking.fodp"), &context,
                                            [&](const QString& pdf, const QString& why) {
                                                done = {pdf, why};
                                            });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 240000));
    // The conversion must still succeed: the link is left unopened, not refused with an error.
    EXPECT_TRUE(QFileInfo(done->first).isFile()) << qPrintable(done->second);
    char events[4096];
    // read returns -1 with no events pending, because of IN_NONBLOCK, so any positive count means
    // something opened the file.
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the linked file was opened";
}

// Where no sandbox can be made (no bwrap, or a kernel that lets no user
// make namespaces), nothing is converted, and the reason says so.
TEST(SlideShowConverter, WithoutASandboxNothingIsConverted)
{
    QTemporaryDir bin, cache, dir;
    ASSERT_TRUE(writeFile(dir.filePath("show.ppt"), "a slide show"));
    // An office that notes, beside the file, that it ran.
    ASSERT_TRUE(writeFile(bin.filePath("office"),
                          "#!/bin/sh\nfor a; do last=\"$a\"; done\n: > \"${last%/*}/converted\"\n",
                          true));
    const QByteArray savedOffice = qgetenv("QUORVEL_SOFFICE");
    const QByteArray savedPath = qgetenv("PATH");
    auto restore = qScopeGuard([&] {
        for (auto [name, saved] : {std::pair{"QUORVEL_SOFFICE", savedOffice}, {"PATH", savedPath}}) {
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        }
    });
    // The office is named by its absolute path, so it would still be found once PATH holds nothing
    // but the case's folder.
    qputenv("QUORVEL_SOFFICE", bin.filePath("office").toUtf8());
    struct Case {
        const char* what;
        QByteArray bwrap; // the stand-in bwrap on PATH; none when empty
        const char* reason;
    };
    // Each case gives the reason the converter is expected to pass on: no bwrap at all, or a bwrap
    // that fails to create a namespace and exits 1.
    const Case cases[] = {
        {"no bwrap", {}, "bubblewrap (bwrap) is not installed"},
        {"no namespaces",
         "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n",
         "No permissions to creating new namespace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir path;
        if (!c.bwrap.isEmpty())
            ASSERT_TRUE(writeFile(path.filePath("bwrap"), c.bwrap, true));
        qputenv("PATH", path.path().toUtf8());
        // A fresh converter for each case, made while that case's PATH is in place.
        delete SlideShowConverter::instance();
        SlideShowConverter* converter = SlideShowConverter::instance();
        converter->setCacheFolder(cache.path());
        QObject context;
        std::optional<std::pair<QString, QString>> done;
        converter->convert(dir.filePath("show.ppt"), &context,
                           [&](const QString& pdf, const QString& why) { done = {pdf, why}; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 30000));
        // An empty PDF path together with a reason is how the converter reports that nothing was
        // converted.
        EXPECT_TRUE(done->first.isEmpty());
        EXPECT_TRUE(done->second.contains("runs only in a sandbox")) << qPrintable(done->second);
        EXPECT_TRUE(done->second.contains(c.reason)) << qPrintable(done->second);
        // The mark's absence shows the office was never started outside the sandbox.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("converted"))) << "the office ran";
    }
    qputenv("PATH", savedPath);
    delete SlideShowConverter::instance();
}

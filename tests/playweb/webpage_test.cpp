/*
 * Checks the HTML window and its WebPagePlayer against a loopback TestWebServer and the real
 * screen. An empty source list loads nothing, and only the first of two addresses is fetched and
 * fills the window's rectangle. A terminal reloads a failed page until it comes, while a preview
 * tries once. Addresses are taken whole or found in the repository. A terminal page limited to its
 * repository cannot read local files outside it. Pixel checks read grabScreen at points mapped to
 * global coordinates.
 */
#include "playback/sourcefiles.h"
#include "playback/web/tplayhtmlform.h"
#include "playback/web/webpageplayer.h"
#include "tests/agent/qtprinters.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace quorvel;

namespace
{

// The #ff8000 background equals qRgb(255, 128, 0), which the rectangle test compares exactly. The
// zero margin lets the colour reach every edge of the view, and the title is checked after
// loading.
const QByteArray OrangePage =
    "<!DOCTYPE html><html><head><title>orange page</title></head>"
    "<body style=\"margin:0;background:#ff8000;color:#000;font:32px sans-serif\">"
    "<p style=\"margin:20px\">Quorvel 网页窗口</p></body></html>";

// Only Mode, Rect and Sources are set; every other field of the record keeps its default.
WINDOW_REC htmlWindow(QStringList sources, WindowRect rect)
{
    WINDOW_REC rec;
    rec.Mode = pmHtml;
    rec.Rect = rect;
    rec.Sources = std::move(sources);
    return rec;
}

} // namespace

TEST(TPlayhtmlForm, AnEmptyListShowsNothing)
{
    TestWebServer server(OrangePage);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The form is made with new and closed at the end rather than deleted. The QPointer becomes
    // null if the form is destroyed first, so the guard never touches a dead form.
    auto* form = new TPlayhtmlForm({});
    QPointer<TPlayhtmlForm> guard(form);
    auto closeForm = qScopeGuard([&] {
        if (guard)
            guard->close();
    });
    form->LoadSettings(htmlWindow({}, {100, 100, 420, 340}));
    form->show();
    form->ShowPage();
    // After a second, an empty URL and zero server requests show that nothing was loaded.
    QTest::qWait(1000);
    EXPECT_TRUE(form->player()->browser()->url().isEmpty());
    EXPECT_EQ(server.requests(), 0);
}

TEST(TPlayhtmlForm, ShowsOnlyTheFirstOfTwoItemsInItsRectangle)
{
    TestWebServer server(OrangePage);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const WindowRect rect{100, 120, 580, 420};
    auto* form = new TPlayhtmlForm({});
    QPointer<TPlayhtmlForm> guard(form);
    auto closeForm = qScopeGuard([&] {
        if (guard)
            guard->close();
    });
    // Both items point to this server with distinct paths, so lastPath() tells which one was
    // fetched.
    form->LoadSettings(htmlWindow({server.url("/first"), server.url("/second")}, rect));
    // The title and the stay-on-top flag are expected straight after LoadSettings, before the form
    // is shown.
    EXPECT_EQ(form->windowTitle(), "PlayhtmlForm");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    form->show();
    bool loaded = false;
    // The connection is made before ShowPage, so the first load cannot be missed.
    QObject::connect(form->player(), &WebPagePlayer::pageLoaded, [&](bool ok) { loaded = ok; });
    form->ShowPage();
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));
    EXPECT_EQ(server.lastPath(), "/first");
    EXPECT_EQ(form->player()->browser()->title(), "orange page");

    // The page fills the window's rectangle: orange inside, at both corners.
    const QPoint topLeft = form->mapToGlobal(QPoint(0, 0));
    QImage screen;
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = grabScreen();
            // The loop waits until the pixel 3 px in from the bottom-right corner is exactly
            // orange, which shows the page has painted to the full width and height. The
            // bottom-left corner is then checked on the same grab.
            return screen.pixel(topLeft + QPoint(rect.width() - 3, rect.height() - 3)) ==
                   qRgb(255, 128, 0);
        },
        10000));
    EXPECT_EQ(screen.pixel(topLeft + QPoint(2, rect.height() - 3)), qRgb(255, 128, 0));
    saveShot(screen, "playweb-webpage.png");
    // A single request proves the second item was never fetched.
    EXPECT_EQ(server.requests(), 1);
}

TEST(WebPagePlayer, TheTerminalLoadsAFailedPageAgainUntilItComes)
{
    // A port nobody listens on yet.
    TestWebServer server(OrangePage);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    // Closing the listener frees the port, so the first load fails and the test can bind the same
    // port again later.
    server.close();

    WebPagePlayer player({}, PlayerRole::Terminal);
    // A 300 ms retry interval keeps the failing phase short.
    player.setRetryInterval(300);
    QList<bool> results;
    QObject::connect(&player, &WebPagePlayer::pageLoaded, [&](bool ok) { results << ok; });
    player.LoadSettings(htmlWindow({QStringLiteral("http://127.0.0.1:%1/late").arg(port)}, {}));
    player.resize(300, 200);
    player.show();
    player.ShowPage();
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty(); }, 30000));
    EXPECT_FALSE(results.first());
    // Once the server is up on the same port, one of the terminal's retries succeeds.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty() && results.last(); }, 30000));
    EXPECT_EQ(server.lastPath(), "/late");
    // The number of loads at the moment of success is the baseline for the following wait.
    const int loadsWhenUp = int(results.size());
    QTest::qWait(1000); // a page that loaded is left alone
    EXPECT_EQ(results.size(), loadsWhenUp);

    // The preview tries once.
    WebPagePlayer preview({}, PlayerRole::Preview);
    // The preview is never shown, and the server is closed again before its single attempt.
    preview.setRetryInterval(300);
    server.close();
    int previewLoads = 0;
    QObject::connect(&preview, &WebPagePlayer::pageLoaded, [&](bool) { ++previewLoads; });
    preview.LoadSettings(htmlWindow({QStringLiteral("http://127.0.0.1:%1/").arg(port)}, {}));
    preview.ShowPage();
    ASSERT_TRUE(waitUntil([&] { return previewLoads > 0; }, 30000));
    QTest::qWait(1000);
    // Exactly one pageLoaded after a failure shows that the preview does not retry.
    EXPECT_EQ(previewLoads, 1);
}

TEST(WebPagePlayer, AddressesAreTakenWholeOrFoundInTheRepository)
{
    // A full URL with a query is kept whole, a bare host gets the http scheme, a name present in
    // the repository becomes a file URL, and a blank item gives an empty URL.
    EXPECT_EQ(WebPagePlayer::addressOf("http://example.invalid/a?b=1", {}),
              QUrl("http://example.invalid/a?b=1"));
    EXPECT_EQ(WebPagePlayer::addressOf("www.example.invalid", {}),
              QUrl("http://www.example.invalid"));
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("board.html"), OrangePage));
    EXPECT_EQ(WebPagePlayer::addressOf("board.html", dir.path()),
              QUrl::fromLocalFile(dir.filePath("board.html")));
    EXPECT_TRUE(WebPagePlayer::addressOf("  ", {}).isEmpty());
}

TEST(WebPagePlayer, ATerminalPageReadsNoLocalFileOutsideTheRepository)
{
    // Outside the repository: a green page and a green picture.
    QTemporaryDir elsewhere;
    // The outside page and picture are pure green, so if either one shows, isGreen detects it at
    // its sample point.
    ASSERT_TRUE(
        writeFile(elsewhere.filePath("secret.html"),
                  "<html><body style=\"margin:0;background:#00ff00\">SECRET</body></html>"));
    QImage green(60, 60, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(elsewhere.filePath("secret.png")));
    const QString secretPage = QUrl::fromLocalFile(elsewhere.filePath("secret.html")).toString();
    const QString secretPicture = QUrl::fromLocalFile(elsewhere.filePath("secret.png")).toString();

    // The repository's page: its own picture (blue), script and frame
    // (orange), and the outside files as a picture, a frame and a request.
    QTemporaryDir repository;
    QImage blue(60, 60, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(repository.filePath("own.png")));
    ASSERT_TRUE(writeFile(repository.filePath("own.html"),
                          "<html><body style=\"margin:0;background:#ff8000\"></body></html>"));
    // The script requests the outside page. The title becomes "read …" if the request gets the
    // text, and "refused" on an error event or a thrown exception.
    ASSERT_TRUE(writeFile(repository.filePath("own.js"),
                          "var r = new XMLHttpRequest();\n"
                          "r.onload = function () { document.title = 'read ' + r.responseText; };\n"
                          "r.onerror = function () { document.title = 'refused'; };\n"
                          "r.open('GET', '" +
                              secretPage.toUtf8() +
                              "');\n"
                              "try { r.send(); } catch (e) { document.title = 'refused'; }\n"));
    // Four 60-px boxes stand in one row at x 0, 100, 200 and 300. The samples at x + 30, y 30 hit
    // their centres: 30 is the blue own picture, 130 the outside picture, 230 the orange own frame
    // and 330 the outside frame.
    const QByteArray place = "position:absolute;top:0;width:60px;height:60px;border:0;";
    ASSERT_TRUE(writeFile(repository.filePath("board.html"),
                          "<html><head><script src=\"own.js\"></script></head>"
                          "<body style=\"margin:0;background:#fff\">"
                          "<img src=\"own.png\" style=\"" +
                              place +
                              "left:0\">"
                              "<img src=\"" +
                              secretPicture.toUtf8() + "\" style=\"" + place +
                              "left:100px\">"
                              "<iframe src=\"own.html\" style=\"" +
                              place +
                              "left:200px\"></iframe>"
                              "<iframe src=\"" +
                              secretPage.toUtf8() + "\" style=\"" + place +
                              "left:300px\"></iframe>"
                              "</body></html>"));

    WebPagePlayer player(repository.path() + "/", PlayerRole::Terminal);
    // Scope::RepositoryOnly limits the source files to the repository folder.
    player.setSourceFiles(playback::SourceFiles(repository.path() + "/", {},
                                                playback::SourceFiles::Scope::RepositoryOnly));
    bool loaded = false;
    QObject::connect(&player, &WebPagePlayer::pageLoaded, [&](bool ok) { loaded = ok; });
    player.LoadSettings(htmlWindow({"board.html"}, {}));
    // The player is 400 × 100, wide enough to hold all four boxes.
    player.setGeometry(100, 100, 400, 100);
    player.show();
    player.ShowPage();
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));
    // The script ran and its request came back one way or the other.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Either title means the script has finished its request, so the title can then be
            // judged.
            const QString title = player.browser()->title();
            return title == "refused" || title.startsWith("read ");
        },
        20000))
        << player.browser()->title().toStdString();
    EXPECT_EQ(player.browser()->title(), "refused");

    // `at` reads one screen pixel at x, 30 in player coordinates. `isGreen` allows for shades near
    // pure green.
    auto at = [&](int x) { return QColor(grabScreen().pixel(player.mapToGlobal(QPoint(x, 30)))); };
    auto isGreen = [](const QColor& c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; };
    // The page's own files show...
    ASSERT_TRUE(waitUntil(
        [&] { return at(30) == QColor(0, 0, 255) && at(230) == QColor(255, 128, 0); }, 20000))
        << at(30).name().toStdString() << " " << at(230).name().toStdString();
    // An extra half second gives outside resources time to appear if they were going to load.
    QTest::qWait(500);
    saveShot(grabScreen(), "playweb-webpage-local-files.png");
    // ...the others do not.
    EXPECT_FALSE(isGreen(at(130))) << at(130).name().toStdString();
    EXPECT_FALSE(isGreen(at(330))) << at(330).name().toStdString();
}

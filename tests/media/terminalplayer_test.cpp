/*
 * Drives TerminalMediaPlayer in real on-screen windows and checks both what it reports and what
 * the screen shows. PlayWindow builds a frameless window at a record's rectangle, embeds the
 * player and turns its start, skip, end and waiting signals into a short text log, with failure
 * messages kept apart. record builds the WINDOW_REC each test varies. Each test starts the player,
 * then polls with waitUntil on that log or on pixel colours read by shadeAt at screen coordinates,
 * so every assertion waits for asynchronous playback instead of sleeping a fixed time.
 */
#include "playback/media/terminalmediaplayer.h"
#include "playback/media/mpvplayer.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"
#include "tests/media/recorder.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

// A terminal's play window: frameless, at its rectangle, the player filling it.
class PlayWindow {
public:
    PlayWindow(const WINDOW_REC& rec, const QString& repository, int pictureSeconds = 10,
               SourceFiles::Scope scope = SourceFiles::Scope::AnyPath)
        : window(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        window.setGeometry(rec.Rect.Left, rec.Rect.Top, rec.Rect.width(), rec.Rect.height());
        auto* layout = new QVBoxLayout(&window);
        // With zero margins the player covers the whole window, so pixel positions can be
        // predicted from the record's rectangle alone.
        layout->setContentsMargins(0, 0, 0, 0);
        PlayerContext context;
        context.files = SourceFiles(repository, {}, scope);
        // The rest after a pass that played nothing. AllBrokenRestsInsteadOfSpinning expects the
        // log to stay still for a second after "waiting", and
        // NothingToPlayWaitsAndFindsAFileUploadedLater expects a file copied in after "waiting" to
        // start later.
        context.emptyPassRetryMs = 5000;
        // Parented to the window, so it is deleted along with it when the PlayWindow goes out of
        // scope; the pointer here does not own it.
        player = new TerminalMediaPlayer(context, pictureSeconds, &window);
        player->LoadSettings(rec);
        layout->addWidget(player);
        // Each lambda captures this and uses the player as its context, so a PlayWindow must stay
        // where it was built while the player lives. As the expectations below show, a file entry
        // is logged by its file name alone (a path in a temporary directory becomes "a.avi"),
        // while an address entry keeps its whole URL.
        QObject::connect(player, &TerminalMediaPlayer::entryStarted, player,
                         [this](const QString& entry) { log << "start " + PlayerLog::name(entry); });
        // The skip reason is dropped; only Player::failed fills the failures list.
        QObject::connect(player, &TerminalMediaPlayer::entrySkipped, player,
                         [this](const QString& entry, const QString&) {
                             log << "skip " + PlayerLog::name(entry);
                         });
        QObject::connect(player, &TerminalMediaPlayer::walkEnded, player,
                         [this] { log << QStringLiteral("ended"); });
        QObject::connect(player, &TerminalMediaPlayer::waiting, player,
                         [this] { log << QStringLiteral("waiting"); });
        QObject::connect(player, &Player::failed, player,
                         [this](const QString& message) { failures << message; });
        window.show();
    }
    void start() { player->start(); }
    // Used in failure messages, and compared whole in the last test, e.g. "skip clip.mp4, ended".
    QString history() const { return log.join(u", "); }

    QWidget window;
    TerminalMediaPlayer* player = nullptr;
    QStringList log;
    QStringList failures;
};

// The rectangle is left, top, right, bottom: the default spans x 100 to 520 and y 80 to 400, so
// its middle is (310, 240), the point the tests probe.
WINDOW_REC record(PlayMode mode, QStringList sources, bool loop,
                  WindowRect rect = {100, 80, 520, 400})
{
    WINDOW_REC rec;
    rec.Mode = mode;
    rec.Rect = rect;
    rec.Sources = std::move(sources);
    rec.Loop = loop;
    return rec;
}

// Bare "[F]" names such as "red.avi" are resolved against this folder.
QString repository() { return MediaFiles::instance().dir(); }

} // namespace

TEST(TerminalMediaPlayer, TwoClipsShowInTheWindowsRectangleOneAfterTheOther)
{
    // Loop is on, so after blue comes red again.
    PlayWindow play(record(pmVideo, {"[F]red.avi", "[F]blue.avi"}, true), repository());
    play.start();
    // Middle of the rectangle, and a point just outside it.
    ASSERT_TRUE(waitUntil([] { return shadeAt(310, 240) == Shade::Red; }))
        << shadeName(shadeAt(310, 240)) << " " << play.history().toStdString();
    // Five pixels left of and above the top-left corner (100, 80), so outside the window.
    EXPECT_NE(shadeAt(95, 75), Shade::Red);
    saveScreenshot(QStringLiteral("playmedia-widget-red.png"));
    ASSERT_TRUE(waitUntil([] { return shadeAt(310, 240) == Shade::Blue; }))
        << play.history().toStdString();
    // Near the corners too: the clip is stretched over the whole window.
    EXPECT_EQ(shadeAt(104, 84), Shade::Blue);
    // Both points lie four or five pixels inside opposite corners of the window.
    EXPECT_EQ(shadeAt(515, 395), Shade::Blue);
    saveScreenshot(QStringLiteral("playmedia-widget-blue.png"));
    // And round again.
    ASSERT_TRUE(waitUntil([] { return shadeAt(310, 240) == Shade::Red; }));
    // The picture may reach the screen before the player's report of it.
    EXPECT_TRUE(waitUntil([&] {
        // Only the first three entries are compared, because the loop keeps adding more.
        return play.log.mid(0, 3) == QStringList({"start red.avi", "start blue.avi", "start red.avi"});
    })) << play.history().toStdString();
}

TEST(TerminalMediaPlayer, EntriesThatCannotPlayAreSkippedAtOnce)
{
    // A corrupt clip before a good one, and a pattern over a.avi and b.txt:
    // b.txt is handed over like any file and skipped.
    QTemporaryDir dir;
    // blue.avi copied under another name, so the "*.*" pattern below matches a.avi and b.txt.
    ASSERT_TRUE(QFile::copy(MediaFiles::instance().path(QStringLiteral("blue.avi")),
                            dir.filePath(QStringLiteral("a.avi"))));
    ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(QStringLiteral("b.txt")), "words\n"));
    PlayWindow play(record(pmVideo,
                           {"[F]" + MediaFiles::instance().path(QStringLiteral("corrupt.avi")),
                            "[F]" + MediaFiles::instance().path(QStringLiteral("red.avi")),
                            "[F]" + dir.filePath(QStringLiteral("*.*"))},
                           false),
                    repository());
    play.start();
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("ended")); }))
        << play.history().toStdString();
    EXPECT_EQ(play.log.first(), QStringLiteral("skip corrupt.avi"));
    EXPECT_TRUE(play.log.contains(QStringLiteral("start red.avi")));
    EXPECT_TRUE(play.log.contains(QStringLiteral("start a.avi")));
    EXPECT_TRUE(play.log.contains(QStringLiteral("skip b.txt")));
    // Five entries: skip corrupt.avi, start red.avi, start a.avi, skip b.txt, ended. With loop
    // off, any retry or second pass would break this count.
    EXPECT_EQ(play.log.size(), 5) << play.history().toStdString();
    // The terminal program writes these reports on stderr.
    ASSERT_EQ(play.failures.size(), 2);
    EXPECT_TRUE(play.failures.first().contains(QStringLiteral("corrupt.avi")))
        << play.failures.first().toStdString();
}

TEST(TerminalMediaPlayer, AnAddressEntryPlaysAndLoopOffEndsAfterThreeFiles)
{
    const QString url =
        QUrl::fromLocalFile(MediaFiles::instance().path(QStringLiteral("blue.avi"))).toString();
    // A picture time of one second lets green.jpg finish quickly.
    PlayWindow play(record(pmVideo, {"[U]" + url, "[F]red.avi", "[F]green.jpg"}, false),
                    repository(), 1);
    play.start();
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("ended")); }))
        << play.history().toStdString();
    EXPECT_EQ(play.log, QStringList({"start " + url, "start red.avi", "start green.jpg", "ended"}));
    // The last picture stays.
    EXPECT_EQ(shadeAt(310, 240), Shade::Green);
    // A predicate that never holds makes waitUntil run to its limit, used here as a 1.5 s pause
    // during which loop-off must add nothing.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(play.log.size(), 4);
}

TEST(TerminalMediaPlayer, NothingToPlayWaitsAndFindsAFileUploadedLater)
{
    QTemporaryDir dir;
    // The repository is an empty temporary folder, so the first pass finds nothing and reports
    // waiting.
    PlayWindow play(record(pmVideo, {"[F]later.avi"}, true), dir.path());
    play.start();
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("waiting")); }));
    ASSERT_TRUE(QFile::copy(MediaFiles::instance().path(QStringLiteral("red.avi")),
                            dir.filePath(QStringLiteral("later.avi"))));
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("start later.avi")); }))
        << play.history().toStdString();
}

TEST(TerminalMediaPlayer, AllBrokenRestsInsteadOfSpinning)
{
    PlayWindow play(record(pmVideo, {"[F]corrupt.avi", "[F]b.txt"}, true), repository());
    play.start();
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("waiting")); }))
        << play.history().toStdString();
    const qsizetype tries = play.log.size();
    // Limits how many skips may come before the rest; a player that retried the two broken entries
    // without pausing would run past it.
    EXPECT_LE(tries, 8) << play.history().toStdString();
    // A second apart: nothing more is tried until the rest is over.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(play.log.size(), tries);
}

namespace {

// Stands in for the Flash and slide-show players: each entry "plays" for a
// moment, and names ending in "bad.swf" fail.
class RecordingForeignPlayer : public ForeignEntryPlayer {
public:
    // The list is not owned and must outlive this player.
    explicit RecordingForeignPlayer(QStringList* played) : m_played(played) {}
    QWidget* widget() override { return &m_widget; }
    void play(const QString& entry, std::function<void(bool)> done) override
    {
        m_played->append(PlayerLog::name(entry));
        const bool ok = !entry.endsWith(QStringLiteral("bad.swf"));
        // A good entry reports success after 300 ms; a bad one fails at once. The widget is the
        // timer's context, so the callback is dropped if this player is destroyed first.
        QTimer::singleShot(ok ? 300 : 0, &m_widget, [done, ok] { done(ok); });
    }
    void stop() override {}

private:
    QStringList* m_played;
    QWidget m_widget;
};

} // namespace

// note.doc and the http address produce no log entry in either run, as the exact comparison in the
// second run shows.
TEST(TerminalMediaPlayer, UniversalWindowHandsFlashAndSlideShowsToItsOtherPlayer)
{
    QTemporaryDir dir;
    for (const char* name : {"clip.swf", "bad.swf", "show.ppt", "note.doc"})
        ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(QLatin1String(name)), "x"));
    const QStringList sources = {"[F]" + dir.filePath(QStringLiteral("clip.swf")),
                                 "[F]red.avi",
                                 "[F]" + dir.filePath(QStringLiteral("bad.swf")),
                                 "[F]" + dir.filePath(QStringLiteral("note.doc")),
                                 "[U]http://example.org/",
                                 "[F]" + dir.filePath(QStringLiteral("show.ppt")),
                                 "[F]green.jpg"};
    {
        // Without another player those entries are skipped.
        PlayWindow play(record(pmUniversal, sources, false), repository(), 1);
        play.start();
        ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("ended")); }))
            << play.history().toStdString();
        // The walk runs ahead of what plays, so skips come early.
        EXPECT_EQ(PlayerLog::only(play.log, QStringLiteral("start")),
                  QStringList({"start red.avi", "start green.jpg"}));
        // Without a foreign player, the Flash and slide-show entries are skipped, while red.avi
        // and green.jpg still play.
        EXPECT_EQ(PlayerLog::only(play.log, QStringLiteral("skip")),
                  QStringList({"skip clip.swf", "skip bad.swf", "skip show.ppt"}));
        EXPECT_EQ(play.log.last(), QStringLiteral("ended"));
    }
    QStringList played;
    PlayWindow play(record(pmUniversal, sources, false), repository(), 1);
    // Installed before start(), so the first walk already hands clip.swf to it.
    play.player->setForeignPlayer(std::make_unique<RecordingForeignPlayer>(&played));
    play.start();
    ASSERT_TRUE(waitUntil([&] { return play.log.contains(QStringLiteral("ended")); }))
        << play.history().toStdString();
    EXPECT_EQ(play.log, QStringList({"start clip.swf", "start red.avi", "start bad.swf",
                                     "skip bad.swf", "start show.ppt", "start green.jpg",
                                     "ended"}))
        << play.history().toStdString();
    // Only the three entries handed over reached the foreign player, in walk order.
    EXPECT_EQ(played, QStringList({"clip.swf", "bad.swf", "show.ppt"}));
}

// A 16:9 clip and a 4:3 picture in a tall window, kept in proportion on the
// window's background colour (blue) or stretched over the whole window.
TEST(TerminalMediaPlayer, KeepAspectCentresTheContentOnTheBackgroundColour)
{
    ASSERT_TRUE(MediaFiles::instance().makeClip(QStringLiteral("wide.avi"), QStringLiteral("red"),
                                                5, QStringLiteral("320x180")));
    struct Case {
        const char* name;
        PlayMode mode;
        const char* source;
        bool keepAspect;
        Shade content;
        int contentHeight; // of the band in the 400 x 800 window
    };
    // Heights follow from the 400-pixel width: a 320x180 clip kept in proportion gives 400 * 180 /
    // 320 = 225, a 4:3 picture gives 400 * 3 / 4 = 300, and stretched fills all 800.
    const Case cases[] = {
        {"video kept", pmVideo, "[F]wide.avi", true, Shade::Red, 225},
        {"video stretched", pmVideo, "[F]wide.avi", false, Shade::Red, 800},
        {"picture kept", pmUniversal, "[F]green.jpg", true, Shade::Green, 300},
    };
    // 400 wide and 800 tall, with its middle at (300, 500).
    const WindowRect rect{100, 100, 500, 900};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WINDOW_REC rec = record(c.mode, {QString::fromLatin1(c.source)}, true, rect);
        rec.KeepAspect = c.keepAspect;
        rec.BgColor = 0xFF0000; // blue
        PlayWindow play(rec, repository());
        play.start();
        const int middle = 500;
        ASSERT_TRUE(waitUntil([&] { return shadeAt(300, middle) == c.content; }))
            << shadeName(shadeAt(300, middle)) << " " << play.history().toStdString();
        // For the kept clip, top = 500 - 112 = 388 and bottom = 612; probes four pixels inside
        // each edge (392, 608) must show content.
        const int top = middle - c.contentHeight / 2;
        const int bottom = middle + c.contentHeight / 2;
        // The band takes its place once the content's size is known.
        waitUntil([&] { return shadeAt(300, top + 4) == c.content; }, 3000);
        EXPECT_EQ(shadeAt(300, top + 4), c.content) << top;
        EXPECT_EQ(shadeAt(300, bottom - 4), c.content) << bottom;
        // The band spans the full width in every case, so points just inside the left and right
        // edges show content.
        EXPECT_EQ(shadeAt(104, middle), c.content);
        EXPECT_EQ(shadeAt(495, middle), c.content);
        // Only a band shorter than the window leaves background above and below it, down to points
        // just inside the window's top and bottom edges.
        if (c.contentHeight < 800) {
            EXPECT_EQ(shadeAt(300, top - 5), Shade::Blue);
            EXPECT_EQ(shadeAt(300, bottom + 5), Shade::Blue);
            EXPECT_EQ(shadeAt(300, 104), Shade::Blue);
            EXPECT_EQ(shadeAt(300, 895), Shade::Blue);
        }
        saveScreenshot(QStringLiteral("aspect-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
    }
}

TEST(TerminalMediaPlayer, AClipThatListsOtherFilesIsRefusedNotFollowed)
{
    // Files named like clips whose content names a red clip outside the
    // repository: a play list, an HLS list, an EDL list.
    const QByteArray red = MediaFiles::instance().path(QStringLiteral("red.avi")).toUtf8();
    const QList<QByteArray> lists = {
        "#EXTM3U\n" + red + "\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1,\n" + red + "\n#EXT-X-ENDLIST\n",
        "# mpv EDL v0\n" + red + "\n",
    };
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(QStringLiteral("clip.mp4")), list));
        // Repository-only scope, so a playlist naming a file outside the folder must not be
        // followed.
        PlayWindow play(record(pmVideo, {"[F]clip.mp4"}, false), dir.path() + "/", 10,
                        SourceFiles::Scope::RepositoryOnly);
        play.start();
        bool sawRed = false;
        ASSERT_TRUE(waitUntil([&] {
            // Latched across polls, so even a brief flash of red before the end is caught.
            sawRed = sawRed || shadeAt(310, 240) == Shade::Red;
            return play.log.contains(QStringLiteral("ended"));
        })) << play.history().toStdString();
        EXPECT_FALSE(sawRed);
        // Exactly one skip and the end: the list file itself is refused, and nothing it names is
        // played.
        EXPECT_EQ(play.history(), QStringLiteral("skip clip.mp4, ended"));
    }
}

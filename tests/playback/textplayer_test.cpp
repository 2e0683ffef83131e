// The text player: timing by Speed on a manual clock, the drawing area and
// its margins, page layout and the effects, the walk as the player drives it.

#include "model/windowrec.h"
#include "playback/textplayer.h"

#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using namespace quorvel::playback;

// A text window at the origin with loop off and the default font. BgColor 0x000080 has red in its
// low byte, so it shows as QColor(0x80,0,0).
WINDOW_REC textWindow(int effect, const QStringList& sources, int width = 600, int height = 100)
{
    WINDOW_REC rec;
    rec.Mode = pmText;
    rec.Effect = effect;
    rec.Rect = {0, 0, width, height};
    rec.Sources = sources;
    rec.Loop = false;
    rec.BgColor = 0x000080; // dark red
    SpecToFont(TemplateDefaultFontSpec, rec.Font);
    return rec;
}

class TextPlayerTest : public testing::Test {
protected:
    // retryMs -1 means an empty pass is not retried, as in a preview. Files resolve in the test's
    // folder, and time comes from the manual clock.
    std::unique_ptr<TextPlayer> makePlayer(const WINDOW_REC& rec, int retryMs = -1,
                                           qint64 syncStartMs = 0)
    {
        PlayerContext context;
        context.syncStartMs = syncStartMs;
        context.files = SourceFiles(m_dir.path());
        context.clock = &m_clock;
        context.emptyPassRetryMs = retryMs;
        auto player = std::make_unique<TextPlayer>(context);
        player->LoadSettings(rec);
        return player;
    }
    // Emits the timer's timeout at once, so a test decides exactly when each tick happens.
    static void tick(TextPlayer& player) { QMetaObject::invokeMethod(player.Timer1, "timeout"); }

    QTemporaryDir m_dir;
    ManualPlaybackClock m_clock;
};

TEST_F(TextPlayerTest, SpeedGivesTheTickAndTheHold)
{
    struct Case {
        int speed, tick, hold;
    };
    // The tick is 1000/Speed ms and the hold is 1000 ticks: Speed 50 gives 20 ms and 20000 ms.
    // Speeds are clamped to 1..1000, so 0 acts as 1 and 5000 as 1000, a 1 ms tick.
    const Case cases[] = {{50, 20, 20000}, {1, 1000, 1000000}, {100, 10, 10000},
                          // Out of range: clamped into 1..1000.
                          {0, 1000, 1000000}, {-5, 1000, 1000000}, {5000, 1, 1000}};
    for (const Case& c : cases) {
        WINDOW_REC rec = textWindow(0, {"[T]x"});
        rec.Speed = c.speed;
        auto player = makePlayer(rec);
        EXPECT_EQ(player->Timer1->interval(), c.tick) << "speed " << c.speed;
        EXPECT_EQ(player->Timer2->interval(), c.hold) << "speed " << c.speed;
        // Neither timer runs before start().
        EXPECT_FALSE(player->Timer1->isActive());
        EXPECT_FALSE(player->Timer2->isActive());
    }
}

TEST_F(TextPlayerTest, MarginsShowBlackAroundTheDrawingArea)
{
    WINDOW_REC rec = textWindow(2, {"[T]你好"}, 300, 100);
    rec.HorizMargin = 10;
    rec.VertMargin = 20;
    auto player = makePlayer(rec);
    EXPECT_EQ(player->size(), QSize(300, 100));
    // 300 minus 2×10 is 280 wide and 100 minus 2×20 is 60 high.
    EXPECT_EQ(player->Image1->geometry(), QRect(10, 20, 280, 60));

    player->start();
    player->ShowStatic();
    const QImage shot = player->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 50), QColor(Qt::black)) << "left margin";
    EXPECT_EQ(shot.pixelColor(150, 10), QColor(Qt::black)) << "top margin";
    EXPECT_EQ(shot.pixelColor(295, 90), QColor(Qt::black)) << "right and bottom margin";
    EXPECT_EQ(shot.pixelColor(280, 70), QColor(0x80, 0, 0)) << "inside the area: BgColor";
}

TEST_F(TextPlayerTest, AStillLineShowsTheStarAndTextAtTheTopLeftForTheHold)
{
    auto player = makePlayer(textWindow(2, {"[T]你好", "[T]再见"}));
    player->start();
    // Effect 2 shows the page still; only the start of a page carries the star.
    EXPECT_EQ(player->lineText(), "★你好");
    EXPECT_EQ(player->offsetX(), 0);
    EXPECT_EQ(player->offsetY(), 0);
    EXPECT_TRUE(player->Timer1->isActive());
    // One tick draws the still page; then the tick timer stops and the hold timer runs.
    tick(*player);
    EXPECT_FALSE(player->Timer1->isActive());
    EXPECT_TRUE(player->Timer2->isActive()) << "held for 1000 ticks";

    // Red text (the font's colour 255) in the top-left corner, none further on.
    const QImage shot = player->Image1->grab().toImage();
    QRect red;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The font colour 255 is red in the low byte, so the text is looked for as red pixels.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                red |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(red.isEmpty());
    EXPECT_LT(red.left(), 4);
    EXPECT_LT(red.top(), 8);
    EXPECT_LE(red.right(), player->lineWidth());

    QMetaObject::invokeMethod(player->Timer2, "timeout");
    EXPECT_EQ(player->lineText(), "★再见") << "the hold's end plays the next item";
    // The hold's end starts the second page, so two pages have begun.
    EXPECT_EQ(player->pagesStarted(), 2);
}

TEST_F(TextPlayerTest, OneLineEffectsJoinTheLaidOutLines)
{
    auto player = makePlayer(textWindow(0, {"[T]甲\r\n乙\r\n"}));
    player->start();
    EXPECT_EQ(player->lines(), QStringList({"★甲", "乙"}));
    // Effect 0 shows the laid-out lines joined by a space on one line.
    EXPECT_EQ(player->lineText(), "★甲 乙");
    EXPECT_EQ(player->offsetX(), 600) << "enters at the right edge";
    ColoredFont font;
    SpecToFont(TemplateDefaultFontSpec, font);
    EXPECT_EQ(player->lineWidth(), QFontMetrics(font.font).horizontalAdvance("★甲 乙"));
}

TEST_F(TextPlayerTest, ScrollLeftMovesOnePixelPerWholeIntervalByTheClock)
{
    auto player = makePlayer(textWindow(0, {"[T]abc", "[T]next"}));
    player->start();
    ASSERT_EQ(player->tickInterval(), 20);
    const int start = player->offsetX();

    // 45 ms at a 20 ms tick covers two whole intervals, so one late tick moves two pixels.
    m_clock.advance(45); // two whole intervals, a late tick catches up
    tick(*player);
    EXPECT_EQ(player->offsetX(), start - 2);
    // After this 15 ms tick and the 20 ms below, the line has moved only one more pixel, so short
    // gaps do not add up to an extra pixel.
    m_clock.advance(15); // sooner than T: nothing moves, the fraction is lost
    tick(*player);
    EXPECT_EQ(player->offsetX(), start - 2);
    m_clock.advance(20);
    tick(*player);
    EXPECT_EQ(player->offsetX(), start - 3);

    // Gone by once its right end has passed the left edge.
    const int width = player->lineWidth();
    // Enough whole intervals to move offsetX + width pixels, which leaves the right end exactly at
    // the left edge.
    m_clock.advance(qint64(20) * (player->offsetX() + width));
    tick(*player);
    EXPECT_EQ(player->offsetX(), -width);
    EXPECT_EQ(player->lineText(), "★abc");
    // Only the tick after that starts the next item, at the right edge of 600.
    m_clock.advance(20);
    tick(*player);
    EXPECT_EQ(player->lineText(), "★next");
    EXPECT_EQ(player->offsetX(), 600);
}

TEST_F(TextPlayerTest, ScrollUpTakesHeightPlusLinesTimesPitchPlusOneTicks)
{
    auto player = makePlayer(textWindow(1, {"[T]一\r\n二\r\n三\r\n", "[T]下一页"}, 600, 100));
    player->start();
    ASSERT_EQ(player->lines().size(), 3);
    const int pitch = player->pitch();
    ASSERT_GT(pitch, 0);
    ColoredFont font;
    SpecToFont(TemplateDefaultFontSpec, font);
    EXPECT_EQ(pitch, QFontMetrics(font.font).horizontalAdvance("gh")) << "a width, not a height";
    int ticks = 0;
    // Counts ticks until the second page begins, a pixel each however much time passed: 100 for
    // the height plus 3 lines times the pitch, plus one.
    while (player->pagesStarted() == 1 && ticks < 10000) {
        m_clock.advance(1); // whatever the time: one pixel per tick
        tick(*player);
        ++ticks;
    }
    EXPECT_EQ(ticks, 100 + 3 * pitch + 1);
    EXPECT_EQ(player->offsetY(), 100);
}

TEST_F(TextPlayerTest, EffectsOutsideTheListAreStillLines)
{
    auto player = makePlayer(textWindow(7, {"[T]一\r\n二\r\n"}));
    player->start();
    // Effect 7 is outside the known effects and plays as a still page of lines, with no one-line
    // text.
    EXPECT_EQ(player->lineText(), QString()) << "no one-line text";
    EXPECT_EQ(player->offsetY(), 0);
    tick(*player);
    EXPECT_TRUE(player->Timer2->isActive());
    EXPECT_EQ(player->lines(), QStringList({"★一", "二"}));
}

TEST_F(TextPlayerTest, LoopOffStopsAfterTheLastPageLoopOnStartsAgain)
{
    for (bool loop : {false, true}) {
        WINDOW_REC rec = textWindow(3, {"[T]一", "[T]二"});
        rec.Loop = loop;
        auto player = makePlayer(rec);
        player->start();
        // Each round draws a page and ends its hold, so two rounds finish both items.
        for (int i = 0; i < 2; ++i) {
            tick(*player);
            QMetaObject::invokeMethod(player->Timer2, "timeout");
        }
        if (loop) {
            // With loop on, the third page is the first item again.
            EXPECT_EQ(player->pagesStarted(), 3);
            EXPECT_EQ(player->lines().value(0), "★一");
        } else {
            EXPECT_EQ(player->pagesStarted(), 2);
            EXPECT_EQ(player->lines().value(0), "★二") << "the last page stays";
            EXPECT_FALSE(player->Timer1->isActive());
            EXPECT_FALSE(player->Timer2->isActive());
        }
    }
}

TEST_F(TextPlayerTest, AnEmptyPassStopsAPreviewAndIsRetriedOnATerminal)
{
    WINDOW_REC rec = textWindow(2, {"[F]later.txt"});
    // Without a retry the preview finds no file, starts no page and stops.
    auto preview = makePlayer(rec);
    preview->start();
    EXPECT_FALSE(preview->retryPending());
    EXPECT_EQ(preview->pagesStarted(), 0);

    auto terminal = makePlayer(rec, 5000);
    terminal->start();
    EXPECT_TRUE(terminal->retryPending());
    QFile file(m_dir.path() + "/later.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("uploaded");
    file.close();
    // Called directly instead of waiting 5000 ms for the retry timer.
    terminal->PlayNext(); // what the retry timer does after 5 s
    EXPECT_EQ(terminal->lineText(), "★uploaded");
    EXPECT_FALSE(terminal->retryPending());
}

TEST_F(TextPlayerTest, LongLinesWrapAtTheAreaWidthCjkBetweenCharacters)
{
    ColoredFont colored;
    SpecToFont(TemplateDefaultFontSpec, colored);
    const QFontMetrics metrics(colored.font);
    const QString text = QString("中华人民共和国").repeated(6);
    // A third of the text's full width, so it needs at least three lines.
    const int width = metrics.horizontalAdvance(text) / 3;
    const QStringList lines = TextPlayer::layOutPage(text, colored.font, width);
    EXPECT_GE(lines.size(), 3);
    // Breaks between CJK characters add no hyphen or space.
    EXPECT_EQ(lines.join(QString()), text) << "no character lost or added";
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();

    const QStringList words = TextPlayer::layOutPage("alpha beta gamma", colored.font,
                                                     metrics.horizontalAdvance("alpha beta "));
    EXPECT_EQ(words, QStringList({"alpha beta", "gamma"})) << "Latin text breaks between words";
}

TEST_F(TextPlayerTest, TemplateFacesMapToInstalledCjkFonts)
{
    struct Case {
        QString face, family;
    };
    // Expects these template faces to reach those installed families through the system's font
    // matching.
    const Case cases[] = {{"楷体_GB2312", "AR PL UKai"},
                          {"宋体", "AR PL UMing"},
                          {"黑体", "WenQuanYi Micro Hei"}};
    for (const Case& c : cases)
        EXPECT_TRUE(QFontInfo(QFont(c.face)).family().startsWith(c.family))
            << c.face.toStdString() << " gave " << QFontInfo(QFont(c.face)).family().toStdString();
}

} // namespace

TEST_F(TextPlayerTest, InStepThePageAndItsOffsetFollowTheTimeSinceTheStart)
{
    for (const int effect : {0, 1, 3}) {
        WINDOW_REC rec = textWindow(effect, {"[T]abc", "[T]a second page\r\nof two lines"});
        rec.Loop = true;
        // 100 gives a 10 ms pixel and a 10 s hold for a still page.
        rec.Speed = 100; // 10 ms a pixel, 10 s a still page
        // The shared start is 5 seconds after the manual clock's current time.
        const qint64 start = m_clock.now().toMSecsSinceEpoch() + 5000;
        auto onTime = makePlayer(rec, -1, start);
        onTime->start();
        // Before the start the first page waits where it enters.
        ASSERT_FALSE(onTime->lines().isEmpty());
        EXPECT_EQ(onTime->lines().first(), "★abc") << effect;
        if (effect == 0) {
            // For the scroll-left effect, the first page waits at the right edge until the start.
            EXPECT_EQ(onTime->offsetX(), 600);
        }

        // Another terminal that starts its window 47.3 s later, some pages on,
        // shows what the first shows, to the pixel.
        for (int i = 0; i < 473; ++i) {
            m_clock.advance(100);
            tick(*onTime);
        }
        // Built with the same start time, the late player must place itself from the time elapsed
        // alone.
        auto late = makePlayer(rec, -1, start);
        late->start();
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(late->lines(), onTime->lines()) << effect << " " << i;
            EXPECT_EQ(late->offsetX(), onTime->offsetX()) << effect << " " << i;
            EXPECT_EQ(late->offsetY(), onTime->offsetY()) << effect << " " << i;
            EXPECT_EQ(late->pageStartMs(), onTime->pageStartMs()) << effect << " " << i;
            // 40 further steps of 370 ms keep checking that both players stay in step as pages
            // change.
            m_clock.advance(370);
            tick(*onTime);
            tick(*late);
        }
        EXPECT_GT(onTime->pagesStarted(), 2) << "the walk went round, effect " << effect;
    }
}

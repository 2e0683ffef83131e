// The clock player: count-down texts, the date-time pattern language, and
// the player's steps on a manual clock.

#include "model/windowrec.h"
#include "playback/clockplayer.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using namespace quorvel::playback;

// Slash for dates and colon for times, the characters the patterns are written with, so the text
// passes through unchanged; other separators replace them, as the '-' and '.' case of the
// Specifiers test shows.
const DateTimeSeparators Plain{u'/', u':'};

// Milliseconds are zero; the zzz case builds its time separately to set them.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QString countdownText(const QString& text, const QDateTime& start, const QDateTime& now)
{
    // The start date is the day that a time-of-day target such as [22:00:00] refers to.
    const CountdownResult result = ParseCountdown(text, start.date(), Plain);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    return result.countdown.textAt(now, result.countdown.CountdownTarget);
}

TEST(Countdown, HoursToATimeOfDayTruncateAndCountUpAfterwards)
{
    // From 20:30 the target is 1.5 hours away and shows 1; at 22:10 it is 10 minutes past and
    // shows 0; at 23:30 it is 1.5 hours past and shows 1, counting up.
    const QString board = "现在离节目播出还有%h小时[22:00:00]";
    EXPECT_EQ(countdownText(board, at(2008, 8, 6, 8, 0), at(2008, 8, 6, 20, 30)),
              "现在离节目播出还有1小时");
    EXPECT_EQ(countdownText(board, at(2008, 8, 6, 8, 0), at(2008, 8, 6, 22, 10)),
              "现在离节目播出还有0小时");
    EXPECT_EQ(countdownText(board, at(2008, 8, 6, 8, 0), at(2008, 8, 6, 23, 30)),
              "现在离节目播出还有1小时");
}

TEST(Countdown, UnitsAndDateTargets)
{
    struct Case {
        QString text;
        QDateTime now;
        QString shown;
    };
    const QDateTime start = at(2008, 8, 6, 12, 0);
    // From 2008-08-06 12:00: 1.5 days to the 8th shows 1, 1.5 minutes to 12:01:30 shows 1 for %m,
    // 12.5 days to the 19th is 1 week, and just under two years to 2010-08-01 shows 1.
    const Case cases[] = {
        {"现在离2008北京奥运会还有%D天[2008/08/08]", at(2008, 8, 6, 12, 0), "现在离2008北京奥运会还有1天"},
        {"还有%D天[2008-08-08]", at(2008, 8, 6, 12, 0), "还有1天"},
        {"还有%s秒[12:01:30]", at(2008, 8, 6, 12, 0), "还有90秒"},
        {"还有%m分[12:01:30]", at(2008, 8, 6, 12, 0), "还有1分"},
        {"%W周[2008/08/19]", at(2008, 8, 6, 12, 0), "1周"},
        {"%M月[2008/10/08]", at(2008, 8, 6, 12, 0), "2月"},
        {"%Y年[2010/08/01]", at(2008, 8, 6, 12, 0), "1年"},
        // "%s" is tested before "%D": the target is a time of day.
        {"%D天%s秒[12:00:10]", at(2008, 8, 6, 12, 0), "%D天10秒"},
        // Each occurrence of the code shows the number.
        {"%h时，即%h小时[14:00]", at(2008, 8, 6, 12, 0), "2时，即2小时"},
        // No code: the words as they are; no "[": nothing.
        {"开幕[2008/08/08]", at(2008, 8, 6, 12, 0), "开幕"},
        {"还有%D天", at(2008, 8, 6, 12, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(countdownText(c.text, start, c.now), c.shown) << c.text.toStdString();
}

TEST(Countdown, TargetsThatAreNoTimeOrDateAreRefused)
{
    const QString bad[] = {
        "%D天[2008-8-8]",   // one-digit month: characters 6 to 7 are "8-"
        "%D天[2008/02/30]", // no such day
        "%D天%s秒[2008/08/08]", // "%s" wants a time of day
        "%h小时[25:00:00]",
        "%h小时[]",
    };
    for (const QString& text : bad) {
        const CountdownResult result = ParseCountdown(text, QDate(2008, 8, 6), Plain);
        EXPECT_FALSE(result.error.isEmpty()) << text.toStdString();
    }
}

TEST(DateTimePattern, Specifiers)
{
    struct Case {
        QString pattern;
        QDateTime when;
        QString shown;
        DateTimeSeparators separators = Plain;
    };
    const QDateTime morning = at(2008, 3, 7, 9, 5, 3);
    // m is the month unless it follows an hour, n gives minutes, and quoted text is kept as
    // written; am/pm shows 9 for 21:05, and A/P shows midnight as 12.
    const Case cases[] = {
        {"hh:mm:ss", morning, "09:05:03"},
        {"MM月DD日", morning, "03月07日"},
        {"YYYY年MM月DD日 hh:mm:ss", morning, "2008年03月07日 09:05:03"},
        {"YYYY/MM/DD hh:mm:ss", morning, "2008-03-07 09.05.03", {u'-', u'.'}},
        {"yy-m-d h:n:s", morning, "08-3-7 9:5:3"},
        {"h:m", morning, "9:5"}, // minutes after an hour
        {"m/d h", morning, "3/7 9"},
        {"hh 'mm' \"dd\" mm", morning, "09 mm dd 05"},
        {"h:nn am/pm", at(2008, 3, 7, 21, 5), "9:05 pm"},
        {"hh:nn A/P", at(2008, 3, 7, 0, 5), "12:05 A"},
        {"zzz", QDateTime(QDate(2008, 3, 7), QTime(9, 5, 3, 42)), "042"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.when, c.separators), c.shown) << c.pattern.toStdString();
}

class ClockPlayerTest : public testing::Test {
protected:
    // In these tests effect 0 gives the drawn dial, 1 digital text and 2 a countdown. picture goes
    // into RandomEffect and is set where a [F] source is given, and followDay becomes
    // countdownFollowsDay. Every player made here shares the fixture's manual clock and the
    // temporary folder for its files.
    std::unique_ptr<ClockPlayer> makePlayer(int effect, const QStringList& sources,
                                            bool followDay = false, bool picture = false)
    {
        WINDOW_REC rec;
        rec.Mode = pmClock;
        rec.Effect = effect;
        rec.RandomEffect = picture;
        rec.Rect = {0, 0, 400, 120};
        rec.Sources = sources;
        rec.BgColor = 0x000080;
        SpecToFont(QStringLiteral("\"黑体\"/[]/20/16777215"), rec.Font); // white
        PlayerContext context;
        context.files = SourceFiles(m_dir.path());
        context.clock = &m_clock;
        context.countdownFollowsDay = followDay;
        auto player = std::make_unique<ClockPlayer>(context);
        player->setSeparators(Plain);
        player->LoadSettings(rec);
        return player;
    }

    // The box of white pixels in the drawing area.
    static QRect whiteBox(ClockPlayer& player)
    {
        // Only pixels lighter than 200 count, so the dark background drops out and the box bounds
        // the white text; with no such pixel the box stays empty.
        const QImage shot = player.Image1->grab().toImage();
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() > 200)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QTemporaryDir m_dir;
    // Starts at 2008-08-06 23:30:00 and moves only when a test advances or sets it.
    ManualPlaybackClock m_clock{at(2008, 8, 6, 23, 30)};
};

TEST_F(ClockPlayerTest, DigitalClockDrawsTheTimeCentredEverySecondClearingTheArea)
{
    auto player = makePlayer(1, {"YYYY年MM月DD日 hh:mm:ss", ""});
    ASSERT_TRUE(player->StartClock());
    EXPECT_TRUE(player->Timer2->isActive());
    EXPECT_EQ(player->Timer2->interval(), 1000);
    EXPECT_TRUE(player->shownText().isEmpty()) << "the first text comes with the first tick";

    // 1400 ms puts the clock at 23:30:01.400, 600 ms before the next second, so the interval of
    // 610 lands 10 ms after it.
    m_clock.advance(1400);
    QMetaObject::invokeMethod(player->Timer2, "timeout");
    EXPECT_EQ(player->shownText(), "2008年08月06日 23:30:01");
    EXPECT_EQ(player->Timer2->interval(), 610) << "the next step just after the next second";
    const QRect wide = whiteBox(*player);
    ASSERT_FALSE(wide.isEmpty());
    // The centre of the 400 by 120 rectangle is (200, 60).
    EXPECT_NEAR(wide.center().x(), 200, 4);
    EXPECT_NEAR(wide.center().y(), 60, 8);

    // A narrower text leaves nothing of the wider one at its edges.
    player->LoadSettings([] {
        WINDOW_REC rec;
        rec.Mode = pmClock;
        rec.Effect = 1;
        rec.Rect = {0, 0, 400, 120};
        rec.Sources = {"hh:mm", ""};
        SpecToFont(QStringLiteral("\"黑体\"/[]/20/16777215"), rec.Font);
        return rec;
    }());
    // The same player is reloaded and restarted; 600 ms more brings the clock to exactly 23:30:02.
    ASSERT_TRUE(player->StartClock());
    m_clock.advance(600);
    QMetaObject::invokeMethod(player->Timer2, "timeout");
    EXPECT_EQ(player->shownText(), "23:30");
    const QRect narrow = whiteBox(*player);
    // The narrow box must sit at least 20 pixels inside the wide one on each side, so any pixels
    // left of the old text would fail it.
    EXPECT_GT(narrow.left(), wide.left() + 20);
    EXPECT_LT(narrow.right(), wide.right() - 20);
}

TEST_F(ClockPlayerTest, ATerminalsDailyCountdownMovesOnAtMidnightAPreviewKeepsItsDay)
{
    // Both players start at 23:30 on 2008-08-06, 1.5 hours past the 22:00 target, which shows 1,
    // counting up.
    auto terminal = makePlayer(2, {"还有%h小时[22:00:00]", ""}, true);
    auto preview = makePlayer(2, {"还有%h小时[22:00:00]", ""}, false);
    ASSERT_TRUE(terminal->StartClock());
    ASSERT_TRUE(preview->StartClock());
    EXPECT_EQ(terminal->countdownUnit(), cuHours);
    // The bracketed target is gone from the stored format, and %h has become a %d where the number
    // goes.
    EXPECT_EQ(terminal->clockFormat(), "还有%d小时");
    for (ClockPlayer* player : {terminal.get(), preview.get()})
        QMetaObject::invokeMethod(player->Timer2, "timeout");
    EXPECT_EQ(terminal->shownText(), "还有1小时");
    EXPECT_EQ(preview->shownText(), "还有1小时");

    // The terminal now counts to 22:00 on the 7th, 1.5 hours away; the preview still counts from
    // 22:00 on the 6th, 22.5 hours ago, which truncates to 22.
    m_clock.setNow(at(2008, 8, 7, 20, 30)); // the next evening
    for (ClockPlayer* player : {terminal.get(), preview.get()})
        QMetaObject::invokeMethod(player->Timer2, "timeout");
    EXPECT_EQ(terminal->shownText(), "还有1小时") << "counts down to today's 22:00";
    EXPECT_EQ(preview->shownText(), "还有22小时") << "counts up from the day it was opened";
}

TEST_F(ClockPlayerTest, BackgroundPictureAtNaturalSizeAndFailures)
{
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    ASSERT_TRUE(picture.save(m_dir.path() + "/back.png"));
    // The 50 by 30 picture is drawn from the top-left without scaling, so (10, 10) is inside it
    // and (390, 110) is outside.
    auto player = makePlayer(1, {"hh", "[F]back.png"}, false, true);
    ASSERT_TRUE(player->StartClock());
    QMetaObject::invokeMethod(player->Timer2, "timeout");
    const QImage shot = player->Image1->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 200, 0)) << "the picture, not stretched";
    EXPECT_EQ(shot.pixelColor(390, 110), QColor(0x80, 0, 0)) << "beyond it the background";

    struct Case {
        int effect;
        QStringList sources;
        bool picture;
    };
    // One failure is a picture file that does not exist; the other is the one-digit month the
    // parser refuses.
    const Case failures[] = {
        {1, {"hh", "[F]missing.png"}, true},
        {2, {"%D天[2008-8-8]", ""}, false},
    };
    for (const Case& c : failures) {
        auto failing = makePlayer(c.effect, c.sources, false, c.picture);
        QStringList failed;
        QObject::connect(failing.get(), &Player::failed,
                         [&failed](const QString& message) { failed << message; });
        EXPECT_FALSE(failing->StartClock());
        // StartClock reports false, and exactly one failed signal, carrying a message, is emitted
        // for the same failure.
        ASSERT_EQ(failed.size(), 1);
        EXPECT_FALSE(failed.at(0).isEmpty());
        EXPECT_FALSE(failing->Timer2->isActive()) << "no clock runs";
    }
}

TEST_F(ClockPlayerTest, TheDefaultAnalogClockIsADialDrawnHere)
{
    // Effect 0 with an .swf source still gives a dial the player draws itself, without the timer
    // the text clocks run.
    auto player = makePlayer(0, {"[F]own.swf"}, false, true);
    ASSERT_TRUE(player->StartClock());
    EXPECT_TRUE(player->drawsDial());
    EXPECT_FALSE(player->Timer2->isActive());
    const QImage shot = player->Image1->grab().toImage();
    // 40 pixels above the centre (200, 60) lies on the face, while the corner is black rather than
    // the BgColor that makePlayer sets.
    EXPECT_GT(shot.pixelColor(200, 60 - 40).lightness(), 150) << "the face at the centre";
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
}

} // namespace

/*
 * Checks the fault journal's line format and the health reply's wire format by round-tripping
 * values through them. A FaultRecord becomes five quoted GB18030 fields (time, kind, window,
 * subject, detail) through toLine, and fromLine reads them back. On every refused line shown here,
 * hasRecordShape agrees with fromLine. TerminalHealth writes an HOK reply of name=value items and
 * parses it back, leaving unset any item it cannot read. Line breaks in free text, and commas in
 * reply items, turn into spaces so that no field or item spills over.
 */
#include "core/faultrecord.h"
#include "core/textcodec.h"
#include "core/wirehealth.h"

#include <gtest/gtest.h>

namespace
{

using namespace quorvel;

// Dereferences the parsed optional without a check, so every text passed here must be a
// well-formed time.
QDateTime at(const char* text)
{
    return *PlayRecord::parseTime(QString::fromLatin1(text));
}

TEST(FaultRecord, LineRoundTripsAwkwardDetails)
{
    // The subject holds quotes and a comma, and the detail holds a CR LF pair, so quoting and
    // line-break handling are tested together.
    const FaultRecord skip{at("2026-12-13 09:00:00"), QString::fromLatin1(FaultRecord::Skip), 2,
                           QStringLiteral("大厅 \"新\",clip.mp4"),
                           QStringLiteral("decoder failed\r\nat frame 3")};
    const QByteArray line = skip.toLine();
    // Quotes inside a field are doubled, and CR and LF each become one space, which is why the
    // detail shows two spaces.
    EXPECT_EQ(line, toGb18030(QStringLiteral(
                        "\"2026-12-13 09:00:00\",\"skip\",\"2\",\"大厅 \"\"新\"\",clip.mp4\","
                        "\"decoder failed  at frame 3\"")));
    EXPECT_TRUE(FaultRecord::hasRecordShape(line));
    const std::optional<FaultRecord> back = FaultRecord::fromLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->subject, skip.subject);
    // The round trip is lossy only here: the line break comes back as spaces.
    EXPECT_EQ(back->detail, QStringLiteral("decoder failed  at frame 3"));
    EXPECT_EQ(back->window, 2);

    // No window is an empty field; a subject is cut to its bound.
    const FaultRecord start{at("2026-12-13 08:00:00"),
                            QString::fromLatin1(FaultRecord::Start),
                            0,
                            QString(5000, u'x'),
                            {}};
    // A window of 0 is written as an empty field and read back as 0, and the 5000-character
    // subject comes back cut to MaxSubjectChars.
    const std::optional<FaultRecord> started = FaultRecord::fromLine(start.toLine());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->window, 0);
    EXPECT_EQ(started->subject.size(), FaultRecord::MaxSubjectChars);
}

TEST(FaultRecord, LinesOfOtherShapesAreRefused)
{
    // Both fromLine and hasRecordShape refuse each of these: a wrong item count, an unclosed
    // quote, an impossible month, a kind with a space in it, a non-numeric window, and an
    // eight-item play record.
    for (const char* line : {
             "",
             "\"2026-12-13 09:00:00\",\"skip\",\"2\",\"a\"",             // four items
             "\"2026-12-13 09:00:00\",\"skip\",\"2\",\"a\",\"b\",\"c\"", // six
             "\"2026-12-13 09:00:00\",\"skip\",\"2\",\"a\",\"b",         // cut inside quotes
             "\"2026-13-13 09:00:00\",\"skip\",\"2\",\"a\",\"b\"",       // no such month
             "\"2026-12-13 09:00:00\",\"Skip now\",\"2\",\"a\",\"b\"",   // kind no word
             "\"2026-12-13 09:00:00\",\"skip\",\"zwei\",\"a\",\"b\"",    // window no number
             "\"2026-12-12 09:00:00\",\"2026-12-12 09:00:05\",\"shop\",\"2\",\"2\",\"a\","
             "\"played\",\"\"", // a play record
         }) {
        EXPECT_FALSE(FaultRecord::fromLine(QByteArray(line))) << line;
        EXPECT_FALSE(FaultRecord::hasRecordShape(QByteArray(line))) << line;
    }
    // A kind this reader does not know is kept: newer agents may write more.
    EXPECT_TRUE(FaultRecord::fromLine(
        QByteArrayLiteral("\"2026-12-13 09:00:00\",\"overheat\",\"\",\"81.0\",\"\"")));
}

TEST(FaultRecord, RequestLine)
{
    PlayRecord::Range range{at("2026-12-13 00:00:00"), {}};
    // With no until time the request carries only the since time after FLT. With one, both times
    // follow, separated by a comma.
    EXPECT_EQ(FaultRecord::requestLine(range), "FLT,2026-12-13 00:00:00");
    range.until = at("2026-12-14 00:00:00");
    EXPECT_EQ(FaultRecord::requestLine(range), "FLT,2026-12-13 00:00:00,2026-12-14 00:00:00");
    // parseRange takes a single time alone and refuses free text.
    EXPECT_TRUE(FaultRecord::parseRange(u"2026-12-13 00:00:00"));
    EXPECT_FALSE(FaultRecord::parseRange(u"yesterday"));
}

TEST(TerminalHealth, ReplyRoundTripsAndUnknownsStayUnknown)
{
    wire::TerminalHealth health;
    health.version = QStringLiteral("1.2.0");
    health.uptimeSeconds = 3600;
    health.time = at("2026-12-13 10:00:00");
    health.freeBytes = 52428800;
    health.totalBytes = 104857600;
    health.memoryFreeBytes = 812000000;
    health.load1 = 0.42;
    health.players = 3;
    health.restartsLastHour = 1;
    const QByteArray reply = health.toReply();
    // Items come in a fixed order, and unset temperature and last fault still appear, with empty
    // values.
    EXPECT_EQ(reply, "HOK,version=1.2.0,uptime=3600,time=2026-12-13 10:00:00,free=52428800,"
                     "total=104857600,memfree=812000000,load=0.42,temp=,players=3,restarts=1,"
                     "lastfault=");
    const std::optional<wire::TerminalHealth> back = wire::TerminalHealth::fromReply(reply);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, health);
    // 52428800 free of 104857600 total gives exactly 50.0 percent.
    EXPECT_DOUBLE_EQ(*back->freePercent(), 50.0);
    // items counts the eleven name=value items that follow the HOK tag.
    EXPECT_EQ(wire::TerminalHealth::items(reply).size(), 11);

    // Order free, unknown names ignored, bad values unknown.
    const std::optional<wire::TerminalHealth> odd = wire::TerminalHealth::fromReply(
        "HOK,fans=2,restarts=-4,temp=48.5,uptime=x,lastfault=2026-12-13 09:58:01");
    ASSERT_TRUE(odd);
    // A negative restart count and a non-numeric uptime leave their fields unset instead of
    // refusing the whole reply, and the unknown fans item is ignored.
    EXPECT_FALSE(odd->restartsLastHour);
    EXPECT_FALSE(odd->uptimeSeconds);
    EXPECT_DOUBLE_EQ(*odd->temperature, 48.5);
    EXPECT_EQ(odd->lastFault, at("2026-12-13 09:58:01"));
    // Without both free and total there is nothing to divide, so freePercent stays unset.
    EXPECT_FALSE(odd->freePercent());

    // The display's driver, after the rest, only from an agent that tells it;
    // its reason never breaks the line.
    health.display = QStringLiteral("ddc");
    health.displayState = QStringLiteral("failed");
    // The error text holds quotes, a comma and a newline. The comma and newline each become a
    // space, and the quotes pass through as they are.
    health.displayError = QStringLiteral("\"ddcutil setvcp d6 1\" ended with 1: no monitor,\nbus 5");
    const QByteArray told = health.toReply();
    EXPECT_EQ(told, reply + ",display=ddc,displaystate=failed,"
                            "displayerror=\"ddcutil setvcp d6 1\" ended with 1: no monitor  bus 5");
    const std::optional<wire::TerminalHealth> display = wire::TerminalHealth::fromReply(told);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->displayState, "failed");
    EXPECT_EQ(display->displayError, "\"ddcutil setvcp d6 1\" ended with 1: no monitor  bus 5");

    // The clock's items, after those, only from an agent that reads them;
    // a sync group's comma never breaks the line.
    health.clockSource = QStringLiteral("chrony");
    health.clockSynchronised = false;
    health.clockOffsetSeconds = -0.0123456;
    health.syncGroup = QStringLiteral("hall,east");
    const QByteArray clock = health.toReply();
    // The offset -0.0123456 is written to six decimals as -0.012346, and a false sync renders as
    // no.
    EXPECT_EQ(clock, told + ",clocksync=no,clockoffset=-0.012346,clocksource=chrony,"
                            "syncgroup=hall east");
    const std::optional<wire::TerminalHealth> clockBack = wire::TerminalHealth::fromReply(clock);
    ASSERT_TRUE(clockBack);
    EXPECT_EQ(clockBack->clockSynchronised, false);
    // The offset reads back as the rounded value, not the one set.
    EXPECT_DOUBLE_EQ(*clockBack->clockOffsetSeconds, -0.012346);
    EXPECT_EQ(clockBack->syncGroup, "hall east");
    const std::optional<wire::TerminalHealth> unknownClock =
        wire::TerminalHealth::fromReply("HOK,clocksync=maybe,clockoffset=,clocksource=kernel");
    ASSERT_TRUE(unknownClock);
    // An unrecognised clocksync value and an empty offset both leave their fields unset.
    EXPECT_FALSE(unknownClock->clockSynchronised);
    EXPECT_FALSE(unknownClock->clockOffsetSeconds);

    // The first item must be exactly the HOK tag, so another tag is refused, and so is HOKAY with
    // no comma.
    EXPECT_FALSE(wire::TerminalHealth::fromReply("STB,shop"));
    EXPECT_FALSE(wire::TerminalHealth::fromReply("HOKAY"));
}

} // namespace

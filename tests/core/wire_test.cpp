/*
 * Checks the quorvel::wire line protocol. It covers parseRequest's recognition of three-letter
 * commands and the format and parse pairs for file, listing, space, digest, resumable-upload,
 * fetch and play-at lines. It also covers LineReader, which splits a byte stream into lines and
 * hands out raw bytes that follow a line on request. Most tests format a value, parse it back and
 * compare fields, then feed malformed lines that must be refused. Names travel as GB18030 bytes,
 * made here with toGb18030.
 */
#include "core/textcodec.h"
#include "core/wire.h"
#include "core/wirefetch.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::wire;

TEST(Wire, RecognisesRequests)
{
    // Each case gives a line, the expected kind and the expected argument. The command is the
    // first three bytes, compared with case ("hlo" is Unknown). Commands without an argument allow
    // nothing after them ("HLO ", "DIRX", "HLT,"). Commands that take one skip the fourth byte
    // whatever it is ("PLYxhall" gives "hall", "DELabc" gives "bc") and trim the rest. FIL is
    // recognised with an empty argument.
    struct Case {
        const char* line;
        RequestKind kind;
        const char* argument;
    } cases[] = {
        {"HLO", RequestKind::Hello, ""},
        {"hlo", RequestKind::Unknown, ""},
        {"HLO ", RequestKind::Unknown, ""},
        {" HLO", RequestKind::Unknown, ""},
        {"BEG", RequestKind::Begin, ""},
        {"STP", RequestKind::Stop, ""},
        {"SHD", RequestKind::Shutdown, ""},
        {"REB", RequestKind::Reboot, ""},
        {"DAT", RequestKind::TemplateUpload, ""},
        {"SCH", RequestKind::ScheduleUpload, ""},
        {"DIR", RequestKind::Directory, ""},
        {"DIRX", RequestKind::Unknown, ""},
        {"SPA", RequestKind::Space, ""},
        {"HLT", RequestKind::Health, ""},
        {"HLT,", RequestKind::Unknown, ""},
        {"FLT,2026-12-13 09:00:00", RequestKind::Faults, "2026-12-13 09:00:00"},
        {"PLY,hall", RequestKind::Play, "hall"},
        {"PLY,", RequestKind::Play, ""},
        {"PLY", RequestKind::Play, ""},
        {"PLYxhall", RequestKind::Play, "hall"},
        {"PLY,  hall \t", RequestKind::Play, "hall"},
        {"ply,hall", RequestKind::Unknown, ""},
        {"FEX,D:\\media\\a.mp4", RequestKind::FileExists, "D:\\media\\a.mp4"},
        {"DELabc", RequestKind::Delete, "bc"},
        {"DEL,*.*", RequestKind::Delete, "*.*"},
        {"TIM,2026/12/11 15:30:00", RequestKind::Time, "2026/12/11 15:30:00"},
        {"FIL,\"a.mp4\",3", RequestKind::File, ""},
        {"PL", RequestKind::Unknown, ""},
        {"", RequestKind::Unknown, ""},
        {"XYZ", RequestKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        const Request r = parseRequest(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        // Arguments are compared as raw bytes, so trimming has to remove tabs as well as spaces ("
        // hall \t" gives "hall").
        EXPECT_EQ(r.argument, QByteArray(c.argument)) << c.line;
    }
}

TEST(Wire, FileLine)
{
    // The name holds a space and a comma, which the quotes must keep inside the name field.
    const QString name = QString::fromUtf8("大厅 视频,1.mp4");
    const QByteArray line = formatFileLine(name, 8193);
    // The name goes out in GB18030 between double quotes, followed by a comma and the size in
    // decimal.
    EXPECT_EQ(line, "FIL,\"" + toGb18030(name) + "\",8193");
    auto header = parseFileLine(line);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->name, name);
    EXPECT_EQ(header->size, 8193);

    // Spaces just inside the quotes are trimmed from the name.
    EXPECT_EQ(parseFileLine("FIL,\" padded \",0")->name, "padded");
    // A negative size parses as it is.
    EXPECT_EQ(parseFileLine("FIL,\"a\",-5")->size, -5);
    EXPECT_FALSE(parseFileLine("FIL,\"a\""));
    EXPECT_FALSE(parseFileLine("FIL,\"a\",12x"));
    // 4294967296 is 2^32 and is refused, as is a missing or non-numeric size.
    EXPECT_FALSE(parseFileLine("FIL,\"a\",4294967296"));
}

TEST(Wire, ListingAndSpaceLines)
{
    const ListingEntry entry{QString::fromUtf8("通知.mb"), 1234, 0x5D8B7BD6u};
    const QByteArray line = formatListingLine(entry);
    // Every field is quoted, and the time is written as its signed 32-bit reading. 0x5D8B7BD6 is
    // below 2^31, so here that matches its unsigned value; a time at or above 2^31 would be
    // written as a negative number.
    EXPECT_EQ(line, "\"" + toGb18030(entry.name) + "\",\"1234\",\"" +
                        QByteArray::number(qint32(0x5D8B7BD6u)) + "\"");
    auto back = parseListingLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, entry.name);
    EXPECT_EQ(back->size, 1234);
    EXPECT_EQ(back->dosTime, entry.dosTime);
    // A size that is not a number refuses the whole line.
    EXPECT_FALSE(parseListingLine("\"a\",\"x\",\"1\""));

    // Both figures are 64-bit: 107374182400 does not fit in 32 bits. A negative free figure passes
    // through unchanged.
    EXPECT_EQ(formatSpaceReply(107374182400LL, -1000), "SOK,107374182400,-1000");
    auto space = parseSpaceReply("SOK,107374182400,-1000");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->totalBytes, 107374182400LL);
    EXPECT_EQ(space->freeBytes, -1000);
    // A reply other than the SOK form gives no value.
    EXPECT_FALSE(parseSpaceReply("SFA"));
}

TEST(Wire, LineReaderFramesLinesAndBlocks)
{
    LineReader reader;
    QByteArray line;
    // Without a line end the bytes stay held and the reader asks for more.
    reader.append("HL");
    EXPECT_EQ(reader.takeLine(&line), LineReader::Status::NeedMore);
    // One append carries an LF end, CR LF ends and, after the FIL line, five raw content bytes.
    reader.append("O\r\nSTP\nFIL,\"a\",5\r\nhello\r\nDIR\r\n");
    ASSERT_EQ(reader.takeLine(&line), LineReader::Status::Line);
    EXPECT_EQ(line, "HLO");
    ASSERT_EQ(reader.takeLine(&line), LineReader::Status::Line);
    EXPECT_EQ(line, "STP");
    ASSERT_EQ(reader.takeLine(&line), LineReader::Status::Line);
    EXPECT_EQ(line, "FIL,\"a\",5");
    // Raw content that came in the same packet as the line is not lost.
    EXPECT_EQ(reader.takeBytes(5), "hello");
    // takeBytes takes an exact count with no line handling. The CR LF after the content has to be
    // taken as two bytes before the next line can be read.
    EXPECT_EQ(reader.takeBytes(2), "\r\n");
    ASSERT_EQ(reader.takeLine(&line), LineReader::Status::Line);
    EXPECT_EQ(line, "DIR");
    // After the last line nothing is left buffered.
    EXPECT_EQ(reader.buffered(), 0);
    // frameLine adds CR LF to an outgoing line.
    EXPECT_EQ(frameLine("SOK"), "SOK\r\n");
}

TEST(Wire, LineReaderLimit)
{
    QByteArray line;
    LineReader exact;
    // A line of exactly MaxLineBytes, not counting its CR LF, is accepted whole.
    exact.append(QByteArray(MaxLineBytes, 'a') + "\r\n");
    ASSERT_EQ(exact.takeLine(&line), LineReader::Status::Line);
    EXPECT_EQ(line.size(), MaxLineBytes);

    LineReader longer;
    // One byte more is TooLong even though its line end has arrived.
    longer.append(QByteArray(MaxLineBytes + 1, 'a') + "\n");
    EXPECT_EQ(longer.takeLine(&line), LineReader::Status::TooLong);

    LineReader endless;
    // MaxLineBytes + 2 bytes with no line end already count as TooLong, so the reader does not
    // wait for an end that may never come.
    endless.append(QByteArray(MaxLineBytes + 2, 'a'));
    EXPECT_EQ(endless.takeLine(&line), LineReader::Status::TooLong);
}

namespace quorvel::wire {
namespace {

TEST(Wire, DigestAndResumableLinesGoBothWays)
{
    const QStringList names{QStringLiteral("片头 1.avi"), QStringLiteral("a,b.jpg"),
                            QStringLiteral("Z:\\共享\\x.avi")};
    // Names with a space, a comma and a backslash path survive the DIG request and come back in
    // order.
    EXPECT_EQ(parseDigestRequest(formatDigestRequest(names)), names);
    // "DIG" with no names gives an empty list rather than no value.
    EXPECT_EQ(parseDigestRequest("DIG"), QStringList());
    EXPECT_EQ(parseRequest("DIG,\"a\"").kind, RequestKind::Digests);
    // FUP with a quoted name, a size and a 64-character hex digest is a resumable upload.
    EXPECT_EQ(parseRequest("FUP,\"a\",1," + QByteArray(64, 'a')).kind, RequestKind::ResumableFile);

    const QByteArray digest(64, 'c');
    // 5LL << 30 is 5 GiB, past 32 bits, so sizes in digest lines are 64-bit.
    const DigestEntry held{QStringLiteral("片 头.avi"), 5LL << 30, digest};
    const std::optional<DigestEntry> back = parseDigestLine(formatDigestLine(held));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, held.name);
    EXPECT_EQ(back->size, held.size);
    EXPECT_EQ(back->sha256, digest);
    // Size -1 with an empty digest is accepted and reads back as -1. The cases below are refused:
    // -2, an empty or short digest with size 5, a missing size, and a line that is not one.
    const std::optional<DigestEntry> none = parseDigestLine(formatDigestLine({QStringLiteral("x"), -1, {}}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size, -1);
    for (const QByteArray bad : {QByteArray("\"x\",5,"), QByteArray("\"x\",5,abc"),
                                 QByteArray("\"x\",-2,"), QByteArray("\"x\""), QByteArray("+")})
        EXPECT_FALSE(parseDigestLine(bad)) << bad.constData();

    // 3LL << 31 is 6 GiB.
    const ResumableHeader header{QStringLiteral("大 片.avi"), 3LL << 31, QByteArray(64, 'f')};
    const std::optional<ResumableHeader> read = parseResumableLine(formatResumableLine(header));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, header.name);
    EXPECT_EQ(read->size, header.size);
    EXPECT_EQ(read->sha256, header.sha256);
    // An uppercase digest is accepted and stored in lowercase.
    EXPECT_EQ(parseResumableLine("FUP,\"a\",1," + QByteArray(64, 'A'))->sha256, QByteArray(64, 'a'));
    // FUO carries the byte offset to resume from. An empty offset, a negative one, trailing junk
    // or another command gives no value.
    EXPECT_EQ(parseUploadFrom("FUO,123"), 123);
    for (const QByteArray bad : {QByteArray("FUO,"), QByteArray("FUO,-1"), QByteArray("FUO,1x"),
                                 QByteArray("FUD")})
        EXPECT_FALSE(parseUploadFrom(bad)) << bad.constData();
}

TEST(Wire, FetchListsAndStatusLinesGoBothWays)
{
    EXPECT_EQ(parseRequest("FCH").kind, RequestKind::Fetch);
    // FCH takes no argument, so "FCH,x" is Unknown.
    EXPECT_EQ(parseRequest("FCH,x").kind, RequestKind::Unknown);
    EXPECT_EQ(parseRequest("FCS,\"a\"").kind, RequestKind::FetchStatus);

    // The name holds a space, a comma and double quotes, all of which must survive the quoting for
    // the entry to read back equal.
    const FetchEntry clip{QStringLiteral("片 头,\"1\".avi"), 3LL << 31, QByteArray(64, 'e')};
    EXPECT_EQ(parseFetchEntry(formatFetchEntry(clip)), clip);
    // As with FUP, an uppercase digest reads back in lowercase.
    EXPECT_EQ(parseFetchEntry("\"a\",1," + QByteArray(64, 'B'))->sha256, QByteArray(64, 'b'));
    // Refused here: a short digest, a negative or non-numeric size, an empty name, a missing
    // digest, and extra fields after the digest.
    for (const QByteArray& bad :
         {QByteArray("\"a\",1,abc"), QByteArray("\"a\",-1,") + QByteArray(64, 'a'),
          QByteArray("\"a\",x,") + QByteArray(64, 'a'), QByteArray("\"\",1,") + QByteArray(64, 'a'),
          QByteArray("\"a\",1"), QByteArray("\"a\",1,") + QByteArray(64, 'a') + ",more"})
        EXPECT_FALSE(parseFetchEntry(bad)) << bad.constData();

    // A status line holds a name, a state, two counts and a message, and this message itself
    // contains quotes and a comma.
    const FetchStatusLine failed{QStringLiteral("a,b.avi"), FetchState::Failed, 1024, 4096,
                                 QStringLiteral("store sent \"other\" bytes, dropped")};
    EXPECT_EQ(parseFetchStatusLine(formatFetchStatusLine(failed)), failed);
    const FetchStatusLine done{QStringLiteral("x.jpg"), FetchState::Done, 5, 5, {}};
    // The state is written as a lowercase word, and an empty message leaves no trailing comma
    // after the second count.
    EXPECT_EQ(formatFetchStatusLine(done), QByteArray("\"x.jpg\",done,5,5"));
    EXPECT_EQ(parseFetchStatusLine(formatFetchStatusLine(done)), done);
    // Refused here: an unknown state word, a negative count, a missing count, and a line that is
    // not one.
    for (const QByteArray& bad : {QByteArray("\"x\",gone,1,1"), QByteArray("\"x\",done,-1,1"),
                                 QByteArray("\"x\",done,1"), QByteArray(".")})
        EXPECT_FALSE(parseFetchStatusLine(bad)) << bad.constData();

    const QStringList names{QStringLiteral("片头 1.avi"), QStringLiteral("a,b.jpg")};
    EXPECT_EQ(parseFetchStatusRequest(formatFetchStatusRequest(names)), names);
    // A line of another command gives no value, even though its quoted-name syntax is the same.
    EXPECT_FALSE(parseFetchStatusRequest("DIG,\"a\""));
}

} // namespace
} // namespace quorvel::wire

TEST(Wire, PlayAtLine)
{
    // The name is GB18030 bytes and holds a comma.
    const QByteArray name = toGb18030(QString::fromUtf8("大厅,左"));
    const QByteArray line = formatPlayAt(1765600000123, name);
    // The line is "PLA", the instant in decimal, then the name bytes as given, without quotes.
    EXPECT_EQ(line, "PLA,1765600000123," + name);
    EXPECT_EQ(parseRequest(line).kind, RequestKind::PlayAt);
    const auto read = parsePlayAt(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->startMs, 1765600000123);
    EXPECT_EQ(read->name, name); // a comma in the name stays in the name

    // The instant must be unsigned decimal digits of bounded length, and a name must follow. Only
    // "PLA," begins such a line.
    struct Case {
        const char* line;
        bool read;
    } cases[] = {
        {"PLA,0,hall", true},
        {"PLA,12,  hall \t", true},
        {"PLA,,hall", false},        // no instant
        {"PLA,-5,hall", false},      // no sign
        {"PLA,12x,hall", false},     // not a number
        {"PLA,1234567890123456,hall", false}, // beyond any sensible instant
        {"PLA,12", false},           // no name at all
        {"PLAX12,hall", false},
        {"PLY,12,hall", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePlayAt(c.line).has_value(), c.read) << c.line;
    // The name is trimmed of spaces and tabs on both ends.
    EXPECT_EQ(parsePlayAt("PLA,12,  hall \t")->name, "hall");
}

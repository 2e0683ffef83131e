/*
 * Tests window records and the [WindowN] sections that hold them in a ProfileFile template. It
 * covers the defaults from NewWindowRec, the key order WriteWindowSection writes, and what
 * ReadWindowSection reads back. It also covers how ReadWindowSection falls back to defaults,
 * bounds values and throws ConvertError, and how source items carry their tags. Most round trips
 * go through saveAndReopen: the saved bytes are decoded as GB18030 and split into lines, so the
 * exact keys can be compared before ReadWindowSection parses the reopened file.
 */
#include "model/converterror.h"
#include "model/sourceitem.h"
#include "model/windowrec.h"
#include "core/profilefile.h"
#include "core/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Saves `ini` to a real file and reads it back, as a template is reopened.
ProfileFile saveAndReopen(const ProfileFile& ini, const QString& path, QByteArray* bytes = nullptr)
{
    // Works on a copy, so the caller's ProfileFile keeps its own path.
    ProfileFile copy = ini;
    copy.setPath(path);
    QString error;
    // EXPECT rather than ASSERT: a failed save is reported and the reopened file then simply lacks
    // the keys.
    EXPECT_TRUE(copy.save(&error)) << error.toStdString();
    if (bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        *bytes = file.readAll();
    }
    // Reopens from disk, so reading goes through the parsing of the saved bytes rather than the
    // in-memory copy.
    return ProfileFile(path);
}

QStringList keyLines(const QByteArray& bytes)
{
    // Lines end in CRLF; empty parts are skipped, so blank lines never show up in the comparisons.
    QStringList lines = fromGb18030(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines;
}

} // namespace

TEST(WindowRec, NewRecordHasAllocationDefaults)
{
    WindowRecPtr rec = NewWindowRec();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Rect, WindowRect{});
    EXPECT_EQ(rec->Mode, pmText);
    EXPECT_EQ(rec->Effect, 0);
    EXPECT_FALSE(rec->RandomEffect);
    EXPECT_EQ(rec->Speed, 50);
    EXPECT_EQ(rec->HorizMargin, 0);
    EXPECT_EQ(rec->VertMargin, 0);
    EXPECT_EQ(rec->BgColor, clBlack);
    EXPECT_TRUE(rec->Sources.isEmpty());
    EXPECT_FALSE(rec->Loop);
    // FreeWindowRec takes the pointer by reference and leaves it empty, as the next line checks.
    FreeWindowRec(rec);
    EXPECT_FALSE(rec);
}

TEST(WindowSection, WritesKeysInOrderAndReadsBackThreeSources)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WindowRecPtr rec = NewWindowRec();
    rec->Rect = {1, 2, 3, 4}; // stale: the panel's place on the screen wins
    rec->Mode = pmUniversal;
    rec->Effect = 2;
    rec->RandomEffect = true;
    rec->Speed = 80;
    rec->HorizMargin = 5;
    rec->VertMargin = -6;
    // The spec is quoted family, bracketed style, size and colour; 65280 is 0x00FF00, and
    // FontToSpec later gives back the same text.
    SpecToFont(QStringLiteral("\"宋体\"/[粗体]/16/65280"), rec->Font);
    rec->BgColor = 0x00FF00;
    rec->Loop = true;
    rec->Sources = {QStringLiteral("[F]/srv/media/片头.avi"), QStringLiteral("[U]http://example.org/"),
                    QStringLiteral("[F]D:\\notices\\today.txt")};

    ProfileFile ini;
    // A key of another section written first stays ahead of the window's section in the saved
    // file.
    ini.writeInteger(u"Panel1", u"ShowId", 3);
    WriteWindowSection(ini, 3, {187, 0, 603, 539}, rec.get());
    // A null record writes nothing: no [Window4] appears in the expected lines.
    WriteWindowSection(ini, 4, {0, 0, 1, 1}, nullptr);
    QByteArray bytes;
    const ProfileFile reopened = saveAndReopen(ini, dir.filePath("a.mb"), &bytes);

    // Mode=7 is how pmUniversal is written, and BgColor 0x00FF00 is written in decimal as 65280.
    // Sources are numbered from 0 and come last. No KeepAspect or Wall key is written, since
    // neither was chosen.
    const QStringList expected = {
        "[Panel1]", "ShowId=3", "[Window3]", "Mode=7", "Effect=2", "RandomEeffect=1", "Speed=80",
        "Rectangle=187,0,603,539", "HorizMargin=5", "VertMargin=-6",
        QStringLiteral("Font=\"宋体\"/[粗体]/16/65280"), "Loop=1", "BgColor=65280",
        QStringLiteral("Source_0=[F]/srv/media/片头.avi"), "Source_1=[U]http://example.org/",
        "Source_2=[F]D:\\notices\\today.txt"};
    EXPECT_EQ(keyLines(bytes), expected);

    WINDOW_REC read;
    ReadWindowSection(read, reopened, 3);
    // The rectangle read back is the one passed to WriteWindowSection, not the record's own {1, 2,
    // 3, 4}.
    EXPECT_EQ(read.Rect, (WindowRect{187, 0, 603, 539}));
    EXPECT_EQ(read.Mode, pmUniversal);
    EXPECT_EQ(read.Effect, 2);
    EXPECT_TRUE(read.RandomEffect);
    EXPECT_EQ(read.Speed, 80);
    EXPECT_EQ(read.HorizMargin, 5);
    EXPECT_EQ(read.VertMargin, -6);
    EXPECT_EQ(FontToSpec(read.Font), QStringLiteral("\"宋体\"/[粗体]/16/65280"));
    EXPECT_EQ(read.BgColor, 0x00FF00);
    EXPECT_TRUE(read.Loop);
    EXPECT_EQ(read.Sources, rec->Sources);
}

// Keeping the aspect is one key more, written only when chosen: a template
// that never chose it is written as before and reads back stretched.
TEST(WindowSection, KeepAspectIsWrittenOnlyWhenChosenAndReadsBack)
{
    QTemporaryDir dir;
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        WindowRecPtr rec = NewWindowRec();
        rec->Mode = pmVideo;
        rec->KeepAspect = keep;
        rec->Sources = {QStringLiteral("[F]a.avi")};
        ProfileFile ini;
        WriteWindowSection(ini, 1, {0, 0, 400, 800}, rec.get());
        QByteArray bytes;
        const ProfileFile reopened = saveAndReopen(ini, dir.filePath("k.mb"), &bytes);
        const QStringList lines = keyLines(bytes);
        // KeepAspect=1 appears only when keep is true, and KeepAspect=0 never appears, so a false
        // value is left to the reader's default.
        EXPECT_EQ(lines.contains(QStringLiteral("KeepAspect=1")), keep);
        EXPECT_FALSE(lines.contains(QStringLiteral("KeepAspect=0")));
        // The new key goes before the sources, which stay the last lines.
        EXPECT_EQ(lines.last(), QStringLiteral("Source_0=[F]a.avi"));
        WINDOW_REC read;
        ReadWindowSection(read, reopened, 1);
        EXPECT_EQ(read.KeepAspect, keep);
    }
}

TEST(WindowSection, MissingSectionReadsAsDefaultTextWindow)
{
    // The file has no [Window1] section at all.
    ProfileFile ini = ProfileFile::fromBytes("[Common]\r\nWindows Number=1\r\n");
    WINDOW_REC rec;
    rec.Sources = {QStringLiteral("[T]kept\r\n")}; // sources are appended, not replaced
    ReadWindowSection(rec, ini, 1);
    EXPECT_EQ(rec.Mode, pmText);
    EXPECT_EQ(rec.Effect, 0);
    // Unlike NewWindowRec, a missing section reads with RandomEffect and Loop both true.
    EXPECT_TRUE(rec.RandomEffect);
    EXPECT_EQ(rec.Speed, 50);
    EXPECT_TRUE(rec.Loop);
    EXPECT_EQ(rec.BgColor, 0);
    EXPECT_EQ(rec.Rect, WindowRect{});
    EXPECT_EQ(rec.Font.font.family(), QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(rec.Font.font.pointSize(), 14);
    EXPECT_EQ(rec.Font.color, 255);
    // Reading appends to the preset list, so the one preset item is all that remains when the
    // section is missing.
    EXPECT_EQ(rec.Sources, QStringList{QStringLiteral("[T]kept\r\n")});
}

TEST(WindowSection, DigitalClockWithoutPictureComesBackWithOneSource)
{
    QTemporaryDir dir;
    WINDOW_REC clock;
    clock.Mode = pmClock;
    clock.Effect = 1;
    // The empty second source stands for no picture. It is still written, as an empty Source_1=
    // key, but it is dropped on reading.
    clock.Sources = {QStringLiteral("hh:mm:ss"), QString()};
    ProfileFile ini;
    WriteWindowSection(ini, 1, {0, 0, 200, 50}, &clock);
    QByteArray bytes;
    const ProfileFile reopened = saveAndReopen(ini, dir.filePath("clock.mb"), &bytes);
    EXPECT_TRUE(keyLines(bytes).contains("Source_1="));

    WINDOW_REC read;
    ReadWindowSection(read, reopened, 1);
    EXPECT_EQ(read.Mode, pmClock);
    EXPECT_EQ(read.Effect, 1);
    EXPECT_EQ(read.Sources, QStringList{QStringLiteral("hh:mm:ss")});
}

TEST(WindowSection, TypedTextKeepsAllItsLinesThroughSaveAndReopen)
{
    QTemporaryDir dir;
    WINDOW_REC text;
    // The typed text holds CRLFs, a line shaped like a section header and one shaped like a key.
    // Writing must encode them so the saved file gains neither.
    const QString typed = QStringLiteral("[T]第一行\r\n[Window9]\r\nSource_1=x\\n\r\n");
    text.Sources = {typed, QStringLiteral("[F]C:\\a\\b.txt"), QStringLiteral("\"quoted\"")};
    ProfileFile ini;
    WriteWindowSection(ini, 2, {}, &text);
    QByteArray bytes;
    const ProfileFile reopened = saveAndReopen(ini, dir.filePath("t.mb"), &bytes);

    // Every line of the file is still a section or a key of window 2.
    for (const QString& line : keyLines(bytes))
        EXPECT_TRUE(line == "[Window2]" || !line.startsWith(u'[')) << line.toStdString();
    EXPECT_FALSE(reopened.sectionExists(u"Window9"));
    // The typed text takes only Source_0, so the file source is still Source_1.
    EXPECT_TRUE(keyLines(bytes).contains("Source_1=[F]C:\\a\\b.txt"));

    WINDOW_REC read;
    ReadWindowSection(read, reopened, 2);
    ASSERT_EQ(read.Sources.size(), 3);
    // The typed text is decoded back exactly, line breaks and all, with its [T] tag.
    EXPECT_EQ(read.Sources[0], typed);
    EXPECT_EQ(sourceTagOf(read.Sources[0]), SourceTag::Text);
    EXPECT_EQ(read.Sources[1], QStringLiteral("[F]C:\\a\\b.txt"));
    EXPECT_EQ(read.Sources[2], QStringLiteral("\"quoted\""));
}

// The wall keys are written only for a wall tile, after the older keys and
// before the sources; a window without them reads back as a whole-clip window.
TEST(WindowSection, WallTileRoundTripsAndIsAbsentWithoutAWall)
{
    QTemporaryDir dir;
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall);
        WindowRecPtr rec = NewWindowRec();
        rec->Mode = pmUniversal;
        rec->Sources = {QStringLiteral("[F]a.avi")};
        if (wall)
            rec->Wall = WallTile{3, 2, 3, 2, 12};
        ProfileFile ini;
        WriteWindowSection(ini, 1, {0, 0, 640, 360}, rec.get());
        QByteArray bytes;
        const ProfileFile reopened = saveAndReopen(ini, dir.filePath("w.mb"), &bytes);
        const QStringList lines = keyLines(bytes);
        // Only the wall keys contain "Wall" in this record, so the filter picks just them.
        const QStringList wallLines = lines.filter(QStringLiteral("Wall"));
        if (wall)
            EXPECT_EQ(wallLines, QStringList({"Wall Columns=3", "Wall Rows=2", "Wall Column=3",
                                              "Wall Row=2", "Wall Bezel=12"}));
        else
            EXPECT_TRUE(wallLines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral("Source_0=[F]a.avi"));
        WINDOW_REC read;
        ReadWindowSection(read, reopened, 1);
        // Without a wall, both records hold no WallTile.
        EXPECT_EQ(read.Wall, rec->Wall);
    }
}

// Wall keys as an operator or another program may leave them in a file, in
// a 200 × 100 window: what reads, and what is refused with the window named.
TEST(WindowSection, WallKeysAreCheckedWhenRead)
{
    struct Case {
        const char* keys;                 // "key=value;key=value"
        // The test's own comment above holds the window at 200 × 100.
        std::optional<WallTile> expected; // none: refused
    };
    const Case cases[] = {
        {"Wall Columns=2;Wall Rows=2;Wall Column=2;Wall Row=1;Wall Bezel=8",
         WallTile{2, 2, 2, 1, 8}},
        // Keys left out read as a wall of one column or row, without bezel.
        {"Wall Columns=2;Wall Column=2", WallTile{2, 1, 2, 1, 0}},
        {"Wall Columns=16;Wall Rows=16;Wall Column=16;Wall Row=16", WallTile{16, 16, 16, 16, 0}},
        // The bezel may be as wide as the tile; its height only counts with
        // more than one row.
        {"Wall Columns=2;Wall Bezel=200", WallTile{2, 1, 1, 1, 200}},
        {"Wall Columns=0", std::nullopt},
        {"Wall Columns=17", std::nullopt},
        {"Wall Rows=17", std::nullopt},
        {"Wall Rows=-2", std::nullopt},
        {"Wall Columns=2;Wall Column=3", std::nullopt},
        {"Wall Rows=2;Wall Row=0", std::nullopt},
        {"Wall Column=2", std::nullopt},
        {"Wall Columns=2;Wall Bezel=-1", std::nullopt},
        {"Wall Columns=2;Wall Bezel=201", std::nullopt},
        {"Wall Rows=2;Wall Bezel=101", std::nullopt},
        {"Wall Columns=two", std::nullopt},
        {"Wall Bezel=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ProfileFile ini;
        // The rectangle 10,20,210,120 is what makes the window 200 wide and 100 high.
        ini.writeInteger(u"Window4", u"Mode", pmVideo);
        ini.writeString(u"Window4", u"Rectangle", QStringLiteral("10,20,210,120"));
        for (const QString& pair : QString::fromUtf8(c.keys).split(u';')) {
            const qsizetype equals = pair.indexOf(u'=');
            // Splits at the first '=', so "Wall Bezel=" writes an empty value.
            ini.writeString(u"Window4", pair.left(equals), pair.mid(equals + 1));
        }
        WINDOW_REC rec;
        try {
            ReadWindowSection(rec, ini, 4);
            EXPECT_TRUE(c.expected) << "read as a wall";
            EXPECT_EQ(rec.Wall, c.expected);
        } catch (const ConvertError& e) {
            EXPECT_FALSE(c.expected) << e.what();
            // The error message must name window 4, whichever key was at fault.
            EXPECT_TRUE(e.message().contains(QStringLiteral("窗口4"))) << e.what();
        }
    }
}

TEST(WindowSection, UnconvertibleValuesAreReportedWithTheirText)
{
    struct Case {
        const char* key;
        const char* value;
        const char* named;
    };
    // The message quotes either the whole value, when it is malformed, or just the bad part. For
    // example, 1O0 carries a letter O in place of a zero. A Mode of 8 is refused.
    const Case cases[] = {
        {"Rectangle", "0,0,100", "0,0,100"},
        {"Rectangle", "0,0,1O0,50", "1O0"},
        {"Font", "宋体/[]/12", "宋体/[]/12"},
        {"Mode", "8", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ProfileFile ini;
        ini.writeString(u"Window1", QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        WINDOW_REC rec;
        try {
            ReadWindowSection(rec, ini, 1);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.what();
        }
    }
}

TEST(WindowSection, NonIntegerNumbersReadAsTheirDefaults)
{
    // The hex forms 0x3 and $FF are read as numbers (pmClock and 255). Words such as "fast" and
    // "yes" fall back to the defaults, Speed 50 and Loop true.
    const ProfileFile ini = ProfileFile::fromBytes(
        "[Window1]\r\nMode=0x3\r\nSpeed=fast\r\nLoop=yes\r\nRandomEeffect=0\r\nBgColor=$FF\r\n");
    WINDOW_REC rec;
    ReadWindowSection(rec, ini, 1);
    EXPECT_EQ(rec.Mode, pmClock);
    EXPECT_EQ(rec.Speed, 50);
    EXPECT_TRUE(rec.Loop);
    EXPECT_FALSE(rec.RandomEffect);
    EXPECT_EQ(rec.BgColor, 255);
}

TEST(WindowSection, AbsurdRectanglesAndMarginsAreBoundedWhenRead)
{
    struct Case {
        const char* rectangle;
        int horizMargin;
        int vertMargin;
        WindowRect rect;
        int width;
        int height;
        int boundedHoriz;
        int boundedVert;
    };
    // Values read from a file are clamped to ±32767; the lower bound is -32767, not -32768.
    constexpr int Max = 32767;
    // Widths are right minus left after clamping, for example 32767 - (-32767) = 65534. Margins
    // are clamped the same way, 40000 to 32767, while -1 is kept. In the last case 32768 and
    // -32768 clamp to ±32767, giving a width and height of 0.
    const Case cases[] = {
        {"10,20,310,120", 10, 20, {10, 20, 310, 120}, 300, 100, 10, 20},
        {"-2147483648,-2147483648,2147483647,2147483647",
         2147483647,
         -2147483648,
         {-Max, -Max, Max, Max},
         2 * Max,
         2 * Max,
         Max,
         -Max},
        {"2147483647,2147483647,-2147483648,-2147483648",
         -1,
         40000,
         {Max, Max, -Max, -Max},
         -2 * Max,
         -2 * Max,
         -1,
         Max},
        {"32767,-32767,32768,-32768", 32767, 0, {Max, -Max, Max, -Max}, 0, 0, Max, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rectangle);
        ProfileFile ini;
        ini.writeString(u"Window1", u"Rectangle", QString::fromLatin1(c.rectangle));
        ini.writeInteger(u"Window1", u"HorizMargin", c.horizMargin);
        ini.writeInteger(u"Window1", u"VertMargin", c.vertMargin);
        WINDOW_REC rec;
        ReadWindowSection(rec, ini, 1);
        EXPECT_EQ(rec.Rect, c.rect);
        EXPECT_EQ(rec.Rect.width(), c.width);
        EXPECT_EQ(rec.Rect.height(), c.height);
        EXPECT_EQ(rec.HorizMargin, c.boundedHoriz);
        EXPECT_EQ(rec.VertMargin, c.boundedVert);
    }
    // A record made in code is not bounded; its size still does not wrap.
    const WindowRect wide{-2147483647 - 1, 0, 2147483647, 0};
    EXPECT_EQ(wide.width(), 2147483647);
    EXPECT_EQ(WindowRect({2147483647, 0, -2147483647 - 1, 0}).width(), -2147483647 - 1);
}

TEST(SourceItem, TagsAreTheFirstThreeCharacters)
{
    struct Case {
        const char* item;
        SourceTag tag;
        const char* body;
    };
    // Only the upper-case [T], [F], [U] and [C] prefixes count as tags. Any other item, including
    // an empty one, has no tag, and its body is the whole item.
    const Case cases[] = {
        {"[T]你好\r\n", SourceTag::Text, "你好\r\n"}, {"[F]a.avi", SourceTag::File, "a.avi"},
        {"[U]http://x/", SourceTag::Url, "http://x/"}, {"[C]notepad.exe", SourceTag::Command, "notepad.exe"},
        {"http://x/", SourceTag::None, "http://x/"},  {"[t]lower", SourceTag::None, "[t]lower"},
        {"", SourceTag::None, ""},
    };
    for (const Case& c : cases) {
        const QString item = QString::fromUtf8(c.item);
        EXPECT_EQ(sourceTagOf(item), c.tag) << c.item;
        EXPECT_EQ(sourceBody(item), QString::fromUtf8(c.body)) << c.item;
        // With SourceTag::None, makeSourceItem returns the body unchanged, so every case rebuilds
        // its item.
        EXPECT_EQ(makeSourceItem(c.tag, sourceBody(item)), item) << c.item;
    }
}

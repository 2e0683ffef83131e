/*
 * Checks ProfileFile, an INI-style reader and writer, against text written here in UTF-8 and
 * turned into GB18030 bytes before parsing. The reading tests cover section and key lookup in any
 * case, trimming and quote stripping, integer syntax, the value length limit, byte-order marks and
 * the three line-end styles. The writing tests compare toBytes output byte for byte: every line
 * ends in CR LF, and the encoding and mark that were read in are kept. The save tests work in a
 * temporary folder. Permissions, a missing folder, a folder in the way or a file-size limit make a
 * save fail, and each such failure must leave the old file in place and no stray file beside it.
 */
#include "core/profilefile.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace quorvel;

namespace {

// Builds a profile from UTF-8 source text. The text is first converted to GB18030 bytes, so
// fromBytes parses the same kind of input a file on disk would give it.
ProfileFile fromText(const char* utf8) { return ProfileFile::fromBytes(toGb18030(QString::fromUtf8(utf8))); }

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ProfileFile, ReadsHandWrittenFiles)
{
    // The text mixes LF and CR LF line ends and puts spaces around '='. It also has a bracketed
    // section name with spaces inside the brackets and key names with embedded spaces, and all of
    // these must parse.
    const ProfileFile ini = fromText("; a comment\n"
                                     "[common]\r\n"
                                     "WIDTH = 1024 \n"
                                     "height=0x300\n"
                                     "Windows Number=$A\n"
                                     "Panels Number=twelve\n"
                                     "  [ Window1 ]  \n"
                                     "Font=\"楷体_GB2312\"/[]/14/255\n"
                                     "Quoted=  \"  spaced  \"  \n"
                                     "Single='x'\n"
                                     "Half=\"open\n"
                                     "Empty=\n"
                                     "Neg=-12\n"
                                     "Big=2147483648\n"
                                     "Flag=7\n");
    // Section and key names match in any case: "COMMON" and "width" find "[common]" and "WIDTH =
    // 1024 ", and the trailing space of the value is dropped.
    EXPECT_EQ(ini.readInteger(u"COMMON", u"width", 0), 1024);
    // "0x300" is hexadecimal: 3 × 256 = 768.
    EXPECT_EQ(ini.readInteger(u"Common", u"Height", 0), 768);
    // "$A" is the dollar-prefixed hexadecimal form and gives 10.
    EXPECT_EQ(ini.readInteger(u"Common", u"Windows Number", 0), 10);
    // A value that is not an integer yields the caller's default, here 5, rather than 0.
    EXPECT_EQ(ini.readInteger(u"Common", u"Panels Number", 5), 5);
    EXPECT_EQ(ini.readInteger(u"Common", u"Missing", 800), 800);
    EXPECT_EQ(ini.readInteger(u"Nowhere", u"Width", 600), 600);
    // "  [ Window1 ]  " is trimmed outside and inside the brackets, so it is found as window1. The
    // font value keeps its quotes because it does not both start and end with one.
    EXPECT_EQ(ini.readString(u"window1", u"FONT"), QString::fromUtf8("\"楷体_GB2312\"/[]/14/255"));
    // A value wholly inside double quotes loses the quotes but keeps the spaces within them. The
    // spaces outside the quotes are trimmed first.
    EXPECT_EQ(ini.readString(u"Window1", u"Quoted"), "  spaced  ");
    EXPECT_EQ(ini.readString(u"Window1", u"Single"), "x");
    // An unmatched opening quote stays part of the value.
    EXPECT_EQ(ini.readString(u"Window1", u"Half"), "\"open");
    // An empty value still exists and reads as empty. The default is used only when the key is
    // absent.
    EXPECT_EQ(ini.readString(u"Window1", u"Empty", "dflt"), "");
    EXPECT_EQ(ini.readString(u"Window1", u"Absent", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger(u"Window1", u"Neg", 0), -12);
    // 2147483648 is one past INT32_MAX, so it is not accepted as an integer and the default 3
    // comes back.
    EXPECT_EQ(ini.readInteger(u"Window1", u"Big", 3), 3);
    // A non-zero integer such as 7 reads as true.
    EXPECT_TRUE(ini.readBool(u"Window1", u"Flag", false));
    EXPECT_TRUE(ini.readBool(u"Window1", u"Absent", true));
    // Sections are listed in file order, in the case they were written, with the inner spaces
    // trimmed.
    EXPECT_EQ(ini.sections(), (QStringList{"common", "Window1"}));
    EXPECT_TRUE(ini.valueExists(u"COMMON", u"width"));
}

TEST(ProfileFile, IntegerRule)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"0", true, 0},         {"-2147483648", true, INT32_MIN}, {"+5", true, 5},
                 {"0x1F", true, 31},     {"$ff", true, 255},               {"$FFFFFFFF", true, -1},
                 {"0x", false, 0},       {"12a", false, 0},                {"", false, 0},
                 {"1 2", false, 0},      {"2147483647", true, INT32_MAX},  {"-$10", true, -16},
                 {"１２", false, 0}};
    // Each case says whether parseInteger accepts the text and, if it does, the value. Some
    // outcomes are worth noting. "$FFFFFFFF" is accepted as -1, so 32-bit hexadecimal wraps as
    // two's complement, while decimal 2147483648 is refused. "-$10" applies the sign to hex 10 and
    // gives -16. Full-width digits, "0x" alone, inner spaces and the empty string are refused.
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(ProfileFile::parseInteger(QString::fromUtf8(c.text), &value), c.ok) << c.text;
        // The value is checked only on success, since a refused parse makes no promise about what
        // it wrote.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ProfileFile, LongValuesAreCutAt2047Bytes)
{
    // 3000 ASCII characters are 3000 bytes, past the 2047-byte limit.
    const QString longAscii(3000, u'a');
    const QString longChinese = QString::fromUtf8("通").repeated(1500); // 3000 bytes
    ProfileFile ini = ProfileFile::fromBytes(
        toGb18030(QStringLiteral("[S]\nA=") + longAscii + QStringLiteral("\nC=") + longChinese));
    // ASCII is one byte per character, so the cut leaves exactly 2047 characters.
    EXPECT_EQ(ini.readString(u"S", u"A").size(), 2047);
    // Each of these characters is two bytes in GB18030. 2047 bytes hold 1023 whole ones, which is
    // 2046 bytes, and the odd byte is dropped.
    EXPECT_EQ(ini.readString(u"S", u"C").size(), 1023); // never half a character
}

TEST(ProfileFile, WritesKeysInOrderByteForByte)
{
    ProfileFile ini;
    ini.writeInteger(u"Common", u"Width", 800);
    ini.writeInteger(u"Common", u"Height", 600);
    ini.writeInteger(u"Window1", u"Mode", 0);
    ini.writeString(u"Window1", u"Font", QString::fromUtf8("\"楷体_GB2312\"/[]/14/255"));
    ini.writeBool(u"Window1", u"Loop", true);
    ini.writeString(u"Window1", u"Source_0", QStringLiteral("[F]D:\\notices\\today.txt"));
    ini.writeInteger(u"common", u"Windows Number", -1); // existing section, any case
    ini.writeInteger(u"Common", u"WIDTH", 1024);         // existing key keeps its place
    // The expected text keeps sections and keys in first-written order. "Common" keeps its first
    // spelling although it was later written as "common". "Width" keeps its place and spelling but
    // takes the value 1024, true is written as 1, and every line ends in CR LF.
    const QByteArray expected =
        toGb18030(QString::fromUtf8("[Common]\r\nWidth=1024\r\nHeight=600\r\nWindows Number=-1\r\n"
                                    "[Window1]\r\nMode=0\r\nFont=\"楷体_GB2312\"/[]/14/255\r\n"
                                    "Loop=1\r\nSource_0=[F]D:\\notices\\today.txt\r\n"));
    EXPECT_EQ(ini.toBytes(), expected);
}

TEST(ProfileFile, LineBreaksSurviveAndPlainValuesStayPlain)
{
    // The value holds a CR LF, a literal backslash-n pair and a leading bracket. Each of these
    // could break the one-value-per-line format or be misread when read back.
    const QString typed = QString::fromUtf8("[T]第一行\r\n second \\ line\\n\r\n");
    const QString values[] = {
        typed,
        QStringLiteral("  padded  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\"a\\nb\""), // looks like our escaped form
        QStringLiteral("[F]D:\\new\\readme.txt"),
        QStringLiteral("\\\\server\\share"),
    };
    ProfileFile ini;
    for (int i = 0; i < int(std::size(values)); ++i)
        ini.writeString(u"S", QStringLiteral("K%1").arg(i), values[i]);
    const QByteArray bytes = ini.toBytes();
    // One line for the "[S]" header plus one per value. A higher count means a line break inside
    // some value reached the file unescaped.
    EXPECT_EQ(bytes.count('\n'), 1 + int(std::size(values))); // every value on one line
    // Every value, including those with quotes, padding or backslashes, must read back exactly as
    // written. So whatever quoting the writer adds must be undone on reading, and values written
    // plainly must come back unchanged.
    const ProfileFile back = ProfileFile::fromBytes(bytes);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(back.readString(u"S", QStringLiteral("K%1").arg(i)), values[i]) << i;
    // Plain one-line values are written as they are, for other readers.
    EXPECT_TRUE(bytes.contains("K5=[F]D:\\new\\readme.txt\r\n"));
    // A file from another writer reads as before: backslashes stay.
    EXPECT_EQ(fromText("[S]\nP=[F]D:\\new\\readme.txt\nQ=\"C:\\Program Files\\x\"\n")
                  .readString(u"S", u"Q"),
              "C:\\Program Files\\x");
}

TEST(ProfileFile, EraseSectionKeepsTheOthersAndCommentsSurvive)
{
    // "; keep me" sits inside [Repositories] and must outlive both erasures and the rewrite.
    ProfileFile ini = fromText("[Repositories]\npath=D:\\Store\n; keep me\n[Term_0]\nIP=1.2.3.4\n"
                               "[term_1]\nIP=5.6.7.8\n");
    // Sections are matched in any case when erasing: "TERM_0" removes "[Term_0]".
    ini.eraseSection(u"TERM_0");
    ini.eraseSection(u"Term_1");
    // Deleting a key that does not exist changes nothing.
    ini.deleteKey(u"Repositories", u"nothing");
    // The input used LF only, yet the output uses CR LF, and nothing of the erased sections is
    // left, not even a blank line.
    EXPECT_EQ(ini.toBytes(), QByteArray("[Repositories]\r\npath=D:\\Store\r\n; keep me\r\n"));
    // keys() lists only keys, not comment lines, and finds the section in any case.
    EXPECT_EQ(ini.keys(u"repositories"), QStringList{"path"});
}

TEST(ProfileFile, ByteOrderMarksAndCarriageReturnLineEnds)
{
    const QString text = QString::fromUtf8("[Term_0]\r\nID=大厅\r\n[Repositories]\r\npath=D:\\仓库\r\n");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case encodes the same content differently, and all must give the same two sections and
    // values.
    const Case cases[] = {
        {"no mark", toGb18030(text)},
        {"UTF-8 mark, UTF-8 text", "\xEF\xBB\xBF" + text.toUtf8()},
        {"GB18030 mark", "\x84\x31\x95\x33" + toGb18030(text)},
        {"CR line ends", toGb18030(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\r")))},
        {"LF line ends", toGb18030(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))},
        {"mixed", toGb18030(QString::fromUtf8("[Term_0]\rID=大厅\n[Repositories]\r\npath=D:\\仓库"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFile ini = ProfileFile::fromBytes(c.bytes);
        // Sections keep their file order.
        EXPECT_EQ(ini.sections(), (QStringList{"Term_0", "Repositories"}));
        EXPECT_EQ(ini.readString(u"Term_0", u"ID"), QString::fromUtf8("大厅"));
        EXPECT_EQ(ini.readString(u"Repositories", u"path"), QString::fromUtf8("D:\\仓库"));
    }

    // Written back in the encoding it was read in, mark included, so the
    // editor it came from still reads it.
    for (const QByteArray& mark : {QByteArray("\xEF\xBB\xBF"), QByteArray("\x84\x31\x95\x33")}) {
        // The UTF-8 mark is three bytes and the GB18030 mark four, so the size tells the two cases
        // apart.
        const bool utf8 = mark.size() == 3;
        ProfileFile ini = ProfileFile::fromBytes(mark + (utf8 ? text.toUtf8() : toGb18030(text)));
        ini.writeString(u"Term_1", u"ID", QString::fromUtf8("门口"));
        // The new section is appended after the existing ones in CR LF form. The whole text is
        // expected back behind the same mark and in the same encoding.
        const QString expected = text + QString::fromUtf8("[Term_1]\r\nID=门口\r\n");
        EXPECT_EQ(ini.toBytes(), mark + (utf8 ? expected.toUtf8() : toGb18030(expected)));
    }
}

TEST(ProfileFile, SavesAtomicallyAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("quorvel.ini");
    // Constructing with a path reads that file. The later ProfileFile(path) reads in this test
    // rely on this.
    ProfileFile ini(path);
    EXPECT_TRUE(ini.loadError().isEmpty()); // a missing file is an empty profile
    ini.writeString(u"Repositories", u"path", QString::fromUtf8("D:\\仓库"));
    QString error;
    // save writes to the path given at construction. On failure its message is printed with the
    // assertion.
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();
    // The bytes carry no mark and are GB18030, because this profile was not read from a marked
    // file.
    EXPECT_EQ(readAll(path), toGb18030(QString::fromUtf8("[Repositories]\r\npath=D:\\仓库\r\n")));
    EXPECT_EQ(ProfileFile(path).readString(u"Repositories", u"path"), QString::fromUtf8("D:\\仓库"));

    // A folder we may not write into: the save fails and the old file stays.
    if (geteuid() != 0) {
        // The folder allows reading and entering but not writing. The existing file itself stays
        // writable, so the expected failure shows that save needs to create a file in the folder
        // rather than rewrite the old one in place.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ini.writeString(u"Repositories", u"path", "E:\\");
        EXPECT_FALSE(ini.save(&error));
        EXPECT_FALSE(error.isEmpty());
        // Write permission comes back before reading and before QTemporaryDir removes the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        // The earlier value, not "E:\", is still on disk.
        EXPECT_EQ(ProfileFile(path).readString(u"Repositories", u"path"),
                  QString::fromUtf8("D:\\仓库"));
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quorvel.ini"});
}

TEST(ProfileFile, SaveThatCannotBeDoneReportsIt)
{
    QTemporaryDir dir;
    QString error;
    // The parent folders do not exist, and save is expected not to create them, so it fails with a
    // message.
    ProfileFile missingFolder(dir.filePath("no/such/folder/x.ini"));
    missingFolder.writeInteger(u"A", u"B", 1);
    EXPECT_FALSE(missingFolder.save(&error));
    EXPECT_FALSE(error.isEmpty());

    // The name is taken by a folder: nothing replaces it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.ini"));
    ProfileFile onFolder(dir.filePath("taken.ini"));
    onFolder.writeInteger(u"A", u"B", 1);
    // A folder holds the name. The save fails, and the name must still be that folder, neither
    // removed nor replaced.
    EXPECT_FALSE(onFolder.save(&error));
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.ini")).isDir());
}

TEST(ProfileFile, WriteThatFailsPartWayKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plan.sch");
    ProfileFile old(path);
    old.writeString(u"TASK_1", u"TIME", "09:00");
    ASSERT_TRUE(old.save());
    // The first save wrote these bytes, and the check after the failed save compares the file with
    // them.
    const QByteArray before = old.toBytes();

    // Files may not grow past a few bytes, as on a full disk: the new text
    // fails only when it reaches the disk.
    ProfileFile longer(path);
    // Twenty sections make the new text far longer than the 16-byte limit set below.
    for (int n = 1; n <= 20; ++n)
        longer.writeString(QStringLiteral("TASK_%1").arg(n), u"TIME", "10:00");
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring the
    // signal turns it into a write error that save has to report.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered, so the saved limits can be put back afterwards without
    // privileges.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    QString error;
    const bool saved_ok = longer.save(&error);
    // The limit and the handler are restored before any check runs, so a failing check cannot
    // leave later tests unable to write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file still holds the bytes of the first save, so the failed write never touched it in
    // place.
    EXPECT_EQ(file.readAll(), before);
    // No partly written temporary file remains beside it either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plan.sch"});
}

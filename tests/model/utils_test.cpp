/*
 * Tests StripBlanks, which removes spaces and tabs but keeps other whitespace, and ListFiles,
 * which matches a wildcard pattern against file names in one folder. The fixture builds a fresh
 * temporary repository for each test: nine files, a folder whose name ends in .sch, and a
 * subfolder holding one more .sch file. This lets each ListFiles test check case, hidden names,
 * bracket characters, non-ASCII names and folders. Results are compared after sorting, since no
 * order of ListFiles is relied on.
 */
#include "model/utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// An ASSERT inside a void helper returns only from the helper, so a failed open is recorded but
// SetUp carries on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Takes the list by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class ListFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        for (const char* name : {"a.sch", "B.SCH", ".hidden.sch", "playlist.ini", "notes.txt", "README",
                                 "[T]odd.sch", "日程.sch", "a.schx"})
            touch(root + "/" + QString::fromUtf8(name));
        // A folder that matches *.sch; the expected lists leave it out, so only files are expected
        // back.
        ASSERT_TRUE(QDir(root).mkdir("folder.sch"));
        ASSERT_TRUE(QDir(root).mkdir("sub"));
        // One level down; the root listings leave it out, so the search is expected not to
        // descend.
        touch(root + "/sub/c.sch");
    }
    // Builds root-prefixed paths, sorted, so they compare directly with sorted ListFiles results.
    QStringList in(std::initializer_list<const char*> names) const
    {
        QStringList paths;
        for (const char* name : names)
            paths.append(root + "/" + QString::fromUtf8(name));
        return sorted(paths);
    }
    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST(StripBlanks, DropsSpacesAndTabsOnly)
{
    EXPECT_EQ(StripBlanks(QStringLiteral("0  .0  .0  .0  ")), QStringLiteral("0.0.0.0"));
    // The tabs go but the newline stays.
    EXPECT_EQ(StripBlanks(QStringLiteral("\t192. 168 .\t1.2\n")), QStringLiteral("192.168.1.2\n"));
    EXPECT_EQ(StripBlanks(QString()), QString());
}

TEST_F(ListFilesTest, PatternWithoutFolderLooksInTheRepository)
{
    // B.SCH and .hidden.sch are expected, so matching ignores case and includes hidden names;
    // a.schx is not.
    const QStringList expected = in({"a.sch", "B.SCH", ".hidden.sch", "[T]odd.sch", "日程.sch"});
    EXPECT_EQ(sorted(ListFiles("*.sch", root + "/")), expected);
    EXPECT_EQ(sorted(ListFiles("*.sch", root)), expected);
    // The repository may end with a slash, a backslash or nothing.
    EXPECT_EQ(sorted(ListFiles("*.sch", root + "\\")), expected);
}

TEST_F(ListFilesTest, FolderPartWithEitherSeparator)
{
    const QString other = "/nonexistent-repository/";
    // A folder in the pattern overrides the repository, which here does not exist.
    EXPECT_EQ(sorted(ListFiles(root + "/*.sch", other)).size(), 5);
    EXPECT_EQ(ListFiles(root + "/sub/*.sch", other), QStringList{root + "/sub/c.sch"});
    EXPECT_EQ(ListFiles(root + "\\sub\\*.sch", other), QStringList{root + "/sub/c.sch"});
}

TEST_F(ListFilesTest, WildcardsAndLiteralCharacters)
{
    EXPECT_EQ(sorted(ListFiles("?.sch", root)), in({"a.sch", "B.SCH"}));
    EXPECT_EQ(sorted(ListFiles("[T]*", root)), in({"[T]odd.sch"}));
    EXPECT_EQ(ListFiles("playlist.ini", root), in({"playlist.ini"}));
    // Nine is every file created, README included even without a dot, but neither folder.
    EXPECT_EQ(ListFiles("*.*", root).size(), 9);
    EXPECT_EQ(sorted(ListFiles("*", root)), sorted(ListFiles("*.*", root)));
}

TEST_F(ListFilesTest, NothingFoundGivesAnEmptyList)
{
    EXPECT_TRUE(ListFiles("*.mb", root).isEmpty());
    EXPECT_TRUE(ListFiles(root + "/missing/*.sch", root).isEmpty());
    // A pattern that is only a folder names no file.
    EXPECT_TRUE(ListFiles(root + "/", root).isEmpty());
    EXPECT_TRUE(ListFiles("*.sch", QString()).isEmpty());
}

/*
 * Tests the repository's rules for a requested name: reduced to a bare file name unless it is a Z:
 * path, and mapped from disk bytes to shown text and back. They also cover which files a pattern
 * finds in the repository folder and the Z share, and how links, listing lines, competing uploads,
 * a folder in a file's place and a missing folder are handled. AgentFixture provides the
 * repository, share and outside folders and a Repository built on them.
 */
#include "core/wire.h"
#include "tests/agent/agentfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quorvel::test {
namespace {

using RepositoryRules = AgentFixture;

// Drive letters, UNC paths and either separator reduce to the last component, and a trailing
// separator leaves an empty name; only a Z: path with a separator is kept whole.
TEST(RepoFileName, KeepsTheBareNameOrTheWholeZPath)
{
    struct Case {
        QString path;
        QString name;
    };
    const Case cases[] = {
        {"a.jpg", "a.jpg"},
        {"C:\\media\\2024\\a.jpg", "a.jpg"},
        {"c:/media/a.jpg", "a.jpg"},
        {"media/sub\\a.jpg", "a.jpg"},
        {"D:a.jpg", "a.jpg"},
        {"\\\\server\\share\\a.jpg", "a.jpg"},
        {"C:\\media\\", ""},
        {"Z:\\sub\\a.jpg", "Z:\\sub\\a.jpg"},
        {"z:\\sub\\a.jpg", "z:\\sub\\a.jpg"},
        {"Z:/sub/a.jpg", "Z:/sub/a.jpg"},
        {"Z:a.jpg", "a.jpg"}, // no separator: drive Z's current folder, not the share
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Repository::RepoFileName(c.path), c.name) << c.path.toStdString();
}

TEST(ShownName, EveryNameOnDiskShowsDifferentlyAndComesBack)
{
    // Bytes that are not valid UTF-8 sit beside names spelling U+EF80 and U+FFFD themselves, so a
    // raw-byte form that collided with a real name would fail the distinctness count below.
    const QList<QByteArray> names = {
        "plain.txt",
        QStringLiteral("节目.mb").toUtf8(),
        "\xF0\x9F\x98\x80.png",     // outside the BMP
        "gbk\xD6\xD0.txt",            // GBK
        "\xFF", "\x80", "\xC0\xAF",    // never UTF-8; an overlong "/"
        "\xED\xA0\x80",               // a surrogate written as UTF-8
        "\xF0\x9F\x98",               // cut short
        "\xEE\xBE\x80",               // U+EF80 itself
        "\xEF\xBF\xBD",               // U+FFFD itself
    };
    QSet<QString> shown;
    for (const QByteArray& name : names) {
        const QString text = Repository::shownName(name);
        // Every name must come back byte for byte from its shown text.
        EXPECT_EQ(Repository::diskName(text), name) << name.toHex().constData();
        // Only names that are not plain UTF-8 text show raw bytes.
        EXPECT_EQ(Repository::showsRawBytes(text), text != QString::fromUtf8(name))
            << name.toHex().constData();
        shown.insert(text);
    }
    // Equal sizes mean no two disk names were shown as the same text.
    EXPECT_EQ(shown.size(), names.size());
    EXPECT_EQ(Repository::shownName(QStringLiteral("节目.mb").toUtf8()), QStringLiteral("节目.mb"));
}

TEST_F(RepositoryRules, FindRepoFilesStaysInsideItsFolders)
{
    // The upload-named file and the folder named dir.txt match "*" and "*.txt" but must still not
    // be found.
    for (const char* name : {"a.txt", "b.txt", "ab.txt", "[x].txt", "noext", ".hidden",
                             "playlist.ini", ".quorvel-upload-abc123"})
        writeRepoFile(name, "x");
    QDir().mkpath(repoPath() + "dir.txt");
    writeFile(repoPath() + "sub/inner.txt", "i");
    writeFile(outsidePath() + "out.txt", "o");
    writeFile(sharedPath() + "top.jpg", "t");
    writeFile(sharedPath() + "sub/z.jpg", "z");
    writeFile(sharedPath() + "sub/y.png", "y");
    writeFile(outsideSharedPath() + "out.jpg", "o");

    struct Case {
        QString name;
        QStringList found; // relative to the repository, or "Z/" for the share
    };
    // "*" and "*.*" find the same set, including "noext", and "[x]" is taken literally. Only the
    // repository's top level is searched. In a Z: path, "." is allowed but ".." and wildcards in a
    // folder part are refused, even when ".." would stay inside the share.
    const Case cases[] = {
        {"a.txt", {"a.txt"}},
        {"?.txt", {"a.txt", "b.txt"}},
        {"*.txt", {"[x].txt", "a.txt", "ab.txt", "b.txt"}},
        {"*.*", {".hidden", "[x].txt", "a.txt", "ab.txt", "b.txt", "noext", "playlist.ini"}},
        {"*", {".hidden", "[x].txt", "a.txt", "ab.txt", "b.txt", "noext", "playlist.ini"}},
        {"[x].txt", {"[x].txt"}},
        {"playlist.ini", {"playlist.ini"}},
        {"dir.txt", {}},
        {".quorvel-upload-abc123", {}},
        {"sub/inner.txt", {}},
        {"sub\\inner.txt", {}},
        {"../out.txt", {}},
        {"..\\out.txt", {}},
        {"C:\\x\\a.txt", {}},
        {"..", {}},
        {".", {}},
        {"", {}},
        {"a.txt\n", {}},
        {"Z:\\top.jpg", {"Z/top.jpg"}},
        {"z:/sub/z.jpg", {"Z/sub/z.jpg"}},
        {"Z:\\sub/*.*", {"Z/sub/y.png", "Z/sub/z.jpg"}},
        {"Z:\\.\\top.jpg", {"Z/top.jpg"}},
        {"Z:\\sub\\..\\top.jpg", {}},
        {"Z:\\..\\out.jpg", {}},
        {"Z:\\*\\z.jpg", {}},
        {"Z:\\sub", {}},
        {"Z:\\", {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QString& path : m_repository->FindRepoFiles(c.name)) {
            // Results outside both folders are kept with an OUTSIDE mark, so a path that escapes
            // shows up in the comparison rather than being dropped.
            if (path.startsWith(repoPath()))
                found << path.mid(repoPath().size());
            else if (path.startsWith(sharedPath()))
                found << QStringLiteral("Z/") + path.mid(sharedPath().size());
            else
                found << QStringLiteral("OUTSIDE ") + path;
        }
        // Sorted, so the comparison does not depend on the order FindRepoFiles returns.
        found.sort();
        EXPECT_EQ(found, c.found) << c.name.toStdString();
    }
}

// One link is uploaded over and the other deleted; the outside target must keep its text either
// way.
TEST_F(RepositoryRules, ALinkInTheFolderIsReplacedOrRemovedNeverFollowed)
{
    writeFile(outsidePath() + "target.txt", "outside");
    ASSERT_TRUE(QFile::link(outsidePath() + "target.txt", repoPath() + "link.txt"));
    ASSERT_TRUE(QFile::link(outsidePath() + "target.txt", repoPath() + "gone.txt"));

    std::unique_ptr<UploadFile> upload = m_repository->OpenUploadFile("link.txt", nullptr);
    ASSERT_TRUE(upload);
    ASSERT_TRUE(upload->write("uploaded", nullptr));
    ASSERT_TRUE(upload->finish(nullptr));
    // The upload left a regular file in place of the link rather than writing through it.
    EXPECT_FALSE(QFileInfo(repoPath() + "link.txt").isSymLink());
    EXPECT_EQ(readRepoFile("link.txt"), "uploaded");

    for (const QString& path : m_repository->FindRepoFiles("gone.txt"))
        EXPECT_TRUE(m_repository->deleteFile(path));
    EXPECT_FALSE(QFileInfo(repoPath() + "gone.txt").exists());

    QFile target(outsidePath() + "target.txt");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "outside");
}

// A name with a double quote, a hidden file and a folder are all left out, leaving two lines.
TEST_F(RepositoryRules, ListingLeavesOutWhatItsLinesCannotCarry)
{
    writeRepoFile("ok.txt", "12345");
    writeRepoFile("quo\"te.txt", "x");
    writeRepoFile(".hidden", "x");
    QDir().mkpath(repoPath() + "folder");
    // Sparse: no 3 GiB are written.
    {
        QFile big(repoPath() + "big.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize makes the file sparse, so the test stays cheap on disk.
        ASSERT_TRUE(big.resize(3LL << 30));
    }
    QList<QByteArray> lines = m_repository->ListRepository();
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2);
    const std::optional<wire::ListingEntry> big = wire::parseListingLine(lines[0]);
    const std::optional<wire::ListingEntry> ok = wire::parseListingLine(lines[1]);
    ASSERT_TRUE(big && ok);
    EXPECT_EQ(big->name, "big.bin");
    // A size beyond 2147483647 is written as that value rather than its true 3 GiB.
    EXPECT_EQ(big->size, 2147483647);
    EXPECT_EQ(ok->name, "ok.txt");
    EXPECT_EQ(ok->size, 5);
}

// Three uploads of one name are open at once; each finish swaps in that upload's whole text, so
// the last to finish wins.
TEST_F(RepositoryRules, UploadsOfOneNameReplaceItWhole)
{
    writeRepoFile("clip.mp4", "old");
    std::unique_ptr<UploadFile> first = m_repository->OpenUploadFile("clip.mp4", nullptr);
    std::unique_ptr<UploadFile> second = m_repository->OpenUploadFile("clip.mp4", nullptr);
    std::unique_ptr<UploadFile> dropped = m_repository->OpenUploadFile("clip.mp4", nullptr);
    ASSERT_TRUE(first && second && dropped);
    ASSERT_TRUE(first->write("first, ", nullptr));
    ASSERT_TRUE(second->write("second", nullptr));
    ASSERT_TRUE(dropped->write("never", nullptr));
    ASSERT_TRUE(first->write("whole", nullptr));
    EXPECT_EQ(readRepoFile("clip.mp4"), "old"); // nothing shows before the end
    // Dropping an unfinished upload must leave the old file and no leftover beside it, which the
    // entry list checks.
    dropped.reset();
    ASSERT_TRUE(second->finish(nullptr));
    EXPECT_EQ(readRepoFile("clip.mp4"), "second");
    ASSERT_TRUE(first->finish(nullptr));
    EXPECT_EQ(readRepoFile("clip.mp4"), "first, whole");
    EXPECT_EQ(repoEntries(), QStringList({"clip.mp4"}));

    QString error;
    // A second finish on the same upload fails and gives a reason.
    EXPECT_FALSE(first->finish(&error)); // once only
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RepositoryRules, StoringOverAFolderFailsWithAReason)
{
    QDir().mkpath(repoPath() + "t.mb/inner");
    QString error;
    // Storing over a folder fails and leaves the folder and what it holds as they were.
    EXPECT_FALSE(m_repository->storeFile("t.mb", "[Common]\r\n", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(repoPath() + "t.mb/inner").isDir());
    EXPECT_EQ(repoEntries(), QStringList({"t.mb"}));
}

TEST_F(RepositoryRules, AMissingFolderHoldsNothingAndTakesNothing)
{
    // The repository points at a folder that does not exist, and every call must leave it
    // uncreated.
    const Repository missing(repoPath() + "missing/", QString(), m_disk);
    EXPECT_TRUE(missing.ListRepository().isEmpty());
    EXPECT_TRUE(missing.FindRepoFiles("*.*").isEmpty());
    QString error;
    EXPECT_FALSE(missing.OpenUploadFile("a.txt", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QDir(repoPath() + "missing").exists());
}

} // namespace
} // namespace quorvel::test

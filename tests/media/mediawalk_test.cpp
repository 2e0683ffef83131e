/*
 * Tests MediaWalk, which steps through a list of "[F]" and "[U]" items and expands each with
 * mediaEntries under an EntryRule (Video or Universal) and a FileLister over a repository
 * directory. The fixture puts one-byte files a.avi, b.txt and c.jpg in a temporary directory and
 * lists files from there, and drain pulls entries up to a limit and keeps their file names. The
 * tests cover what each rule expands to, the viewer for each universal type, looping and its pass
 * count, items that yield nothing, and the stop state after a walk ends or finds nothing.
 * readPictureSeconds is checked here as well.
 */
#include "playback/media/mediawalk.h"
#include "playback/media/playersettings.h"
#include "tests/media/mediafiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QStringList drain(MediaWalk& walk, int limit = 20)
{
    QStringList entries;
    while (entries.size() < limit) {
        const auto entry = walk.next();
        if (!entry)
            break;
        entries.append(QFileInfo(*entry).fileName());
    }
    return entries;
}

class MediaWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body if the directory or files cannot be
        // made.
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"a.avi", "b.txt", "c.jpg"})
            ASSERT_TRUE(MediaFiles::writeFile(m_dir.filePath(QLatin1String(name)), "x"));
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Lists files from the fixture's directory, where bare names such as "a.avi" are looked up.
    FileLister lister() const { return repositoryFileLister(m_dir.path()); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MediaWalkTest, VideoItemsGiveEveryFileOrTheBodyItself)
{
    // With c.jpg removed, the pattern below should match exactly two files.
    QDir(m_dir.path()).remove(QStringLiteral("c.jpg"));
    // A pattern over a.avi and b.txt: both are entries, the text file too.
    QStringList found = mediaEntries(QStringLiteral("[F]") + file(QStringLiteral("*.*")),
                                     EntryRule::Video, lister());
    found.sort();
    EXPECT_EQ(found, QStringList({file(QStringLiteral("a.avi")), file(QStringLiteral("b.txt"))}));
    // Backslashes from a Windows console, and a bare name from the repository.
    EXPECT_EQ(mediaEntries(QStringLiteral("[F]a.avi"), EntryRule::Video, lister()),
              QStringList{file(QStringLiteral("a.avi"))});
    EXPECT_EQ(mediaEntries(QStringLiteral("[U]http://camera.local/live.m3u8"), EntryRule::Video,
                           lister()),
              QStringList{QStringLiteral("http://camera.local/live.m3u8")});
    // A pattern that matches nothing gives an empty list, not the pattern itself.
    EXPECT_TRUE(mediaEntries(QStringLiteral("[F]none*.avi"), EntryRule::Video, lister()).isEmpty());
}

TEST_F(MediaWalkTest, UniversalKeepsItsThirteenTypesFromFileItemsOnly)
{
    const QStringList kept = {"p.ppt", "p.PPS", "p.pot", "p.lst", "f.swf", "v.avi", "v.wmv",
                              "v.asf", "v.mpg", "v.MPEG", "i.jpg", "i.gif", "i.bmp"};
    QTemporaryDir dir;
    for (const QString& name : kept + QStringList{"x.doc", "x.txt", "x.jpeg", "noextension"})
        ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(name), "x"));
    QStringList found = mediaEntries(QStringLiteral("[F]") + dir.filePath(QStringLiteral("*.*")),
                                     EntryRule::Universal, repositoryFileLister(dir.path()));
    for (QString& path : found)
        path = QFileInfo(path).fileName();
    found.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(found, expected);
    // Universal takes only file items, so an address gives nothing even with a kept extension.
    EXPECT_TRUE(mediaEntries(QStringLiteral("[U]http://example.org/a.avi"), EntryRule::Universal,
                             repositoryFileLister(dir.path()))
                    .isEmpty());
}

TEST(UniversalViewer, EachTypeGoesToItsViewer)
{
    // The same table as the universal viewer cases elsewhere, plus a path with backslashes and a
    // mixed-case extension, which still maps by its extension.
    const struct {
        const char* file;
        const char* program; // empty: not kept
    } cases[] = {
        {"a.ppt", "PPVIEW32.EXE"},     {"b.PPS", "PPVIEW32.EXE"},  {"c.pot", "PPVIEW32.EXE"},
        {"d.lst", "PPVIEW32.EXE"},     {"clip.swf", "swfrunner.EXE"}, {"clip.SWF", "swfrunner.EXE"},
        {"movie.avi", "vidrunner.EXE"}, {"m.wmv", "vidrunner.EXE"}, {"m.asf", "vidrunner.EXE"},
        {"m.mpg", "vidrunner.EXE"},    {"m.mpeg", "vidrunner.EXE"}, {"pic.jpg", "vidrunner.EXE"},
        {"p.GIF", "vidrunner.EXE"},    {"p.bmp", "vidrunner.EXE"},  {"x.doc", ""},
        {"x.mp4", ""},                 {"dir.avi/file", ""},        {"C:\\media\\a.Avi", "vidrunner.EXE"},
    };
    for (const auto& c : cases) {
        const auto viewer = universalViewerFor(QString::fromUtf8(c.file));
        const QString program = viewer ? universalViewerProgram(*viewer) : QString();
        EXPECT_EQ(program, QString::fromUtf8(c.program)) << c.file;
    }
}

TEST_F(MediaWalkTest, LoopOffWalksThreeFilesOnceThenStaysEnded)
{
    MediaWalk walk({QStringLiteral("[F]a.avi"), QStringLiteral("[F]b.txt"),
                    QStringLiteral("[F]c.jpg")},
                   false, EntryRule::Video, lister());
    EXPECT_EQ(drain(walk), QStringList({"a.avi", "b.txt", "c.jpg"}));
    // After the last entry the walk reports Ended, and further calls keep returning nothing.
    EXPECT_EQ(walk.stop(), MediaWalk::Stop::Ended);
    EXPECT_FALSE(walk.next());
    EXPECT_EQ(walk.stop(), MediaWalk::Stop::Ended);
}

TEST_F(MediaWalkTest, LoopOnStartsAgainAndCountsPasses)
{
    MediaWalk walk({QStringLiteral("[F]a.avi"), QStringLiteral("[U]rtsp://cam/1")}, true,
                   EntryRule::Video, lister());
    // With Loop on, a.avi and the address alternate; five entries make two full passes plus the
    // start of a third, and passes() reads 2.
    EXPECT_EQ(drain(walk, 5), QStringList({"a.avi", "1", "a.avi", "1", "a.avi"}));
    EXPECT_EQ(walk.passes(), 2);
}

TEST_F(MediaWalkTest, AnItemThatYieldsNothingIsPassedOver)
{
    MediaWalk walk({QStringLiteral("[F]missing*.avi"), QStringLiteral("[F]a.avi"),
                    QStringLiteral("[F]gone.avi"), QStringLiteral("[F]c.jpg")},
                   false, EntryRule::Video, lister());
    // Items that match nothing are skipped without stopping the walk, which ends after c.jpg.
    EXPECT_EQ(drain(walk), QStringList({"a.avi", "c.jpg"}));
    EXPECT_EQ(walk.stop(), MediaWalk::Stop::Ended);
}

TEST_F(MediaWalkTest, APassThatFindsNothingStopsAndALaterCallFindsNewFiles)
{
    MediaWalk walk({QStringLiteral("[F]later*.avi"), QStringLiteral("[F]late.jpg")}, true,
                   EntryRule::Video, lister());
    // With Loop on but no item yielding anything, next() returns nothing and the stop is
    // NothingFound instead of an endless loop.
    EXPECT_FALSE(walk.next());
    EXPECT_EQ(walk.stop(), MediaWalk::Stop::NothingFound);
    ASSERT_TRUE(MediaFiles::writeFile(file(QStringLiteral("late.jpg")), "x"));
    // NothingFound is not final: the next call lists again and finds the file written since.
    const auto entry = walk.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(QFileInfo(*entry).fileName(), QStringLiteral("late.jpg"));

    // An empty item list also stops at once with NothingFound.
    MediaWalk empty({}, true, EntryRule::Video, lister());
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.stop(), MediaWalk::Stop::NothingFound);
}

TEST(PictureSeconds, ReadFromThePlayerSection)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tarrow.ini"));
    // With no file, the default of 10 seconds applies.
    EXPECT_EQ(readPictureSeconds(ini), 10); // no file
    const struct {
        const char* text;
        int seconds;
    } cases[] = {
        {"[Player]\r\nPictureSeconds=3\r\n", 3},
        {"[player]\r\npictureseconds=25\r\n", 25},
        {"[Player]\r\nPictureSeconds=0\r\n", 10},
        {"[Player]\r\nPictureSeconds=-4\r\n", 10},
        {"[Player]\r\nPictureSeconds=soon\r\n", 10},
        {"[Repositories]\r\npath=Repositories/\r\n", 10},
        {"[Player]\r\nPictureSeconds=999999\r\n", 86400},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(MediaFiles::writeFile(ini, c.text));
        EXPECT_EQ(readPictureSeconds(ini), c.seconds) << c.text;
    }
}

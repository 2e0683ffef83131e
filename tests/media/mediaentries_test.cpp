/*
 * Checks the playback media rules. rules::mediaEntries is driven through PlaylistWalk to expand
 * "[F]" patterns and names, and "[U]" addresses, for a video window. The checks also cover which
 * file types universalEntries keeps from file items, which viewer program each type goes to, and
 * how readPictureSeconds reads the picture time from an INI file's Player section. The test files
 * hold a single byte, since only their names and extensions are looked at.
 */
#include "playback/media/mediaentries.h"
#include "playback/media/playersettings.h"
#include "playback/playlistwalk.h"
#include "tests/media/mediafiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel::playback;

namespace {

// Reduces paths to file names and sorts them, so results compare the same whatever the directory
// and listing order.
QStringList names(QStringList paths)
{
    for (QString& path : paths)
        path = QFileInfo(path).fileName();
    paths.sort();
    return paths;
}

// The walk of a video window over `sources`, as far as it goes.
QStringList videoWalk(const QStringList& sources, bool loop, const SourceFiles& files,
                      int limit = 20)
{
    // The SourceFiles is captured by value, so the walk's expansion callback keeps its own copy
    // for as long as the walk lives.
    PlaylistWalk walk(sources, loop,
                      [files](const QString& item) { return rules::mediaEntries(item, files); });
    QStringList entries;
    // Stops at the first step that is not an Entry, or at limit, which bounds a walk with Loop on.
    while (entries.size() < limit) {
        const PlaylistWalk::Next next = walk.next();
        if (next.step != PlaylistWalk::Step::Entry)
            break;
        entries.append(next.entry);
    }
    return entries;
}

} // namespace

TEST(MediaEntries, VideoWalkHandsOverEveryFileAndAddressesAsTheyStand)
{
    QTemporaryDir dir;
    for (const char* name : {"a.avi", "b.txt", "c.jpg"})
        ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(QLatin1String(name)), "x"));
    // Bare names such as "a.avi" resolve in dir through this SourceFiles.
    const SourceFiles files(dir.path());
    // A pattern over a.avi and b.txt (and c.jpg): every file is an entry.
    EXPECT_EQ(names(videoWalk({"[F]" + dir.filePath(QStringLiteral("*.*"))}, false, files)),
              QStringList({"a.avi", "b.txt", "c.jpg"}));
    // A "[U]" entry is the address itself; Loop off over three files plays
    // each once.
    EXPECT_EQ(videoWalk({"[U]rtsp://camera.local/live", "[F]a.avi", "[F]b.txt", "[F]c.jpg"},
                        false, files),
              QStringList({"rtsp://camera.local/live", dir.filePath(QStringLiteral("a.avi")),
                           dir.filePath(QStringLiteral("b.txt")),
                           dir.filePath(QStringLiteral("c.jpg"))}));
    // With Loop on, the missing file is passed over and only a.avi repeats; limit 3 ends the
    // otherwise endless walk after three entries.
    EXPECT_EQ(videoWalk({"[F]a.avi", "[F]missing.avi"}, true, files, 3),
              QStringList(3, dir.filePath(QStringLiteral("a.avi"))));
}

TEST(MediaEntries, UniversalKeepsItsThirteenTypesFromFileItemsOnly)
{
    // The thirteen kept extensions, partly upper-case to show that matching ignores case; .doc,
    // .txt, .jpeg and a file without an extension are not kept.
    const QStringList kept = {"p.ppt", "p.PPS", "p.pot", "p.lst", "f.swf", "v.avi", "v.wmv",
                              "v.asf", "v.mpg", "v.MPEG", "i.jpg", "i.gif", "i.bmp"};
    QTemporaryDir dir;
    for (const QString& name : kept + QStringList{"x.doc", "x.txt", "x.jpeg", "noextension"})
        ASSERT_TRUE(MediaFiles::writeFile(dir.filePath(name), "x"));
    const SourceFiles files(dir.path());
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(names(universalEntries("[F]" + dir.filePath(QStringLiteral("*.*")), files)),
              expected);
    // Only "[F]" items give universal entries; "[U]" and "[C]" give none, even with a kept
    // extension.
    EXPECT_TRUE(universalEntries(QStringLiteral("[U]http://example.org/v.avi"), files).isEmpty());
    EXPECT_TRUE(universalEntries(QStringLiteral("[C]v.avi"), files).isEmpty());
}

TEST(MediaEntries, EachUniversalTypeGoesToItsViewer)
{
    const struct {
        const char* file;
        const char* program; // empty: not kept
    } cases[] = {
        {"a.ppt", "PPVIEW32.EXE"},      {"b.PPS", "PPVIEW32.EXE"},  {"c.pot", "PPVIEW32.EXE"},
        {"d.lst", "PPVIEW32.EXE"},      {"clip.swf", "swfrunner.EXE"}, {"clip.SWF", "swfrunner.EXE"},
        {"movie.avi", "vidrunner.EXE"}, {"m.wmv", "vidrunner.EXE"}, {"m.asf", "vidrunner.EXE"},
        {"m.mpg", "vidrunner.EXE"},     {"m.mpeg", "vidrunner.EXE"}, {"pic.jpg", "vidrunner.EXE"},
        {"p.GIF", "vidrunner.EXE"},     {"p.bmp", "vidrunner.EXE"},  {"x.doc", ""},
        {"x.mp4", ""},                  {"dir.avi/file", ""},        {"noextension", ""},
    };
    for (const auto& c : cases) {
        // The result is empty for types that are not kept. "dir.avi/file" shows the extension is
        // taken from the last path part only.
        const auto viewer = universalViewerFor(QString::fromUtf8(c.file));
        const QString program = viewer ? universalViewerProgram(*viewer) : QString();
        EXPECT_EQ(program, QString::fromUtf8(c.program)) << c.file;
    }
}

TEST(PictureSeconds, ReadFromThePlayerSection)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tarrow.ini"));
    // Without a file, the default is 10 seconds.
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

// The shared playlist walk with real files in a temporary folder.

#include "core/textcodec.h"
#include "playback/playlistwalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel::playback;
using Step = PlaylistWalk::Step;

class PlaylistWalkTest : public testing::Test {
protected:
    // Every helper builds its paths under m_dir, so a folder that could not be made stops the test
    // before any helper runs.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void write(const QString& name, const QByteArray& bytes)
    {
        // Makes the parent folders first, so a name like "repo/sub/b.txt" can be written in one
        // call; QFile::open does not create folders.
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        // An ASSERT in a void helper returns only from the helper; the calling test goes on but is
        // already marked failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const QString& name) const { return m_dir.path() + '/' + name; }
    // The second folder is the one reached through a "Z:" prefix, so "Z:\\media\\c.txt" lands
    // under "<tmp>/z/media".
    SourceFiles files() const { return SourceFiles(m_dir.path() + "/repo", m_dir.path() + "/z"); }

    PlaylistWalk textWalk(const QStringList& sources, bool loop)
    {
        // Captured by value, so the walk can go on calling the lambda after textWalk has returned.
        const SourceFiles where = files();
        return PlaylistWalk(sources, loop,
                            [where](const QString& item) { return rules::textPages(item, where); });
    }

    // Every entry up to the first step that is not an entry, at most `limit`.
    static QStringList play(PlaylistWalk& walk, Step* last = nullptr, int limit = 20)
    {
        // Collects entries until the walk gives any other step, which is then stored in *last. If
        // the limit runs out first, *last is Entry, meaning the walk was still playing. For
        // example, a looping walk of two items with limit 5 returns five entries and Entry.
        QStringList played;
        for (int i = 0; i < limit; ++i) {
            const PlaylistWalk::Next next = walk.next();
            if (next.step != Step::Entry) {
                if (last)
                    *last = next.step;
                return played;
            }
            played << next.entry;
        }
        if (last)
            *last = Step::Entry;
        return played;
    }

    QTemporaryDir m_dir;
};

TEST_F(PlaylistWalkTest, LoopOffEndsAfterTheLastItemLoopOnStartsAgain)
{
    Step last;
    // Items tagged "[T]" carry their text in the item itself, so these cases need no file.
    PlaylistWalk once = textWalk({"[T]一", "[T]二"}, false);
    EXPECT_EQ(play(once, &last), QStringList({"一", "二"}));
    EXPECT_EQ(last, Step::Ended);
    // Further calls after Ended keep returning Ended rather than starting over.
    EXPECT_EQ(once.next().step, Step::Ended) << "an ended walk stays ended";

    PlaylistWalk looping = textWalk({"[T]一", "[T]二"}, true);
    // The fifth entry comes from the first item on the third pass; at that point the test expects
    // sourceIndex() to be 1.
    EXPECT_EQ(play(looping, &last, 5), QStringList({"一", "二", "一", "二", "一"}));
    EXPECT_EQ(looping.sourceIndex(), 1);
}

TEST_F(PlaylistWalkTest, TextFilesByUpperCasedExtensionInFileSystemOrder)
{
    // a.txt holds GB18030 bytes and b.TXT plain ASCII; both must decode to their text.
    write("texts/a.txt", quorvel::toGb18030(u"甲文"));
    write("texts/b.TXT", "bee");
    write("texts/c.doc", "not text");
    write("texts/d.txt.bak", "old");
    // One "[F]" item with a wildcard. Only a.txt and b.TXT match: the extension is compared
    // upper-cased, and "d.txt.bak" ends in ".bak".
    PlaylistWalk walk = textWalk({"[F]" + path("texts") + "/*.*"}, false);
    // The first next() expands the item; after it, entries() holds both pages of that single item.
    QStringList pages = {walk.next().entry};
    EXPECT_EQ(walk.entries().size(), 2) << "one item's pages are its entries";
    Step last;
    pages += play(walk, &last);
    EXPECT_EQ(last, Step::Ended);
    // Sorted because the test does not fix the order in which the folder lists its files.
    pages.sort();
    EXPECT_EQ(pages, QStringList({"bee", "甲文"}));
}

TEST_F(PlaylistWalkTest, ItemsThatYieldNothingArePassedOver)
{
    write("repo/one.txt", "one");
    write("repo/pic.jpg", "jpeg");
    Step last;
    // A missing file and a file of another kind between two items that play.
    PlaylistWalk walk =
        textWalk({"[T]first", "[F]missing.txt", "[F]pic.jpg", "[F]one.txt", "[F]none*.txt"}, false);
    // missing.txt has no file, pic.jpg is not text and none*.txt matches nothing. None of these
    // yields a step of its own, so only "first" and "one" come out before Ended.
    EXPECT_EQ(play(walk, &last), QStringList({"first", "one"}));
    EXPECT_EQ(last, Step::Ended);

    PlaylistWalk looping = textWalk({"[F]missing.txt", "[T]x", "[F]pic.jpg"}, true);
    // When looping, the empty items are passed over on every pass, so three calls give "x" three
    // times and no EmptyPass.
    EXPECT_EQ(play(looping, &last, 3), QStringList({"x", "x", "x"}));
}

TEST_F(PlaylistWalkTest, AWholeEmptyPassIsReportedAndTheNextCallTriesAgain)
{
    // Both loop settings must report a pass with no entries the same way.
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop on" : "loop off");
        // Removed at the top of each round, because the previous round wrote late.txt.
        QFile::remove(path("repo/late.txt"));
        // Neither item finds a file yet, so the whole pass is empty. Even with loop off this gives
        // EmptyPass, not Ended.
        PlaylistWalk walk = textWalk({"[F]late.txt", "[F]*.TXT"}, loop);
        EXPECT_EQ(walk.next().step, Step::EmptyPass);
        // A second empty pass reports EmptyPass again and returns, so a caller can retry later
        // without the walk spinning.
        EXPECT_EQ(walk.next().step, Step::EmptyPass) << "still nothing: no endless loop";

        // Files are read again on every pass: an upload shows on the next one.
        write("repo/late.txt", quorvel::toGb18030(u"迟到"));
        const PlaylistWalk::Next next = walk.next();
        EXPECT_EQ(next.step, Step::Entry);
        EXPECT_EQ(next.entry, "迟到");
    }
    // A walk with no sources at all also reports an empty pass.
    PlaylistWalk none = textWalk({}, true);
    EXPECT_EQ(none.next().step, Step::EmptyPass);
}

TEST_F(PlaylistWalkTest, NamesAreLookedUpInTheRepositoryOrTheSharedFolderOnly)
{
    write("repo/a.txt", "repo");
    write("repo/sub/b.txt", "sub");
    write("z/media/c.txt", "shared");
    write("outside.txt", "outside");
    const SourceFiles where = files();
    struct Case {
        QString body;
        QString found; // file name found, or empty
    };
    // Plain names and backslash paths resolve under the repository, and "Z:" with either slash or
    // case maps to the shared folder. Leaving the shared folder with ".." finds nothing, and so
    // does any other drive letter. An absolute path outside both folders is still found in the
    // default scope.
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"sub\\b.txt", "b.txt"},
        {"Z:\\media\\c.txt", "c.txt"},
        {"z:/media/*.txt", "c.txt"},
        {"Z:\\..\\outside.txt", ""},
        {"C:\\media\\c.txt", ""},
        {path("outside.txt"), "outside.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QStringList found = where.expand(c.body);
        // Only the file name of the first match is compared; an empty string stands for no match.
        EXPECT_EQ(found.isEmpty() ? QString() : QFileInfo(found.value(0)).fileName(), c.found)
            << c.body.toStdString();
    }
    // A SourceFiles given only a repository has no shared folder to map "Z:" to.
    EXPECT_TRUE(SourceFiles(m_dir.path() + "/repo").expand("Z:\\media\\c.txt").isEmpty())
        << "no shared folder, no Z: drive";

    // A terminal looks in its repository and shared folder only.
    const SourceFiles terminal(m_dir.path() + "/repo", m_dir.path() + "/z",
                               SourceFiles::Scope::RepositoryOnly);
    // An absolute path, a parent step and a nested "sub/../../" escape all end outside the
    // repository, so each expands to nothing.
    EXPECT_TRUE(terminal.expand(path("outside.txt")).isEmpty());
    EXPECT_TRUE(terminal.expand("../outside.txt").isEmpty());
    EXPECT_TRUE(terminal.expand("sub/../../outside.txt").isEmpty());
    EXPECT_EQ(terminal.expand("sub/b.txt").size(), 1);
    // The shared folder stays reachable through "Z:" in this scope.
    EXPECT_EQ(terminal.expand("Z:\\media\\c.txt").size(), 1);
}

TEST_F(PlaylistWalkTest, AddressesReachTheNetworkOrTheFoldersOfTheScope)
{
    write("repo/clip.mp4", "v");
    const SourceFiles console = files();
    const SourceFiles terminal(m_dir.path() + "/repo", m_dir.path() + "/z",
                               SourceFiles::Scope::RepositoryOnly);
    struct Case {
        const char* item;
        QString onConsole;
        QString onTerminal;
    };
    const Case cases[] = {
        {"[U]http://example.org/a.mp4", "http://example.org/a.mp4", "http://example.org/a.mp4"},
        {"[U]rtsp://camera.local/live", "rtsp://camera.local/live", "rtsp://camera.local/live"},
        {"[U]file:///etc/passwd", "file:///etc/passwd", {}},
        {"[U]lavfi://movie=/etc/passwd", "lavfi://movie=/etc/passwd", {}},
        // Without a tag the whole item is the source.
        {"clip.mp4", path("repo/clip.mp4"), path("repo/clip.mp4")},
        {"/tmp/a.mp4", "/tmp/a.mp4", {}},
        {"[U]../outside.mp4", path("repo/../outside.mp4"), {}},
        {"Z:\\v.mp4", path("z/v.mp4"), path("z/v.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // An empty expected string means no entries at all.
        const auto entries = [](const QString& entry) {
            return entry.isEmpty() ? QStringList() : QStringList{entry};
        };
        EXPECT_EQ(rules::mediaEntries(c.item, console), entries(c.onConsole));
        EXPECT_EQ(rules::mediaEntries(c.item, terminal), entries(c.onTerminal));
    }
    EXPECT_TRUE(terminal.reaches(path("repo/clip.mp4")));
    EXPECT_FALSE(terminal.reaches(path("outside.mp4")));
    // The textual prefix is inside the repository, but the ".." leads out, so reaches() must
    // follow the path rather than compare the text.
    EXPECT_FALSE(terminal.reaches(path("repo/../outside.mp4")));
}

TEST_F(PlaylistWalkTest, OtherPlayersRules)
{
    write("repo/clip.mp4", "v");
    write("repo/run.EXE", "x");
    write("repo/go.bat", "x");
    write("repo/notes.txt", "t");
    const SourceFiles where = files();
    EXPECT_EQ(rules::mediaEntries("[U]http://example.org/a", where),
              QStringList({"http://example.org/a"}));
    EXPECT_EQ(rules::mediaEntries("[F]clip.mp4", where), QStringList({path("repo/clip.mp4")}));
    // Only files with a listed extension are kept, and the comparison ignores case: ".BAT" matches
    // "go.bat". clip.mp4 and notes.txt are dropped.
    QStringList programs = rules::filesWithExtensions("[C]*.*", where, {".EXE", ".BAT"});
    programs.sort();
    EXPECT_EQ(programs, QStringList({path("repo/go.bat"), path("repo/run.EXE")}));
    // A "[U]" item given "[F]" as the last argument yields no files, although clip.mp4 would match
    // "*.*" and ".MP4".
    EXPECT_TRUE(rules::filesWithExtensions("[U]*.*", where, {".MP4"}, "[F]").isEmpty());
    // A UTF-8 file with its byte-order mark reads as UTF-8, not as GB18030.
    write("repo/bom.txt", "\xEF\xBB\xBF" + QString("中文").toUtf8());
    EXPECT_EQ(rules::readTextFile(path("repo/bom.txt")), "中文");
}

} // namespace

#include "playback/web/entrywalk.h"
#include "tests/playweb/testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace
{

QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths)
        result << QFileInfo(path).fileName();
    result.sort();
    return result;
}

} // namespace

TEST(EntryRules, KeepThePlayersExtensionsInAnyCase)
{
    QTemporaryDir dir;
    for (const char* name : {"a.ppt", "b.PPS", "c.lst", "d.doc", "e.pot", "run.exe", "go.BAT",
                             "tool.com", "clip.SWF", "movie.avi"})
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
    const QString all = QStringLiteral("[F]") + dir.path() + QStringLiteral("/*.*");

    EXPECT_EQ(names(slideShowEntries(all, {})), (QStringList{"a.ppt", "b.PPS", "c.lst", "e.pot"}));
    EXPECT_EQ(names(programEntries(all, {})), (QStringList{"go.BAT", "run.exe"}));
    // Flash keeps every file of an "[F]" item; the player passes over what
    // is not a clip.
    EXPECT_EQ(flashEntries(all, {}).size(), 10);
    // Programs and slide shows expand items of any tag.
    EXPECT_EQ(names(programEntries(QStringLiteral("[C]") + dir.path() + "/run.exe", {})),
              QStringList{"run.exe"});
    EXPECT_TRUE(programEntries(QStringLiteral("[C]") + dir.path() + "/tool.com", {}).isEmpty());
    // A Flash item of another tag is its body, an address.
    EXPECT_EQ(flashEntries(QStringLiteral("[U]http://example.invalid/a.swf"), {}),
              QStringList{"http://example.invalid/a.swf"});
    // A bare name is found in the repository.
    EXPECT_EQ(names(slideShowEntries(QStringLiteral("[F]a.ppt"), dir.path() + "/")),
              QStringList{"a.ppt"});
}

TEST(EntryWalk, PassesOverItemsThatYieldNothingAndEndsWithLoopOff)
{
    const QStringList sources{"one", "none", "two"};
    EntryWalk walk(sources, false, [](const QString& item) {
        return item == u"none" ? QStringList() : QStringList{item + "-a", item + "-b"};
    });
    QStringList played;
    while (const auto entry = walk.next()) {
        played << *entry;
        walk.markPlayed();
    }
    EXPECT_EQ(played, (QStringList{"one-a", "one-b", "two-a", "two-b"}));
    EXPECT_TRUE(walk.ended());
}

TEST(EntryWalk, LoopsWhilePassesPlayAndStopsAfterAPassThatPlayedNothing)
{
    int expansions = 0;
    EntryWalk walk({"x"}, true, [&expansions](const QString&) {
        ++expansions;
        return QStringList{"e1", "e2"};
    });
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(walk.next().has_value());
        walk.markPlayed();
    }
    EXPECT_EQ(expansions, 3); // files are listed again on every pass

    // A pass in which every entry failed: the walk ends instead of spinning.
    EXPECT_TRUE(walk.next().has_value());
    EXPECT_TRUE(walk.next().has_value());
    EXPECT_FALSE(walk.next().has_value());
    EXPECT_TRUE(walk.ended());
    walk.restart();
    EXPECT_EQ(walk.next(), std::optional<QString>("e1"));

    EntryWalk empty({"x"}, true, [](const QString&) { return QStringList(); });
    EXPECT_FALSE(empty.next().has_value());
}

#include "playback/media/mpvplayer.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"
#include "tests/media/recorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

// Only the player's logic matters here: no picture, no sound.
const MediaOutputs NoOutputs{QStringLiteral("null"), QStringLiteral("null")};

QString media(const char* name) { return MediaFiles::instance().path(QLatin1String(name)); }

} // namespace

TEST(MpvPlayer, QueuedEntriesPlayInOrderAndEachEndsOnce)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    ASSERT_TRUE(player.isReady()) << player.initError().toStdString();
    PlayerLog log;
    log.watch(&player);
    player.play(media("red.avi"));
    player.queue(media("blue.avi"));
    EXPECT_EQ(player.pendingCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return log.has("end blue.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines, QStringList({"start red.avi", "end red.avi Finished", "start blue.avi",
                                      "end blue.avi Finished"}));
    EXPECT_EQ(player.pendingCount(), 0);
}

TEST(MpvPlayer, EntriesThatAreNoMediaFailAndTheNextOnePlays)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    PlayerLog log;
    log.watch(&player);
    player.play(media("corrupt.avi"));
    player.queue(media("b.txt"));
    player.queue(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines, QStringList({"end corrupt.avi Failed", "end b.txt Failed",
                                      "start red.avi", "end red.avi Finished"}));
    ASSERT_EQ(log.errors.size(), 2);
    EXPECT_FALSE(log.errors.at(0).isEmpty());
}

TEST(MpvPlayer, APictureEndsAfterItsSecondsAndABrokenPictureFails)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QByteArray bytes = "\xFF\xD8\xFF\xE0";
    bytes.append(200, 'z');
    ASSERT_TRUE(MediaFiles::writeFile(broken, bytes));

    MpvPlayer player(nullptr, 1, NoOutputs);
    PlayerLog log;
    log.watch(&player, true);
    player.play(broken);
    player.queue(media("green.jpg"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end green.jpg Finished"); }))
        << log.lines.join(u", ").toStdString();
    // libmpv opens the broken picture and fails at decoding it.
    EXPECT_EQ(log.lines, QStringList({"start broken.jpg", "frame broken.jpg",
                                      "end broken.jpg Failed",
                                      "start green.jpg", "frame green.jpg",
                                      "end green.jpg Finished"}));
}

TEST(MpvPlayer, AnEntryWithoutProgressIsSkippedForTheNext)
{
    // A pipe that nobody writes to: opening it never finishes.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("stuck.avi"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

    MpvPlayer player(nullptr, 10, NoOutputs);
    player.setStallSeconds(1);
    PlayerLog log;
    log.watch(&player);
    player.play(pipe);
    player.queue(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines.first(), QStringLiteral("end stuck.avi Stalled"));
    EXPECT_TRUE(log.has("start red.avi"));
}

TEST(MpvPlayer, AnEntryQueuedAfterTheEndPlaysAndPlayReplaces)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    PlayerLog log;
    log.watch(&player);
    player.play(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }));
    // Held at the end of the last entry, the player goes on with a new one.
    player.queue(media("long.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("start long.avi"); }))
        << log.lines.join(u", ").toStdString();
    player.play(media("blue.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end blue.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines, QStringList({"start red.avi", "end red.avi Finished", "start long.avi",
                                      "end long.avi Replaced", "start blue.avi",
                                      "end blue.avi Finished"}));
}

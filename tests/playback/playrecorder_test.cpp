/*
 * Tests PlayRecorder, which turns begin, played, skipped and stopped calls into one record per
 * entry in a PlayLog folder, and into fault events when a fault journal is set. A clock moved by
 * hand in the fixture gives every record exact seconds. written() reads the folder back through
 * PlayLogFolder and PlayRecord::fromLine. The tests cover how each entry closes, how repeated
 * skips are held back in the journal, how sources are shortened, and that failed writes leave the
 * recorder usable.
 */
#include "playback/playrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using quorvel::playback::PlayRecorder;

class PlayRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The recorder reads the time only through this clock, so wait() fixes the begin and end
        // of each record exactly.
        m_recorder.setClock([this] { return m_now; });
    }
    // Every record written so far, as "source how seconds".
    QStringList written() const
    {
        QStringList found;
        // Reads from midnight of the fixture's day, so every record the test wrote is included.
        const PlayLogFolder folder(m_dir.path() + "/PlayLog/");
        for (const QByteArray& line : folder.linesSince(QDateTime(QDate(2026, 12, 12), QTime(0, 0)))) {
            const PlayRecord r = *PlayRecord::fromLine(line);
            // Each record becomes its source, how it ended and its length in seconds, for example
            // "a.mp4 played 10".
            found << QStringLiteral("%1 %2 %3").arg(r.source, r.how).arg(r.begin.secsTo(r.end));
        }
        return found;
    }
    void wait(int seconds) { m_now = m_now.addSecs(seconds); }

    QTemporaryDir m_dir;
    QDateTime m_now{QDate(2026, 12, 12), QTime(9, 0)};
    // Declared after m_dir and m_now, so both are built before the recorder that uses them. The
    // template name keeps its ".mb" here, but records carry it without the extension.
    PlayRecorder m_recorder{PlayLogFolder(m_dir.path() + "/PlayLog/"), QStringLiteral("大厅.mb"), 1,
                            pmVideo, 90};
};

TEST_F(PlayRecorderTest, EachEntryEndsOnceAndHowItEnded)
{
    m_recorder.begin("/repo/a.mp4");
    wait(10);
    // a.mp4 began at 09:00:00; beginning b.mp4 at 09:00:10 closes it as played, 10 seconds long.
    m_recorder.begin("/repo/b.mp4"); // the next one began: a.mp4 played
    wait(2);
    // a.mp4 is no longer open, so this call writes nothing.
    m_recorder.played("/repo/a.mp4"); // late word of a.mp4's end changes nothing
    // A skip with no begin is still recorded, with zero length.
    m_recorder.skipped("/repo/broken.avi", "no video"); // never began
    wait(3);
    // b.mp4 ran from 09:00:10 to 09:00:15, so it is recorded as skipped, 5 seconds long.
    m_recorder.skipped("/repo/b.mp4", "stalled"); // b.mp4 gave up
    // A file URL is recorded by its decoded file name, "c d.mp4".
    m_recorder.begin("file:///repo/c%20d.mp4");
    wait(4);
    // The name does not match the open entry, so c.mp4 stays open.
    m_recorder.played("/repo/other.mp4");
    m_recorder.stopped();
    // A second stopped() finds nothing open and writes nothing.
    m_recorder.stopped(); // nothing open any more
    EXPECT_EQ(written(), QStringList({"a.mp4 played 10", "b.mp4 skipped 5", "broken.avi skipped 0",
                                      "c d.mp4 stopped 4"}));
    const QList<QByteArray> lines =
        PlayLogFolder(m_dir.path() + "/PlayLog/").linesSince(m_now.addDays(-1));
    // The record keeps the template name without ".mb" and the window's mode as a number.
    EXPECT_EQ(PlayRecord::fromLine(lines.first())->templateName, "大厅");
    EXPECT_EQ(PlayRecord::fromLine(lines.first())->mode, int(pmVideo));
}

TEST_F(PlayRecorderTest, ASkipGoesToTheFaultJournalOnceWhileItKeepsFailing)
{
    const FaultLogFolder journal(m_dir.path() + "/FaultLog/");
    m_recorder.setFaultJournal(journal, 90);
    // A failing pass takes 10 seconds and a pass where broken.avi plays takes 15, because a.mp4
    // always plays 10 seconds after it.
    const auto pass = [&](bool brokenPlays) {
        if (brokenPlays) {
            m_recorder.begin("/repo/broken.avi");
            wait(5);
        } else {
            m_recorder.skipped("/repo/broken.avi", "unrecognized file format");
        }
        m_recorder.begin("/repo/a.mp4");
        wait(10);
        m_recorder.played("/repo/a.mp4");
    };
    for (int i = 0; i < 5; ++i)
        pass(false); // one event for the five passes
    // broken.avi plays from 09:00:50 to 09:00:55, which ends its run of failures.
    pass(true);      // it played: a new failure is news again
    // The skip at 09:01:05 starts a new run, so it is written again.
    pass(false);
    for (int i = 0; i < 400; ++i)
        pass(false); // an hour later, still failing: said again
    QStringList events;
    for (const QByteArray& line : journal.linesSince(QDateTime(QDate(2026, 12, 12), QTime(0, 0)))) {
        const FaultRecord r = *FaultRecord::fromLine(line);
        events << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(r.time.toString("hh:mm:ss"), r.kind)
                      .arg(r.window)
                      .arg(r.subject, r.detail);
    }
    EXPECT_EQ(events, QStringList({"09:00:00 skip 1 broken.avi unrecognized file format",
                                   "09:01:05 skip 1 broken.avi unrecognized file format",
                                   "10:01:05 skip 1 broken.avi unrecognized file format"}));
    // 5 + 1 + 400 skips give 406 play records; the pass where it played is recorded as "broken.avi
    // played 5" instead.
    EXPECT_EQ(written().count("broken.avi skipped 0"), 406) << "the play record has every pass";
}

TEST_F(PlayRecorderTest, SourcesAsARecordShowsThem)
{
    // Local paths are recorded by file name alone, while addresses are kept whole.
    EXPECT_EQ(PlayRecorder::sourceOf("/srv/Repositories/新品.mp4"), "新品.mp4");
    EXPECT_EQ(PlayRecorder::sourceOf("https://example.com/menu?a=1"), "https://example.com/menu?a=1");
    // The leading spaces go, the line break shows as two spaces, and the result is cut to 40
    // characters.
    const QString typed = PlayRecorder::textSource(
        QStringLiteral("  欢迎光临\r\n本店今日特价商品请见二楼，另有会员专享折扣活动进行中，欢迎选购，谢谢惠顾，下次再见！"));
    EXPECT_EQ(typed.size(), 40);
    EXPECT_TRUE(typed.startsWith(QStringLiteral("欢迎光临  本店今日"))) << typed.toStdString();
}

TEST_F(PlayRecorderTest, ARecordThatCannotBeWrittenLeavesThePlayerGoing)
{
    // The folder's place is taken: every write fails, and nothing throws.
    QFile blocker(m_dir.path() + "/PlayLog");
    // A file now stands where the PlayLog folder would be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_recorder.begin("/repo/a.mp4");
    wait(1);
    m_recorder.begin("/repo/b.mp4");
    m_recorder.stopped();
    // stopped() closes the entry even though its record could not be written.
    EXPECT_FALSE(m_recorder.isOpen());
    // Once the folder can be made, records are kept again.
    QFile::remove(m_dir.path() + "/PlayLog");
    m_recorder.begin("/repo/c.mp4");
    wait(2);
    m_recorder.played();
    // The records of a.mp4 and b.mp4 are lost, not kept back and written later.
    EXPECT_EQ(written(), QStringList({"c.mp4 played 2"}));
}

} // namespace

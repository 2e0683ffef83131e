/*
 * Tests the schedule executor and the command queue. The ScheduleDay fixture builds a TSchExecutor
 * over a temporary folder, turns off its own timer and gives it a clock that returns m_now. It
 * records each OnSchedul call as "day time command module". Each test writes playlist.ini, then
 * calls loadAt, which sets the clock and loads. It then moves m_now forward with runUntil or
 * runAtOwnPaceUntil, ticking CheckTasks at each step, and compares takeFired with the firings it
 * expects. The CmdExecutor tests cover how queue entries split into name and parameter, a queued
 * command running on posted events rather than the tick, and many threads appending while one
 * thread drains.
 */
#include "agent/cmdexecutor.h"
#include "agent/schexecutor.h"
#include "core/textcodec.h"
#include "tests/agent/qtprinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quorvel::test {
namespace {

// A schedule executor over a temporary repository, driven tick by tick on a
// clock that the test moves, so whole days run in milliseconds.
class ScheduleDay : public ::testing::Test {
protected:
    ScheduleDay()
    {
        m_executor.setEnabled(false); // the test ticks it
        // The lambda reads m_now on every call, so a test moves or steps the executor's time just
        // by assigning m_now between ticks.
        m_executor.setClock([this] { return m_now; });
        // The day is counted from m_day0 and the time is cut to whole seconds. For example, CMD=0
        // with MODULE=B ticked at 15:00:03 on the first day is recorded as "0 15:00:03 PLAY B".
        // CMD=1 with an empty module gives "SHUT " with a trailing space.
        m_executor.OnSchedul = [this](const QString& cmd, const QString& module) {
            m_fired << QStringLiteral("%1 %2 %3 %4")
                           .arg(m_day0.daysTo(m_now.date()))
                           .arg(m_now.time().toString(QStringLiteral("HH:mm:ss")), cmd, module);
        };
    }

    void writePlaylist(const QByteArray& text)
    {
        // Truncate makes a shorter playlist replace the whole text of the case before it, since
        // one fixture serves every case of a test.
        QFile file(m_dir.path() + QStringLiteral("/playlist.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when it goes out of scope, so the text is on disk before LoadPlaylist
        // reads it.
        file.write(text);
    }

    // Sets the clock to `time` of day `day` (0 is the first) and loads.
    void loadAt(int day, QTime time)
    {
        // The clock is set before loading because what counts as passed or current depends on the
        // load time. Loaded at 15:00, the 08:00 task is moved on without firing.
        m_now = QDateTime(m_day0.addDays(day), time);
        QString error;
        // A failed load stops this helper and prints the loader's message with the failure.
        ASSERT_TRUE(m_executor.LoadPlaylist(&error)) << error.toStdString();
    }

    // Ticks every 3 s from now until (not including) `time` of day `day`: a
    // coarser pace than the timer's, which the walk does not depend on.
    void runUntil(int day, QTime time)
    {
        const QDateTime end(m_day0.addDays(day), time);
        // The condition is checked before each tick, so the end time itself is never ticked. From
        // 15:00:00, runUntil(0, 15:00:06) ticks at 15:00:00 and 15:00:03 only.
        for (; m_now < end; m_now = m_now.addSecs(3))
            m_executor.CheckTasks();
    }

    // Ticks at the executor's own pace until `time` of day 0.
    void runAtOwnPaceUntil(QTime time)
    {
        const QDateTime end(m_day0, time);
        while (m_now < end) {
            // The clock moves by the delay the executor asks for, so the walk lands on the same
            // moments its timer would. A zero delay would never reach `end`, which is why
            // nextCheckInMs is checked to be above 0.
            m_now = m_now.addMSecs(m_executor.nextCheckInMs());
            m_executor.CheckTasks();
        }
    }

    QStringList takeFired()
    {
        QStringList fired;
        // Swapping leaves m_fired empty, so each phase or case compares only what fired since the
        // last take.
        fired.swap(m_fired);
        return fired;
    }

    // Away from any daylight-saving change, so every day has 24 hours.
    const QDate m_day0{2024, 6, 10};
    QTemporaryDir m_dir;
    // m_dir is declared above m_executor, so the folder exists before the executor is built on its
    // path with a trailing slash.
    TSchExecutor m_executor{m_dir.path() + u'/'};
    // Holds no valid time until loadAt or a test assigns it.
    QDateTime m_now;
    QStringList m_fired;
};

TEST_F(ScheduleDay, LoadedInTheAfternoonResumesThePlanThenRunsEveryDay)
{
    writePlaylist("[TASK_1]\r\nTIME=08:00\r\nCMD=0\r\nMODULE=A\r\n"
                  "[TASK_2]\r\nTIME=12:00\r\nCMD=0\r\nMODULE=B\r\n"
                  "[TASK_3]\r\nTIME=20:00\r\nCMD=0\r\nMODULE=C\r\n"
                  "[TASK_4]\r\nTIME=22:30\r\nCMD=1\r\nMODULE=\r\n");
    // Tasks are at 08:00, 12:00, 20:00 and 22:30; at 15:00 the 12:00 task B is the one in force.
    loadAt(0, QTime(15, 0));
    // A has passed and is moved on without firing; B holds the moment.
    runUntil(0, QTime(15, 0, 6));
    EXPECT_EQ(takeFired(), QStringList({"0 15:00:03 PLAY B"}));

    // Runs to the start of day 2, which covers the rest of day 0 and all of day 1. From day 1 on,
    // every task fires exactly on its minute.
    runUntil(2, QTime(0, 0));
    EXPECT_EQ(takeFired(), QStringList({"0 20:00:00 PLAY C", "0 22:30:00 SHUT ",
                                        "1 08:00:00 PLAY A", "1 12:00:00 PLAY B",
                                        "1 20:00:00 PLAY C", "1 22:30:00 SHUT "}));
}

TEST_F(ScheduleDay, ATaskFiresWithTheStartThePlanGivesIt)
{
    // A task picked up late in its period starts, for a sync group, at its
    // own time, not at the moment the terminal got to it.
    writePlaylist("[TASK_1]\r\nTIME=08:00\r\nCMD=0\r\nMODULE=A\r\n"
                  "[TASK_2]\r\nTIME=12:00\r\nCMD=0\r\nMODULE=B\r\n");
    loadAt(0, QTime(15, 0));
    runUntil(0, QTime(15, 0, 6));
    // B was reached at 15:00:03, but the start it reports is its planned 12:00.
    EXPECT_EQ(m_executor.firedStart(), QDateTime(m_day0, QTime(12, 0)));
    // Ticks of 3 s from 15:00:00 land on 08:00:00 exactly, because 17 hours is 61200 s, a multiple
    // of 3. So A fires at its own time and firedStart matches it.
    runUntil(1, QTime(8, 0, 6));
    EXPECT_EQ(takeFired().last(), "1 08:00:00 PLAY A");
    EXPECT_EQ(m_executor.firedStart(), QDateTime(m_day0.addDays(1), QTime(8, 0)));
}

TEST_F(ScheduleDay, ATaskFiresWithinASecondOfItsTime)
{
    writePlaylist("[TASK_1]\nTIME=08:00\nMODULE=A\n[TASK_2]\nTIME=08:01\nMODULE=B\n");
    // The load times cover 1.3 s early, 1 ms early, half an hour plus 1 ms early and one minute
    // early. Each must give firings stamped exactly 08:00:00 and 08:01:00.
    for (const QTime loadedAt : {QTime(7, 59, 58, 700), QTime(7, 59, 59, 999), QTime(7, 30, 0, 1),
                                 QTime(7, 59, 0, 0)}) {
        SCOPED_TRACE(loadedAt.toString("HH:mm:ss.zzz").toStdString());
        // The same executor is reloaded for each load time; takeFired at the end of the loop
        // clears the record between them.
        loadAt(0, loadedAt);
        runAtOwnPaceUntil(QTime(8, 1, 30));
        EXPECT_EQ(takeFired(), QStringList({"0 08:00:00 PLAY A", "0 08:01:00 PLAY B"}));
    }
    // However the ticks fall, the next one is at most a second away.
    for (const QTime at : {QTime(8, 0, 0, 0), QTime(8, 0, 59, 990), QTime(8, 0, 59, 999)}) {
        m_now = QDateTime(m_day0, at);
        EXPECT_GT(m_executor.nextCheckInMs(), 0);
        EXPECT_LE(m_executor.nextCheckInMs(), 1000);
    }
}

TEST_F(ScheduleDay, PlansAndWhatFiresInThem)
{
    struct Case {
        const char* what;
        QByteArray playlist;
        QTime loadedAt;
        QStringList fired; // over the rest of day 0 and all of day 1
    };
    // The `fired` lists show the rules at work. Of two tasks at one time only the later in the
    // file runs. A task out of time order is passed over. A lone task is in force all day, so
    // loading at 23:59:57 fires it at once. An empty file still loads, leaving only the end-of-day
    // mark.
    const Case cases[] = {
        {"two tasks at one time: only the later",
         "[TASK_1]\nTIME=09:00\nMODULE=A\n[TASK_2]\nTIME=09:00\nMODULE=B\n",
         QTime(6, 0),
         {"0 09:00:03 PLAY B", "1 09:00:03 PLAY B"}},
        {"out of order: the 12:00 task is passed over",
         "[TASK_1]\nTIME=12:00\nMODULE=Noon\n[TASK_2]\nTIME=08:00\nMODULE=Eight\n",
         QTime(6, 0),
         {"0 12:00:03 PLAY Eight", "1 12:00:03 PLAY Eight"}},
        {"one task: it closes at 24:00 and fires on a late start",
         "[TASK_1]\nTIME=07:00\nMODULE=A\n", QTime(23, 59, 57),
         {"0 23:59:57 PLAY A", "1 07:00:00 PLAY A"}},
        {"a task at 00:00 fires once the mark has moved",
         "[TASK_1]\nTIME=00:00\nMODULE=A\n[TASK_2]\nTIME=18:00\nMODULE=B\n", QTime(19, 0),
         {"0 19:00:03 PLAY B", "1 00:00:03 PLAY A", "1 18:00:00 PLAY B"}},
        {"every task at 00:00: each fires once a day", "[TASK_1]\nTIME=00:00\nMODULE=A\n",
         QTime(0, 0), {"0 00:00:00 PLAY A", "1 00:00:03 PLAY A"}},
        {"every task at 00:00, two of them: the later, once a day",
         "[TASK_1]\nTIME=00:00\nMODULE=A\n[TASK_2]\nTIME=00:00\nMODULE=B\n", QTime(0, 0),
         {"0 00:00:03 PLAY B", "1 00:00:06 PLAY B"}},
        {"no sections: only the mark, nothing fires", "", QTime(0, 0), {}},
    };
    // Every case reuses the one fixture: writePlaylist replaces the file, loadAt reloads, and
    // takeFired is emptied at the end of each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlaylist(c.playlist);
        loadAt(0, c.loadedAt);
        runUntil(2, QTime(0, 0));
        EXPECT_EQ(takeFired(), c.fired);
    }
}

// The clock is set while the plan runs: by "TIM", by NTP, or right after a
// start with a hardware clock read in the wrong zone. Whatever the step,
// the plan then follows the day the clock shows.
TEST_F(ScheduleDay, AClockStepLeavesThePlanOfTheDayTheClockShows)
{
    struct Step {
        int runToDay;
        QTime runTo; // tick up to here, then set the clock
        int setDay;
        QTime setTo;
    };
    struct Case {
        const char* what;
        QByteArray playlist;
        int loadDay;
        QTime loadedAt;
        QList<Step> steps;
        QStringList fired; // up to the start of day 3
    };
    const QByteArray eight = "[TASK_1]\nTIME=08:00\nMODULE=A\n";
    // A step ticks up to (runToDay, runTo) and then sets the clock to (setDay, setTo). In the
    // first case the clock goes from 00:00:30 of day 1 back to 23:59:50 of day 0. A fires again at
    // the next tick, 23:59:53, and later firings fall on 08:00:02, where the 3 s grid now lands.
    const Case cases[] = {
        {"back 40 s across midnight", eight, 0, QTime(7, 0),
         {{1, QTime(0, 0, 30), 0, QTime(23, 59, 50)}},
         // A is the plan of the moment again at 23:59:50 of day 0.
         {"0 08:00:00 PLAY A", "0 23:59:53 PLAY A", "1 08:00:02 PLAY A", "2 08:00:02 PLAY A"}},
        {"started hours ahead on the next day, then set right", eight, 1, QTime(2, 0),
         {{1, QTime(2, 0, 30), 0, QTime(18, 0)}},
         {"0 18:00:03 PLAY A", "1 08:00:00 PLAY A", "2 08:00:00 PLAY A"}},
        {"started hours ahead on the same day, then set right", eight, 0, QTime(14, 0),
         {{0, QTime(14, 0, 30), 0, QTime(6, 0)}},
         {"0 14:00:00 PLAY A", "0 08:00:00 PLAY A", "1 08:00:00 PLAY A", "2 08:00:00 PLAY A"}},
        {"forward over midnight, past the 00:00 minute", eight, 0, QTime(7, 0),
         {{0, QTime(23, 0), 1, QTime(9, 0)}},
         {"0 08:00:00 PLAY A", "1 09:00:03 PLAY A", "2 08:00:00 PLAY A"}},
        {"back a few seconds within a task's period: nothing again",
         "[TASK_1]\nTIME=08:00\nMODULE=A\n[TASK_2]\nTIME=12:00\nMODULE=B\n", 0, QTime(7, 0),
         {{0, QTime(9, 0), 0, QTime(8, 59, 54)}},
         {"0 08:00:00 PLAY A", "0 12:00:00 PLAY B", "1 08:00:00 PLAY A", "1 12:00:00 PLAY B",
          "2 08:00:00 PLAY A", "2 12:00:00 PLAY B"}},
        {"back over a task's time: the plan of the moment again",
         "[TASK_1]\nTIME=08:00\nMODULE=A\n[TASK_2]\nTIME=12:00\nMODULE=B\n", 0, QTime(7, 0),
         {{0, QTime(13, 0), 0, QTime(10, 0)}},
         {"0 08:00:00 PLAY A", "0 12:00:00 PLAY B", "0 10:00:03 PLAY A", "0 12:00:00 PLAY B",
          "1 08:00:00 PLAY A", "1 12:00:00 PLAY B", "2 08:00:00 PLAY A", "2 12:00:00 PLAY B"}},
        {"a task at 00:00 still fires once in its minute",
         "[TASK_1]\nTIME=00:00\nMODULE=A\n", 0, QTime(0, 0),
         {{0, QTime(0, 0, 30), 0, QTime(0, 0, 9)}},
         {"0 00:00:00 PLAY A", "1 00:00:03 PLAY A", "2 00:00:03 PLAY A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlaylist(c.playlist);
        loadAt(c.loadDay, c.loadedAt);
        for (const Step& step : c.steps) {
            runUntil(step.runToDay, step.runTo);
            // No tick happens at the step itself; the next runUntil starts ticking from the new
            // time.
            m_now = QDateTime(m_day0.addDays(step.setDay), step.setTo);
        }
        runUntil(3, QTime(0, 0));
        EXPECT_EQ(takeFired(), c.fired);
    }
}

TEST_F(ScheduleDay, LoadingKeepsOnlyTasksThatCanRun)
{
    // Longer than any fixed field; a schedule is in GB18030.
    const QString longModule = QString(40, u'm') + QStringLiteral("节目");
    // Only TASK_1, TASK_10 and TASK_11 are valid. The other tasks have an hour without two digits,
    // an out-of-range time, a wrong separator, no time, or a CMD other than 0 or 1. TASK_13 is
    // never read because TASK_12 is missing.
    writePlaylist("[TASK_1]\nTIME=08:00\nCMD=0\nMODULE=ok\n"
                  "[TASK_2]\nTIME=8:00\nMODULE=short hour\n"
                  "[TASK_3]\nTIME=24:00\nMODULE=past midnight\n"
                  "[TASK_4]\nTIME=12:60\nMODULE=bad minute\n"
                  "[TASK_5]\nTIME=12-00\nMODULE=bad colon\n"
                  "[TASK_6]\nMODULE=no time\n"
                  "[TASK_7]\nTIME=09:00\nCMD=2\nMODULE=cmd 2\n"
                  "[TASK_8]\nTIME=09:00\nCMD=x\nMODULE=cmd x\n"
                  "[TASK_9]\nTIME=09:00\nCMD=-1\nMODULE=cmd -1\n"
                  "[TASK_10]\nTIME= 10:00 \nCMD=1\n"
                  "[TASK_11]\nTIME=11:00\nMODULE=" +
                  toGb18030(longModule) +
                  "\n"
                  // The numbers stop at the first missing section.
                  "[TASK_13]\nTIME=13:00\nMODULE=after a gap\n");
    loadAt(0, QTime(6, 0));
    const QList<SchTask> tasks = m_executor.tasks();
    // Three tasks plus the end-of-day mark.
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0], (SchTask{"08:00", "PLAY", "ok"}));
    // Spaces around the time are trimmed. CMD=1 becomes SHUT, and a missing MODULE is an empty
    // module.
    EXPECT_EQ(tasks[1], (SchTask{"10:00", "SHUT", ""}));
    // The module written as GB18030 bytes reads back as the same QString, past 40 characters.
    EXPECT_EQ(tasks[2], (SchTask{"11:00", "PLAY", longModule}));
    // The mark is kept last, after the tasks.
    EXPECT_TRUE(tasks[3].endOfDay);
}

TEST_F(ScheduleDay, WithoutAPlaylistNothingRuns)
{
    writePlaylist("[TASK_1]\nTIME=08:00\nMODULE=A\n");
    loadAt(0, QTime(7, 0));
    // One task and the end-of-day mark.
    ASSERT_EQ(m_executor.tasks().size(), 2);
    ASSERT_TRUE(QFile::remove(m_dir.path() + QStringLiteral("/playlist.ini")));
    // Loading with no file still succeeds, since loadAt asserts it, but it leaves no tasks at all,
    // not even the mark.
    loadAt(0, QTime(7, 0));
    EXPECT_TRUE(m_executor.tasks().isEmpty());
    runUntil(1, QTime(12, 0));
    EXPECT_TRUE(takeFired().isEmpty());
}

TEST_F(ScheduleDay, APlaylistThatCannotBeReadIsReported)
{
    // A folder in the playlist's place cannot be read as a file, so loading must fail with a
    // message.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("playlist.ini")));
    // The clock is set by hand here because loadAt would assert that the load succeeds.
    m_now = QDateTime(m_day0, QTime(7, 0));
    QString error;
    EXPECT_FALSE(m_executor.LoadPlaylist(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(m_executor.tasks().isEmpty());
}

// A plan by weekday and date, read from the file, for one day after another:
// which tasks run on a day, in file order.
TEST_F(ScheduleDay, TheFileDecidesWhichTasksRunOnWhichDay)
{
    struct Case {
        const char* what;
        QByteArray playlist;
        QDate date;
        QStringList modules;
    };
    // WEEKDAYS lists day digits, 1 for Monday to 7 for Sunday. With the key missing, a task runs
    // every day.
    const QByteArray week = "[TASK_1]\nTIME=08:00\nMODULE=Breakfast\nWEEKDAYS=12345\n"
                            "[TASK_2]\nTIME=10:00\nMODULE=Brunch\nWEEKDAYS=7\n"
                            "[TASK_3]\nTIME=18:00\nMODULE=Evening\n";
    // On any date covered by a FROM..UNTIL pair, both ends included, only the dated tasks run,
    // filtered again by their own WEEKDAYS. 2024-12-23 is a Monday inside XmasSat's range, so
    // nothing runs.
    const QByteArray holiday = week + "[TASK_4]\nTIME=00:00\nMODULE=Closed\n"
                                      "FROM=2024-12-24\nUNTIL=2024-12-26\n"
                                      "[TASK_5]\nTIME=11:00\nMODULE=XmasSat\nWEEKDAYS=6\n"
                                      "FROM=2024-12-21\nUNTIL=2024-12-28\n";
    const QByteArray newYear = "[TASK_1]\nTIME=08:00\nMODULE=Normal\n"
                               "[TASK_2]\nTIME=08:00\nMODULE=Festive\n"
                               "FROM=2024-12-30\nUNTIL=2025-01-02\n";
    const QByteArray leap = "[TASK_1]\nTIME=08:00\nMODULE=Normal\n"
                            "[TASK_2]\nTIME=08:00\nMODULE=Leap\nFROM=2024-02-29\nUNTIL=2024-02-29\n";
    const QByteArray openEnded = "[TASK_1]\nTIME=08:00\nMODULE=Old\nUNTIL=2024-06-30\n"
                                 "[TASK_2]\nTIME=08:00\nMODULE=New\nFROM=2024-07-01\n";
    // Weekday 8, month 13 and a FROM after its UNTIL make a task never run. An empty WEEKDAYS
    // leaves D to run every day.
    const QByteArray unreadable = "[TASK_1]\nTIME=08:00\nMODULE=A\nWEEKDAYS=8\n"
                                  "[TASK_2]\nTIME=09:00\nMODULE=B\nFROM=2024-13-01\n"
                                  "[TASK_3]\nTIME=10:00\nMODULE=C\nFROM=2024-06-20\nUNTIL=2024-06-10\n"
                                  "[TASK_4]\nTIME=11:00\nMODULE=D\nWEEKDAYS=\n";
    const Case cases[] = {
        {"only old keys: every task, every day", "[TASK_1]\nTIME=08:00\nCMD=0\nMODULE=A\n"
                                                 "[TASK_2]\nTIME=22:00\nCMD=1\nMODULE=\n",
         QDate(2024, 6, 16), {"A", ""}},
        {"a Monday", week, QDate(2024, 6, 10), {"Breakfast", "Evening"}},
        {"a Sunday", week, QDate(2024, 6, 16), {"Brunch", "Evening"}},
        {"a Saturday", week, QDate(2024, 6, 15), {"Evening"}},
        {"a dated day replaces the week", holiday, QDate(2024, 12, 24), {"Closed"}},
        {"the last dated day", holiday, QDate(2024, 12, 26), {"Closed"}},
        {"a dated Saturday: its weekday still counts", holiday, QDate(2024, 12, 21), {"XmasSat"}},
        {"dated, but not its weekday: the week still rests", holiday, QDate(2024, 12, 23), {}},
        {"after the dates, the week again", holiday, QDate(2024, 12, 30), {"Breakfast", "Evening"}},
        {"over New Year: the old year", newYear, QDate(2024, 12, 31), {"Festive"}},
        {"over New Year: the new year", newYear, QDate(2025, 1, 2), {"Festive"}},
        {"over New Year: after", newYear, QDate(2025, 1, 3), {"Normal"}},
        {"a leap day", leap, QDate(2024, 2, 29), {"Leap"}},
        {"the day after the leap day", leap, QDate(2024, 3, 1), {"Normal"}},
        {"open ended: before the change", openEnded, QDate(2024, 6, 30), {"Old"}},
        {"open ended: from the change on", openEnded, QDate(2030, 1, 1), {"New"}},
        {"days that cannot be read: the task never runs", unreadable, QDate(2024, 6, 10), {"D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlaylist(c.playlist);
        // 07:00 is before every task, so the plan loaded is the whole day's.
        m_now = QDateTime(c.date, QTime(7, 0));
        ASSERT_TRUE(m_executor.LoadPlaylist());
        QStringList modules;
        // The end-of-day mark carries no module, so it is left out of the comparison.
        for (const SchTask& task : m_executor.tasks())
            if (!task.endOfDay)
                modules << task.Module;
        EXPECT_EQ(modules, c.modules);
    }
}

// A week of a menu board with a holiday on the Wednesday, on the test clock.
TEST_F(ScheduleDay, EachDayRunsItsOwnPlanAndTheDayTurnSwitchesPlans)
{
    writePlaylist("[TASK_1]\nTIME=08:00\nMODULE=Weekday\nWEEKDAYS=12345\n"
                  "[TASK_2]\nTIME=09:00\nMODULE=Sunday\nWEEKDAYS=7\n"
                  "[TASK_3]\nTIME=00:00\nMODULE=Holiday\nFROM=2024-06-12\nUNTIL=2024-06-12\n"
                  "[TASK_4]\nTIME=20:00\nCMD=1\n");
    // Started at 10:00 on the Monday: the 08:00 task is what shows now.
    loadAt(0, QTime(10, 0));
    // Loaded at 10:00, the 08:00 task is the one in force, and it fires at the first tick.
    EXPECT_EQ(m_executor.currentPlay(m_now), "Weekday");
    runUntil(7, QTime(0, 0));
    // Day 2 is the holiday, so its 20:00 shut-down does not run. Saturday, day 5, has only the
    // undated shut-down, and Sunday plays at 09:00.
    EXPECT_EQ(takeFired(), QStringList({"0 10:00:00 PLAY Weekday", "0 20:00:00 SHUT ",
                                        "1 08:00:00 PLAY Weekday", "1 20:00:00 SHUT ",
                                        "2 00:00:03 PLAY Holiday", // the undated tasks rest
                                        "3 08:00:00 PLAY Weekday", "3 20:00:00 SHUT ",
                                        "4 08:00:00 PLAY Weekday", "4 20:00:00 SHUT ",
                                        "5 20:00:00 SHUT ", "6 09:00:00 PLAY Sunday",
                                        "6 20:00:00 SHUT "}));
    const auto at = [this](int day, QTime time) { return QDateTime(m_day0.addDays(day), time); };
    // currentPlay takes any time, so plans of past days can be asked after the run.
    EXPECT_EQ(m_executor.currentPlay(at(5, QTime(12, 0))), "") << "Saturday plays nothing";
    EXPECT_EQ(m_executor.currentPlay(at(6, QTime(8, 59))), "");
    EXPECT_EQ(m_executor.currentPlay(at(6, QTime(9, 0))), "Sunday");
    EXPECT_EQ(m_executor.currentPlay(at(2, QTime(23, 0))), "Holiday")
        << "the last play task, not the shut-down that rests";
}

TEST_F(ScheduleDay, ScreenTimesSwitchTheScreenAtTheirTimesOnly)
{
    QStringList told;
    // An empty optional means the schedule does not switch the screen.
    m_executor.OnScreen = [&](std::optional<bool> on) {
        told << QStringLiteral("%1 %2 %3")
                    .arg(m_day0.daysTo(m_now.date()))
                    .arg(m_now.time().toString(QStringLiteral("HH:mm:ss")),
                         on ? (*on ? "on" : "off") : "free");
    };
    // Monday 07:30-22:00, Saturday 09:00-18:00, Sunday off, a day that
    // cannot be read on all day (the Tuesday).
    writePlaylist("[TASK_1]\nTIME=08:00\nMODULE=A\n"
                  "[SCREEN]\nMON=07:30-22:00\nTUE=22:00-07:00\nWED=00:00-24:00\n"
                  "THU=\nFRI=\nSAT=09:00-18:00\nSUN=\n");
    // The state at load time is reported once, with Monday off until 07:30. After that, only
    // changes are reported: Wednesday's all-day on follows Tuesday's on, and Friday's off follows
    // Thursday's, so neither adds a line.
    loadAt(0, QTime(6, 0));
    runUntil(2, QTime(0, 0));
    runUntil(5, QTime(0, 0)); // Wednesday on all day, Thursday and Friday off
    EXPECT_EQ(told, QStringList({"0 06:00:00 off", "0 07:30:00 on", "0 22:00:00 off",
                                 "1 00:00:00 on", "3 00:00:00 off"}));
    told.clear();
    // Sunday is off after Saturday's 18:00 off, so it reports nothing.
    runUntil(7, QTime(0, 0));
    EXPECT_EQ(told, QStringList({"5 09:00:00 on", "5 18:00:00 off"}));

    // A schedule without screen times says once that it does not switch;
    // the screen is then left alone.
    told.clear();
    writePlaylist("[TASK_1]\nTIME=08:00\nMODULE=A\n");
    // Reloading without [SCREEN] reports "free" once, at load, and nothing after.
    loadAt(7, QTime(6, 0));
    runUntil(8, QTime(0, 0));
    EXPECT_EQ(told, QStringList({"7 06:00:00 free"}));
    EXPECT_FALSE(m_executor.screenTimes().used);
}

TEST(CmdExecutor, QueueEntriesHaveANameAndAParameter)
{
    TCmdExecutor queue;
    queue.setEnabled(false);
    // An empty queue gives null strings, and NextCmd on it does nothing.
    EXPECT_EQ(queue.CmdName(), QString());
    EXPECT_EQ(queue.CmdParam(), QString());
    queue.NextCmd(); // nothing to remove

    queue.AddCmd(QStringLiteral("EXIT"));
    queue.AddCmd(QStringLiteral("PLAY=节目=2"));
    queue.AddCmd(QStringLiteral("PLAY="));
    // A command without '=' is stored with the parameter NULL. Only the first '=' splits the name
    // from the parameter, and an empty parameter is kept as given.
    EXPECT_EQ(queue.commands(), QStringList({"EXIT=NULL", "PLAY=节目=2", "PLAY="}));
    EXPECT_EQ(queue.CmdName(), "EXIT");
    EXPECT_EQ(queue.CmdParam(), "NULL");
    queue.NextCmd();
    EXPECT_EQ(queue.CmdName(), "PLAY");
    EXPECT_EQ(queue.CmdParam(), "节目=2");
    queue.NextCmd();
    EXPECT_EQ(queue.CmdName(), "PLAY");
    EXPECT_EQ(queue.CmdParam(), "");
    queue.NextCmd();
    EXPECT_TRUE(queue.commands().isEmpty());
}

TEST(CmdExecutor, AQueuedCommandRunsAtOnceNotOnTheTick)
{
    TCmdExecutor queue;
    int runs = 0;
    queue.OnTimer = [&] {
        ++runs;
        while (!queue.CmdName().isEmpty())
            queue.NextCmd();
    };
    // Joining the thread makes sure both adds have posted their kicks before the events are
    // processed.
    std::thread([&] {
        queue.AddCmd(QStringLiteral("EXIT"));
        queue.AddCmd(QStringLiteral("PLAY=a"));
    }).join();
    // The events already posted, well before the one-second tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "kicks that come together run the handler once";
    EXPECT_TRUE(queue.commands().isEmpty());

    // A kick with an empty queue still runs the handler once.
    queue.kick();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);

    queue.setEnabled(false);
    queue.AddCmd(QStringLiteral("STOP"));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "a disabled queue waits";
}

TEST(CmdExecutor, ConnectionThreadsAppendWhileTheOwnerDrains)
{
    TCmdExecutor queue;
    queue.setEnabled(false);
    // 4 threads of 2000 give 8000 commands; the loop below ends only once it has seen all of them.
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&queue, t] {
            for (int i = 0; i < perThread; ++i)
                queue.AddCmd(QStringLiteral("PLAY=%1.%2").arg(t).arg(i));
        });
    // The owner reads the head and removes it, as its tick does.
    std::vector<int> next(threads, 0);
    int drained = 0;
    bool inOrder = true;
    while (drained < threads * perThread) {
        // The writers may be behind the reader, so an empty head is waited out rather than
        // counted.
        if (queue.CmdName().isEmpty()) {
            std::this_thread::yield();
            continue;
        }
        const QStringList parts = queue.CmdParam().split(u'.');
        const int t = parts.value(0).toInt();
        // Commands of different threads may interleave freely. Only each thread's own order is
        // checked, through the index after the dot in "PLAY=t.i".
        inOrder = inOrder && parts.value(1).toInt() == next[t]++;
        queue.NextCmd();
        ++drained;
    }
    for (std::thread& w : writers)
        w.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.commands().isEmpty());
}

} // namespace
} // namespace quorvel::test

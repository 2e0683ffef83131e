/*
 * Loads "playlist.ini" into the list of every task and the screen times, then walks one day's
 * plan: that day's tasks followed by the end-of-day mark, rotated one task per tick as each task's
 * minute arrives. Each timer tick calls CheckTasks, which first settles the screen through
 * checkScreen, then restarts the walk when the date changes or the clock goes back, or else passes
 * or fires the head task. currentPlay rebuilds the plan for any date and does not touch the walk.
 * Until LoadPlaylist has read a file, m_loaded stays false and nothing fires or is told.
 */
#include "agent/schexecutor.h"

#include "core/profilefile.h"

#include <QFileInfo>

#include <algorithm>

namespace quorvel {
namespace {

// Indexed by the CMD value, which LoadPlaylist has already limited to 0 or 1.
const QString CmdNames[] = {QStringLiteral("PLAY"), QStringLiteral("SHUT")};

// "hh:mm", 00:00 to 23:59. Only such times order correctly as text.
bool isTimeOfDay(const QString& text)
{
    // The fixed width rejects "9:05" or "09:5", so comparing two accepted times as text agrees
    // with comparing them as times, e.g. "09:05" < "10:00".
    if (text.size() != 5 || text[2] != u':')
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    // The digit check alone would let "24:00" or "12:60" through.
    return text.left(2).toInt() <= 23 && text.mid(3).toInt() <= 59;
}

} // namespace

TSchExecutor::TSchExecutor(QString repositoryPath, QObject* parent)
    : QObject(parent), m_repositoryPath(std::move(repositoryPath)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setInterval(IntervalMs);
    // start(ms) also replaces the interval, so after the first tick each wait is the one
    // nextCheckInMs computed, not IntervalMs.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        CheckTasks();
        m_timer.start(nextCheckInMs());
    });
    m_timer.start();
}

void TSchExecutor::setClock(Clock clock) { m_clock = std::move(clock); }

bool TSchExecutor::LoadPlaylist(QString* error)
{
    // Everything is reset first, so a missing or unreadable file leaves no old tasks behind, and
    // clearing m_screenTold makes the next tick tell the screen again.
    m_taskList.clear();
    m_allTasks.clear();
    m_loaded = false;
    m_screenTimes = ScreenTimes();
    m_screenTold.reset();
    m_walkDate = m_clock().date();
    m_walkedTo.clear();
    const QString path = m_repositoryPath + playlistName();
    // Without a file the result is still true, but m_loaded stays false and the task list stays
    // empty; CheckTasks returns before it reads front().
    if (!QFileInfo::exists(path))
        return true;
    const ProfileFile ini(path);
    if (!ini.loadError().isEmpty()) {
        if (error)
            *error = ini.loadError();
        return false;
    }
    // Numbers are read from 1 up to the first missing section, so a gap ends the list: with TASK_1
    // and TASK_3 only TASK_1 is read. An invalid section is skipped without ending the loop.
    for (int n = 1;; ++n) {
        const QString section = QStringLiteral("TASK_%1").arg(n);
        if (!ini.sectionExists(section))
            break;
        const QString time = ini.readString(section, u"TIME");
        if (!isTimeOfDay(time))
            continue;
        int cmd = 0;
        const QString cmdText = ini.readString(section, u"CMD");
        // An empty CMD counts as 0, which is PLAY.
        if (!cmdText.isEmpty() && !ProfileFile::parseInteger(cmdText, &cmd))
            continue;
        if (cmd != 0 && cmd != 1)
            continue;
        const std::optional<TaskDays> days = TaskDays::read(ini, section);
        if (!days)
            continue;
        m_allTasks.append(SchTask{time, CmdNames[cmd], ini.readString(section, u"MODULE"), *days});
    }
    m_screenTimes = ScreenTimes::read(ini);
    m_loaded = true;
    // m_walkDate was taken from the clock above, so this is today's plan.
    m_taskList = planOf(m_walkDate);
    return true;
}

// tasksOnDay gets the days in the same order as m_allTasks and returns indexes into it. The mark
// is always appended, so a plan is never empty.
QList<SchTask> TSchExecutor::planOf(const QDate& date) const
{
    QList<TaskDays> days;
    for (const SchTask& task : m_allTasks)
        days.append(task.days);
    QList<SchTask> plan;
    for (const qsizetype i : tasksOnDay(days, date))
        plan.append(m_allTasks[i]);
    plan.append(SchTask::endOfDayMark());
    return plan;
}

void TSchExecutor::startDay(const QDate& date)
{
    m_taskList = planOf(date);
    m_walkDate = date;
    m_walkedTo.clear();
}

QString TSchExecutor::currentPlay(const QDateTime& now) const
{
    if (!m_loaded)
        return {};
    const QString time = now.time().toString(QStringLiteral("HH:mm"));
    QString playing;
    QString latest;
    for (const SchTask& task : planOf(now.date())) {
        // The `< latest` test still lets an equal time through, so among PLAY tasks of one minute
        // the later entry wins: A and B both at 08:00 give B.
        if (task.endOfDay || task.Cmd != CmdNames[0] || task.Time > time || task.Time < latest)
            continue;
        latest = task.Time;
        playing = task.Module.trimmed();
    }
    return playing;
}

void TSchExecutor::checkScreen(const QDateTime& now)
{
    if (!m_loaded)
        return;
    const std::optional<bool> wanted = m_screenTimes.screenOn(now);
    // The double optional tells "never told" apart from "told that the plan does not switch".
    if (m_screenTold && *m_screenTold == wanted)
        return;
    m_screenTold.emplace(wanted);
    if (OnScreen)
        OnScreen(wanted);
}

void TSchExecutor::CheckTasks()
{
    const QDateTime now = m_clock();
    checkScreen(now);
    if (!m_loaded)
        return;
    const QString current = now.time().toString(QStringLiteral("HH:mm"));

    // A new day, or the clock set back over a task that has had its turn:
    // the walk starts from the day's first task, and the ticks that follow
    // pass the tasks whose time has gone and fire the one that holds the
    // moment, as after a start. Nothing else happens in this tick, as when
    // the mark moves at 00:00.
    if (now.date() != m_walkDate || current < m_walkedTo) {
        startDay(now.date());
        return;
    }
    // Rotation brings the mark to the front only after every task has been moved behind it, and it
    // stays there until the date changes.
    if (m_taskList.front().endOfDay)
        return; // the day's tasks have all had their turn

    const SchTask& head = m_taskList.front();
    // The head fires only while its window lasts, up to the next task's time or "24:00", which
    // sorts after every "hh:mm". When the agent starts at 10:30 with tasks at 08:00, 09:00 and
    // 11:00, the first tick passes 08:00 silently (closing 09:00) and the second fires 09:00.
    // Among tasks of one time, only the last can fire.
    const QString closing = m_taskList.size() < 2 || m_taskList[1].endOfDay
                                ? QStringLiteral("24:00")
                                : m_taskList[1].Time;
    if (current < head.Time)
        return;
    const SchTask task = m_taskList.takeFirst();
    m_taskList.append(task);
    // m_walkedTo only grows within a day; the set-back test above compares against it.
    m_walkedTo = std::max(m_walkedTo, task.Time);
    if (current < closing && OnSchedul) {
        // The task's own minute is used, not `now`, so a tick that comes late still reports the
        // scheduled start.
        m_firedStart = QDateTime(now.date(), QTime::fromString(task.Time, QStringLiteral("HH:mm")));
        OnSchedul(task.Cmd, task.Module);
    }
}

int TSchExecutor::nextCheckInMs() const
{
    // Just after the turn: the clock may read a little behind the timer.
    constexpr int PastTheTurnMs = 20;
    const QTime now = m_clock().time();
    const int intoMinute = now.second() * 1000 + now.msec();
    // At 10:15:59.400, intoMinute is 59400 and the wait is 60000 − 59400 + 20 = 620 ms. At
    // 10:15:00.010 the sum is 60010, which is clamped to 1000.
    return std::clamp(60000 - intoMinute + PastTheTurnMs, 1, IntervalMs);
}

void TSchExecutor::setEnabled(bool enabled)
{
    // start() with no argument reuses the last interval set, which may be shorter than IntervalMs.
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace quorvel

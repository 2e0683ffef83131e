#pragma once

#include "agent/schtask.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvel {

// Runs the stored schedule "playlist.ini" by the clock. Lives on the main
// thread; its tick is CheckTasks, at least once a second and, near the turn
// of a minute, just after it, so a task fires within a second of its time.
class TSchExecutor : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1000;
    using Clock = std::function<QDateTime()>; // local date and time
    using SchedulEvent = std::function<void(const QString& ACmd, const QString& AParam)>;
    // The screen as the plan wants it from now on: on, off, or std::nullopt
    // when the plan does not switch it.
    using ScreenEvent = std::function<void(std::optional<bool> on)>;

    // `repositoryPath` ends in "/". Enabled from creation, with an empty
    // task list.
    explicit TSchExecutor(QString repositoryPath, QObject* parent = nullptr);

    // Raised for a due task with its Cmd ("PLAY" or "SHUT") and Module.
    SchedulEvent OnSchedul;
    // Raised in the first tick after a load, and whenever a screen time
    // has passed since the tick before.
    ScreenEvent OnScreen;

    // Replaces the clock (default: the machine's local time), so a whole day
    // can be run in a test in milliseconds.
    void setClock(Clock clock);

    // Builds the task list from "playlist.ini": the tasks that run today
    // (see TaskDays) in section order, then the end-of-day mark; empty when
    // the file does not exist. Tasks with a TIME that is not "hh:mm" (00:00
    // to 23:59), a CMD other than 0 or 1, or days that cannot be read are
    // left out. The screen times are read too. False, with the reason, when
    // the file exists but cannot be read.
    bool LoadPlaylist(QString* error = nullptr);
    // One step of the plan (the timer calls it while enabled).
    void CheckTasks();
    // How long after now (by the executor's clock) the next tick comes: a
    // second, or less when the minute turns before that.
    int nextCheckInMs() const;

    QList<SchTask> tasks() const { return m_taskList; }
    ScreenTimes screenTimes() const { return m_screenTimes; }
    // The template that the plan has showing at `now`: that of the last play
    // task of the day that is due by then (the last in the list among tasks
    // of one time); empty when no play task is due yet today.
    QString currentPlay(const QDateTime& now) const;
    QDateTime now() const { return m_clock(); }
    // The start the plan gives the task OnSchedul was last raised for: its
    // time of day on the day it fired, by the executor's clock (local). The
    // terminals of a sync group take it as their agreed instant.
    QDateTime firedStart() const { return m_firedStart; }

    bool isEnabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }

    static QString playlistName() { return QStringLiteral("playlist.ini"); }

private:
    // The plan of the day `date`, the walk at its start.
    void startDay(const QDate& date);
    QList<SchTask> planOf(const QDate& date) const;
    void checkScreen(const QDateTime& now);

    QString m_repositoryPath;
    Clock m_clock;
    QDateTime m_firedStart;
    QList<SchTask> m_taskList;
    // Every task as loaded, whatever its days, and the screen times.
    QList<SchTask> m_allTasks;
    bool m_loaded = false;
    ScreenTimes m_screenTimes;
    // What the screen was told last; unset after a load, so the next tick
    // tells it.
    std::optional<std::optional<bool>> m_screenTold;
    // The day whose plan the list walks. The clock showing another date
    // (midnight, or a step of the clock either way) starts that day's plan;
    // the end-of-day mark itself never moves the day on, so a day is
    // neither skipped nor started twice, whatever the clock does.
    QDate m_walkDate;
    // The latest task time the walk has passed today; a clock set back
    // before it starts the day's plan again.
    QString m_walkedTo;
    QTimer m_timer;
};

} // namespace quorvel

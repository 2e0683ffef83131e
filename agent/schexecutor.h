#pragma once

#include "agent/schtask.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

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

    // `repositoryPath` ends in "/". Enabled from creation, with an empty
    // task list.
    explicit TSchExecutor(QString repositoryPath, QObject* parent = nullptr);

    // Raised for a due task with its Cmd ("PLAY" or "SHUT") and Module.
    SchedulEvent OnSchedul;

    // Replaces the clock (default: the machine's local time), so a whole day
    // can be run in a test in milliseconds.
    void setClock(Clock clock);

    // Builds the task list from "playlist.ini": the tasks in section order,
    // then the end-of-day mark; empty when the file does not exist. Tasks
    // with a TIME that is not "hh:mm" (00:00 to 23:59) or a CMD other than 0
    // or 1 are left out. False, with the reason, when the file exists but
    // cannot be read.
    bool LoadPlaylist(QString* error = nullptr);
    // One step of the plan (the timer calls it while enabled).
    void CheckTasks();
    // How long after now (by the executor's clock) the next tick comes: a
    // second, or less when the minute turns before that.
    int nextCheckInMs() const;

    QList<SchTask> tasks() const { return m_taskList; }

    bool isEnabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }

    static QString playlistName() { return QStringLiteral("playlist.ini"); }

private:
    // Puts the list back in the order it was loaded in, for the day `date`.
    void startDay(const QDate& date);

    QString m_repositoryPath;
    Clock m_clock;
    QList<SchTask> m_taskList;
    // The tasks and the mark as loaded: the list at the start of every day.
    QList<SchTask> m_dayPlan;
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

#pragma once

#include "core/schedulerules.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

// One task of a day plan as the schedule editor keeps it.
struct ScheduleTask {
    QString time;    // "hh:mm"
    QString cmd;     // "0" play, "1" shut down; another value is kept as read
    QString module;  // template name without ".mb", may be empty
    TaskDays days{}; // the days it runs on; days that cannot be read: none

    bool operator==(const ScheduleTask&) const = default;
};

// The texts of the tasks by their "CMD" number.
const QStringList& TaskNames();
// The task text of `cmd`, or `cmd` itself when it has none.
QString taskText(const QString& cmd);
// The "CMD" value of a task text: the reverse of taskText().
QString taskCmd(const QString& text);

// The tasks of a schedule file, in time order (tasks of equal time in file
// order). Sections "TASK_1", "TASK_2" … are read while they exist; a task
// without a time is left out.
std::vector<ScheduleTask> loadScheduleFile(const QString& path, QString* error = nullptr);

// The screen times of a schedule file (not used when it has none).
ScreenTimes loadScreenTimes(const QString& path);

// Writes `tasks` and `screen` as the whole schedule file at `path`, through
// a temporary file and a rename: on failure the old file is left as it was.
// A task's days are written only when they are not every day.
bool saveScheduleFile(const QString& path, const std::vector<ScheduleTask>& tasks,
                      const ScreenTimes& screen = {}, QString* error = nullptr);

// The short name of weekday `day` (1 = Monday … 7 = Sunday) in the console's
// language: "一" or "Mon".
QString weekdayShortName(int day);

// The days of a task as its row shows them: "每天", "周一至周五",
// "12-24 至 12-26 周六日". Dates of `currentYear` leave the year out.
QString taskDaysText(const TaskDays& days, int currentYear);

// Where a task of `time` goes in `tasks` (kept in time order): after every
// task of the same or an earlier time.
std::size_t timeOrderPosition(const std::vector<ScheduleTask>& tasks, const QString& time);

// Why `name` cannot name a schedule file, or an empty string when it can.
QString scheduleNameProblem(const QString& name);

} // namespace quorvel

/*
 * Reads and writes schedule files through ProfileFile and turns their values into the texts the
 * schedule editor shows. loadScheduleFile reads numbered task sections until the first gap and
 * keeps the result sorted through timeOrderPosition. saveScheduleFile numbers the tasks again from
 * 1 in list order. taskText and taskCmd map a stored CMD to its name in TaskNames and back,
 * passing unknown values through unchanged.
 */
#include "console/schedule/schedulefile.h"

#include "core/profilefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace quorvel {

// Built once, on the first call, so the names keep the language active at that moment; a name's
// index is its CMD number.
const QStringList& TaskNames()
{
    // Shown in the console's language; "CMD" keeps the number.
    static const QStringList names{QCoreApplication::translate("ScheduleFile", "播放"),
                                   QCoreApplication::translate("ScheduleFile", "关机")};
    return names;
}

QString taskText(const QString& cmd)
{
    int number = 0;
    // An absent "CMD" plays, as the agent reads it.
    if (cmd.trimmed().isEmpty())
        return TaskNames().at(0);
    // A number inside the list picks its name, so "1" gives the second; an out-of-range number
    // such as "5", or text that is no number, is shown as it stands.
    if (ProfileFile::parseInteger(cmd, &number) && number >= 0 && number < TaskNames().size())
        return TaskNames().at(number);
    return cmd;
}

QString taskCmd(const QString& text)
{
    const qsizetype index = TaskNames().indexOf(text);
    // Text that is no task name, such as a CMD value taskText showed unchanged, is returned as it
    // is: "5" goes back as "5".
    return index >= 0 ? QString::number(index) : text;
}

std::vector<ScheduleTask> loadScheduleFile(const QString& path, QString* error)
{
    std::vector<ScheduleTask> tasks;
    // A missing file is a new, empty schedule and sets no error.
    if (!QFileInfo::exists(path))
        return tasks;
    const ProfileFile ini(path);
    if (!ini.loadError().isEmpty()) {
        if (error)
            *error = ini.loadError();
        return tasks;
    }
    // Reading stops at the first missing number: with TASK_1, TASK_2 and TASK_4, the fourth is
    // never read.
    for (int n = 1;; ++n) {
        const QString section = QStringLiteral("TASK_%1").arg(n);
        if (!ini.sectionExists(section))
            break;
        ScheduleTask task{ini.readString(section, u"TIME"), ini.readString(section, u"CMD"),
                          ini.readString(section, u"MODULE"),
                          TaskDays::read(ini, section).value_or(TaskDays{0, {}, {}})};
        if (task.time.isEmpty())
            continue;
        // An empty CMD is stored as "0", the same play task taskText shows for it.
        if (task.cmd.isEmpty())
            task.cmd = QStringLiteral("0");
        // Equal times keep file order because the position lies after them: TASK_1 "12:00", TASK_2
        // "08:30", TASK_3 "12:00" end up as 08:30, 12:00 (1), 12:00 (3).
        tasks.insert(tasks.begin() + timeOrderPosition(tasks, task.time), task);
    }
    return tasks;
}

ScreenTimes loadScreenTimes(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    return ScreenTimes::read(ProfileFile(path));
}

bool saveScheduleFile(const QString& path, const std::vector<ScheduleTask>& tasks,
                      const ScreenTimes& screen, QString* error)
{
    ProfileFile ini;
    ini.setPath(path);
    // Sections are numbered from TASK_1 in vector order, so the list order becomes the file order
    // with no gap for loadScheduleFile to stop at.
    int n = 0;
    for (const ScheduleTask& task : tasks) {
        const QString section = QStringLiteral("TASK_%1").arg(++n);
        ini.writeString(section, u"TIME", task.time);
        ini.writeString(section, u"CMD", task.cmd);
        ini.writeString(section, u"MODULE", task.module);
        task.days.write(ini, section);
    }
    screen.write(ini);
    return ini.save(error);
}

QString weekdayShortName(int day)
{
    // Chinese writes "周一三五" and "周一至周五", English "Mon, Wed, Fri"
    // and "Mon–Fri".
    struct DayName {
        const char* text;
        const char* comment;
    };
    static const DayName names[] = {
        QT_TRANSLATE_NOOP3("ScheduleDays", "一", "Monday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "二", "Tuesday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "三", "Wednesday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "四", "Thursday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "五", "Friday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "六", "Saturday, short"),
        QT_TRANSLATE_NOOP3("ScheduleDays", "日", "Sunday, short"),
    };
    // `day` runs 1 to 7 and picks index 0 to 6; the same context and comment are passed so the
    // lookup matches the marked entries.
    return QCoreApplication::translate("ScheduleDays", names[day - 1].text, names[day - 1].comment);
}

QString taskDaysText(const TaskDays& days, int currentYear)
{
    const auto name = [](int day) { return weekdayShortName(day); };
    QString weekdays;
    if (days.weekdays == 0) {
        weekdays = QCoreApplication::translate("ScheduleDays", "从不");
    } else if (!days.everyWeekday()) {
        QList<int> on;
        for (int day = 1; day <= 7; ++day)
            if (days.onWeekday(day))
                on << day;
        // Checked days form a run when their span equals their count: Mon–Wed gives 3 − 1 + 1 = 3,
        // a run; Mon, Wed, Fri gives 5, not 3.
        const bool run = on.last() - on.first() + 1 == on.size();
        // Runs of two days, such as Saturday and Sunday, are listed rather than shown as a range.
        if (run && on.size() >= 3) {
            weekdays = QCoreApplication::translate("ScheduleDays", "周%1至周%2")
                           .arg(name(on.first()), name(on.last()));
        } else {
            QString list = name(on.first());
            for (qsizetype i = 1; i < on.size(); ++i)
                list = QCoreApplication::translate("ScheduleDays", "%1%2",
                                                   "the next weekday of a list")
                           .arg(list, name(on.at(i)));
            weekdays =
                QCoreApplication::translate("ScheduleDays", "周%1", "a list of weekdays").arg(list);
        }
    }
    const auto date = [currentYear](const QDate& d) {
        return d.toString(d.year() == currentYear ? QStringLiteral("MM-dd")
                                                  : QStringLiteral("yyyy-MM-dd"));
    };
    QString dates;
    if (days.first.isValid() && days.last.isValid())
        dates = QCoreApplication::translate("ScheduleDays", "%1 至 %2")
                    .arg(date(days.first), date(days.last));
    else if (days.first.isValid())
        dates = QCoreApplication::translate("ScheduleDays", "%1 起").arg(date(days.first));
    else if (days.last.isValid())
        dates = QCoreApplication::translate("ScheduleDays", "至 %1").arg(date(days.last));
    // Weekdays stay empty when every day is on, so no dates and every weekday give the every-day
    // text.
    if (dates.isEmpty())
        return weekdays.isEmpty() ? QCoreApplication::translate("ScheduleDays", "每天") : weekdays;
    return weekdays.isEmpty() ? dates : dates + u' ' + weekdays;
}

std::size_t timeOrderPosition(const std::vector<ScheduleTask>& tasks, const QString& time)
{
    // Finds the first task strictly later than `time`: with 08:00, 12:00, 12:00, 18:00 and time
    // 12:00 that is index 3, and an empty list gives 0. Times compare as strings, which matches
    // time order for zero-padded "hh:mm".
    const auto after = std::find_if(tasks.begin(), tasks.end(),
                                    [&](const ScheduleTask& task) { return time < task.time; });
    return std::size_t(after - tasks.begin());
}

QString scheduleNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("ScheduleFile", "请输入播放计划名称。");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QCoreApplication::translate("ScheduleFile", "名称中不能有“/”或“\\”。");
    if (name.startsWith(u'.'))
        return QCoreApplication::translate("ScheduleFile", "名称不能以“.”开头。");
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QCoreApplication::translate("ScheduleFile", "名称中不能有控制字符。");
    return {};
}

} // namespace quorvel

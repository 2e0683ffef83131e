#include "console/schedule/schedulefile.h"

#include "core/profilefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace quorvel {

const QStringList& TaskNames()
{
    static const QStringList names{QStringLiteral("播放"), QStringLiteral("关机")};
    return names;
}

QString taskText(const QString& cmd)
{
    int number = 0;
    // An absent "CMD" plays, as the agent reads it.
    if (cmd.trimmed().isEmpty())
        return TaskNames().at(0);
    if (ProfileFile::parseInteger(cmd, &number) && number >= 0 && number < TaskNames().size())
        return TaskNames().at(number);
    return cmd;
}

QString taskCmd(const QString& text)
{
    const qsizetype index = TaskNames().indexOf(text);
    return index >= 0 ? QString::number(index) : text;
}

std::vector<ScheduleTask> loadScheduleFile(const QString& path, QString* error)
{
    std::vector<ScheduleTask> tasks;
    if (!QFileInfo::exists(path))
        return tasks;
    const ProfileFile ini(path);
    if (!ini.loadError().isEmpty()) {
        if (error)
            *error = ini.loadError();
        return tasks;
    }
    for (int n = 1;; ++n) {
        const QString section = QStringLiteral("TASK_%1").arg(n);
        if (!ini.sectionExists(section))
            break;
        ScheduleTask task{ini.readString(section, u"TIME"), ini.readString(section, u"CMD"),
                          ini.readString(section, u"MODULE"),
                          TaskDays::read(ini, section).value_or(TaskDays{0, {}, {}})};
        if (task.time.isEmpty())
            continue;
        if (task.cmd.isEmpty())
            task.cmd = QStringLiteral("0");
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

QString taskDaysText(const TaskDays& days, int currentYear)
{
    const QString names = QCoreApplication::translate("ScheduleDays", "一二三四五六日");
    QString weekdays;
    if (days.weekdays == 0) {
        weekdays = QCoreApplication::translate("ScheduleDays", "从不");
    } else if (!days.everyWeekday()) {
        QList<int> on;
        for (int day = 1; day <= 7; ++day)
            if (days.onWeekday(day))
                on << day;
        const bool run = on.last() - on.first() + 1 == on.size();
        if (run && on.size() >= 3)
            weekdays =
                QCoreApplication::translate("ScheduleDays", "周%1至周%2")
                    .arg(QString(names.at(on.first() - 1)), QString(names.at(on.last() - 1)));
        else {
            weekdays = QCoreApplication::translate("ScheduleDays", "周");
            for (int day : on)
                weekdays += names.at(day - 1);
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
    if (dates.isEmpty())
        return weekdays.isEmpty() ? QCoreApplication::translate("ScheduleDays", "每天") : weekdays;
    return weekdays.isEmpty() ? dates : dates + u' ' + weekdays;
}

std::size_t timeOrderPosition(const std::vector<ScheduleTask>& tasks, const QString& time)
{
    const auto after = std::find_if(tasks.begin(), tasks.end(),
                                    [&](const ScheduleTask& task) { return time < task.time; });
    return std::size_t(after - tasks.begin());
}

QString scheduleNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("请输入播放计划名称。");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("名称中不能有“/”或“\\”。");
    if (name.startsWith(u'.'))
        return QStringLiteral("名称不能以“.”开头。");
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("名称中不能有控制字符。");
    return {};
}

} // namespace quorvel

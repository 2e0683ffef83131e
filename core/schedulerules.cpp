/*
 * Reads, writes and evaluates the day rules of schedule tasks and the weekly screen times, each
 * stored as keys of a ProfileFile. TaskDays::read parses WEEKDAYS, FROM and UNTIL and refuses a
 * task when any of them is unreadable. write puts back only the keys that differ from the default,
 * and tasksOnDay combines many tasks for one date. ScreenTimes keeps one on-off pair per weekday
 * in the SCREEN section; read and write handle that section as a whole, and screenOn tests it
 * against a clock time.
 */
#include "core/schedulerules.h"

#include "core/profilefile.h"

namespace quorvel {
namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// "hh:mm", 00:00 to 23:59, or "24:00" when `midnightEnd`.
bool isClockTime(const QString& text, bool midnightEnd)
{
    // The text must be exactly two digits, a colon and two digits, so "7:30" and "07.30" fail
    // before any number is read.
    if (text.size() != 5 || text[2] != u':')
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    // 24:00 is the only time past 23:59 that is accepted, and only for an off time.
    if (midnightEnd && text == QLatin1String("24:00"))
        return true;
    return text.left(2).toInt() <= 23 && text.mid(3).toInt() <= 59;
}

// Absent: a null date, which is no bound. Present: it must be a date.
bool readDate(const ProfileFile& ini, QStringView section, QStringView key, QDate* date)
{
    // A missing or blank key leaves *date untouched, so it keeps its null default.
    const QString text = ini.readString(section, key).trimmed();
    if (text.isEmpty())
        return true;
    *date = QDate::fromString(text, DateFormat);
    return date->isValid();
}

} // namespace

bool TaskDays::datesHold(const QDate& date) const
{
    return (!first.isValid() || date >= first) && (!last.isValid() || date <= last);
}

QString TaskDays::weekdaysValue() const
{
    if (everyWeekday())
        return {};
    QString value;
    // Digits come out in ascending order, whatever order they were read in.
    for (int day = 1; day <= 7; ++day)
        if (onWeekday(day))
            value += QChar(u'0' + day);
    return value;
}

std::optional<quint8> TaskDays::parseWeekdays(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return EveryWeekday;
    quint8 days = 0;
    for (const QChar c : text) {
        if (c < u'1' || c > u'7')
            return std::nullopt;
        // Digit 1 sets bit 0 and digit 7 sets bit 6, so "17" gives 0x41; a repeated digit changes
        // nothing.
        days |= quint8(1u << (c.unicode() - u'1'));
    }
    return days;
}

std::optional<TaskDays> TaskDays::read(const ProfileFile& ini, QStringView section)
{
    TaskDays days;
    const std::optional<quint8> weekdays = parseWeekdays(ini.readString(section, u"WEEKDAYS"));
    if (!weekdays)
        return std::nullopt;
    days.weekdays = *weekdays;
    if (!readDate(ini, section, u"FROM", &days.first) ||
        !readDate(ini, section, u"UNTIL", &days.last))
        return std::nullopt;
    if (days.first.isValid() && days.last.isValid() && days.last < days.first)
        return std::nullopt;
    return days;
}

void TaskDays::write(ProfileFile& ini, QStringView section) const
{
    // Default values are removed rather than written, so a task that runs every day without dates
    // leaves no keys behind.
    if (everyWeekday())
        ini.deleteKey(section, u"WEEKDAYS");
    else
        ini.writeString(section, u"WEEKDAYS", weekdaysValue());
    if (first.isValid())
        ini.writeString(section, u"FROM", first.toString(DateFormat));
    else
        ini.deleteKey(section, u"FROM");
    if (last.isValid())
        ini.writeString(section, u"UNTIL", last.toString(DateFormat));
    else
        ini.deleteKey(section, u"UNTIL");
}

QList<qsizetype> tasksOnDay(const QList<TaskDays>& tasks, const QDate& date)
{
    // A dated task whose dates hold the date marks the day as dated even if its weekdays skip it,
    // and the undated tasks are then left out.
    bool datedDay = false;
    for (const TaskDays& task : tasks)
        datedDay = datedDay || (task.dated() && task.datesHold(date));
    QList<qsizetype> running;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskDays& task = tasks[i];
        if (datedDay && !task.dated())
            continue; // the normal week rests on a holiday
        // Every task that remains still needs both its dates and its weekday to hold.
        if (task.datesHold(date) && task.onWeekday(date.dayOfWeek()))
            running.append(i);
    }
    return running;
}

std::optional<bool> ScreenTimes::screenOn(const QDateTime& now) const
{
    if (!used)
        return std::nullopt;
    const Day& day = days[now.date().dayOfWeek() - 1];
    if (day.dark())
        return false;
    // Zero-padded HH:mm strings compare in clock order: on is inclusive, off is exclusive, and
    // 24:00 comes after every time of day.
    const QString time = now.time().toString(QStringLiteral("HH:mm"));
    return time >= day.on && time < day.off;
}

QString ScreenTimes::dayValue(const Day& day)
{
    return day.dark() ? QString() : day.on + u'-' + day.off;
}

std::optional<ScreenTimes::Day> ScreenTimes::parseDay(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return Day{};
    // Everything after the first dash is the off time. "07:30-22:00-x" fails the length test, and
    // a value without a dash has an empty off time and fails.
    const QString on = text.section(u'-', 0, 0).trimmed();
    const QString off = text.section(u'-', 1).trimmed();
    if (!isClockTime(on, false) || !isClockTime(off, true) || off <= on)
        return std::nullopt;
    return Day{on, off};
}

QString ScreenTimes::dayKey(int dayOfWeek)
{
    // dayOfWeek must be 1 to 7, because it indexes this table directly.
    static const char* const keys[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    return QString::fromLatin1(keys[dayOfWeek - 1]);
}

ScreenTimes ScreenTimes::read(const ProfileFile& ini)
{
    ScreenTimes times;
    // Without the section, used stays false, so screenOn returns std::nullopt whatever the days
    // hold.
    times.used = ini.sectionExists(sectionName());
    if (!times.used)
        return times;
    for (int day = 1; day <= 7; ++day) {
        const std::optional<Day> read = parseDay(ini.readString(sectionName(), dayKey(day)));
        // An absent key reads as empty and parses as a dark day; only an unreadable value becomes
        // 00:00-24:00.
        times.days[day - 1] = read.value_or(Day{QStringLiteral("00:00"), QStringLiteral("24:00")});
    }
    return times;
}

void ScreenTimes::write(ProfileFile& ini) const
{
    // Erasing first removes duplicate SCREEN sections and stray keys. All seven keys are then
    // written into a new section at the end of the file, a dark day as an empty value.
    ini.eraseSection(sectionName());
    if (!used)
        return;
    for (int day = 1; day <= 7; ++day)
        ini.writeString(sectionName(), dayKey(day), dayValue(days[day - 1]));
}

} // namespace quorvel

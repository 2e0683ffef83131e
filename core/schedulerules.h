#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace quorvel {

class ProfileFile;

// On which days a task of a schedule runs. Kept in keys of the task's own
// section that the editor writes only when they are not the default, so a
// schedule without them is the plain day plan of every day, and an agent
// that does not know them runs every task every day:
//   WEEKDAYS=12345        the weekdays, 1 Monday to 7 Sunday (absent: every day)
//   FROM=2024-12-24       the first day (absent: no lower bound)
//   UNTIL=2024-12-26      the last day (absent: no upper bound)
// A task with either date is a dated task. On a day that the dates of at
// least one task hold, only the tasks whose dates hold it run: a holiday
// plan replaces the normal week without touching it.
struct TaskDays {
    static constexpr quint8 EveryWeekday = 0x7f;

    quint8 weekdays = EveryWeekday; // bit 0 Monday … bit 6 Sunday
    QDate first; // null: no lower bound
    QDate last;  // null: no upper bound

    bool everyWeekday() const { return weekdays == EveryWeekday; }
    bool dated() const { return first.isValid() || last.isValid(); }
    bool isDefault() const { return everyWeekday() && !dated(); }
    bool onWeekday(int dayOfWeek) const { return weekdays & (1u << (dayOfWeek - 1)); }
    // Whether the dates hold `date` (always, for an undated task).
    bool datesHold(const QDate& date) const;

    // "12345" for Monday to Friday; empty for every day.
    QString weekdaysValue() const;
    // std::nullopt for a value that names no weekday or holds anything but
    // the digits 1 to 7; an empty value is every day.
    static std::optional<quint8> parseWeekdays(const QString& value);

    // Reads the keys of `section`; std::nullopt when one of them cannot be
    // read, or the last day comes before the first. Such a task never runs:
    // guessing its days would run it when the operator did not mean it to.
    static std::optional<TaskDays> read(const ProfileFile& ini, QStringView section);
    // Writes the keys that differ from the default and removes the others.
    void write(ProfileFile& ini, QStringView section) const;

    bool operator==(const TaskDays&) const = default;
};

// Of `tasks`, the indexes of those that run on `date`, in their order.
QList<qsizetype> tasksOnDay(const QList<TaskDays>& tasks, const QDate& date);

// When the screen is on, by weekday, in a section of its own that an agent
// without screen power passes over:
//   [SCREEN]
//   MON=07:30-22:00       on at 07:30, off at 22:00 ("24:00": on to midnight)
//   SUN=                  off all day
// A day whose key is absent is off all day. A schedule without the section
// never switches the screen.
struct ScreenTimes {
    struct Day {
        QString on;  // "hh:mm"; empty for a day off
        QString off; // "hh:mm" or "24:00", after `on`
        bool dark() const { return on.isEmpty(); }
        bool operator==(const Day&) const = default;
    };

    bool used = false;
    std::array<Day, 7> days; // Monday first

    // Whether the screen is to be on at `now`; std::nullopt when the
    // schedule does not switch it.
    std::optional<bool> screenOn(const QDateTime& now) const;

    // "07:30-22:00", or empty for a day off.
    static QString dayValue(const Day& day);
    // std::nullopt for a value that is neither empty nor two times of day
    // "hh:mm-hh:mm" (the second after the first, "24:00" allowed).
    static std::optional<Day> parseDay(const QString& value);

    static QString sectionName() { return QStringLiteral("SCREEN"); }
    static QString dayKey(int dayOfWeek); // "MON" for 1 … "SUN" for 7

    // A day whose value cannot be read keeps the screen on all that day:
    // a mistyped time never darkens a screen that should show.
    static ScreenTimes read(const ProfileFile& ini);
    // Writes the section when the times are used, removes it otherwise.
    void write(ProfileFile& ini) const;

    bool operator==(const ScreenTimes&) const = default;
};

} // namespace quorvel

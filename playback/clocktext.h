#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvel::playback {

// The separators "/" and ":" of a date-time pattern stand for.
struct DateTimeSeparators {
    QChar date = u'/';
    QChar time = u':';

    // Those of the system's locale.
    static DateTimeSeparators system();
};

// The digital clock's date-time pattern language. Specifiers, in either
// case: "yyyy"/"yy" year; "m"/"mm" month, or minutes when the nearest
// specifier before it is an hour; "mmm"/"mmmm" month name; "d"/"dd" day,
// "ddd"/"dddd" day name; "h"/"hh" hour (12-hour when the pattern holds
// "am/pm" or "a/p", which show the half of the day); "n"/"nn" minutes;
// "s"/"ss" seconds; "z"/"zzz" milliseconds; "/" and ":" the separators.
// Text in double or single quotes is copied without the quotes, every other
// character as it stands.
QString FormatDateTime(const QString& pattern, const QDateTime& dateTime,
                       const DateTimeSeparators& separators);

// The unit a count-down counts in.
enum CountdownUnit : int {
    cuSeconds = 0,
    cuMinutes = 1,
    cuHours = 2,
    cuDays = 3,
    cuWeeks = 4,
    cuMonths = 5,
    cuYears = 6,
};

// A count-down text split up: "words %h words[22:00:00]" gives the format
// "words %d words", the unit hours and the target today at 22:00.
struct Countdown {
    QString ClockFormat;     // the words, the unit's place as "%d"
    int CountdownUnit = cuSeconds;
    QDateTime CountdownTarget; // invalid until a code was found
    // The target is a time of day (seconds, minutes, hours), to be taken on
    // the current day.
    bool timeOfDay = false;
    QTime targetTime;

    // The target's date for a time-of-day target, on `day`.
    QDateTime targetOn(const QDate& day) const;
    // The text at `now`: the whole number of units between now and the
    // target, truncated, counting down to 0 and then up again.
    QString textAt(const QDateTime& now, const QDateTime& target) const;
};

struct CountdownResult {
    Countdown countdown;
    QString error; // empty when the text could be read
};

// Splits a count-down text (words with one code, the target in square
// brackets at the very end). The first of the codes "%s", "%m", "%h" (a
// time of day on `today`), "%D", "%W", "%M", "%Y" (a date written as
// characters 1-4 year, 6-7 month, 9-10 day) that occurs decides the unit;
// every occurrence of it becomes "%d". Without "[" the text is empty; with
// no code the text stays and there is no target. A target that is no time
// or date is an error.
CountdownResult ParseCountdown(const QString& text, const QDate& today,
                               const DateTimeSeparators& separators);

} // namespace quorvel::playback

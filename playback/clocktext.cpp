/*
 * Turns date-time patterns and count-down texts into the strings a clock shows. FormatDateTime
 * walks a pattern one run of like letters at a time, putting the given separators in place of '/'
 * and ':'. ParseCountdown splits a count-down text into display text and a bracketed target, and
 * picks the unit from the first unit code it finds. Countdown::textAt then puts the whole number
 * of units between now and the target in place of "%d". DateTimeSeparators::system takes the
 * default separators from the system locale's short formats.
 */
#include "playback/clocktext.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace quorvel::playback {
namespace {

// Returns the first character outside single quotes that is neither a letter nor a space. When
// there is none, the fallback is returned.
QChar firstSeparator(const QString& format, QChar fallback)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

QString padded(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')); }

bool startsWithNoCase(const QString& text, qsizetype at, QLatin1StringView word)
{
    return QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// A run of digits and nothing else.
std::optional<int> digits(QStringView text)
{
    // Inputs longer than nine digits are refused, so the value always fits in an int.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Accepts one to three fields, with missing fields read as zero. Example: "8" reads as 08:00:00
// and "8:30" as 08:30:00. Both ':' and the locale separator split fields, and QTime rejects
// out-of-range values such as 24:00.
std::optional<QTime> readTime(const QString& text, QChar separator)
{
    QString normalized = text.trimmed();
    if (separator != u':')
        normalized.replace(separator, u':');
    const QStringList parts = normalized.split(u':');
    if (parts.size() > 3)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto value = digits(parts[i].trimmed());
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    // A text of more than three fields has already been refused, so indexing values by part is in
    // bounds.
    const QTime time(values[0], values[1], values[2]);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QDate> readDate(const QString& text)
{
    // Year, month and day stand at fixed places; what lies between them is
    // not looked at, so 2008/08/08 and 2008-08-08 read alike.
    const auto year = digits(QStringView(text).mid(0, 4));
    const auto month = digits(QStringView(text).mid(5, 2));
    const auto day = digits(QStringView(text).mid(8, 2));
    if (!year || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Local date and time as they read, without daylight-saving shifts, as
// differences of wall-clock times have always been taken here.
QDateTime wallClock(const QDateTime& dateTime)
{
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

} // namespace

DateTimeSeparators DateTimeSeparators::system()
{
    const QLocale locale = QLocale::system();
    return {firstSeparator(locale.dateFormat(QLocale::ShortFormat), u'/'),
            firstSeparator(locale.timeFormat(QLocale::ShortFormat), u':')};
}

QString FormatDateTime(const QString& pattern, const QDateTime& dateTime,
                       const DateTimeSeparators& separators)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const QLocale locale = QLocale::system();
    // Any "am/pm" or "a/p" anywhere in the pattern switches every hour in it to the 12-hour clock.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive);

    QString out;
    bool afterHour = false; // the nearest specifier so far was an hour
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        // Text between matching double or single quotes is copied verbatim, without its quotes; an
        // unmatched quote copies the rest of the pattern.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        // Runs are counted case-insensitively, so "MM" and "mm" read alike; only am/pm and a/p
        // keep the letter case.
        qsizetype run = 1;
        while (i + run < n && pattern[i + run].toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case u'y':
            out += run <= 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
            afterHour = false;
            break;
        // An 'm' run of one or two right after an hour means minutes. Separators do not reset
        // afterHour, so "hh:mm" at 09:05 gives "09", the time separator and "05", while
        // "yyyy/mm/dd" gives the month.
        case u'm':
            if (afterHour && run <= 2)
                out += run == 1 ? QString::number(time.minute()) : padded(time.minute(), 2);
            else if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += padded(date.month(), 2);
            else
                out += locale.monthName(date.month(),
                                        run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case u'd':
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += padded(date.day(), 2);
            else
                out += locale.dayName(date.dayOfWeek(),
                                      run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case u'h': {
            int hour = time.hour();
            if (twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += run == 1 ? QString::number(hour) : padded(hour, 2);
            afterHour = true;
            break;
        }
        case u'n':
            out += run == 1 ? QString::number(time.minute()) : padded(time.minute(), 2);
            afterHour = false;
            break;
        case u's':
            out += run == 1 ? QString::number(time.second()) : padded(time.second(), 2);
            afterHour = false;
            break;
        case u'z':
            out += run >= 3 ? padded(time.msec(), 3) : QString::number(time.msec());
            afterHour = false;
            break;
        case u'a':
            if (startsWithNoCase(pattern, i, QLatin1String("am/pm"))) {
                const bool upper = pattern[i].isUpper();
                const QString half = time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
                out += upper ? half.toUpper() : half;
                i += 5;
                afterHour = false;
                continue;
            }
            if (startsWithNoCase(pattern, i, QLatin1String("a/p"))) {
                const bool upper = pattern[i].isUpper();
                const QString half = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
                out += upper ? half.toUpper() : half;
                i += 3;
                afterHour = false;
                continue;
            }
            // An 'a' run that starts neither marker is copied as it stands.
            out += QString(run, c);
            break;
        case u'/':
            out += QString(run, separators.date);
            break;
        case u':':
            out += QString(run, separators.time);
            break;
        default:
            out += pattern.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

// Only time-of-day targets move with the day; date targets stay fixed.
QDateTime Countdown::targetOn(const QDate& day) const
{
    if (!timeOfDay)
        return CountdownTarget;
    return QDateTime(day, targetTime);
}

QString Countdown::textAt(const QDateTime& now, const QDateTime& target) const
{
    // An invalid target, as left when the text has no bracket or no unit code, shows the format
    // text unchanged.
    if (!target.isValid())
        return ClockFormat;
    // The difference is taken as an absolute value, so the count rises again once the target has
    // passed. Example: 90 minutes with cuHours gives 1.
    const qint64 ms = std::llabs(wallClock(now).msecsTo(wallClock(target)));
    constexpr qint64 day = 86400000;
    qint64 count = 0;
    switch (CountdownUnit) {
    case cuSeconds:
        count = ms / 1000;
        break;
    case cuMinutes:
        count = ms / 60000;
        break;
    case cuHours:
        count = ms / 3600000;
        break;
    case cuDays:
        count = ms / day;
        break;
    case cuWeeks:
        count = ms / (7 * day);
        break;
    case cuMonths:
        // Months and years use average lengths of 30.4375 and 365.25 days, truncated toward zero.
        count = qint64(std::trunc(double(ms) / day / 30.4375));
        break;
    case cuYears:
        count = qint64(std::trunc(double(ms) / day / 365.25));
        break;
    }
    QString text = ClockFormat;
    text.replace(QLatin1String("%d"), QString::number(count));
    return text;
}

CountdownResult ParseCountdown(const QString& text, const QDate& today,
                               const DateTimeSeparators& separators)
{
    CountdownResult result;
    // Without a '[' the result has no error, an empty format and no target, so the clock shows
    // nothing.
    const qsizetype bracket = text.indexOf(u'[');
    if (bracket < 0)
        return result; // no target: nothing to show
    // The closing bracket is taken to be the last character, whatever it is.
    const QString targetText = text.mid(bracket + 1, std::max<qsizetype>(0, text.size() - bracket - 2));
    Countdown& countdown = result.countdown;
    countdown.ClockFormat = text.left(bracket);

    // The index of the first code found becomes the unit, and unit <= cuHours treats the first
    // three as time-of-day units. Codes are matched case-sensitively in this order, not in their
    // order in the text, so "%m" (minutes) is checked before "%M" (months).
    static const QLatin1StringView codes[] = {
        QLatin1StringView("%s"), QLatin1StringView("%m"), QLatin1StringView("%h"),
        QLatin1StringView("%D"), QLatin1StringView("%W"), QLatin1StringView("%M"),
        QLatin1StringView("%Y"),
    };
    int unit = -1;
    for (int i = 0; i < 7; ++i) {
        if (countdown.ClockFormat.contains(codes[i], Qt::CaseSensitive)) {
            unit = i;
            break;
        }
    }
    // With no unit code the text before the bracket is kept as the format, with no error and no
    // target.
    if (unit < 0)
        return result;

    if (unit <= cuHours) {
        const auto time = readTime(targetText, separators.time);
        if (!time) {
            result.error = QCoreApplication::translate("quorvel::ClockText", "“%1”不是有效的时间")
                               .arg(targetText);
            return result;
        }
        countdown.timeOfDay = true;
        countdown.targetTime = *time;
        // Example: "Left %D days[2008-08-08]" takes the date branch with a target at midnight, and
        // its format becomes "Left %d days".
        countdown.CountdownTarget = QDateTime(today, *time);
    } else {
        const auto date = readDate(targetText);
        if (!date) {
            result.error = QCoreApplication::translate("quorvel::ClockText", "“%1”不是有效的日期")
                               .arg(targetText);
            return result;
        }
        countdown.CountdownTarget = QDateTime(*date, QTime(0, 0));
    }
    countdown.CountdownUnit = unit;
    // Only the chosen code becomes "%d"; other codes in the format stay as written.
    countdown.ClockFormat.replace(codes[unit], QLatin1String("%d"), Qt::CaseSensitive);
    return result;
}

} // namespace quorvel::playback

/*
 * Converts play records to and from their comma-text lines, and parses the times and ranges of a
 * LOG request. One template, readTimeFields, takes times apart both for decoded text in parseTime
 * and for raw bytes in hasRecordShape, so the two accept the same form. toLine quotes and joins
 * eight fields, then encodes them. fromLine decodes a line and hands it to fromText, which checks
 * the items.
 */
#include "core/playrecord.h"

#include "core/commatext.h"
#include "core/recordline.h"
#include "core/textcodec.h"

#include <QStringList>

namespace quorvel
{
namespace
{

constexpr char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

using recordline::oneLine;
using recordline::quoted;

struct TimeFields {
    int year, month, day, hour, minute, second;
};

// "yyyy-MM-dd hh:mm:ss" taken apart, every one of its digits a digit (a
// year "xxxx" is no year -1); ranges are the caller's to check. Shared by
// the decoded text and the raw bytes of a line.
template <typename CharAt> std::optional<TimeFields> readTimeFields(qsizetype size, CharAt at)
{
    // The length must be exactly 19 with the separators in place; the other 14 positions are read
    // as digits below.
    if (size != 19 || at(4) != u'-' || at(7) != u'-' || at(10) != u' ' || at(13) != u':' ||
        at(16) != u':')
        return std::nullopt;
    bool digits = true;
    auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            digits = digits && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const TimeFields fields{number(0, 4),  number(5, 2),  number(8, 2),
                            number(11, 2), number(14, 2), number(17, 2)};
    if (!digits)
        return std::nullopt;
    return fields;
}

// Exact, case-sensitive match against the three endings; any other text makes fromText refuse the
// line.
bool isKnownEnd(const QString& how)
{
    return how == QLatin1String(PlayRecord::Played) || how == QLatin1String(PlayRecord::Skipped) ||
           how == QLatin1String(PlayRecord::Stopped);
}

} // namespace

QString PlayRecord::timeText(const QDateTime& time)
{
    return time.toString(QLatin1String(TimeFormat));
}

std::optional<QDateTime> PlayRecord::parseTime(QStringView text)
{
    const std::optional<TimeFields> fields =
        readTimeFields(text.size(), [&text](qsizetype i) { return text[i].unicode(); });
    if (!fields)
        return std::nullopt;
    const QDate date(fields->year, fields->month, fields->day);
    const QTime time(fields->hour, fields->minute, fields->second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A local time costs a look-up in the time zone rules; the records of
    // an hour share their offset from UTC, looked up once. The time stays
    // the same instant and shows the same wall-clock time.
    struct Hour {
        QDate date;
        int hour = -1;
        std::optional<int> offset;
    };
    // Each thread keeps its own last hour. For example, a record at 09:12:40 looks up the offset
    // of 09:00 on its date, one at 09:55:03 that day reuses it, and 10:00:00 looks up again.
    thread_local Hour last;
    if (last.date != date || last.hour != time.hour()) {
        const QDateTime local(date, QTime(time.hour(), 0));
        last = {date, time.hour(),
                local.isValid() ? std::optional<int>(local.offsetFromUtc()) : std::nullopt};
    }
    // No offset means the start of the hour was not a valid local time. The full time is then
    // tried on its own and refused if it too falls in the gap.
    if (!last.offset) {
        const QDateTime local(date, time); // an hour the clock skipped, in part
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, *last.offset);
}

QByteArray PlayRecord::requestLine(const Range& range)
{
    QByteArray line = QByteArrayLiteral("LOG,") + timeText(range.since).toLatin1();
    if (range.until.isValid())
        line += ',' + timeText(range.until).toLatin1();
    return line;
}

std::optional<PlayRecord::Range> PlayRecord::parseRange(QStringView argument)
{
    // Split always gives at least one part, so parts[0] exists; an empty argument fails in
    // parseTime.
    const QList<QStringView> parts = argument.split(u',');
    if (parts.size() > 2)
        return std::nullopt;
    const auto since = parseTime(parts[0].trimmed());
    if (!since)
        return std::nullopt;
    Range range{*since, {}};
    if (parts.size() == 2) {
        const auto until = parseTime(parts[1].trimmed());
        if (!until)
            return std::nullopt;
        range.until = *until;
    }
    return range;
}

QByteArray PlayRecord::toLine() const
{
    // Every item is quoted, numbers included, and the template name shares the source's
    // MaxSourceChars cap.
    const QStringList items{
        quoted(timeText(begin)),
        quoted(timeText(end)),
        quoted(oneLine(templateName, MaxSourceChars)),
        quoted(QString::number(window)),
        quoted(QString::number(mode)),
        quoted(oneLine(source, MaxSourceChars)),
        quoted(oneLine(how, MaxReasonChars)),
        quoted(oneLine(reason, MaxReasonChars)),
    };
    return toGb18030(items.join(u','));
}

std::optional<PlayRecord> PlayRecord::fromLine(QByteArrayView line)
{
    const std::optional<QString> text = fromGb18030Exact(line);
    if (!text)
        return std::nullopt;
    return fromText(*text);
}

bool PlayRecord::hasRecordShape(QByteArrayView line)
{
    // A quoted time at `at` needs a quote there and another 20 bytes on, with a valid date and
    // time in the 19 bytes between. Bytes are widened as unsigned, so one above 127 is never a
    // digit.
    auto timeAt = [&line](qsizetype at) {
        if (line.size() < at + 21 || line[at] != '"' || line[at + 20] != '"')
            return false;
        const QByteArrayView t = line.sliced(at + 1, 19);
        const std::optional<TimeFields> fields =
            readTimeFields(t.size(), [&t](qsizetype i) { return char16_t(uchar(t[i])); });
        return fields && QDate::isValid(fields->year, fields->month, fields->day) &&
               QTime::isValid(fields->hour, fields->minute, fields->second);
    };
    // The first time fills bytes 0 to 20 and a comma follows at 21. The second quoted time starts
    // at 22 and ends at 42.
    if (!timeAt(0) || line.size() < 22 || line[21] != ',' || !timeAt(22))
        return false;
    // Seven commas outside quotes make eight items; commas inside quoted fields do not count.
    return recordline::separatorsOutsideQuotes(line) == 7;
}

std::optional<PlayRecord> PlayRecord::fromText(QStringView line)
{
    const QStringList items = splitCommaText(line);
    if (items.size() != 8)
        return std::nullopt;
    const auto begin = parseTime(items[0]);
    const auto end = parseTime(items[1]);
    bool windowOk = false;
    bool modeOk = false;
    const int window = items[3].toInt(&windowOk);
    const int mode = items[4].toInt(&modeOk);
    // Both times must parse, window and mode must be integers, and how must be a known ending.
    if (!begin || !end || !windowOk || !modeOk || !isKnownEnd(items[6]))
        return std::nullopt;
    return PlayRecord{*begin, *end, items[2], window, mode, items[5], items[6], items[7]};
}

} // namespace quorvel

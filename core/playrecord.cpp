#include "core/playrecord.h"

#include "core/commatext.h"
#include "core/textcodec.h"

#include <QStringList>

namespace quorvel {
namespace {

constexpr char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

QString oneLine(QString text, qsizetype maxChars)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    if (text.size() > maxChars)
        text.truncate(maxChars);
    return text;
}

// Always quoted, so the line's shape does not depend on what a field holds:
// every record starts with the quoted begin time.
QString quoted(const QString& text)
{
    QString item = text;
    item.replace(u'"', QStringLiteral("\"\""));
    return u'"' + item + u'"';
}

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
    // By hand: QDateTime::fromString with a format takes tens of
    // microseconds, and a busy day holds over a hundred thousand records.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    auto number = [&text](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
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
    thread_local Hour last;
    if (last.date != date || last.hour != time.hour()) {
        const QDateTime local(date, QTime(time.hour(), 0));
        last = {date, time.hour(),
                local.isValid() ? std::optional<int>(local.offsetFromUtc()) : std::nullopt};
    }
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
    const QStringList items{
        quoted(timeText(begin)),
        quoted(timeText(end)),
        quoteItem(oneLine(templateName, MaxSourceChars)),
        QString::number(window),
        QString::number(mode),
        quoteItem(oneLine(source, MaxSourceChars)),
        quoteItem(oneLine(how, MaxReasonChars)),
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
    auto timeAt = [&line](qsizetype at) {
        if (line.size() < at + 21 || line[at] != '"' || line[at + 20] != '"')
            return false;
        const QByteArrayView t = line.sliced(at + 1, 19);
        if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
            return false;
        auto number = [&t](qsizetype from, qsizetype digits) {
            int value = 0;
            for (qsizetype i = from; i < from + digits; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return -1;
                value = value * 10 + (t[i] - '0');
            }
            return value;
        };
        return QDate::isValid(number(0, 4), number(5, 2), number(8, 2)) &&
               QTime::isValid(number(11, 2), number(14, 2), number(17, 2));
    };
    if (!timeAt(0) || line.size() < 22 || line[21] != ',' || !timeAt(22))
        return false;
    int separators = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted; // a doubled quote inside toggles twice
        else if (c == ',' && !quoted)
            ++separators;
        else if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return separators == 7 && !quoted;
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
    if (!begin || !end || !windowOk || !modeOk || !isKnownEnd(items[6]))
        return std::nullopt;
    return PlayRecord{*begin, *end, items[2], window, mode, items[5], items[6], items[7]};
}

} // namespace quorvel

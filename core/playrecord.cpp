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
    if (text.size() != 19)
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text.toString(), QLatin1String(TimeFormat));
    if (!time.isValid())
        return std::nullopt;
    return time;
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
    const QStringList items = splitCommaText(*text);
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

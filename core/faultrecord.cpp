/*
 * Writes and reads lines of the fault journal. toLine() quotes five fields, limits each with
 * oneLine and encodes the joined text in GB18030. fromLine() decodes the bytes, and fromText()
 * then rejects cut lines, splits the comma text and checks the time, the kind word and the window.
 * hasRecordShape() runs a cheaper check on the raw bytes, which DayLogFolder uses to filter lines
 * without decoding them.
 */
#include "core/faultrecord.h"

#include "core/commatext.h"
#include "core/recordline.h"
#include "core/textcodec.h"

#include <QStringList>

namespace quorvel
{
namespace
{

using recordline::oneLine;
using recordline::quoted;

// A kind is a plain lower-case word, so a line of some other shape that
// happens to split into five items is not taken for an event.
bool isKindWord(QStringView kind)
{
    if (kind.isEmpty() || kind.size() > FaultRecord::MaxKindChars)
        return false;
    for (const QChar c : kind)
        if (!(c >= u'a' && c <= u'z'))
            return false;
    return true;
}

} // namespace

QByteArray FaultRecord::requestLine(const PlayRecord::Range& range)
{
    // timeText() yields only digits, dashes, colons and a space, so toLatin1() keeps it whole.
    QByteArray line = QByteArrayLiteral("FLT,") + PlayRecord::timeText(range.since).toLatin1();
    if (range.until.isValid())
        line += ',' + PlayRecord::timeText(range.until).toLatin1();
    return line;
}

QByteArray FaultRecord::toLine() const
{
    // A window of 0 is written as an empty field, which fromText() reads back as 0.
    const QStringList items{
        quoted(PlayRecord::timeText(time)),
        quoted(oneLine(kind, MaxKindChars)),
        quoted(window > 0 ? QString::number(window) : QString()),
        quoted(oneLine(subject, MaxSubjectChars)),
        quoted(oneLine(detail, MaxDetailChars)),
    };
    return toGb18030(items.join(u','));
}

std::optional<FaultRecord> FaultRecord::fromLine(QByteArrayView line)
{
    const std::optional<QString> text = fromGb18030Exact(line);
    if (!text)
        return std::nullopt;
    return fromText(*text);
}

std::optional<FaultRecord> FaultRecord::fromText(QStringView line)
{
    // An odd number of quotes: the line was cut inside a field.
    if (line.count(u'"') % 2 != 0)
        return std::nullopt;
    const QStringList items = splitCommaText(line);
    if (items.size() != 5)
        return std::nullopt;
    const std::optional<QDateTime> time = PlayRecord::parseTime(items[0]);
    if (!time || !isKindWord(items[1]))
        return std::nullopt;
    int window = 0;
    if (!items[2].isEmpty()) {
        bool ok = false;
        // An empty field means no window, but "0" or "-2" rejects the whole line.
        window = items[2].toInt(&ok);
        if (!ok || window < 1)
            return std::nullopt;
    }
    return FaultRecord{*time, items[1], window, items[3], items[4]};
}

bool FaultRecord::hasRecordShape(QByteArrayView line)
{
    // An opening quote at 0, a 19-character time at 1 to 19, a closing quote at 20 and a comma at
    // 21 make 22 bytes the least a line can hold.
    if (line.size() < 22 || line[0] != '"' || line[20] != '"' || line[21] != ',')
        return false;
    const QByteArrayView time = line.sliced(1, 19);
    if (!PlayRecord::parseTime(QString::fromLatin1(time)))
        return false;
    qsizetype at = 22;
    if (at >= line.size() || line[at] != '"')
        return false;
    // Decoding the kind as Latin-1 is enough because isKindWord() accepts only a to z.
    const qsizetype kindEnd = line.indexOf('"', at + 1);
    if (kindEnd < 0 || kindEnd + 1 >= line.size() || line[kindEnd + 1] != ',' ||
        !isKindWord(QString::fromLatin1(line.sliced(at + 1, kindEnd - at - 1))))
        return false;
    // The window: empty or digits.
    at = kindEnd + 2;
    if (at >= line.size() || line[at] != '"')
        return false;
    for (++at; at < line.size() && line[at] != '"'; ++at)
        if (line[at] < '0' || line[at] > '9')
            return false;
    // Four separators outside quotes give the five items, and this also catches a line cut off
    // inside a later field.
    return recordline::separatorsOutsideQuotes(line) == 4;
}

} // namespace quorvel

/*
 * Turns a command-journal record into one quoted, comma-separated UTF-8 line and back, and maps a
 * command status to the journal's result word. toLine puts each field through oneLine, bounded to
 * MaxFieldChars, before quoting it. fromLine first checks the raw bytes with hasRecordShape, then
 * decodes them, splits them into items and parses the time. Any failed step makes it return
 * nullopt.
 */
#include "client/journalrecord.h"

#include "core/commatext.h"
#include "core/playrecord.h"
#include "core/recordline.h"

#include <QStringDecoder>
#include <QStringList>

namespace quorvel
{
namespace
{

using recordline::oneLine;
using recordline::quoted;

} // namespace

QString JournalRecord::resultWord(CommandStatus status)
{
    switch (status) {
    case CommandStatus::Succeeded:
        return QLatin1String(Ok);
    case CommandStatus::Refused:
        return QLatin1String(Refused);
    case CommandStatus::NotAnswered:
        return QLatin1String(Offline);
    case CommandStatus::Failed:
        return QLatin1String(Failed);
    case CommandStatus::FileError:
        return QLatin1String(NotSent);
    }
    // A status with no case is written as "failed".
    return QLatin1String(Failed);
}

QByteArray JournalRecord::toLine() const
{
    QStringList items{quoted(PlayRecord::timeText(time))};
    for (const QString* field :
         {&user, &machine, &program, &command, &argument, &terminal, &address, &result, &detail})
        items << quoted(oneLine(*field, MaxFieldChars));
    return items.join(u',').toUtf8();
}

std::optional<JournalRecord> JournalRecord::fromLine(QByteArrayView line)
{
    if (!hasRecordShape(line))
        return std::nullopt;
    // A stateless decoder judges this line alone. Invalid UTF-8 sets hasError, and the line is
    // rejected.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return std::nullopt;
    const QStringList items = splitCommaText(text);
    // The split is counted again even after the shape check, because the check looks at raw bytes.
    if (items.size() != Fields)
        return std::nullopt;
    const std::optional<QDateTime> time = PlayRecord::parseTime(items[0]);
    if (!time)
        return std::nullopt;
    return JournalRecord{*time,    items[1], items[2], items[3], items[4],
                         items[5], items[6], items[7], items[8], items[9]};
}

bool JournalRecord::hasRecordShape(QByteArrayView line)
{
    // The time sits at fixed positions: a quote at 0, the 19 characters of "2026-12-13 09:00:00"
    // at 1..19, a quote at 20 and a comma at 21. So any record is at least 22 bytes.
    if (line.size() < 22 || line[0] != '"' || line[20] != '"' || line[21] != ',')
        return false;
    if (!PlayRecord::parseTime(QString::fromLatin1(line.sliced(1, 19))))
        return false;
    // Every item quoted: a separator outside quotes is always between a
    // closing and an opening quote, and the line ends in a quote.
    if (line.back() != '"' || recordline::separatorsOutsideQuotes(line) != Fields - 1)
        return false;
    // The state flips at every quote, so a doubled quote inside an item leaves it unchanged. Every
    // comma outside quotes must have a quote right before and right after it. Because line[0] is a
    // quote, such a comma never sits at index 0.
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ',' && !inQuotes &&
                 (line[i - 1] != '"' || i + 1 >= line.size() || line[i + 1] != '"'))
            return false;
    }
    return true;
}

} // namespace quorvel

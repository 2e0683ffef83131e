/*
 * Writes and reads the lines of the fetch exchange: FCH list entries, FCS name lines and the
 * status lines of an FCL body. Names and reasons are quoted with inner quotes doubled, and parsers
 * decode exactly, so a line that is not GB18030 is refused whole. One table serves both directions
 * of the state words.
 */
#include "core/wirefetch.h"

#include "core/commatext.h"
#include "core/digestcache.h"
#include "core/textcodec.h"
#include "core/wire.h"

#include <array>

namespace quorvel::wire
{
namespace
{

// Names and reasons are quoted with inner quotes doubled, so a comma or a
// quote in them cannot shift the items after them.
QByteArray quotedText(const QString& text)
{
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    return '"' + toGb18030(inner) + '"';
}

// Sizes and held counts may be zero; a negative value or a non-number gives std::nullopt.
std::optional<qint64> parseCount(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

struct StateWord {
    FetchState state;
    const char* word;
};

// Each of the seven states appears once, so fetchStateWord and fetchStateFromWord undo each other;
// words match case-sensitively.
constexpr std::array stateWords{
    StateWord{FetchState::Queued, "queued"},   StateWord{FetchState::Fetching, "fetching"},
    StateWord{FetchState::Done, "done"},       StateWord{FetchState::Present, "present"},
    StateWord{FetchState::Failed, "failed"},   StateWord{FetchState::Busy, "busy"},
    StateWord{FetchState::Refused, "refused"},
};

} // namespace

QByteArray formatFetchEntry(const FetchEntry& entry)
{
    return quotedText(entry.name) + ',' + QByteArray::number(entry.size) + ',' + entry.sha256;
}

// Exactly three items and a name that is not blank after trimming; the digest is lowered so
// operator== treats the same content as equal whatever case was sent.
std::optional<FetchEntry> parseFetchEntry(QByteArrayView line)
{
    const std::optional<QString> text = fromGb18030Exact(line);
    if (!text)
        return std::nullopt;
    const QStringList items = splitCommaText(*text);
    if (items.size() != 3)
        return std::nullopt;
    const std::optional<qint64> size = parseCount(items[1]);
    const QByteArray digest = items[2].toLatin1();
    if (!size || !isSha256Hex(digest) || items[0].trimmed().isEmpty())
        return std::nullopt;
    return FetchEntry{items[0].trimmed(), *size, digest.toLower()};
}

QByteArray fetchStateWord(FetchState state)
{
    for (const StateWord& s : stateWords)
        if (s.state == state)
            return s.word;
    // Reached only for a value outside the enumerators; the empty word is refused by
    // fetchStateFromWord.
    return {};
}

std::optional<FetchState> fetchStateFromWord(QByteArrayView word)
{
    for (const StateWord& s : stateWords)
        if (word == QByteArrayView(s.word))
            return s.state;
    return std::nullopt;
}

QByteArray formatFetchStatusLine(const FetchStatusLine& status)
{
    QByteArray line = quotedText(status.name) + ',' + fetchStateWord(status.state) + ',' +
                      QByteArray::number(status.held) + ',' + QByteArray::number(status.size);
    // The reason is left out when empty, so the line reads back with an empty reason and compares
    // equal through operator==.
    if (!status.reason.isEmpty())
        line += ',' + quotedText(status.reason);
    return line;
}

std::optional<FetchStatusLine> parseFetchStatusLine(QByteArrayView line)
{
    const std::optional<QString> text = fromGb18030Exact(line);
    if (!text)
        return std::nullopt;
    const QStringList items = splitCommaText(*text);
    // Four or five items, the fifth being the reason; an unknown state word or a negative count
    // refuses the line.
    if (items.size() < 4 || items.size() > 5)
        return std::nullopt;
    const std::optional<FetchState> state = fetchStateFromWord(items[1].toLatin1());
    const std::optional<qint64> held = parseCount(items[2]);
    const std::optional<qint64> size = parseCount(items[3]);
    if (!state || !held || !size)
        return std::nullopt;
    return FetchStatusLine{items[0], *state, *held, *size,
                           items.size() == 5 ? items[4] : QString()};
}

QByteArray formatFetchStatusRequest(const QStringList& names)
{
    QByteArray line(FetchStatus);
    for (const QString& name : names)
        line += ',' + quotedText(name);
    return line;
}

std::optional<QStringList> parseFetchStatusRequest(QByteArrayView line)
{
    // Shares the DIG parser: the word item is dropped, and "FCS" alone gives an empty list.
    return parseNamesAfterWord(line, FetchStatus);
}

} // namespace quorvel::wire

/*
 * Converts protocol lines to values and back. parseRequest sorts a line into a RequestKind by its
 * first three bytes, and the paired format and parse functions write and read each request and
 * reply line, converting names between QString and GB18030. Parsers return std::nullopt rather
 * than a partial value when an item is missing or out of range. LineReader sits below them on the
 * socket: takeLine hands out one terminated line at a time, and takeBytes draws raw file content
 * from the same buffer.
 */
#include "core/wire.h"

#include "core/commatext.h"
#include "core/digestcache.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "core/wirefetch.h"
#include "core/wirehealth.h"

#include <array>

namespace quorvel::wire {
namespace {

// Strips every byte up to 0x20 (blanks, CR, LF, TAB, NUL) from both ends; the unsigned compare
// keeps bytes from 0x80 up, so GB18030 lead bytes are never taken for controls. "  PLY x\r\t"
// becomes "PLY x".
QByteArrayView trimControl(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && quint8(bytes[begin]) <= 0x20)
        ++begin;
    while (end > begin && quint8(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.sliced(begin, end - begin);
}

struct WordKind {
    const char* word;
    RequestKind kind;
};

// Requests that carry nothing: only a line equal to the word matches, so "HLO " or "STP,1" is
// Unknown.
constexpr std::array wholeLineRequests{
    WordKind{Hello, RequestKind::Hello},
    WordKind{Begin, RequestKind::Begin},
    WordKind{Stop, RequestKind::Stop},
    WordKind{Shutdown, RequestKind::Shutdown},
    WordKind{Reboot, RequestKind::Reboot},
    WordKind{TemplateUpload, RequestKind::TemplateUpload},
    WordKind{ScheduleUpload, RequestKind::ScheduleUpload},
    WordKind{Directory, RequestKind::Directory},
    WordKind{Space, RequestKind::Space},
    WordKind{Health, RequestKind::Health},
    WordKind{Fetch, RequestKind::Fetch},
};

// Requests followed by data: only the first three bytes are compared, so "PLY", "PLY,a" and "PLYa"
// are all Play.
constexpr std::array prefixedRequests{
    WordKind{Play, RequestKind::Play},
    WordKind{FileExists, RequestKind::FileExists},
    WordKind{File, RequestKind::File},
    WordKind{Delete, RequestKind::Delete},
    WordKind{Time, RequestKind::Time},
    WordKind{PlayLog, RequestKind::PlayLog},
    WordKind{Faults, RequestKind::Faults},
    WordKind{Digests, RequestKind::Digests},
    WordKind{ResumableFile, RequestKind::ResumableFile},
    WordKind{FetchStatus, RequestKind::FetchStatus},
    WordKind{Upgrade, RequestKind::Upgrade},
    WordKind{PlayAt, RequestKind::PlayAt},
};

} // namespace

Request parseRequest(QByteArrayView line)
{
    for (const WordKind& w : wholeLineRequests)
        if (line == QByteArrayView(w.word))
            return {w.kind, {}};
    // first(3) below needs at least three bytes, and a shorter line cannot match any word.
    if (line.size() < 3)
        return {};
    for (const WordKind& w : prefixedRequests) {
        if (line.first(3) != QByteArrayView(w.word))
            continue;
        Request request{w.kind, {}};
        // The fourth byte is skipped whatever it is and the rest trimmed: "DEL, a.bmp" gives
        // "a.bmp". These five kinds keep an empty argument; this file has parsers that take their
        // whole lines.
        if (w.kind != RequestKind::File && w.kind != RequestKind::Digests &&
            w.kind != RequestKind::ResumableFile && w.kind != RequestKind::FetchStatus &&
            w.kind != RequestKind::PlayAt &&
            line.size() > 4)
            request.argument = trimControl(line.sliced(4)).toByteArray();
        return request;
    }
    return {};
}

QByteArray frameLine(QByteArrayView line)
{
    QByteArray framed;
    framed.reserve(line.size() + 2);
    framed.append(line);
    framed.append("\r\n");
    return framed;
}

// The first item, the word, is not checked, and items past the third are ignored. The size is read
// through an int, so it stays in the signed 32-bit range although the field is 64-bit.
std::optional<FileHeader> parseFileLine(QByteArrayView line)
{
    const QStringList items = splitCommaText(fromGb18030(line));
    if (items.size() < 3)
        return std::nullopt;
    int size = 0;
    if (!ProfileFile::parseInteger(items[2], &size))
        return std::nullopt;
    return FileHeader{items[1].trimmed(), size};
}

QByteArray formatFileLine(const QString& bareName, qint32 size)
{
    return QByteArrayLiteral("FIL,\"") + toGb18030(bareName) + QByteArrayLiteral("\",") +
           QByteArray::number(size);
}

std::optional<PlayAtRequest> parsePlayAt(QByteArrayView line)
{
    if (!line.startsWith(QByteArrayView(PlayAt)) || line.size() < 4 || line[3] != ',')
        return std::nullopt;
    const QByteArrayView rest = line.sliced(4);
    const qsizetype comma = rest.indexOf(',');
    // comma is -1 when there is none and 0 when the instant is empty; at most 15 digits keeps the
    // instant below 10^15, so toLongLong cannot overflow.
    if (comma <= 0 || comma > 15)
        return std::nullopt;
    const QByteArrayView digits = rest.first(comma);
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Only the first comma after the instant splits: PLA,5000,a,b gives 5000 and the name "a,b".
    return PlayAtRequest{digits.toByteArray().toLongLong(),
                         trimControl(rest.sliced(comma + 1)).toByteArray()};
}

QByteArray formatPlayAt(qint64 startMs, QByteArrayView name)
{
    return QByteArray(PlayAt) + ',' + QByteArray::number(startMs) + ',' + name.toByteArray();
}

namespace {

QByteArray quoted(const QString& name) { return '"' + toGb18030(name) + '"'; }

std::optional<qint64> parseSize(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QByteArray formatDigestRequest(const QStringList& names)
{
    QByteArray line(Digests);
    for (const QString& name : names)
        line += ',' + quoted(name);
    return line;
}

std::optional<QStringList> parseDigestRequest(QByteArrayView line)
{
    return parseNamesAfterWord(line, Digests);
}

// The word item is dropped after splitting, so "DIG" alone yields an empty list, not std::nullopt;
// the isEmpty check keeps removeFirst off an empty list. A line whose bytes do not decode exactly
// is refused whole.
std::optional<QStringList> parseNamesAfterWord(QByteArrayView line, QByteArrayView word)
{
    if (!line.startsWith(word))
        return std::nullopt;
    const std::optional<QString> text = fromGb18030Exact(line);
    if (!text)
        return std::nullopt;
    QStringList items = splitCommaText(*text);
    if (items.isEmpty())
        return std::nullopt;
    items.removeFirst();
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

// Any negative size is written as -1 with no digest, giving "name",-1, with a trailing comma.
QByteArray formatDigestLine(const DigestEntry& entry)
{
    return quoted(entry.name) + ',' + QByteArray::number(entry.size < 0 ? -1 : entry.size) + ',' +
           (entry.size < 0 ? QByteArray() : entry.sha256);
}

// A missing file may come as two items or with an empty third, which is ignored; a held file needs
// a 64-digit hex digest, kept lower case.
std::optional<DigestEntry> parseDigestLine(QByteArrayView line)
{
    const QStringList items = splitDelimited(fromGb18030(line), u',');
    if (items.size() < 2 || items.size() > 3)
        return std::nullopt;
    const std::optional<qint64> size = parseSize(items[1]);
    if (!size || *size < -1)
        return std::nullopt;
    DigestEntry entry{items[0], *size, {}};
    if (*size >= 0) {
        if (items.size() != 3 || !isSha256Hex(items[2].toLatin1()))
            return std::nullopt;
        entry.sha256 = items[2].toLatin1().toLower();
    }
    return entry;
}

QByteArray formatResumableLine(const ResumableHeader& header)
{
    return QByteArray(ResumableFile) + ',' + quoted(header.name) + ',' +
           QByteArray::number(header.size) + ',' + header.sha256;
}

std::optional<ResumableHeader> parseResumableLine(QByteArrayView line)
{
    if (!line.startsWith(ResumableFile))
        return std::nullopt;
    const QStringList items = splitCommaText(fromGb18030(line));
    if (items.size() != 4)
        return std::nullopt;
    const std::optional<qint64> size = parseSize(items[2]);
    const QByteArray digest = items[3].toLatin1();
    if (!size || *size < 0 || !isSha256Hex(digest))
        return std::nullopt;
    return ResumableHeader{items[1].trimmed(), *size, digest.toLower()};
}

// "FUO" alone is refused by the prefix test and "FUO," because an empty number fails toLongLong;
// negative offsets are refused too.
std::optional<qint64> parseUploadFrom(QByteArrayView line)
{
    if (!line.startsWith(QByteArray(UploadFrom) + ','))
        return std::nullopt;
    bool ok = false;
    const qint64 offset = line.sliced(4).toByteArray().toLongLong(&ok);
    if (!ok || offset < 0)
        return std::nullopt;
    return offset;
}

// dosTime is written through qint32, so values from 0x80000000 up appear negative;
// parseListingLine reads them as int and casts back to uint32_t, restoring the same bits.
QByteArray formatListingLine(const ListingEntry& entry)
{
    return '"' + toGb18030(entry.name) + QByteArrayLiteral("\",\"") +
           QByteArray::number(entry.size) + QByteArrayLiteral("\",\"") +
           QByteArray::number(qint32(entry.dosTime)) + '"';
}

std::optional<ListingEntry> parseListingLine(QByteArrayView line)
{
    const QStringList items = splitCommaText(fromGb18030(line));
    if (items.size() != 3)
        return std::nullopt;
    int size = 0;
    int time = 0;
    if (!ProfileFile::parseInteger(items[1], &size) || !ProfileFile::parseInteger(items[2], &time))
        return std::nullopt;
    return ListingEntry{items[0], size, uint32_t(time)};
}

QByteArray formatSpaceReply(qint64 totalBytes, qint64 freeBytes)
{
    return QByteArrayLiteral("SOK,") + QByteArray::number(totalBytes) + ',' +
           QByteArray::number(freeBytes);
}

std::optional<SpaceFigures> parseSpaceReply(QByteArrayView line)
{
    // The comma tells this reply from a bare "SOK" answering a schedule upload.
    if (!line.startsWith("SOK,"))
        return std::nullopt;
    // A third figure makes the line invalid; signs are accepted, so free space may be negative.
    const QList<QByteArray> parts = line.sliced(4).toByteArray().split(',');
    if (parts.size() != 2)
        return std::nullopt;
    bool totalOk = false;
    bool freeOk = false;
    SpaceFigures figures{parts[0].toLongLong(&totalOk), parts[1].toLongLong(&freeOk)};
    if (!totalOk || !freeOk)
        return std::nullopt;
    return figures;
}

LineReader::Status LineReader::takeLine(QByteArray* line)
{
    const qsizetype lf = m_buffer.indexOf('\n', m_start);
    if (lf < 0) {
        // A CR may still come before its LF, so one byte more is allowed,
        // but only while that byte is a CR: a peer that stops right after a
        // byte too many must not be waited for.
        if (buffered() > MaxLineBytes + 1 ||
            (buffered() == MaxLineBytes + 1 && m_buffer.back() != '\r'))
            return Status::TooLong;
        return Status::NeedMore;
    }
    // end > m_start keeps an empty line from reading before m_start; "\r\n" gives an empty line.
    qsizetype end = lf;
    if (end > m_start && m_buffer[end - 1] == '\r')
        --end;
    // The limit counts the line without CR: 16384 bytes and CR LF is a line, 16385 bytes is
    // TooLong. m_start is not advanced, so later calls keep answering TooLong.
    if (end - m_start > MaxLineBytes)
        return Status::TooLong;
    *line = m_buffer.mid(m_start, end - m_start);
    m_start = lf + 1;
    compact();
    return Status::Line;
}

QByteArray LineReader::takeBytes(qsizetype maxBytes)
{
    const qsizetype n = std::min(maxBytes, buffered());
    QByteArray bytes = m_buffer.mid(m_start, n);
    m_start += n;
    compact();
    return bytes;
}

void LineReader::compact()
{
    // The consumed head is moved out only once it passes 64 KiB and half the buffer, so bytes are
    // not shifted for every line: m_start 70000 of 100000 compacts, 70000 of 200000 waits.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > 65536 && m_start > m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

} // namespace quorvel::wire

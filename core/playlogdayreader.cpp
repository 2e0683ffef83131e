#include "core/playlogdayreader.h"

#include "core/playrecord.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace quorvel
{
namespace
{

using Key = PlayLogDayReader::Key;

// Bytes read from the file at a time.
constexpr qsizetype ReadBytes = 16 * 1024;
// The file is cut into at most this many stretches for the earliest-begin
// notes, each at least MinStretchBytes long.
constexpr qint64 MaxStretches = 2048;
constexpr qint64 MinStretchBytes = 16 * 1024;

int compare(const Key& a, const Key& b)
{
    return std::memcmp(a.data(), b.data(), a.size());
}

// Where a record stands in the order it is given out in: its begin, then its
// place in the file.
struct Position {
    Key key;
    qint64 offset;
};

bool before(const Position& a, const Position& b)
{
    const int byKey = compare(a.key, b.key);
    return byKey < 0 || (byKey == 0 && a.offset < b.offset);
}

// The whole lines of a stretch of the file, one at a time, through a buffer
// of fixed size.
class LineScanner
{
public:
    LineScanner(QFile& file, qint64 from, qint64 to)
        : m_file(file), m_base(from), m_to(to),
          m_buffer(PlayLogDayReader::MaxLineBytes + ReadBytes + 1, Qt::Uninitialized)
    {
        m_ok = m_file.seek(from);
    }

    // The next line (without its line feed) and where it begins; false at the
    // end of the stretch. Lines over MaxLineBytes are passed over.
    bool next(QByteArrayView* line, qint64* offset)
    {
        for (;;) {
            const char* data = m_buffer.constData();
            const void* found = std::memchr(data + m_at, '\n', size_t(m_size - m_at));
            if (found) {
                const qsizetype end = static_cast<const char*>(found) - data;
                const qsizetype begin = m_at;
                m_at = end + 1;
                const bool skipped = m_skipping;
                m_skipping = false;
                if (skipped || end - begin > PlayLogDayReader::MaxLineBytes)
                    continue;
                *line = QByteArrayView(data + begin, end - begin);
                *offset = m_base + begin;
                return true;
            }
            if (m_size - m_at > PlayLogDayReader::MaxLineBytes) {
                // The rest of an overlong line goes unread into the buffer.
                m_skipping = true;
                m_base += m_size;
                m_at = m_size = 0;
            } else if (m_at > 0) {
                std::memmove(m_buffer.data(), data + m_at, size_t(m_size - m_at));
                m_base += m_at;
                m_size -= m_at;
                m_at = 0;
            }
            const qint64 want =
                std::min<qint64>(m_buffer.size() - m_size, m_to - (m_base + m_size));
            if (!m_ok || want <= 0)
                return false;
            const qint64 n = m_file.read(m_buffer.data() + m_size, want);
            if (n <= 0)
                return false;
            m_size += qsizetype(n);
        }
    }

    // Where the line after the last one given begins.
    qint64 position() const { return m_base + m_at; }

private:
    QFile& m_file;
    qint64 m_base; // the file offset of m_buffer[0]
    qint64 m_to;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qsizetype m_size = 0;
    bool m_skipping = false;
    bool m_ok = false;
};

// The lines a pass holds, in one block of bytes.
class HeldLines
{
public:
    void add(QByteArrayView line, const Position& position)
    {
        m_entries.push_back({position, m_bytes.size(), line.size()});
        m_bytes.append(line);
    }
    qsizetype bytes() const { return m_bytes.size(); }
    bool isEmpty() const { return m_entries.empty(); }

    // Keeps the earliest lines, at most `limit` bytes of them but at least
    // one; returns the earliest position let go and the smallest file offset
    // among those let go.
    std::pair<Position, qint64> keepEarliest(qsizetype limit)
    {
        sort();
        size_t kept = 0;
        qsizetype keptBytes = 0;
        while (kept < m_entries.size() &&
               (kept == 0 || keptBytes + m_entries[kept].size <= limit)) {
            keptBytes += m_entries[kept].size;
            ++kept;
        }
        const Position firstLetGo = m_entries[kept].position;
        qint64 lowestOffset = firstLetGo.offset;
        for (size_t i = kept; i < m_entries.size(); ++i)
            lowestOffset = std::min(lowestOffset, m_entries[i].position.offset);
        m_entries.resize(kept);
        QByteArray compacted;
        compacted.reserve(keptBytes);
        for (Entry& entry : m_entries) {
            const qsizetype at = compacted.size();
            compacted.append(m_bytes.constData() + entry.at, entry.size);
            entry.at = at;
        }
        m_bytes = std::move(compacted);
        return {firstLetGo, lowestOffset};
    }

    // Hands the lines to `take` in order, a batch at a time; the position of
    // the last one goes to `last`.
    bool giveOut(const PlayLogDayReader::Take& take, Position* last)
    {
        sort();
        QList<QByteArray> batch;
        qsizetype batchBytes = 0;
        for (const Entry& entry : m_entries) {
            batch.append(QByteArray(m_bytes.constData() + entry.at, entry.size));
            batchBytes += entry.size;
            if (batchBytes >= PlayLogDayReader::BatchBytes) {
                if (!take(batch))
                    return false;
                batch.clear();
                batchBytes = 0;
            }
        }
        if (!batch.isEmpty() && !take(batch))
            return false;
        if (!m_entries.empty())
            *last = m_entries.back().position;
        return true;
    }

private:
    struct Entry {
        Position position;
        qsizetype at;
        qsizetype size;
    };

    void sort()
    {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry& a, const Entry& b) { return before(a.position, b.position); });
    }

    QByteArray m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace

PlayLogDayReader::PlayLogDayReader(const Key& since, const Key& until, bool hasUntil, Shape shape)
    : m_since(since), m_until(until), m_hasUntil(hasUntil),
      m_shape(shape ? shape : &PlayRecord::hasRecordShape)
{
}

PlayLogDayReader::Key PlayLogDayReader::keyOf(QByteArrayView line)
{
    Key key{};
    std::memcpy(key.data(), line.data(), size_t(std::min<qsizetype>(line.size(), KeyBytes)));
    return key;
}

bool PlayLogDayReader::inRange(QByteArrayView line) const
{
    if (line.size() < KeyBytes)
        return false;
    const Key key = keyOf(line);
    return compare(key, m_since) >= 0 && (!m_hasUntil || compare(key, m_until) < 0);
}

bool PlayLogDayReader::wanted(QByteArrayView line) const
{
    return inRange(line) && m_shape(line);
}

bool PlayLogDayReader::read(const QString& path, const Take& take) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = file.size();
    const qint64 stretchBytes = std::max(MinStretchBytes, size / MaxStretches + 1);
    const size_t stretches = size_t(size / stretchBytes) + 1;

    // The earliest begin from each stretch to the end of the file.
    std::vector<std::optional<Key>> earliestFrom(stretches + 1);
    {
        LineScanner scanner(file, 0, size);
        QByteArrayView line;
        qint64 offset = 0;
        while (scanner.next(&line, &offset)) {
            if (!wanted(line))
                continue;
            std::optional<Key>& earliest = earliestFrom[size_t(offset / stretchBytes)];
            const Key key = keyOf(line);
            if (!earliest || compare(key, *earliest) < 0)
                earliest = key;
        }
    }
    for (size_t i = stretches; i-- > 0;) {
        const std::optional<Key>& further = earliestFrom[i + 1];
        if (further && (!earliestFrom[i] || compare(*further, *earliestFrom[i]) < 0))
            earliestFrom[i] = further;
    }
    if (!earliestFrom[0])
        return true;

    // Every line before `start`, and every line up to `givenOut`, has been
    // given out.
    std::optional<Position> givenOut;
    qint64 start = 0;
    while (start < size) {
        HeldLines held;
        // Lines at or after it that are not held come later.
        std::optional<Position> bound;
        qint64 next = size;
        LineScanner scanner(file, start, size);
        QByteArrayView line;
        qint64 offset = 0;
        while (scanner.next(&line, &offset)) {
            // The shape is checked last, and only of lines to be held: a
            // file in no order is read many times over.
            if (!inRange(line))
                continue;
            const Position position{keyOf(line), offset};
            if (givenOut && !before(*givenOut, position))
                continue;
            if (bound && !before(position, *bound)) {
                next = std::min(next, offset);
            } else if (m_shape(line)) {
                held.add(line, position);
                if (held.bytes() > 2 * HeldBytes) {
                    const auto [firstLetGo, lowestOffset] = held.keepEarliest(HeldBytes);
                    bound = firstLetGo;
                    next = std::min(next, lowestOffset);
                }
            }
            // Nothing further on can come before the bound: the rest waits
            // for a later pass.
            const std::optional<Key>& further = earliestFrom[size_t(offset / stretchBytes)];
            if (bound && (!further || compare(*further, bound->key) >= 0)) {
                next = std::min(next, scanner.position());
                break;
            }
        }
        if (held.isEmpty())
            break;
        Position last{};
        if (!held.giveOut(take, &last))
            return false;
        givenOut = last;
        start = next;
    }
    return true;
}

} // namespace quorvel

/*
 * Holds a profile file as sections of raw lines, so reading and writing keep comments, blank
 * lines, key order and the file's encoding. The constructor or fromBytes hands the bytes to parse,
 * which picks the encoding from a leading mark and splits the text into Section records; lines
 * before any header go into one headerless section. The read functions find the first matching
 * entry through findEntry and decode quotes and escapes from the raw value. writeString escapes
 * what would not read back unchanged, then edits or inserts a Line in place. toBytes joins
 * everything with CR LF in the remembered encoding, and save commits it through a QSaveFile.
 */
#include "core/profilefile.h"

#include "core/textcodec.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>

namespace quorvel {
namespace {

// toBytes puts the mark that parse found back in front of the text.
constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView Gb18030Mark("\x84\x31\x95\x33");

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool whollyQuoted(QStringView v)
{
    // A lone quote is not wholly quoted, and the last character must equal the first, so "a' is
    // not either.
    return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
}

// The inside of a quoted value is taken as escaped text when it holds at
// least one backslash and every backslash starts one of our escapes.
bool looksEscaped(QStringView inner)
{
    // Stays false for a text without a backslash, so a quoted "abc" only loses its quotes.
    bool any = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != u'\\')
            continue;
        // A trailing lone backslash, as in C:\, makes the whole text plain.
        if (i + 1 >= inner.size())
            return false;
        const QChar next = inner[i + 1];
        if (next != u'\\' && next != u'r' && next != u'n')
            return false;
        any = true;
        // Skips the escaped character, so in a\\n the second backslash starts no escape: it reads
        // as a, backslash, n.
        ++i;
    }
    return any;
}

QString unescape(QStringView inner)
{
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\' && i + 1 < inner.size()) {
            const QChar next = inner[++i];
            out.append(next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next);
        } else {
            out.append(inner[i]);
        }
    }
    return out;
}

QString escapeAndQuote(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    out.append(u'"');
    for (QChar c : value) {
        if (c == u'\\')
            out.append(QStringLiteral("\\\\"));
        else if (c == u'\r')
            out.append(QStringLiteral("\\r"));
        else if (c == u'\n')
            out.append(QStringLiteral("\\n"));
        else
            out.append(c);
    }
    out.append(u'"');
    return out;
}

// Whether a value written as it stands would read back as something else:
// line breaks, blanks at the ends, or quotes around it.
bool needsWrapping(const QString& value)
{
    // Line breaks are tested first, so a value made only of breaks is escaped rather than treated
    // as blank.
    if (value.contains(u'\r') || value.contains(u'\n'))
        return true;
    // An empty value is written as "key=" and reads back empty, so it stays bare.
    if (value.isEmpty())
        return false;
    // readString trims, so " a" would come back as "a".
    if (value.trimmed().size() != value.size())
        return true;
    // A value such as 'x' would lose its quotes on reading; wrapped, it is stored as "'x'" and
    // reads back as 'x'.
    return whollyQuoted(value);
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path))
{
    // A missing file leaves the profile empty, with no load error and the GB18030 default; only a
    // file that exists but cannot be opened sets m_loadError.
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = file.errorString();
        return;
    }
    parse(file.readAll());
}

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes)
{
    ProfileFile profile;
    profile.parse(bytes);
    return profile;
}

void ProfileFile::parse(const QByteArray& bytes)
{
    // Earlier sections are dropped, so parse replaces rather than merges; every branch below sets
    // the encoding again.
    m_sections.clear();
    QString text;
    if (bytes.startsWith(Utf8Mark)) {
        m_encoding = Encoding::Utf8WithMark;
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(Utf8Mark.size()));
    } else if (bytes.startsWith(Gb18030Mark)) {
        m_encoding = Encoding::Gb18030WithMark;
        text = fromGb18030(QByteArrayView(bytes).sliced(Gb18030Mark.size()));
    } else {
        // Bytes without a mark are read as GB18030 and written back without a mark.
        m_encoding = Encoding::Gb18030;
        text = fromGb18030(bytes);
    }
    QStringList lines;
    qsizetype start = 0;
    // Each CR LF, LF or lone CR ends one line: "a\r\nb\rc\n" gives a, b and c, and "a\n\n" gives a
    // and one empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        // Without this step, the LF of a CR LF pair would end an extra empty line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start); // a last line without a line end
    for (const QString& line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        // A header is recognised after trimming. Without a closing bracket the rest of the line is
        // the name, so "[Main" names Main; text after ] is dropped and not written back.
        if (trimmed.startsWith(u'[')) {
            qsizetype close = trimmed.indexOf(u']');
            if (close < 0)
                close = trimmed.size();
            m_sections.push_back({trimmed.mid(1, close - 1).trimmed(), true, {}});
            continue;
        }
        // The lookups pass over the headerless section, and toBytes writes it back without a
        // header.
        if (m_sections.empty())
            m_sections.push_back({QString(), false, {}});
        Line entry;
        const qsizetype eq = line.indexOf(u'=');
        // A line starting with ; is a comment even when it holds =; a line without = is also kept
        // whole.
        if (eq >= 0 && !trimmed.startsWith(u';')) {
            // Only the key is trimmed; the value stays raw, with its blanks and quotes, and is
            // decoded on each read.
            entry.key = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1);
            entry.isEntry = true;
        } else {
            entry.value = line;
        }
        m_sections.back().lines.push_back(std::move(entry));
    }
}

QByteArray ProfileFile::toBytes() const
{
    QString text;
    // A file read with LF line ends, or without a final line end, is saved with CR LF after every
    // line.
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            text += u'[' + section.name + QStringLiteral("]\r\n");
        for (const Line& line : section.lines) {
            if (line.isEntry)
                text += line.key + u'=' + line.value;
            else
                text += line.value;
            text += QStringLiteral("\r\n");
        }
    }
    switch (m_encoding) {
    case Encoding::Gb18030:
        return toGb18030(text);
    case Encoding::Gb18030WithMark:
        return Gb18030Mark.toByteArray() + toGb18030(text);
    case Encoding::Utf8WithMark:
        return Utf8Mark.toByteArray() + text.toUtf8();
    }
    return toGb18030(text);
}

bool ProfileFile::save(QString* error) const
{
    // QSaveFile writes to a temporary file and replaces m_path only on commit; cancelWriting drops
    // the temporary file, so the old file stays.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = toBytes();
    // QSaveFile buffers: a write that fails only when the buffer is flushed
    // inside commit() (a full disk, a file size limit) is not seen by it,
    // and the cut-off file would replace the old one. Flush first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

ProfileFile::Section* ProfileFile::findSection(QStringView name)
{
    // Returns the first headed section of that name; later duplicates are reached only by keys,
    // eraseSection and deleteKey.
    for (Section& section : m_sections)
        if (section.hasHeader && sameName(section.name, name))
            return &section;
    return nullptr;
}

const ProfileFile::Section* ProfileFile::findSection(QStringView name) const
{
    return const_cast<ProfileFile*>(this)->findSection(name);
}

const ProfileFile::Line* ProfileFile::findEntry(QStringView section, QStringView key) const
{
    // A key repeated within a section, or across duplicate sections, reads as its first occurrence
    // in file order.
    for (const Section& s : m_sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (const Line& line : s.lines)
            if (line.isEntry && sameName(line.key, key))
                return &line;
    }
    return nullptr;
}

QString ProfileFile::readString(QStringView section, QStringView key,
                                const QString& defaultValue) const
{
    const Line* line = findEntry(section, key);
    if (!line)
        return defaultValue;
    // The value is trimmed first, so blanks around the quotes do not stop them from being
    // stripped.
    QStringView value = QStringView(line->value).trimmed();
    if (whollyQuoted(value)) {
        const bool doubleQuoted = value.front() == u'"';
        value = value.mid(1, value.size() - 2);
        // Only double quotes carry escapes: 'a\nb' reads as a, backslash, n, b, and "C:\dir" reads
        // as C:\dir because \d is no escape.
        if (doubleQuoted && looksEscaped(value))
            return unescape(value); // our own multi-line form, read whole
    }
    // Plain and merely quoted values are cut to MaxValueBytes GB18030 bytes; the unescaped form
    // above is returned whole.
    return truncateToGb18030Bytes(value.toString(), MaxValueBytes);
}

bool ProfileFile::parseInteger(QStringView text, int* value)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    } else if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    }
    // A bare sign, "0x" or "$" leaves nothing and fails.
    if (t.isEmpty())
        return false;
    // Every remaining character must be a digit, or a hex letter after 0x or $, so "1 2", "--5"
    // and "12a" fail.
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool hexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digit && !(base == 16 && hexLetter))
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    qlonglong result;
    if (base == 16) {
        // Hexadecimal covers the whole 32-bit pattern: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        // The low 32 bits are read as a signed pattern: $80000000 is INT32_MIN and $7FFFFFFF is
        // INT32_MAX.
        result = qlonglong(qint32(quint32(magnitude)));
        if (negative)
            result = -result;
        // Negation can leave the range: -$80000000 gives 2147483648 and fails, while -$FFFFFFFF
        // gives 1.
        if (result < INT32_MIN || result > INT32_MAX)
            return false;
    } else {
        // Decimal allows one more below zero: -2147483648 passes and 2147483648 fails.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        result = negative ? -qlonglong(magnitude) : qlonglong(magnitude);
    }
    *value = int(result);
    return true;
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    // A missing key returns the default without parsing. A present value goes through readString,
    // so a quoted "12" reads as 12.
    const Line* line = findEntry(section, key);
    if (!line)
        return defaultValue;
    int value = 0;
    return parseInteger(readString(section, key), &value) ? value : defaultValue;
}

bool ProfileFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    // Any value that parses and is not 0 is true, "2" and "-1" included; "yes" does not parse and
    // gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeString(QStringView section, QStringView key, const QString& value)
{
    // A value with line breaks, edge blanks or enclosing quotes is stored escaped in double
    // quotes: a, CR, LF, b becomes "a\r\nb".
    const QString stored = needsWrapping(value) || (whollyQuoted(value) && looksEscaped(value))
                               ? escapeAndQuote(value)
                               : value;
    Section* s = findSection(section);
    if (!s) {
        // A new section goes to the end of the file; toBytes writes its header from name and
        // hasHeader.
        m_sections.push_back({section.toString(), true, {}});
        s = &m_sections.back();
    }
    for (Line& line : s->lines) {
        // Only the first entry of that key is changed, the same one findEntry reads.
        if (line.isEntry && sameName(line.key, key)) {
            line.value = stored;
            return;
        }
    }
    // New keys go after the section's last entry, before trailing blank lines.
    auto at = s->lines.end();
    // A comment line stops the walk, so the key lands after a trailing comment. Lines k=1, blank,
    // blank take the new key at index 1.
    while (at != s->lines.begin() && !(at - 1)->isEntry && (at - 1)->value.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{key.toString(), stored, true});
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ProfileFile::sectionExists(QStringView section) const { return findSection(section) != nullptr; }

bool ProfileFile::valueExists(QStringView section, QStringView key) const
{
    return findEntry(section, key) != nullptr;
}

QStringList ProfileFile::sections() const
{
    QStringList names;
    // Headers repeated in any case are listed once, under the spelling of their first occurrence.
    for (const Section& s : m_sections) {
        if (!s.hasHeader)
            continue;
        bool seen = false;
        for (const QString& n : names)
            seen = seen || sameName(n, s.name);
        if (!seen)
            names.append(s.name);
    }
    return names;
}

QStringList ProfileFile::keys(QStringView section) const
{
    QStringList names;
    // Keys of every section of that name are collected in file order, with duplicates kept.
    for (const Section& s : m_sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (const Line& line : s.lines)
            if (line.isEntry)
                names.append(line.key);
    }
    return names;
}

void ProfileFile::eraseSection(QStringView section)
{
    // Removes every headed section of that name with all its lines, comments included; the
    // headerless section is never removed.
    std::erase_if(m_sections,
                  [&](const Section& s) { return s.hasHeader && sameName(s.name, section); });
}

void ProfileFile::deleteKey(QStringView section, QStringView key)
{
    // The section and its comments stay even when no entry is left.
    for (Section& s : m_sections)
        if (s.hasHeader && sameName(s.name, section))
            std::erase_if(s.lines, [&](const Line& l) { return l.isEntry && sameName(l.key, key); });
}

// The path and encoding are kept, so a later save writes only the encoding's mark, if it has one.
void ProfileFile::clear() { m_sections.clear(); }

} // namespace quorvel

#pragma once

#include <QString>

namespace quorvel::recordline
{

// A field of a record line: control characters (line breaks above all)
// become blanks and the text is cut at maxChars, so a record is one line
// of a bounded length whatever it was given.
inline QString oneLine(QString text, qsizetype maxChars)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    if (text.size() > maxChars)
        text.truncate(maxChars);
    return text;
}

// Every field is quoted, so the line's shape never depends on what a field
// holds and a reader (a spreadsheet, a script splitting on quoted commas)
// needs no rule for which fields may be bare.
inline QString quoted(const QString& text)
{
    QString item = text;
    item.replace(u'"', QStringLiteral("\"\""));
    return u'"' + item + u'"';
}

// Separators outside quotes in a line's bytes, or -1 when the line holds a
// line break or NUL or ends inside quotes. In GB18030 no byte of a
// multi-byte character is a quote or a comma.
inline int separatorsOutsideQuotes(QByteArrayView line)
{
    int separators = 0;
    bool inQuotes = false;
    for (const char c : line) {
        if (c == '"')
            inQuotes = !inQuotes; // a doubled quote inside toggles twice
        else if (c == ',' && !inQuotes)
            ++separators;
        else if (c == '\r' || c == '\n' || c == '\0')
            return -1;
    }
    return inQuotes ? -1 : separators;
}

} // namespace quorvel::recordline

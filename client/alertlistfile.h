#pragma once

#include "client/alertengine.h"

#include <QList>
#include <QString>
#include <optional>

namespace quorvel
{

// The alert list kept from one run of the console to the next, in
// "alert-list.jsonl" beside quorvel.ini: UTF-8, one JSON object a line,
// each line the latest state of one alert or its leaving the list.
//
//     {"id":12,"terminal":"A1","address":"10.0.0.7","rule":"offline",
//      "since":"2026-12-13T09:00:00+08:00","raised":"…","cleared":"",
//      "times":1,"detail":"…","ack":false,"condition":"…","mail":"sent",
//      "skips":[{"time":"…","kind":"skip","window":2,"subject":"…","detail":"…"}]}
//     {"id":12,"gone":true}
//
// Written as the play record is: the lines of a change with one write() to
// the file opened with O_APPEND, a write cut short taken back, so a crash or
// a full disk costs at most the lines being written, and a line that is not
// whole is passed over when read. Read back, the last line of each alert wins.
// The file stays bounded: once it holds many more lines than the list has
// alerts, it is written anew with one line each (beside it, then renamed
// over it). Texts are cut at MaxTextChars; a file larger than MaxFileBytes
// is not read. Mode 0600.
class AlertListFile
{
public:
    static constexpr char FileName[] = "alert-list.jsonl";
    static constexpr qsizetype MaxTextChars = 2000;
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    static constexpr qint64 MaxLineBytes = 256 * 1024;
    // Written anew past this many lines, and past CompactFactor lines per
    // listed alert.
    static constexpr qsizetype MinLinesBeforeCompact = 1000;
    static constexpr qsizetype CompactFactor = 4;

    struct Entry {
        Alert alert;
        bool mailSent = false;
    };
    struct Contents {
        QList<Entry> alerts; // by number, oldest first
        qsizetype lines = 0;
        qsizetype unreadable = 0; // lines passed over
    };

    explicit AlertListFile(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }

    // What the file holds (nothing when there is no file), or std::nullopt
    // and why, for a file that cannot be read or is too large.
    std::optional<Contents> read(QString* error) const;
    // A line each: the alerts as they stand, then those that left the
    // list; all of them in one write.
    bool append(const QList<Entry>& entries, const QList<quint64>& gone, QString* error);
    // The file written anew with one line per alert.
    bool rewrite(const QList<Entry>& alerts, QString* error);
    // Lines written since the file was last read or rewritten, plus the
    // lines it held then.
    qsizetype lines() const { return m_lines; }
    bool wantsCompacting(qsizetype listed) const
    {
        return m_lines > qMax(MinLinesBeforeCompact, CompactFactor * listed);
    }

    static QByteArray lineOf(const Entry& entry);

private:
    bool appendLines(const QByteArray& lines, qsizetype count, QString* error);

    QString m_path;
    mutable qsizetype m_lines = 0;
};

} // namespace quorvel

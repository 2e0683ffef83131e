#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvel {

// One entry a player showed, as the terminal keeps it: one comma-text line
// of a day file of PlayLog/, in GB18030, sent as it stands in the "LOG"
// reply:
//
//     "2026-12-12 09:00:00","2026-12-12 09:00:15","shop","2","2","clip.mp4","played",""
//
// begin, end, template (without ".mb"), window number, play mode (0 to 7),
// source, how it ended ("played", "skipped", "stopped") and the reason of a
// skip (empty otherwise). Times are local, to the second. Every field is
// quoted; older lines leave the plain ones bare and read the same.
struct PlayRecord {
    static constexpr char Played[] = "played";
    static constexpr char Skipped[] = "skipped";
    static constexpr char Stopped[] = "stopped";
    // Longest source and reason kept: a line stays far below the wire's
    // line limit whatever a template names.
    static constexpr qsizetype MaxSourceChars = 1024;
    static constexpr qsizetype MaxReasonChars = 200;

    QDateTime begin;
    QDateTime end;
    QString templateName;
    int window = 0;
    int mode = 0;
    QString source;
    QString how;
    QString reason;

    // "yyyy-MM-dd hh:mm:ss", the form of times in records and in "LOG".
    static QString timeText(const QDateTime& time);
    // std::nullopt for anything but that exact form of a valid local time.
    static std::optional<QDateTime> parseTime(QStringView text);

    // The "LOG" request: "LOG,since" or "LOG,since,until" (records that
    // began at or after since and before until).
    struct Range {
        QDateTime since;
        QDateTime until; // invalid: up to now
    };
    static QByteArray requestLine(const Range& range);
    // The argument of a "LOG" request (the text after "LOG,"); std::nullopt
    // when it is not one or two times of that form.
    static std::optional<Range> parseRange(QStringView argument);

    // The line without its end. Line breaks and other control characters in
    // any field become blanks, so a record is always one line.
    QByteArray toLine() const;
    // std::nullopt for a line that is not a whole record (a line cut short
    // by a full disk, a line of another kind).
    static std::optional<PlayRecord> fromLine(QByteArrayView line);
    // The same for a line already decoded.
    static std::optional<PlayRecord> fromText(QStringView line);
    // Whether a line has the shape of a record (eight items, the first two
    // quoted times), checked on its bytes without decoding it: what the
    // agent checks before it sends a line it did not write itself. In
    // GB18030 no byte of a multi-byte character is a quote or a comma.
    static bool hasRecordShape(QByteArrayView line);

    bool operator==(const PlayRecord&) const = default;
};

} // namespace quorvel

#pragma once

#include "core/playrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvel
{

// One event of the terminal's fault journal: one comma-text line of a day
// file of FaultLog/ (beside PlayLog/), in GB18030, sent as it stands in the
// "FLT" reply:
//
//     "2026-12-13 09:00:00","restart","2","signal 9","shop"
//
// time, kind, window number (empty when the event has none), subject and
// detail. What subject and detail hold depends on the kind:
//
//     start      version of the agent      how the run before ended, if not cleanly
//     stop       how ("menu", "signal 15",  "shut-down" or "restart" after
//                "console", "schedule" …)  "console" and "schedule"
//     restart    "exit 3" or "signal 9"    template
//     skip       source                    reason
//     lowdisk    free percent ("3.2")      free and total bytes ("1048576 of 2097152")
//     clock      old time                  new time
//     clockkept  time asked for            what keeps the clock, so it was not set
//     screenoff  driver ("dpms" …)         "schedule" or "console"
//     screenon   driver                    "schedule" or "console"
//     screenfail driver                    "on: " or "off: " and the driver's reason
//     taskfail   template                  reason
//     metrics    the metrics folder         why the metrics file cannot be written
//     fetchfail  file name                  why its download from the content store failed
//     upgrade    version before             version after (the terminal package)
//     upgradefail version asked for         reason
//     unsync     the entry                 why a play in step plays on its own
//
// Every field is quoted; line breaks and control characters become blanks,
// so an event is always one line. Readers keep lines of kinds they do not
// know: a newer agent may write more kinds.
struct FaultRecord {
    static constexpr char Start[] = "start";
    static constexpr char Stop[] = "stop";
    static constexpr char Restart[] = "restart";
    static constexpr char Skip[] = "skip";
    static constexpr char LowDisk[] = "lowdisk";
    static constexpr char Clock[] = "clock";
    static constexpr char ClockKept[] = "clockkept";
    static constexpr char ScreenOff[] = "screenoff";
    static constexpr char ScreenOn[] = "screenon";
    static constexpr char ScreenFailed[] = "screenfail";
    static constexpr char TaskFailed[] = "taskfail";
    // Another agent is on the broker with this terminal's Id.
    static constexpr char DuplicateAgent[] = "duplicate";
    static constexpr char MetricsFailed[] = "metrics";
    static constexpr char FetchFailed[] = "fetchfail";
    static constexpr char Upgraded[] = "upgrade";
    static constexpr char UpgradeFailed[] = "upgradefail";
    // A window of a play in step that cannot keep step (a clip of no known
    // length) and plays from its start on its own.
    static constexpr char Unsynchronised[] = "unsync";

    static constexpr qsizetype MaxSubjectChars = PlayRecord::MaxSourceChars;
    static constexpr qsizetype MaxDetailChars = PlayRecord::MaxSourceChars;
    static constexpr qsizetype MaxKindChars = 32;

    QDateTime time;
    QString kind;
    int window = 0; // 0: the event concerns no window
    QString subject;
    QString detail;

    // The "FLT" request: "FLT,since" or "FLT,since,until", times in the
    // form of the play record ("yyyy-MM-dd hh:mm:ss", local).
    static QByteArray requestLine(const PlayRecord::Range& range);
    // The argument after "FLT,"; std::nullopt when it is not one or two times.
    static std::optional<PlayRecord::Range> parseRange(QStringView argument)
    {
        return PlayRecord::parseRange(argument);
    }

    QByteArray toLine() const;
    // std::nullopt for a line that is not a whole event (cut short by a full
    // disk, of another shape, a kind that is no plain word).
    static std::optional<FaultRecord> fromLine(QByteArrayView line);
    static std::optional<FaultRecord> fromText(QStringView line);
    // Checked on the bytes, without decoding: five items, the first a quoted
    // time. What the agent checks before it sends a line.
    static bool hasRecordShape(QByteArrayView line);

    bool operator==(const FaultRecord&) const = default;
};

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The terminal's health and fault journal, additions to the console-agent
// protocol. An agent that does not know them gives no reply at all, so a
// console may send "HLT" ahead of "HLO" on one connection and tell an older
// agent by the missing line.
//
//     HLT                      -> HOK,version=1.2.0,uptime=3600,time=2026-12-13 10:00:00,
//                                 free=52428800,total=104857600,memfree=812000000,
//                                 load=0.42,temp=48.5,players=3,restarts=1,
//                                 lastfault=2026-12-13 09:58:01
//     FLT,since[,until]        -> JOK, the journal's lines, "."   (JFA: times not understood)
//
// "HOK" is one line of name=value items after the word, in any order;
// a reader ignores names it does not know and takes a missing or empty
// value as unknown. Bytes and seconds are whole numbers; "temp" (degrees
// Celsius) is empty where the terminal has no thermal zone; "lastfault" is
// empty when the journal holds nothing.
//
// An agent that switches its display adds, after these:
//     display=ddc,displaystate=failed,displayerror=…
// the driver ("dpms", "cec", "ddc"; "black" for the black window alone),
// what the driver made of the last switch ("on", "off", "switching",
// "failed", "noanswer"; empty before the first) and, while it fails, why.
//
// An agent that reads its clock's synchronisation adds, after these:
//     clocksync=yes,clockoffset=-0.000012,clocksource=chrony,syncgroup=hall
// whether a time daemon keeps the clock synchronised (empty: not known),
// how far the clock is ahead of its time source in seconds (negative:
// behind; empty: not known), where that came from ("chrony" from chronyc,
// "kernel" from the kernel's own state) and the sync group of the template
// the agent played last (empty: none).
//
// An agent that has been asked to upgrade itself (or finds the outcome of an
// upgrade on its disk) adds:
//     upgrade=2.1.0-3,upgradestate=failed,upgradeerror=…
// the version last asked for, "running", "ok" or "failed", and, while
// failed, why.
namespace quorvel::wire
{

inline constexpr char Health[] = "HLT";
inline constexpr char Faults[] = "FLT";
inline constexpr char HealthOk[] = "HOK";
inline constexpr char FaultsStart[] = "JOK"; // journal lines follow, then "."
inline constexpr char FaultsFailed[] = "JFA";

struct TerminalHealth {
    QString version;
    std::optional<qint64> uptimeSeconds;
    QDateTime time;                  // the terminal's clock when it answered
    std::optional<qint64> freeBytes; // of the repository's file system
    std::optional<qint64> totalBytes;
    std::optional<qint64> memoryFreeBytes; // available memory
    std::optional<double> load1;
    std::optional<double> temperature;
    std::optional<int> players;          // player processes running
    std::optional<int> restartsLastHour; // players restarted unasked
    QDateTime lastFault;                 // invalid: the journal is empty
    QString display;      // the display's driver; empty: not told
    QString displayState; // the driver's last switch
    QString displayError; // why it fails, while it does
    QString clockSource;                    // "chrony", "kernel"; empty: not told
    std::optional<bool> clockSynchronised;  // a time daemon keeps the clock in step
    std::optional<double> clockOffsetSeconds; // ahead of the time source; negative: behind
    QString syncGroup;                      // of the template played last; empty: none
    QString upgrade;      // the version last asked for; empty: none
    QString upgradeState; // "running", "ok", "failed"
    QString upgradeError; // why, while failed

    // Free space of the repository in percent of its size, when both are known.
    std::optional<double> freePercent() const;

    QByteArray toReply() const;
    // std::nullopt unless the line is a "HOK" reply.
    static std::optional<TerminalHealth> fromReply(QByteArrayView line);
    // name and value as they stand in the reply, in the reply's order:
    // what `quorvelctl health` prints.
    static QList<QPair<QString, QString>> items(QByteArrayView line);

    bool operator==(const TerminalHealth&) const = default;
};

} // namespace quorvel::wire

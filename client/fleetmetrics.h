#pragma once

#include "client/alertengine.h"
#include "client/commandround.h"
#include "client/termlist.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace quorvel
{

// The fleet as the console sees it, in the Prometheus text format (version
// 0.0.4) that the console serves at /metrics. Every series is named
// quorvel_console_*; the only labels are a state, a rule, a result, and a
// terminal's id and address on the two series kept per terminal, so the
// series grow with the fleet and with nothing else.
struct FleetMetrics {
    struct Terminal {
        QString id;
        QString address;
        bool online = false;
        bool playing = false;
        bool screenOff = false;
        // Any alert of this terminal whose condition holds.
        bool alerting = false;
    };

    // The five alert rules, in AlertRule's order.
    static constexpr int Rules = 5;

    std::vector<Terminal> terminals;
    std::array<int, Rules> openAlerts{}; // conditions that hold, by rule
    // Since the console started: runs of command rounds (a retry is a run
    // of its own) and how their terminals ended.
    qint64 rounds = 0;
    qint64 roundSucceeded = 0;
    qint64 roundFailed = 0;
    qint64 roundOffline = 0;
    qint64 roundCancelled = 0;
    // The console's connection to the broker; none when no broker is set.
    std::optional<bool> brokerConnected;

    // The terminals of the list and the alerts of the engine as they are
    // now, in place of those held.
    void takeFleet(const TermList& list, const AlertEngine& alerts);

    // Adds the ending of one run of a round: `before` the round's totals
    // when the run before it ended (all zero for the first run), `after`
    // its totals now. A retry runs again exactly the rows that had failed,
    // gone unanswered or been cancelled.
    void addRoundRun(const CommandRound::Totals& before, const CommandRound::Totals& after);

    QByteArray render() const;

    // The rule's label value: "offline", "restarts", "lowdisk", "skipped",
    // "clock", "fetchfail".
    static QString ruleLabel(AlertRule rule);
    // A label value as the format writes it between its quotes: backslash,
    // double quote and line feed escaped.
    static QByteArray escapeLabel(const QString& value);
};

} // namespace quorvel

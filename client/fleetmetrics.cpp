/*
 * Keeps the console's metrics snapshot and writes it out in the Prometheus text format. takeFleet
 * replaces the per-terminal rows and the per-rule alert counts with what the terminal list and the
 * alert engine hold now. addRoundRun adds to counters that only grow. render reads only these held
 * fields, so it can run any number of times between updates. The two local helpers write a
 * family's HELP and TYPE lines and one sample line, and render writes each family's header before
 * its samples.
 */
#include "client/fleetmetrics.h"

#include <QSet>

namespace quorvel
{
namespace
{

// Writes "# HELP name help" and "# TYPE name type", each ending in a line feed. The help text goes
// out exactly as given, with no escaping.
void family(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// The labels arrive already joined and escaped. Empty labels give the bare name: sample(out, "x",
// {}, 3) writes "x 3", and with labels a="b" it writes x{a="b"} 3.
void sample(QByteArray& out, const char* name, const QByteArray& labels, qint64 value)
{
    out += name;
    if (!labels.isEmpty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += QByteArray::number(value);
    out += '\n';
}

} // namespace

void FleetMetrics::takeFleet(const TermList& list, const AlertEngine& alerts)
{
    // Keys and items are paired by index. If one list is longer, its extra entries are skipped.
    const std::vector<TermList::Key> keys = list.keys();
    const std::vector<TermItem> items = list.items();
    terminals.clear();
    terminals.reserve(items.size());
    // The alert counts start from zero on every call, so they describe only the fleet taken now.
    openAlerts.fill(0);
    for (size_t i = 0; i < items.size() && i < keys.size(); ++i) {
        const TermItem& item = items[i];
        const QList<AlertRule> rules = alerts.activeRules(keys[i]);
        // A rule outside 0..Rules-1 is not counted by rule, but it still marks the terminal as
        // alerting, since that flag depends only on the rule list not being empty.
        for (const AlertRule rule : rules)
            if (int(rule) >= 0 && int(rule) < Rules)
                ++openAlerts[size_t(rule)];
        // A terminal whose screen state is unknown counts as screen on. Only the two off states
        // count as off.
        const bool screenOff = item.Screen && (*item.Screen == wire::ScreenState::OffByPlan ||
                                               *item.Screen == wire::ScreenState::OffByHand);
        terminals.push_back({item.ID, item.IP, item.Online, item.Status == TermStatus::Playing,
                             screenOff, !rules.isEmpty()});
    }
}

// Example: the first run ends with 37 succeeded, 3 failed and 2 offline, and before is all zero,
// so it adds 37/3/2. A retry of those 5 rows then ends at 39/2/1. Succeeded rows carry over into
// after, so only their rise, 2, is added, while failed and offline add 2 and 1 because they count
// only the rows rerun. std::max keeps a drop from subtracting.
void FleetMetrics::addRoundRun(const CommandRound::Totals& before,
                               const CommandRound::Totals& after)
{
    ++rounds;
    // Rows that succeeded stay so; every other row ran again.
    roundSucceeded += std::max(0, after.succeeded - before.succeeded);
    roundFailed += after.failed;
    roundOffline += after.offline;
    roundCancelled += after.cancelled;
}

// Any value without a case gets an empty label, which render writes as rule="".
QString FleetMetrics::ruleLabel(AlertRule rule)
{
    switch (rule) {
    case AlertRule::Offline:
        return QStringLiteral("offline");
    case AlertRule::Restarts:
        return QStringLiteral("restarts");
    case AlertRule::LowDisk:
        return QStringLiteral("lowdisk");
    case AlertRule::SkippedSource:
        return QStringLiteral("skipped");
    case AlertRule::Clock:
        return QStringLiteral("clock");
    case AlertRule::FetchFailed:
        return QStringLiteral("fetchfail");
    }
    return {};
}

// The escaping works on UTF-8 bytes. Multibyte characters pass through unchanged because none of
// their bytes equals a backslash, a quote or a line feed.
QByteArray FleetMetrics::escapeLabel(const QString& value)
{
    QByteArray escaped;
    const QByteArray utf8 = value.toUtf8();
    escaped.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

QByteArray FleetMetrics::render() const
{
    QByteArray out;
    out.reserve(512 + qsizetype(terminals.size()) * 160);

    // Playing and screen_off count only on-line terminals, so flags left over from an off-line
    // terminal's last report are not counted. Alerting counts every terminal.
    int online = 0, offline = 0, playing = 0, screenOff = 0, alerting = 0;
    for (const Terminal& terminal : terminals) {
        (terminal.online ? online : offline) += 1;
        playing += terminal.online && terminal.playing;
        screenOff += terminal.online && terminal.screenOff;
        alerting += terminal.alerting;
    }
    family(out, "quorvel_console_terminals", "gauge",
           "Terminals in the console's list by state (playing and screen_off count on-line "
           "terminals).");
    sample(out, "quorvel_console_terminals", "state=\"online\"", online);
    sample(out, "quorvel_console_terminals", "state=\"offline\"", offline);
    sample(out, "quorvel_console_terminals", "state=\"playing\"", playing);
    sample(out, "quorvel_console_terminals", "state=\"screen_off\"", screenOff);

    family(out, "quorvel_console_terminals_alerting", "gauge",
           "Terminals with at least one alert whose condition holds.");
    sample(out, "quorvel_console_terminals_alerting", {}, alerting);

    family(out, "quorvel_console_alerts_open", "gauge", "Alerts whose condition holds, by rule.");
    // One sample for each rule index, zero counts included, so each rule's series is written on
    // every render.
    for (int rule = 0; rule < Rules; ++rule)
        sample(out, "quorvel_console_alerts_open",
               "rule=\"" + ruleLabel(AlertRule(rule)).toLatin1() + '"', openAlerts[size_t(rule)]);

    family(out, "quorvel_console_rounds_total", "counter",
           "Runs of command rounds since the console started (a retry is a run).");
    sample(out, "quorvel_console_rounds_total", {}, rounds);
    family(out, "quorvel_console_round_terminals_total", "counter",
           "Terminals served by command rounds since the console started, by result.");
    sample(out, "quorvel_console_round_terminals_total", "result=\"succeeded\"", roundSucceeded);
    sample(out, "quorvel_console_round_terminals_total", "result=\"failed\"", roundFailed);
    sample(out, "quorvel_console_round_terminals_total", "result=\"offline\"", roundOffline);
    sample(out, "quorvel_console_round_terminals_total", "result=\"cancelled\"", roundCancelled);

    // The broker family is left out entirely when no broker is set, rather than reported as 0.
    if (brokerConnected) {
        family(out, "quorvel_console_broker_connected", "gauge",
               "1 while the console's session with the broker stands.");
        sample(out, "quorvel_console_broker_connected", {}, *brokerConnected ? 1 : 0);
    }

    // One series per terminal. The list may hold an id twice (two rows for
    // one terminal's addresses); the address tells them apart, and a row
    // that repeats both is the same series and written once.
    std::vector<QByteArray> labels;
    labels.reserve(terminals.size());
    QSet<QByteArray> seen;
    seen.reserve(qsizetype(terminals.size()));
    for (const Terminal& terminal : terminals) {
        QByteArray label = "terminal=\"" + escapeLabel(terminal.id) + "\",address=\"" +
                           escapeLabel(terminal.address) + '"';
        if (seen.contains(label)) {
            labels.emplace_back();
            continue;
        }
        seen.insert(label);
        labels.push_back(std::move(label));
    }
    family(out, "quorvel_console_terminal_up", "gauge",
           "1 when the terminal answered the console's last status query.");
    for (size_t i = 0; i < terminals.size(); ++i)
        if (!labels[i].isEmpty())
            sample(out, "quorvel_console_terminal_up", labels[i], terminals[i].online ? 1 : 0);
    family(out, "quorvel_console_terminal_playing", "gauge",
           "1 when the terminal said it was playing.");
    // Playing is written as 1 only for a terminal that is on-line, matching the playing count
    // above.
    for (size_t i = 0; i < terminals.size(); ++i)
        if (!labels[i].isEmpty())
            sample(out, "quorvel_console_terminal_playing", labels[i],
                   terminals[i].online && terminals[i].playing ? 1 : 0);
    return out;
}

} // namespace quorvel

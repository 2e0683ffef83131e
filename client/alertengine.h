#pragma once

#include "core/faultrecord.h"
#include "core/wirehealth.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace quorvel
{

class ProfileFile;

enum class AlertRule { Offline, Restarts, LowDisk, SkippedSource, Clock, FetchFailed };

// When the console raises an alert: the section "Alerts" of quorvel.ini.
//
//     [Alerts]
//     Offline=1
//     OfflineMinutes=10
//     Restarts=1
//     MaxRestarts=5          ; more than this many in an hour
//     LowDisk=1
//     MinFreePercent=5
//     Skipped=1
//     Clock=1
//     MaxClockSeconds=120
//     FetchFailed=1          ; a download from the content store failed
struct AlertRules {
    static constexpr int DefaultOfflineMinutes = 10;
    static constexpr int DefaultMaxRestarts = 5;
    static constexpr int DefaultMinFreePercent = 5;
    static constexpr int DefaultMaxClockSeconds = 120;
    // A skipped-source alert clears once no source has been skipped for
    // this long.
    static constexpr int SkipQuietMinutes = 60;
    // A low-disk alert clears only once the free space is this many
    // percentage points above the limit, a clock alert only once the
    // offset is a tenth of the limit (at least this many seconds) inside
    // it: a value that wavers at the limit raises one alert, not one a pass.
    static constexpr double LowDiskClearMarginPercent = 1.0;
    static constexpr int MinClockClearMarginSeconds = 2;
    int clockClearSeconds() const;

    bool offline = true;
    int offlineMinutes = DefaultOfflineMinutes; // 0: at the first pass without an answer
    bool restarts = true;
    int maxRestarts = DefaultMaxRestarts;
    bool lowDisk = true;
    int minFreePercent = DefaultMinFreePercent;
    bool skipped = true;
    bool clock = true;
    int maxClockSeconds = DefaultMaxClockSeconds;
    bool fetchFailed = true;

    static AlertRules read(const ProfileFile& ini);
    void write(ProfileFile& ini) const;

    bool operator==(const AlertRules&) const = default;
};

// "离线", "播放程序频繁重启", "磁盘空间不足", "跳过节目", "时钟偏差", "内容下载失败"
QString alertRuleName(AlertRule rule);

// One alert of the list: a rule's condition on one terminal, from when it
// began. It stays in the list until the operator acknowledges it and its
// condition has ended, whichever comes last. A condition that comes back
// while its cleared alert is still listed opens that alert again.
struct Alert {
    quint64 id = 0;
    quint64 terminalKey = 0;
    QString terminal; // ID
    QString address;
    AlertRule rule = AlertRule::Offline;
    QDateTime since;      // the console's clock when it was first raised
    QDateTime lastRaised; // … and when its condition last began
    QDateTime clearedAt;  // invalid while the condition holds
    int timesRaised = 1;  // how often its condition began while listed
    QString detail;
    // SkippedSource: the latest skip lines, oldest first.
    QList<FaultRecord> skips;
    bool acknowledged = false;
    // Offline: the first pass without an answer; SkippedSource: when a
    // skipped source was last seen. Kept with the list, so that a console
    // started again judges the same condition on from where it stood.
    QDateTime conditionTime;

    bool cleared() const { return clearedAt.isValid(); }
};

// What one status pass learnt of one terminal.
struct TerminalObservation {
    quint64 key = 0;
    QString terminal;
    QString address;
    bool online = false;
    // Missing when the terminal is offline or its agent does not report it.
    std::optional<wire::TerminalHealth> health;
    QDateTime healthReceived; // the console's clock when the health came
    // Journal lines the console had not seen before.
    QList<FaultRecord> newFaults;
    // The pass asked for its health and the terminal answered: with
    // `health` missing, its agent does not report health. false for a
    // terminal this pass did not ask (broker terminals are asked once a
    // minute) or that did not answer: nothing was learnt of its health.
    bool healthAsked = false;
};

// Turns status passes into alerts. A rule raises an alert for a terminal
// when its condition starts, marks it cleared when the condition ends, and
// raises it again when it comes back: the same alert while it is listed,
// a new one once it has left the list. A rule whose condition cannot be
// judged in a pass (the terminal is offline, or tells no health) leaves its
// alert as it was. No widgets and no clock of its own: the time of each
// pass is given.
//
// There is at most one listed alert per terminal and rule. Past
// maxAlerts(), the oldest acknowledged alerts leave the list first, then
// the oldest cleared ones; an alert that holds and is not acknowledged is
// never dropped (there are at most five per terminal).
class AlertEngine
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::AlertEngine)

public:
    // The latest skip lines an alert holds.
    static constexpr qsizetype MaxSkipLines = 5;
    static constexpr qsizetype DefaultMaxAlerts = 5000;

    struct Changes {
        QList<Alert> raised; // new, or listed and raised again (timesRaised > 1)
        QList<Alert> cleared;
        QList<Alert> updated;   // still holding, with a new detail
        QList<quint64> removed; // left the list to keep it within maxAlerts()
        bool any() const
        {
            return !raised.isEmpty() || !cleared.isEmpty() || !updated.isEmpty() ||
                   !removed.isEmpty();
        }
    };

    void setRules(const AlertRules& rules) { m_rules = rules; }
    const AlertRules& rules() const { return m_rules; }
    void setMaxAlerts(qsizetype count) { m_maxAlerts = qMax<qsizetype>(1, count); }
    qsizetype maxAlerts() const { return m_maxAlerts; }

    Changes observe(const QList<TerminalObservation>& pass, const QDateTime& now);

    // The list kept from an earlier run, before the first pass: the alerts
    // as they were, their numbers too (new ones are numbered after them).
    // Each is taken up again by the first pass that tells of a terminal of
    // its ID and address: a condition that still holds goes on as the same
    // alert, neither raised nor mailed again; one that ended while the
    // console was not running clears. The list's bound applies as for new
    // alerts.
    void restore(const QList<Alert>& alerts);
    // The next alert is numbered at least `id`.
    void reserveIds(quint64 id) { m_nextId = qMax(m_nextId, id); }

    // The alerts of the list, oldest first.
    QList<Alert> alerts() const;
    qsizetype alertCount() const { return qsizetype(m_alerts.size()); }
    std::optional<Alert> alert(quint64 id) const;
    // The operator has seen it: a cleared alert leaves the list, one whose
    // condition still holds stays until it clears. false when not listed.
    bool acknowledge(quint64 id);

    // The terminal has an alert whose condition holds / any alert listed.
    bool hasActiveAlert(quint64 terminalKey) const;
    bool hasListedAlert(quint64 terminalKey) const;
    QList<AlertRule> activeRules(quint64 terminalKey) const;

private:
    struct TerminalState {
        QDateTime offlineSince;
        QDateTime lastSkipSeen;
        QList<FaultRecord> skips;
        // The latest download from the content store that failed, and
        // when the console heard of it.
        QDateTime lastFetchFailSeen;
        QString fetchFailDetail;
        // rule -> alert id, while the condition holds. The alert may have
        // left the list (acknowledged, then dropped for room): the
        // condition is still known to hold, and is not raised anew.
        QHash<int, quint64> active;
        QHash<int, quint64> listed; // rule -> alert id of the listed alert
    };
    void apply(TerminalState& state, const TerminalObservation& seen, AlertRule rule,
               std::optional<bool> holds, const QString& detail, const QDateTime& now,
               Changes& changes, const QDateTime& conditionTime = {});
    // Gives a terminal seen for the first time the restored alerts of its
    // ID and address.
    void takeUpRestored(TerminalState& state, const TerminalObservation& seen);
    void remove(std::map<quint64, Alert>::iterator at);
    void keepWithinBound(Changes& changes);

    AlertRules m_rules;
    std::map<quint64, Alert> m_alerts; // by id: oldest first
    QHash<quint64, TerminalState> m_terminals;
    quint64 m_nextId = 1;
    // Restored alerts not yet taken up by a terminal (terminalKey 0).
    qsizetype m_unclaimed = 0;
    qsizetype m_maxAlerts = DefaultMaxAlerts;
};

} // namespace quorvel

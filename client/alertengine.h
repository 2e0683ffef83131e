#pragma once

#include "core/faultrecord.h"
#include "core/wirehealth.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace quorvel
{

class ProfileFile;

enum class AlertRule { Offline, Restarts, LowDisk, SkippedSource, Clock };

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
struct AlertRules {
    static constexpr int DefaultOfflineMinutes = 10;
    static constexpr int DefaultMaxRestarts = 5;
    static constexpr int DefaultMinFreePercent = 5;
    static constexpr int DefaultMaxClockSeconds = 120;
    // A skipped-source alert clears once no source has been skipped for
    // this long.
    static constexpr int SkipQuietMinutes = 60;

    bool offline = true;
    int offlineMinutes = DefaultOfflineMinutes; // 0: at the first pass without an answer
    bool restarts = true;
    int maxRestarts = DefaultMaxRestarts;
    bool lowDisk = true;
    int minFreePercent = DefaultMinFreePercent;
    bool skipped = true;
    bool clock = true;
    int maxClockSeconds = DefaultMaxClockSeconds;

    static AlertRules read(const ProfileFile& ini);
    void write(ProfileFile& ini) const;

    bool operator==(const AlertRules&) const = default;
};

// "离线", "播放程序频繁重启", "磁盘空间不足", "跳过节目", "时钟偏差"
QString alertRuleName(AlertRule rule);

// One alert of the list: a rule's condition on one terminal, from when it
// began. It stays in the list until the operator acknowledges it and its
// condition has ended, whichever comes last.
struct Alert {
    quint64 id = 0;
    quint64 terminalKey = 0;
    QString terminal; // ID
    QString address;
    AlertRule rule = AlertRule::Offline;
    QDateTime since;     // the console's clock when it was raised
    QDateTime clearedAt; // invalid while the condition holds
    QString detail;
    // SkippedSource: the latest skip lines, oldest first.
    QList<FaultRecord> skips;
    bool acknowledged = false;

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
};

// Turns status passes into alerts. A rule raises an alert for a terminal
// when its condition starts, marks it cleared when the condition ends, and
// raises a new one when it comes back. A rule whose condition cannot be
// judged in a pass (the terminal is offline, or tells no health) leaves its
// alert as it was. No widgets and no clock of its own: the time of each
// pass is given.
class AlertEngine
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::AlertEngine)

public:
    // The latest skip lines an alert holds.
    static constexpr qsizetype MaxSkipLines = 5;

    struct Changes {
        QList<Alert> raised;
        QList<Alert> cleared;
        QList<Alert> updated; // still holding, with a new detail
        bool any() const { return !raised.isEmpty() || !cleared.isEmpty() || !updated.isEmpty(); }
    };

    void setRules(const AlertRules& rules) { m_rules = rules; }
    const AlertRules& rules() const { return m_rules; }

    Changes observe(const QList<TerminalObservation>& pass, const QDateTime& now);

    // The alerts of the list, oldest first.
    QList<Alert> alerts() const { return m_alerts; }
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
        QHash<int, quint64> active; // rule -> alert id
    };
    void apply(TerminalState& state, const TerminalObservation& seen, AlertRule rule,
               std::optional<bool> holds, const QString& detail, const QDateTime& now,
               Changes& changes);
    qsizetype indexOf(quint64 id) const;

    AlertRules m_rules;
    QList<Alert> m_alerts;
    QHash<quint64, TerminalState> m_terminals;
    quint64 m_nextId = 1;
};

} // namespace quorvel

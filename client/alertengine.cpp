/*
 * Turns status passes over terminals into a list of alerts, and reads and writes the rule limits
 * in the profile's Alerts section. For each observed terminal, `observe()` reaches, per rule, a
 * verdict of holds, does not hold, or unknown. It passes that verdict to `apply()`, which raises,
 * reopens, updates or clears the alert and records it in Changes; `keepWithinBound()` then trims
 * the list. Each terminal's state maps rules to the ids of its active and listed alerts, while
 * `m_alerts`, ordered by id, is the list itself. `restore()` comes before the first pass: its
 * alerts stay unclaimed until `takeUpRestored()` attaches them on the first sight of a matching
 * terminal.
 */
#include "client/alertengine.h"

#include "core/profilefile.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdlib>

namespace quorvel
{
namespace
{

// The one section name used by both `read()` and `write()`, so they stay in step.
const QString Section = QStringLiteral("Alerts");

QString bytesText(qint64 bytes)
{
    // The C locale keeps the size text the same whatever the system locale, with one decimal.
    return QLocale::c().formattedDataSize(bytes, 1);
}

// A skip line: time, window number when positive, subject, then the detail when present.
QString skipText(const FaultRecord& skip)
{
    QString text = PlayRecord::timeText(skip.time);
    if (skip.window > 0)
        text += u' ' + AlertEngine::tr("窗口%1").arg(skip.window);
    text += u' ' + skip.subject;
    if (!skip.detail.isEmpty())
        text += AlertEngine::tr("（%1）").arg(skip.detail);
    return text;
}

} // namespace

AlertRules AlertRules::read(const ProfileFile& ini)
{
    AlertRules rules;
    // A value below `lowest` falls back to the default rather than being clamped:
    // OfflineMinutes=-3 reads as 10.
    auto number = [&](const char* key, int fallback, int lowest) {
        const int value = ini.readInteger(Section, QString::fromLatin1(key), fallback);
        return value < lowest ? fallback : value;
    };
    rules.offline = ini.readBool(Section, u"Offline", true);
    rules.offlineMinutes = number("OfflineMinutes", DefaultOfflineMinutes, 0);
    rules.restarts = ini.readBool(Section, u"Restarts", true);
    rules.maxRestarts = number("MaxRestarts", DefaultMaxRestarts, 0);
    rules.lowDisk = ini.readBool(Section, u"LowDisk", true);
    // Capped at 100 from above; negatives fall back to the default through `number`.
    rules.minFreePercent = qMin(100, number("MinFreePercent", DefaultMinFreePercent, 0));
    rules.skipped = ini.readBool(Section, u"Skipped", true);
    rules.clock = ini.readBool(Section, u"Clock", true);
    rules.maxClockSeconds = number("MaxClockSeconds", DefaultMaxClockSeconds, 0);
    rules.fetchFailed = ini.readBool(Section, u"FetchFailed", true);
    return rules;
}

void AlertRules::write(ProfileFile& ini) const
{
    ini.writeBool(Section, u"Offline", offline);
    ini.writeInteger(Section, u"OfflineMinutes", offlineMinutes);
    ini.writeBool(Section, u"Restarts", restarts);
    ini.writeInteger(Section, u"MaxRestarts", maxRestarts);
    ini.writeBool(Section, u"LowDisk", lowDisk);
    ini.writeInteger(Section, u"MinFreePercent", minFreePercent);
    ini.writeBool(Section, u"Skipped", skipped);
    ini.writeBool(Section, u"Clock", clock);
    ini.writeInteger(Section, u"MaxClockSeconds", maxClockSeconds);
    ini.writeBool(Section, u"FetchFailed", fetchFailed);
}

int AlertRules::clockClearSeconds() const
{
    // The margin is a tenth of the limit, but at least MinClockClearMarginSeconds. A limit of 120
    // gives 108; a limit of 15 gives 13; a limit of 1 gives 0 through the outer qMax.
    return qMax(0, maxClockSeconds - qMax(MinClockClearMarginSeconds, maxClockSeconds / 10));
}

QString alertRuleName(AlertRule rule)
{
    switch (rule) {
    case AlertRule::Offline:
        return AlertEngine::tr("离线");
    case AlertRule::Restarts:
        return AlertEngine::tr("播放程序频繁重启");
    case AlertRule::LowDisk:
        return AlertEngine::tr("磁盘空间不足");
    case AlertRule::SkippedSource:
        return AlertEngine::tr("跳过节目");
    case AlertRule::Clock:
        return AlertEngine::tr("时钟偏差");
    case AlertRule::FetchFailed:
        return AlertEngine::tr("内容下载失败");
    }
    // Reached only for a value outside the enum.
    return {};
}

AlertEngine::Changes AlertEngine::observe(const QList<TerminalObservation>& pass,
                                          const QDateTime& now)
{
    Changes changes;
    for (const TerminalObservation& seen : pass) {
        // Must be read before `operator[]` inserts a default state for the key.
        const bool firstSeen = !m_terminals.contains(seen.key);
        TerminalState& state = m_terminals[seen.key];
        // Restored alerts are matched only on a terminal's first sight, and only while some remain
        // unclaimed.
        if (firstSeen && m_unclaimed > 0)
            takeUpRestored(state, seen);

        // Off line: counted from the first pass without an answer.
        if (seen.online)
            state.offlineSince = {};
        else if (!state.offlineSince.isValid())
            state.offlineSince = now;
        // With OfflineMinutes 10 and the first silent pass 600 s before `now`, 600 ≥ 600 and the
        // rule holds; with 0, it holds on the first silent pass. It is never unknown.
        const bool offlineLong =
            !seen.online && state.offlineSince.secsTo(now) >= qint64(m_rules.offlineMinutes) * 60;
        // `offlineSince` is kept as the condition time, so a restored alert continues counting
        // from it.
        apply(state, seen, AlertRule::Offline, m_rules.offline && offlineLong,
              tr("自 %1 起没有应答").arg(PlayRecord::timeText(state.offlineSince)), now, changes,
              state.offlineSince);

        // The health's rules are judged only when the terminal told it.
        const std::optional<wire::TerminalHealth>& health = seen.health;
        // A disabled rule yields false, which clears any alert it holds; an offline terminal,
        // missing health or a missing field yields nullopt, which `apply()` leaves as it was.
        auto judged = [&](bool enabled, auto known, auto holds) -> std::optional<bool> {
            if (!enabled)
                return false;
            if (!seen.online || !health || !known())
                return std::nullopt;
            return holds();
        };

        const std::optional<bool> restarting = judged(
            m_rules.restarts, [&] { return health->restartsLastHour.has_value(); },
            [&] { return *health->restartsLastHour > m_rules.maxRestarts; });
        apply(state, seen, AlertRule::Restarts, restarting,
              health && health->restartsLastHour
                  ? tr("最近一小时重启了 %1 次").arg(*health->restartsLastHour)
                  : QString(),
              now, changes);

        const std::optional<double> freePercent =
            health ? health->freePercent() : std::optional<double>();
        // Once raised, the limits are a little wider before it clears.
        auto holding = [&](AlertRule rule) { return state.active.contains(int(rule)); };
        // With limit 5 the alert is raised below 5% and, once held, clears only at 6% or more:
        // 5.5% keeps it but does not raise it.
        const std::optional<bool> lowDisk = judged(
            m_rules.lowDisk, [&] { return freePercent.has_value(); },
            [&] {
                const double limit =
                    m_rules.minFreePercent +
                    (holding(AlertRule::LowDisk) ? AlertRules::LowDiskClearMarginPercent : 0.0);
                return *freePercent < limit;
            });
        apply(state, seen, AlertRule::LowDisk, lowDisk,
              freePercent ? tr("剩余 %1%（%2 / %3）")
                                .arg(*freePercent, 0, 'f', 1)
                                .arg(bytesText(*health->freeBytes), bytesText(*health->totalBytes))
                          : QString(),
              now, changes);

        // The terminal's clock against the console's when its answer came.
        qint64 offset = 0;
        const bool clockKnown = health && health->time.isValid() && seen.healthReceived.isValid();
        // A positive offset means the terminal's clock is ahead.
        if (clockKnown)
            offset = seen.healthReceived.secsTo(health->time);
        const std::optional<bool> clockOff = judged(
            m_rules.clock, [&] { return clockKnown; },
            [&] {
                // With limit 120 the alert is raised above 120 s and held until the absolute
                // offset is 108 s or less.
                return std::llabs(offset) > (holding(AlertRule::Clock) ? m_rules.clockClearSeconds()
                                                                       : m_rules.maxClockSeconds);
            });
        apply(state, seen, AlertRule::Clock, clockOff,
              offset >= 0 ? tr("终端时钟比控制台快 %1 秒").arg(offset)
                          : tr("终端时钟比控制台慢 %1 秒").arg(-offset),
              now, changes);

        // Skipped sources: one alert holding the latest lines, until none
        // has been skipped for a while.
        bool newSkips = false;
        // Only faults of the Skip kind feed this rule.
        for (const FaultRecord& fault : seen.newFaults) {
            if (fault.kind != QLatin1String(FaultRecord::Skip))
                continue;
            state.skips.append(fault);
            newSkips = true;
        }
        // Keeps the latest MaxSkipLines lines, dropping the oldest.
        if (state.skips.size() > MaxSkipLines)
            state.skips.remove(0, state.skips.size() - MaxSkipLines);
        if (newSkips)
            state.lastSkipSeen = now;
        // The rule holds until SkipQuietMinutes pass with no new skip.
        const bool skipping =
            state.lastSkipSeen.isValid() &&
            state.lastSkipSeen.secsTo(now) < qint64(AlertRules::SkipQuietMinutes) * 60;
        QString skipDetail;
        if (!state.skips.isEmpty()) {
            skipDetail = skipText(state.skips.last());
            if (state.skips.size() > 1)
                skipDetail += tr("，另有 %1 条").arg(state.skips.size() - 1);
        }
        apply(state, seen, AlertRule::SkippedSource, m_rules.skipped && skipping, skipDetail, now,
              changes, state.lastSkipSeen);
        // Cleared after `apply()`, so the next run of skips starts with an empty list.
        if (!skipping)
            state.skips.clear();

        // Downloads from the content store that failed: one alert telling
        // the latest, until none has failed for as long as skips take.
        for (const FaultRecord& fault : seen.newFaults) {
            // Only the latest failure's text is kept for the detail.
            if (fault.kind != QLatin1String(FaultRecord::FetchFailed))
                continue;
            state.lastFetchFailSeen = now;
            state.fetchFailDetail = tr("%1：%2").arg(fault.subject, fault.detail);
        }
        const bool fetchFailing =
            state.lastFetchFailSeen.isValid() &&
            state.lastFetchFailSeen.secsTo(now) < qint64(AlertRules::SkipQuietMinutes) * 60;
        apply(state, seen, AlertRule::FetchFailed, m_rules.fetchFailed && fetchFailing,
              state.fetchFailDetail, now, changes, state.lastFetchFailSeen);
    }
    // Trimmed once, after every terminal of the pass.
    keepWithinBound(changes);
    return changes;
}

void AlertEngine::restore(const QList<Alert>& alerts)
{
    // Removals made while restoring are not reported.
    Changes ignored;
    for (Alert alert : alerts) {
        // Id 0 and ids already listed are skipped.
        if (alert.id == 0 || m_alerts.count(alert.id))
            continue;
        // Key 0 marks it unclaimed; it is matched later by terminal ID and address, not by key.
        alert.terminalKey = 0;
        // New alerts are numbered after every restored one.
        m_nextId = qMax(m_nextId, alert.id + 1);
        m_alerts.emplace(alert.id, alert);
        ++m_unclaimed;
    }
    keepWithinBound(ignored);
}

void AlertEngine::takeUpRestored(TerminalState& state, const TerminalObservation& seen)
{
    // Every unclaimed alert with the same ID and address is taken up, each under its rule.
    for (auto& [id, alert] : m_alerts) {
        if (alert.terminalKey != 0 || alert.terminal != seen.terminal ||
            alert.address != seen.address)
            continue;
        alert.terminalKey = seen.key;
        --m_unclaimed;
        state.listed.insert(int(alert.rule), id);
        // A cleared restored alert is listed but not active, so a returning condition reopens it.
        if (alert.cleared())
            continue;
        state.active.insert(int(alert.rule), id);
        if (alert.rule == AlertRule::Offline)
            state.offlineSince = alert.conditionTime.isValid() ? alert.conditionTime : alert.since;
        if (alert.rule == AlertRule::SkippedSource) {
            state.lastSkipSeen =
                alert.conditionTime.isValid() ? alert.conditionTime : alert.lastRaised;
            state.skips = alert.skips;
        }
        if (alert.rule == AlertRule::FetchFailed) {
            state.lastFetchFailSeen =
                alert.conditionTime.isValid() ? alert.conditionTime : alert.lastRaised;
            state.fetchFailDetail = alert.detail;
        }
    }
}

void AlertEngine::apply(TerminalState& state, const TerminalObservation& seen, AlertRule rule,
                        std::optional<bool> holds, const QString& detail, const QDateTime& now,
                        Changes& changes, const QDateTime& conditionTime)
{
    // Unknown: the alert is left exactly as it was.
    if (!holds)
        return;
    const QList<FaultRecord> skips =
        rule == AlertRule::SkippedSource ? state.skips : QList<FaultRecord>();
    const auto active = state.active.constFind(int(rule));
    if (*holds) {
        if (active != state.active.cend()) {
            const auto at = m_alerts.find(*active);
            // Active but no longer listed (acknowledged, then trimmed): the condition is known and
            // not raised anew.
            if (at == m_alerts.end())
                return; // dropped from the list while it held: not raised anew
            Alert& alert = at->second;
            // Reported as updated only when something shown actually changed.
            if (alert.detail != detail || alert.skips != skips ||
                alert.conditionTime != conditionTime) {
                alert.detail = detail;
                alert.skips = skips;
                alert.conditionTime = conditionTime;
                changes.updated.append(alert);
            }
            return;
        }
        const auto listed = state.listed.constFind(int(rule));
        const auto at = listed == state.listed.cend() ? m_alerts.end() : m_alerts.find(*listed);
        // A cleared alert still listed for this rule is reopened rather than a new one made.
        if (at != m_alerts.end()) {
            // Back while its cleared alert is still listed: that alert again.
            Alert& alert = at->second;
            alert.clearedAt = {};
            alert.lastRaised = now;
            alert.address = seen.address;
            alert.detail = detail;
            alert.skips = skips;
            alert.conditionTime = conditionTime;
            ++alert.timesRaised;
            state.active.insert(int(rule), alert.id);
            changes.raised.append(alert);
            return;
        }
        Alert alert;
        alert.id = m_nextId++;
        alert.terminalKey = seen.key;
        alert.terminal = seen.terminal;
        alert.address = seen.address;
        alert.rule = rule;
        alert.since = now;
        alert.lastRaised = now;
        alert.detail = detail;
        alert.skips = skips;
        alert.conditionTime = conditionTime;
        m_alerts.emplace(alert.id, alert);
        state.active.insert(int(rule), alert.id);
        state.listed.insert(int(rule), alert.id);
        changes.raised.append(alert);
        return;
    }
    // Does not hold: only an active alert has anything to clear.
    if (active == state.active.cend())
        return;
    const auto at = m_alerts.find(*active);
    // The active entry goes even when the alert has already left the list.
    state.active.erase(active);
    if (at == m_alerts.end())
        return;
    Alert& alert = at->second;
    alert.clearedAt = now;
    changes.cleared.append(alert);
    // An acknowledged alert leaves the list as it clears; it is reported as cleared, not as
    // removed.
    if (alert.acknowledged)
        remove(at);
}

void AlertEngine::remove(std::map<quint64, Alert>::iterator at)
{
    const Alert& alert = at->second;
    // A restored alert never taken up still counts as unclaimed, so the count drops.
    if (alert.terminalKey == 0)
        --m_unclaimed;
    const auto state = m_terminals.find(alert.terminalKey);
    if (state != m_terminals.end()) {
        const auto listed = state->listed.constFind(int(alert.rule));
        // The listed entry is erased only if it still names this alert, so a newer alert of the
        // same rule keeps its entry.
        if (listed != state->listed.cend() && *listed == alert.id)
            state->listed.erase(listed);
    }
    m_alerts.erase(at);
}

void AlertEngine::keepWithinBound(Changes& changes)
{
    // Negative or zero when within bound, so both loops do nothing.
    qsizetype excess = qsizetype(m_alerts.size()) - m_maxAlerts;
    // Acknowledged ones first, oldest first; then the cleared ones.
    for (const bool acknowledgedPass : {true, false}) {
        // Map order is id order, oldest first. With a bound of 3 and 5 alerts, the two oldest
        // droppable ones go.
        for (auto at = m_alerts.begin(); excess > 0 && at != m_alerts.end();) {
            const Alert& alert = at->second;
            // Alerts that hold and are not acknowledged are never dropped, so the list may stay
            // above the bound.
            const bool drop = acknowledgedPass ? alert.acknowledged : alert.cleared();
            if (!drop) {
                ++at;
                continue;
            }
            changes.removed.append(alert.id);
            // The successor is taken before `remove()` erases `at`.
            const auto next = std::next(at);
            remove(at);
            at = next;
            --excess;
        }
    }
}

QList<Alert> AlertEngine::alerts() const
{
    QList<Alert> list;
    list.reserve(qsizetype(m_alerts.size()));
    for (const auto& [id, alert] : m_alerts)
        list.append(alert);
    return list;
}

std::optional<Alert> AlertEngine::alert(quint64 id) const
{
    const auto at = m_alerts.find(id);
    if (at == m_alerts.end())
        return std::nullopt;
    return at->second;
}

bool AlertEngine::acknowledge(quint64 id)
{
    const auto at = m_alerts.find(id);
    if (at == m_alerts.end())
        return false;
    // A cleared alert leaves at once; one that still holds is only flagged, and `apply()` removes
    // it when it clears.
    if (at->second.cleared())
        remove(at);
    else
        at->second.acknowledged = true;
    return true;
}

bool AlertEngine::hasActiveAlert(quint64 terminalKey) const
{
    const auto state = m_terminals.constFind(terminalKey);
    // An active entry may name an alert already dropped from the list; it still counts as active
    // here.
    return state != m_terminals.cend() && !state->active.isEmpty();
}

bool AlertEngine::hasListedAlert(quint64 terminalKey) const
{
    const auto state = m_terminals.constFind(terminalKey);
    return state != m_terminals.cend() && !state->listed.isEmpty();
}

QList<AlertRule> AlertEngine::activeRules(quint64 terminalKey) const
{
    QList<AlertRule> rules;
    const auto state = m_terminals.constFind(terminalKey);
    if (state == m_terminals.cend())
        return rules;
    // Listed in the enum's order, whatever order the hash holds them in.
    for (AlertRule rule : {AlertRule::Offline, AlertRule::Restarts, AlertRule::LowDisk,
                           AlertRule::SkippedSource, AlertRule::Clock, AlertRule::FetchFailed})
        if (state->active.contains(int(rule)))
            rules.append(rule);
    return rules;
}

} // namespace quorvel

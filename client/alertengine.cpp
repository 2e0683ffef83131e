#include "client/alertengine.h"

#include "core/profilefile.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdlib>

namespace quorvel
{
namespace
{

const QString Section = QStringLiteral("Alerts");

QString bytesText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1);
}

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
    auto number = [&](const char* key, int fallback, int lowest) {
        const int value = ini.readInteger(Section, QString::fromLatin1(key), fallback);
        return value < lowest ? fallback : value;
    };
    rules.offline = ini.readBool(Section, u"Offline", true);
    rules.offlineMinutes = number("OfflineMinutes", DefaultOfflineMinutes, 0);
    rules.restarts = ini.readBool(Section, u"Restarts", true);
    rules.maxRestarts = number("MaxRestarts", DefaultMaxRestarts, 0);
    rules.lowDisk = ini.readBool(Section, u"LowDisk", true);
    rules.minFreePercent = qMin(100, number("MinFreePercent", DefaultMinFreePercent, 0));
    rules.skipped = ini.readBool(Section, u"Skipped", true);
    rules.clock = ini.readBool(Section, u"Clock", true);
    rules.maxClockSeconds = number("MaxClockSeconds", DefaultMaxClockSeconds, 0);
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
    }
    return {};
}

AlertEngine::Changes AlertEngine::observe(const QList<TerminalObservation>& pass,
                                          const QDateTime& now)
{
    Changes changes;
    for (const TerminalObservation& seen : pass) {
        TerminalState& state = m_terminals[seen.key];

        // Off line: counted from the first pass without an answer.
        if (seen.online)
            state.offlineSince = {};
        else if (!state.offlineSince.isValid())
            state.offlineSince = now;
        const bool offlineLong =
            !seen.online && state.offlineSince.secsTo(now) >= qint64(m_rules.offlineMinutes) * 60;
        apply(state, seen, AlertRule::Offline, m_rules.offline && offlineLong,
              tr("自 %1 起没有应答").arg(PlayRecord::timeText(state.offlineSince)), now, changes);

        // The health's rules are judged only when the terminal told it.
        const std::optional<wire::TerminalHealth>& health = seen.health;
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
        const std::optional<bool> lowDisk = judged(
            m_rules.lowDisk, [&] { return freePercent.has_value(); },
            [&] { return *freePercent < m_rules.minFreePercent; });
        apply(state, seen, AlertRule::LowDisk, lowDisk,
              freePercent ? tr("剩余 %1%（%2 / %3）")
                                .arg(*freePercent, 0, 'f', 1)
                                .arg(bytesText(*health->freeBytes), bytesText(*health->totalBytes))
                          : QString(),
              now, changes);

        // The terminal's clock against the console's when its answer came.
        qint64 offset = 0;
        const bool clockKnown = health && health->time.isValid() && seen.healthReceived.isValid();
        if (clockKnown)
            offset = seen.healthReceived.secsTo(health->time);
        const std::optional<bool> clockOff = judged(
            m_rules.clock, [&] { return clockKnown; },
            [&] { return std::llabs(offset) > m_rules.maxClockSeconds; });
        apply(state, seen, AlertRule::Clock, clockOff,
              offset >= 0 ? tr("终端时钟比控制台快 %1 秒").arg(offset)
                          : tr("终端时钟比控制台慢 %1 秒").arg(-offset),
              now, changes);

        // Skipped sources: one alert holding the latest lines, until none
        // has been skipped for a while.
        bool newSkips = false;
        for (const FaultRecord& fault : seen.newFaults) {
            if (fault.kind != QLatin1String(FaultRecord::Skip))
                continue;
            state.skips.append(fault);
            newSkips = true;
        }
        if (state.skips.size() > MaxSkipLines)
            state.skips.remove(0, state.skips.size() - MaxSkipLines);
        if (newSkips)
            state.lastSkipSeen = now;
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
              changes);
        if (!skipping)
            state.skips.clear();
    }
    return changes;
}

void AlertEngine::apply(TerminalState& state, const TerminalObservation& seen, AlertRule rule,
                        std::optional<bool> holds, const QString& detail, const QDateTime& now,
                        Changes& changes)
{
    if (!holds)
        return;
    const auto active = state.active.constFind(int(rule));
    const qsizetype at = active == state.active.cend() ? -1 : indexOf(*active);
    if (*holds) {
        if (at < 0) {
            Alert alert;
            alert.id = m_nextId++;
            alert.terminalKey = seen.key;
            alert.terminal = seen.terminal;
            alert.address = seen.address;
            alert.rule = rule;
            alert.since = now;
            alert.detail = detail;
            if (rule == AlertRule::SkippedSource)
                alert.skips = state.skips;
            m_alerts.append(alert);
            state.active.insert(int(rule), alert.id);
            changes.raised.append(alert);
            return;
        }
        Alert& alert = m_alerts[at];
        const QList<FaultRecord> skips =
            rule == AlertRule::SkippedSource ? state.skips : QList<FaultRecord>();
        if (alert.detail != detail || alert.skips != skips) {
            alert.detail = detail;
            alert.skips = skips;
            changes.updated.append(alert);
        }
        return;
    }
    if (active == state.active.cend())
        return;
    state.active.erase(active);
    if (at < 0)
        return;
    Alert& alert = m_alerts[at];
    alert.clearedAt = now;
    changes.cleared.append(alert);
    if (alert.acknowledged)
        m_alerts.removeAt(at);
}

qsizetype AlertEngine::indexOf(quint64 id) const
{
    for (qsizetype i = 0; i < m_alerts.size(); ++i)
        if (m_alerts[i].id == id)
            return i;
    return -1;
}

std::optional<Alert> AlertEngine::alert(quint64 id) const
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return std::nullopt;
    return m_alerts[at];
}

bool AlertEngine::acknowledge(quint64 id)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    if (m_alerts[at].cleared())
        m_alerts.removeAt(at);
    else
        m_alerts[at].acknowledged = true;
    return true;
}

bool AlertEngine::hasActiveAlert(quint64 terminalKey) const
{
    const auto state = m_terminals.constFind(terminalKey);
    return state != m_terminals.cend() && !state->active.isEmpty();
}

bool AlertEngine::hasListedAlert(quint64 terminalKey) const
{
    for (const Alert& alert : m_alerts)
        if (alert.terminalKey == terminalKey)
            return true;
    return false;
}

QList<AlertRule> AlertEngine::activeRules(quint64 terminalKey) const
{
    QList<AlertRule> rules;
    for (const Alert& alert : m_alerts)
        if (alert.terminalKey == terminalKey && !alert.cleared())
            rules.append(alert.rule);
    return rules;
}

} // namespace quorvel

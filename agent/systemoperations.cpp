#include "agent/systemoperations.h"

#include "agent/clocksyncwatch.h"

#include "platform/system/powercontrol.h"
#include "platform/system/systemclock.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <cstdio>

namespace quorvel {

namespace {

// A health reply waits for the first reading at most this long; a step of
// the clock for a fresh one. chronyc itself is bounded shorter.
constexpr int FirstClockSyncWaitMs = 3000;
constexpr int FreshClockSyncWaitMs = 3000;

} // namespace

SystemOperations::SystemOperations(SystemClock& clock, PowerControl& power)
    : m_clock(clock), m_power(power)
{
}

SystemOperations::~SystemOperations() = default;

void SystemOperations::setClockSync(std::unique_ptr<ClockSyncReader> reader)
{
    m_clockSync = reader ? std::make_unique<ClockSyncWatch>(std::move(reader)) : nullptr;
}

std::optional<ClockSyncState> SystemOperations::clockSyncState()
{
    if (!m_clockSync)
        return std::nullopt;
    return m_clockSync->state(FirstClockSyncWaitMs, 0);
}

std::optional<QString> SystemOperations::clockKeeper()
{
    if (!m_clockSync)
        return std::nullopt;
    const std::optional<ClockSyncState> state =
        m_clockSync->state(FirstClockSyncWaitMs, FreshClockSyncWaitMs);
    if (!state)
        return std::nullopt;
    switch (state->source) {
    case ClockSyncState::Source::Chrony:
        if (state->synchronised.value_or(false))
            return QStringLiteral("chrony keeps the clock synchronised");
        return QStringLiteral("chrony keeps the clock (not synchronised yet)");
    case ClockSyncState::Source::Kernel:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> SystemOperations::parseClockText(const QString& text)
{
    static const QRegularExpression format(QStringLiteral(
        R"(^(\d{4})([/-])(\d{1,2})\2(\d{1,2}) +(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
    const QRegularExpressionMatch m = format.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QTime time(m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).isEmpty() ? 0 : m.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    // A time that does not exist here (skipped by a daylight-saving change)
    // is refused rather than moved.
    if (!local.isValid() || local.time() != time)
        return std::nullopt;
    return local;
}

bool SystemOperations::SetClock(const QString& text, QString* error)
{
    const std::optional<QDateTime> local = parseClockText(text);
    if (!local) {
        if (error)
            *error = QStringLiteral("not a date and time: %1").arg(text);
        return false;
    }
    QString reason;
    if (m_clock.setLocalTime(*local, &reason))
        return true;
    // The console only sees no answer; the terminal's own output says why,
    // once for each new reason however often a console asks.
    {
        const QMutexLocker lock(&m_reportMutex);
        if (reason != m_lastClockFailure) {
            m_lastClockFailure = reason;
            std::fprintf(stderr, "tarrow: the clock was not set: %s\n", qPrintable(reason));
        }
    }
    if (error)
        *error = reason;
    return false;
}

bool SystemOperations::ShutdownPC(QString* error) { return m_power.powerOff(error); }

bool SystemOperations::RebootPC(QString* error) { return m_power.restart(error); }

} // namespace quorvel

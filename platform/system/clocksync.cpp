#include "platform/system/clocksync.h"

#include <QByteArray>
#include <QList>
#include <cmath>
#include <sys/timex.h>

namespace quorvel
{
namespace
{

constexpr qsizetype TrackingFields = 14;
// The kernel marks the clock unsynchronised once its maximum error passes
// 16 s; a figure past that is no synchronisation whatever the bits say.
constexpr long MaxSynchronisedErrorMicroseconds = 16'000'000;

std::optional<double> secondsField(const QByteArray& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QString ClockSyncState::sourceName() const
{
    switch (source) {
    case Source::Chrony:
        return QStringLiteral("chrony");
    case Source::Kernel:
        return QStringLiteral("kernel");
    }
    return {};
}

ClockSyncState parseChronyTracking(QByteArrayView line)
{
    ClockSyncState state;
    state.source = ClockSyncState::Source::Chrony;
    const QList<QByteArray> fields = line.toByteArray().trimmed().split(',');
    if (fields.size() != TrackingFields)
        return state;
    bool stratumOk = false;
    const int stratum = fields[2].trimmed().toInt(&stratumOk);
    const std::optional<double> correction = secondsField(fields[4]);
    const QByteArray leap = fields[13].trimmed();
    const bool knownLeap = leap == "Normal" || leap == "Insert second" || leap == "Delete second" ||
                           leap == "Not synchronised";
    if (!stratumOk || stratum < 0 || !correction || !knownLeap)
        return state;
    state.synchronised = leap != "Not synchronised" && stratum > 0 && stratum < 16;
    // chronyd reports the correction still to apply: positive when the
    // clock is slow, so the clock is ahead by its negation.
    if (*state.synchronised)
        state.offsetSeconds = -*correction + 0.0; // never "-0"
    return state;
}

ClockSyncState kernelClockSync(int clockState, int status, long offset, long maxError)
{
    ClockSyncState state;
    state.source = ClockSyncState::Source::Kernel;
    if (clockState == -1)
        return state;
    state.synchronised = clockState != TIME_ERROR && !(status & STA_UNSYNC) &&
                         maxError < MaxSynchronisedErrorMicroseconds;
    if (*state.synchronised) {
        // The phase offset still to be slewed in: positive while the clock
        // is being advanced, i.e. while it is behind.
        const double unit = (status & STA_NANO) ? 1e-9 : 1e-6;
        state.offsetSeconds = -double(offset) * unit + 0.0;
    }
    return state;
}

ClockSyncState readKernelClockSync()
{
    struct timex kernel {
    }; // modes 0: read, change nothing
    const int clockState = ::adjtimex(&kernel);
    return kernelClockSync(clockState, kernel.status, kernel.offset, kernel.maxerror);
}

} // namespace quorvel

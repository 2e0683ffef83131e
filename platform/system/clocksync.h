#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quorvel
{

// What keeps the machine's clock in step, and how well it does.
struct ClockSyncState {
    enum class Source { Chrony, Kernel };
    // Chrony: chronyd answered, so it keeps the clock (whether or not it is
    // synchronised yet); Kernel: no chronyd, the kernel's own record of the
    // time daemon that disciplines it (systemd-timesyncd, ntpd) or of none.
    Source source = Source::Kernel;
    std::optional<bool> synchronised; // std::nullopt: not known
    // How far the clock is ahead of its time source; negative: behind.
    std::optional<double> offsetSeconds;

    QString sourceName() const;
    bool operator==(const ClockSyncState&) const = default;
};

// Reads the clock's state. May block for as long as the implementation
// bounds it (a program asked); callers keep it off threads that must answer
// quickly.
class ClockSyncReader
{
public:
    virtual ~ClockSyncReader() = default;
    virtual ClockSyncState read() = 0;
};

// One line of `chronyc -c tracking`: reference id, name, stratum, reference
// time, the system time's correction, last offset, RMS offset, frequency,
// residual frequency, skew, root delay, root dispersion, update interval,
// leap status. A line that is not of that shape tells nothing: a state of
// source Chrony with everything unknown.
ClockSyncState parseChronyTracking(QByteArrayView line);

// The kernel's discipline as adjtimex(2) reports it: its return value
// (TIME_ERROR when unsynchronised), the status bits, the pending phase
// offset in microseconds (nanoseconds under STA_NANO) and the maximum
// error in microseconds.
ClockSyncState kernelClockSync(int clockState, int status, long offset, long maxError);
// The same, read from this machine's kernel (reads only).
ClockSyncState readKernelClockSync();

} // namespace quorvel

#pragma once

#include "platform/system/systemclock.h"

#include <QMutex>

namespace quorvel {

// Asks systemd-timedated over D-Bus to set the clock
// (org.freedesktop.timedate1.SetTime), so the agent itself holds no right to
// it: polkit decides, and the terminal package's rule lets the group
// "quorvel" do it without asking. A refusal comes back with the service's
// own reason (not allowed, automatic time synchronisation on, no service).
class DBusSystemClock : public SystemClock {
public:
    static constexpr char Service[] = "org.freedesktop.timedate1";
    static constexpr char Path[] = "/org/freedesktop/timedate1";
    static constexpr char Interface[] = "org.freedesktop.timedate1";

    // The machine's system bus.
    DBusSystemClock();
    // The service on the bus at `busAddress` (a test's own bus).
    explicit DBusSystemClock(QString busAddress, int timeoutMs = DefaultTimeoutMs);
    ~DBusSystemClock() override;

    bool setLocalTime(const QDateTime& localTime, QString* error) override;

private:
    static constexpr int DefaultTimeoutMs = 15000;
    QMutex m_mutex;
    QString m_busAddress; // empty: the system bus
    QString m_connectionName;
    int m_timeoutMs = DefaultTimeoutMs;
};

} // namespace quorvel

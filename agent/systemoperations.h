#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel {

class ClockSyncReader;
class ClockSyncWatch;
class PowerControl;
class SystemClock;
struct ClockSyncState;

// The terminal's clock and power, through the platform layers.
class SystemOperations {
public:
    SystemOperations(SystemClock& clock, PowerControl& power);
    ~SystemOperations();

    // What keeps the clock in step, read on a thread of its own. Without
    // it (the default) the clock's state is not known and the clock is
    // set whenever asked. Given before the server serves.
    void setClockSync(std::unique_ptr<ClockSyncReader> reader);
    // The clock's state as last read, for the health reply: waits only
    // while none was read yet. std::nullopt without a reader.
    std::optional<ClockSyncState> clockSyncState();
    // Why the clock must not be stepped, read afresh: chronyd runs and
    // would fight a step (synchronised or not yet). std::nullopt when
    // nothing keeps it.
    std::optional<QString> clockKeeper();

    // Reads the text of a "TIM" request and sets the clock to it. False,
    // with a reason, when the text is no date and time or the clock could
    // not be set; the clock is then unchanged. Why the clock refused is
    // also said on stderr.
    bool SetClock(const QString& text, QString* error = nullptr);
    // "YYYY/MM/DD hh:mm:ss" as local time; "-" is also taken as the date
    // separator. std::nullopt when the text is no valid date and time.
    static std::optional<QDateTime> parseClockText(const QString& text);

    // Start the forced power-off or restart and return at once.
    bool ShutdownPC(QString* error = nullptr);
    bool RebootPC(QString* error = nullptr);

private:
    SystemClock& m_clock;
    PowerControl& m_power;
    QMutex m_reportMutex;
    QString m_lastClockFailure;
    std::unique_ptr<ClockSyncWatch> m_clockSync;
};

} // namespace quorvel

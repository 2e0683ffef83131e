#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QtGlobal>

namespace quorvel::playback {

// The time the players go by: a millisecond tick count for movement and the
// local wall-clock time for clocks and count-downs. Players take it from
// their context, so tests drive them with a clock of their own and never
// wait for real time.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // Milliseconds since some start; wraps at 2^32 like a system tick count.
    virtual quint32 tickCount() const = 0;
    // The local date and time now.
    virtual QDateTime now() const = 0;

    // The machine's clocks.
    static PlaybackClock& system();
};

// A clock that only moves when told to.
class ManualPlaybackClock : public PlaybackClock {
public:
    explicit ManualPlaybackClock(QDateTime start = QDateTime(QDate(2008, 3, 7), QTime(9, 5, 3)))
        : m_now(std::move(start))
    {
    }
    quint32 tickCount() const override { return m_tick; }
    QDateTime now() const override { return m_now; }

    void advance(qint64 ms)
    {
        m_tick += quint32(ms);
        m_now = m_now.addMSecs(ms);
    }
    void setNow(const QDateTime& now) { m_now = now; }

private:
    quint32 m_tick = 1000;
    QDateTime m_now;
};

} // namespace quorvel::playback

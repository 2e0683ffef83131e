#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace quorvel::playback
{

class MpvPlayer;

// Where a play in step stands at a moment: an entry of its list and the
// seconds into it.
struct WallPosition {
    int index = 0;
    double seconds = 0;
    bool operator==(const WallPosition&) const = default;
};

// The position `elapsedMs` after the agreed start of a list whose entries
// last `durations` seconds (each more than 0), played in a loop or once
// (then it stays at the end of the last entry). Before the start: the
// beginning.
WallPosition wallPositionAt(qint64 elapsedMs, const QList<double>& durations, bool loop);

// How far `actual` is ahead of `expected` in seconds (negative: behind),
// through the list; in a loop the short way round, so the end of the list
// is just before its beginning.
double wallError(const WallPosition& actual, const WallPosition& expected,
                 const QList<double>& durations, bool loop);

// The answer to an error: a playback speed within 1 ± MaxSpeedChange,
// which no one sees or hears, or a seek once the error is beyond
// SeekBeyondSeconds (a stall, a start late).
struct WallCorrection {
    double speed = 1.0;
    bool seek = false;
};
inline constexpr double MaxSpeedChange = 0.005;
inline constexpr double SeekBeyondSeconds = 0.5;
WallCorrection wallCorrection(double errorSeconds);

// Keeps a libmpv player where the clock says: position = (now − start)
// modulo the length of the list, so the terminals of a sync group, whose
// clocks agree, show the same frame. libmpv loops the list itself (no
// reopening at the end of a pass); the follower reads libmpv's position
// ten times a second, averages the error over the last second and answers
// it with wallCorrection().
//
// Before the start the first entry is opened a few seconds ahead, paused
// on its first picture, and let go at the instant. A start already past is
// joined where it stands now: a seek, and up to two more while the error is
// above two frames, each aiming by what the ones before missed.
class WallClockFollower : public QObject
{
    Q_OBJECT
public:
    using NowMs = std::function<qint64()>; // milliseconds since the epoch, UTC

    static constexpr int TickMs = 100;
    static constexpr qint64 OpenAheadMs = 3000;

    WallClockFollower(MpvPlayer* media, qint64 startMs, NowMs now, QObject* parent = nullptr);

    // Plays `entries` (their lengths in `durations`) in step.
    void start(const QStringList& entries, const QList<double>& durations, bool loop);

    // The error of the last second, in seconds (positive: ahead), and the
    // seeks made since the play was joined.
    double error() const { return m_error; }
    int seekCount() const { return m_seeks; }
    double speed() const { return m_speed; }

signals:
    // A seek answered an error of `errorSeconds`.
    void seeked(double errorSeconds);

private:
    enum class State { Waiting, Opening, Following };
    void open();
    void release();
    void tick();
    void seek(int actualIndex, const WallPosition& expected, qint64 now);

    MpvPlayer* m_media;
    qint64 m_startMs;
    NowMs m_now;
    QStringList m_entries;
    QList<double> m_durations;
    bool m_loop = true;
    State m_state = State::Waiting;
    QTimer m_ticker;
    QTimer m_release;
    std::deque<double> m_samples;
    qint64 m_holdUntilMs = 0;
    double m_error = 0;
    double m_speed = 1.0;
    int m_seeks = 0;
    // How far ahead of the clock a seek aims, learnt from the seeks before:
    // libmpv takes that long to show the frame sought.
    double m_seekLead = 0.1;
    int m_joinSeeksLeft = 0;
    bool m_measureSeek = false;
};

} // namespace quorvel::playback

#include "playback/playbackclock.h"

namespace quorvel::playback {
namespace {

class SystemPlaybackClock : public PlaybackClock {
public:
    SystemPlaybackClock() { m_elapsed.start(); }
    quint32 tickCount() const override { return quint32(m_elapsed.elapsed()); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }

private:
    QElapsedTimer m_elapsed; // monotonic: a clock set by the console moves nothing
};

} // namespace

PlaybackClock& PlaybackClock::system()
{
    static SystemPlaybackClock clock;
    return clock;
}

} // namespace quorvel::playback

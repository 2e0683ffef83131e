#include "playback/media/wallclockfollower.h"

#include "playback/media/mpvplayer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvel::playback
{
namespace
{

double lengthOf(const QList<double>& durations)
{
    return std::accumulate(durations.begin(), durations.end(), 0.0);
}

double offsetOf(const WallPosition& position, const QList<double>& durations)
{
    double offset = 0;
    for (int i = 0; i < position.index && i < durations.size(); ++i)
        offset += durations[i];
    return offset + position.seconds;
}

// Samples averaged for one answer: a second's worth. A position read at a
// random moment lags its frame by up to a frame's time; the mean of many
// lags alike on every terminal.
constexpr size_t SamplesKept = 10;
constexpr size_t SamplesNeeded = 3;
// After a seek or a jump libmpv needs a moment before its position means
// anything again.
constexpr qint64 HoldAfterSeekMs = 1000;
// An error of a frame is taken back within about ten seconds, larger ones
// at the largest speed change.
constexpr double SpeedPerSecondOfError = 0.1;
// A play joined late is sought again while it is further off than this.
constexpr double JoinWithinSeconds = 0.05;

} // namespace

WallPosition wallPositionAt(qint64 elapsedMs, const QList<double>& durations, bool loop)
{
    const double total = lengthOf(durations);
    if (durations.isEmpty() || total <= 0 || elapsedMs <= 0)
        return {};
    // Whole milliseconds first: a loop that has run for weeks keeps its
    // fraction exact.
    const qint64 totalUs = qint64(std::llround(total * 1e6));
    double at = 0;
    if (loop)
        at = double((elapsedMs * 1000) % totalUs) / 1e6;
    else if (elapsedMs * 1000 >= totalUs)
        return {int(durations.size()) - 1, durations.last()};
    else
        at = double(elapsedMs) / 1000.0;
    for (int i = 0; i < durations.size(); ++i) {
        if (at < durations[i])
            return {i, at};
        at -= durations[i];
    }
    return {int(durations.size()) - 1, durations.last()};
}

double wallError(const WallPosition& actual, const WallPosition& expected,
                 const QList<double>& durations, bool loop)
{
    double error = offsetOf(actual, durations) - offsetOf(expected, durations);
    const double total = lengthOf(durations);
    if (loop && total > 0) {
        error = std::fmod(error, total);
        if (error >= total / 2)
            error -= total;
        else if (error < -total / 2)
            error += total;
    }
    return error;
}

WallCorrection wallCorrection(double errorSeconds)
{
    if (std::abs(errorSeconds) > SeekBeyondSeconds)
        return {1.0, true};
    const double change =
        std::clamp(errorSeconds * SpeedPerSecondOfError, -MaxSpeedChange, MaxSpeedChange);
    return {1.0 - change, false};
}

WallClockFollower::WallClockFollower(MpvPlayer* media, qint64 startMs, NowMs now, QObject* parent)
    : QObject(parent), m_media(media), m_startMs(startMs), m_now(std::move(now))
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &WallClockFollower::tick);
    m_release.setTimerType(Qt::PreciseTimer);
    m_release.setSingleShot(true);
    connect(&m_release, &QTimer::timeout, this, &WallClockFollower::release);
}

void WallClockFollower::start(const QStringList& entries, const QList<double>& durations, bool loop)
{
    m_entries = entries;
    m_durations = durations;
    m_loop = loop;
    m_state = State::Waiting;
    const qint64 untilStart = m_startMs - m_now();
    // Far ahead: nothing opens yet (a paused clip would count as stalled).
    if (untilStart > OpenAheadMs)
        QTimer::singleShot(untilStart - OpenAheadMs, this, &WallClockFollower::open);
    else
        open();
}

void WallClockFollower::open()
{
    m_media->setLooping(m_loop, m_entries.size() == 1);
    // Paused on the first picture until the start, or until the position
    // of a start gone by has been sought.
    m_media->setPaused(true);
    for (const QString& entry : std::as_const(m_entries))
        m_media->queue(entry);
    m_state = State::Opening;
    const qint64 untilStart = m_startMs - m_now();
    if (untilStart > 0)
        m_release.start(int(untilStart));
    m_ticker.start();
}

void WallClockFollower::release()
{
    // The instant itself: the first picture is up and waits.
    if (m_state == State::Opening && m_media->livePosition()) {
        m_media->setPaused(false);
        m_state = State::Following;
        m_holdUntilMs = m_now() + HoldAfterSeekMs;
    }
}

void WallClockFollower::seek(int actualIndex, const WallPosition& expected, qint64 now)
{
    if (actualIndex != expected.index) {
        // Sought within it at a later tick, which is still part of the join.
        m_media->playIndex(expected.index);
        m_joinSeeksLeft = std::max(m_joinSeeksLeft, 1);
        m_measureSeek = false;
    } else {
        m_media->seekTo(expected.seconds + m_seekLead);
        m_measureSeek = true;
    }
    m_samples.clear();
    m_holdUntilMs = now + HoldAfterSeekMs;
    if (m_speed != 1.0)
        m_media->setSpeed(m_speed = 1.0);
}

void WallClockFollower::tick()
{
    const std::optional<double> seconds = m_media->livePosition();
    const std::optional<int> index = m_media->listPosition();
    const qint64 now = m_now();
    if (!seconds || !index)
        return; // opening
    const qint64 elapsed = now - m_startMs;
    const WallPosition expected = wallPositionAt(elapsed, m_durations, m_loop);

    if (m_state == State::Opening) {
        if (elapsed < 0)
            return; // the release timer lets it go
        // Joined late (a start gone by, a slow open): to where the clock
        // is, then on.
        m_state = State::Following;
        m_joinSeeksLeft = 2;
        seek(*index, expected, now);
        m_media->setPaused(false);
        return;
    }
    if (!m_loop && elapsed / 1000.0 >= std::accumulate(m_durations.begin(), m_durations.end(), 0.0))
        return; // played once, to its end
    if (now < m_holdUntilMs)
        return;

    m_samples.push_back(wallError({*index, *seconds}, expected, m_durations, m_loop));
    if (m_samples.size() > SamplesKept)
        m_samples.pop_front();
    if (m_samples.size() < SamplesNeeded)
        return;
    m_error = std::accumulate(m_samples.begin(), m_samples.end(), 0.0) / double(m_samples.size());
    if (m_measureSeek) {
        // What the last seek missed by is what the next one adds.
        m_measureSeek = false;
        m_seekLead = std::clamp(m_seekLead - m_error, 0.0, 1.0);
        if (std::abs(m_error) > JoinWithinSeconds && m_joinSeeksLeft > 0) {
            --m_joinSeeksLeft;
            seek(*index, expected, now);
            return;
        }
    }
    const WallCorrection correction = wallCorrection(m_error);
    if (correction.seek && m_joinSeeksLeft > 0) {
        --m_joinSeeksLeft;
        seek(*index, expected, now);
        return;
    }
    m_joinSeeksLeft = 0;
    if (correction.seek) {
        ++m_seeks;
        emit seeked(m_error);
        seek(*index, expected, now);
        return;
    }
    if (std::abs(correction.speed - m_speed) >= 0.0002) {
        m_speed = correction.speed;
        m_media->setSpeed(m_speed);
    }
}

} // namespace quorvel::playback

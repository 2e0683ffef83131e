#include "playback/media/mediaduration.h"
#include "playback/media/mpvplayer.h"
#include "playback/media/terminalmediaplayer.h"
#include "playback/media/wallclockfollower.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace
{

const MediaOutputs NoOutputs{QStringLiteral("null"), QStringLiteral("null")};

QString media(const char* name)
{
    return MediaFiles::instance().path(QLatin1String(name));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Where a player stands in its list, in seconds from the list's start.
std::optional<double> listOffset(const MpvPlayer& player, const QList<double>& durations)
{
    const auto seconds = player.livePosition();
    const auto index = player.listPosition();
    if (!seconds || !index)
        return std::nullopt;
    double offset = *seconds;
    for (int i = 0; i < *index; ++i)
        offset += durations[i];
    return offset;
}

} // namespace

TEST(WallClock, PositionFollowsTheClockThroughTheListAndItsLoops)
{
    const QList<double> list{1.0, 2.0}; // one pass: 3 s
    constexpr qint64 Day = 24 * 3600 * 1000;
    struct Case {
        qint64 elapsedMs;
        bool loop;
        WallPosition expected;
    } cases[] = {
        {-5000, true, {0, 0.0}}, // not started yet: the beginning
        {0, true, {0, 0.0}},      {400, true, {0, 0.4}},
        {1000, true, {1, 0.0}},                           // the second entry from its first frame
        {2999, true, {1, 1.999}}, {3000, true, {0, 0.0}}, // the loop's turn
        {4500, true, {1, 0.5}},   {10 * Day + 1500, true, {1, 0.5}}, // ten days on: still exact
        {4500, false, {1, 2.0}}, // played once: stays at the end
        {2500, false, {1, 1.5}},
    };
    for (const Case& c : cases) {
        const WallPosition at = wallPositionAt(c.elapsedMs, list, c.loop);
        EXPECT_EQ(at.index, c.expected.index) << c.elapsedMs;
        EXPECT_NEAR(at.seconds, c.expected.seconds, 1e-6) << c.elapsedMs;
    }
}

TEST(WallClock, ErrorsGoTheShortWayRoundAndAreAnsweredBySpeedOrASeek)
{
    const QList<double> list{1.0, 2.0};
    // Just past the loop's turn against just before it: 40 ms ahead, not
    // 2.96 s behind.
    EXPECT_NEAR(wallError({0, 0.02}, {1, 1.98}, list, true), 0.04, 1e-9);
    EXPECT_NEAR(wallError({1, 1.98}, {0, 0.02}, list, true), -0.04, 1e-9);
    // Across an entry's end within the list.
    EXPECT_NEAR(wallError({1, 0.01}, {0, 0.99}, list, true), 0.02, 1e-9);
    // Played once: no way round.
    EXPECT_NEAR(wallError({0, 0.02}, {1, 1.98}, list, false), -2.96, 1e-9);

    struct Case {
        double error;
        double speed;
        bool seek;
    } cases[] = {
        {0.0, 1.0, false},     {0.02, 0.998, false}, // ahead: a little slower
        {-0.02, 1.002, false},                       // behind: a little faster
        {0.3, 0.995, false},                         // never beyond half a per cent
        {-0.5, 1.005, false},  {0.51, 1.0, true},    // beyond half a second: a seek
        {-3.0, 1.0, true},
    };
    for (const Case& c : cases) {
        const WallCorrection correction = wallCorrection(c.error);
        EXPECT_NEAR(correction.speed, c.speed, 1e-9) << c.error;
        EXPECT_EQ(correction.seek, c.seek) << c.error;
    }
}

TEST(WallClock, ClipsHaveTheirLengthPicturesAndNoMediaHaveNone)
{
    ASSERT_TRUE(MediaFiles::instance().ok()) << MediaFiles::instance().error().toStdString();
    const std::optional<double> clip = probeDuration(media("long.avi"));
    ASSERT_TRUE(clip);
    EXPECT_NEAR(*clip, 12.0, 0.1);
    EXPECT_FALSE(probeDuration(media("green.jpg")));
    EXPECT_FALSE(probeDuration(media("corrupt.avi")));
    EXPECT_FALSE(probeDuration(media("missing.avi")));
}

// Real libmpv, real time: two players given the same start, one a start
// ahead, one a start long gone by (it joins where the clock is, not at the
// clip's beginning). The bounds are loose; the faults they catch are whole
// seconds.
TEST(WallClock, PlayersWithOneStartStandAtTheSamePlace)
{
    ASSERT_TRUE(MediaFiles::instance().ok()) << MediaFiles::instance().error().toStdString();
    const QStringList entries{media("red.avi"), media("long.avi")};
    const QList<double> durations{*probeDuration(entries[0]), *probeDuration(entries[1])};
    const qint64 total = qint64(std::llround((durations[0] + durations[1]) * 1000));

    MpvPlayer early(nullptr, 10, NoOutputs);
    MpvPlayer late(nullptr, 10, NoOutputs);
    ASSERT_TRUE(early.isReady() && late.isReady());
    const qint64 start = nowMs() + 1500;
    WallClockFollower first(&early, start, nowMs);
    first.start(entries, durations, true);
    // Started long ago, as by a schedule's task at its time of day: 100
    // passes and 7 s into the 101st.
    WallClockFollower second(&late, start - 100 * total - 7000, nowMs);
    second.start(entries, durations, true);

    // Before the start the first player waits on the first picture.
    ASSERT_TRUE(waitUntil([&] { return early.livePosition().has_value(); }));
    EXPECT_LT(*early.livePosition(), 0.2);

    waitUntil([] { return false; }, 4500);
    for (int sample = 0; sample < 3; ++sample) {
        const qint64 at = nowMs();
        const auto a = listOffset(early, durations);
        const auto b = listOffset(late, durations);
        ASSERT_TRUE(a && b);
        const double expectedA = double(at - start) / 1000.0;
        const double expectedB =
            std::fmod(double(at - start + 7000) / 1000.0, durations[0] + durations[1]);
        EXPECT_NEAR(*a, expectedA, 0.5) << "sample " << sample;
        EXPECT_NEAR(*b, expectedB, 0.5) << "sample " << sample;
        waitUntil([] { return false; }, 700);
    }
    EXPECT_LE(std::abs(first.speed() - 1.0), MaxSpeedChange + 1e-9);
}

// A video window of a play in step: its clips follow the clock; a list with
// an entry of no known length plays on its own and says so once.
TEST(WallClock, AVideoWindowInStepFollowsTheClockOrSaysWhyItCannot)
{
    ASSERT_TRUE(MediaFiles::instance().ok()) << MediaFiles::instance().error().toStdString();
    auto window = [](const QStringList& sources, qint64 syncStartMs) {
        PlayerContext context;
        context.files = SourceFiles(MediaFiles::instance().dir(), {}, SourceFiles::Scope::AnyPath);
        context.syncStartMs = syncStartMs;
        auto player = std::make_unique<TerminalMediaPlayer>(context, 10);
        WINDOW_REC rec;
        rec.Mode = pmVideo;
        rec.Rect = {0, 0, 160, 120};
        rec.Loop = true;
        rec.Sources = sources;
        player->LoadSettings(rec);
        player->show();
        return player;
    };
    const QString clip = QStringLiteral("[F]") + media("long.avi");

    // Started 25 s ago: two passes of the 12-s clip and 1 s into the third.
    const qint64 start = nowMs() - 25000;
    auto inStep = window({clip}, start);
    QStringList unsynchronised;
    QObject::connect(inStep.get(), &TerminalMediaPlayer::unsynchronised, inStep.get(),
                     [&](const QString& entry, const QString&) { unsynchronised << entry; });
    inStep->start();
    ASSERT_NE(inStep->follower(), nullptr);
    waitUntil([] { return false; }, 3000);
    const auto at = inStep->mediaPlayer()->livePosition();
    ASSERT_TRUE(at);
    const double duration = *probeDuration(media("long.avi"));
    EXPECT_NEAR(*at, std::fmod(double(nowMs() - start) / 1000.0, duration), 0.5);
    EXPECT_TRUE(unsynchronised.isEmpty());

    // A picture has no length: the window plays its list on its own.
    auto alone = window({QStringLiteral("[F]") + media("green.jpg"), clip}, start);
    QObject::connect(alone.get(), &TerminalMediaPlayer::unsynchronised, alone.get(),
                     [&](const QString& entry, const QString&) { unsynchronised << entry; });
    QStringList started;
    QObject::connect(alone.get(), &TerminalMediaPlayer::entryStarted, alone.get(),
                     [&](const QString& entry) { started << entry; });
    alone->start();
    EXPECT_EQ(alone->follower(), nullptr);
    EXPECT_EQ(unsynchronised, QStringList{media("green.jpg")});
    ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }));
    EXPECT_EQ(started.first(), media("green.jpg")) << "from the start of its list";
}

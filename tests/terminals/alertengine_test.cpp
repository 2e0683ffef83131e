// The alert rules over status passes, with the passes' times given: when an
// alert is raised, when it clears, what acknowledging does.

#include "client/alertengine.h"
#include "core/profilefile.h"

#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

const QDateTime T0(QDate(2026, 12, 13), QTime(9, 0, 0));

QDateTime at(int minutes)
{
    return T0.addSecs(qint64(minutes) * 60);
}

wire::TerminalHealth goodHealth(const QDateTime& now)
{
    wire::TerminalHealth health;
    health.time = now;
    health.freeBytes = 50;
    health.totalBytes = 100;
    health.restartsLastHour = 0;
    return health;
}

TerminalObservation seen(bool online, std::optional<wire::TerminalHealth> health = {},
                         const QDateTime& received = {}, QList<FaultRecord> faults = {})
{
    return {7,        QStringLiteral("A1"), QStringLiteral("10.0.0.7"), online, std::move(health),
            received, std::move(faults)};
}

QList<AlertRule> rulesOf(const QList<Alert>& alerts)
{
    QList<AlertRule> rules;
    for (const Alert& alert : alerts)
        rules.append(alert.rule);
    return rules;
}

TEST(AlertEngineTest, OfflineIsRaisedAfterItsMinutesClearedOnAnswerAndRaisedAnewWhenItComesBack)
{
    AlertEngine engine;
    EXPECT_TRUE(engine.observe({seen(false)}, at(0)).raised.isEmpty());
    EXPECT_TRUE(engine.observe({seen(false)}, at(9)).raised.isEmpty());
    const AlertEngine::Changes raised = engine.observe({seen(false)}, at(10));
    ASSERT_EQ(rulesOf(raised.raised), QList<AlertRule>{AlertRule::Offline});
    const Alert first = raised.raised.first();
    EXPECT_EQ(first.terminal, QStringLiteral("A1"));
    EXPECT_EQ(first.address, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(first.since, at(10));
    EXPECT_TRUE(first.detail.contains(QStringLiteral("09:00:00"))) << first.detail.toStdString();
    EXPECT_FALSE(engine.observe({seen(false)}, at(11)).any()) << "one alert while it lasts";
    EXPECT_TRUE(engine.hasActiveAlert(7));

    const AlertEngine::Changes back = engine.observe({seen(true)}, at(12));
    ASSERT_EQ(back.cleared.size(), 1);
    EXPECT_EQ(back.cleared.first().id, first.id);
    EXPECT_EQ(engine.alert(first.id)->clearedAt, at(12));
    EXPECT_FALSE(engine.hasActiveAlert(7));
    EXPECT_TRUE(engine.hasListedAlert(7)) << "kept until acknowledged";

    // Off line again: counted from the new start, a new alert.
    EXPECT_FALSE(engine.observe({seen(false)}, at(13)).any());
    const AlertEngine::Changes again = engine.observe({seen(false)}, at(23));
    ASSERT_EQ(again.raised.size(), 1);
    EXPECT_NE(again.raised.first().id, first.id);
    EXPECT_EQ(engine.alerts().size(), 2);
}

TEST(AlertEngineTest, EachHealthRuleRaisesAboveItsLimitAndClearsBelowIt)
{
    struct Case {
        const char* name;
        AlertRule rule;
        std::function<void(wire::TerminalHealth&, const QDateTime&)> spoil;
        std::function<void(wire::TerminalHealth&, const QDateTime&)> atLimit;
    };
    const Case cases[] = {
        {"restarts", AlertRule::Restarts,
         [](wire::TerminalHealth& h, const QDateTime&) { h.restartsLastHour = 6; },
         [](wire::TerminalHealth& h, const QDateTime&) { h.restartsLastHour = 5; }},
        {"free space", AlertRule::LowDisk,
         [](wire::TerminalHealth& h, const QDateTime&) { h.freeBytes = 4; },
         [](wire::TerminalHealth& h, const QDateTime&) { h.freeBytes = 5; }},
        {"clock ahead", AlertRule::Clock,
         [](wire::TerminalHealth& h, const QDateTime& now) { h.time = now.addSecs(121); },
         [](wire::TerminalHealth& h, const QDateTime& now) { h.time = now.addSecs(120); }},
        {"clock behind", AlertRule::Clock,
         [](wire::TerminalHealth& h, const QDateTime& now) { h.time = now.addSecs(-600); },
         [](wire::TerminalHealth& h, const QDateTime& now) { h.time = now.addSecs(-120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertEngine engine;
        auto health = [&](int minute, const auto& change) {
            wire::TerminalHealth h = goodHealth(at(minute));
            if (change)
                change(h, at(minute));
            return seen(true, h, at(minute));
        };
        EXPECT_FALSE(engine.observe({health(0, c.atLimit)}, at(0)).any()) << "at the limit";
        const AlertEngine::Changes raised = engine.observe({health(1, c.spoil)}, at(1));
        ASSERT_EQ(rulesOf(raised.raised), QList<AlertRule>{c.rule});
        EXPECT_FALSE(raised.raised.first().detail.isEmpty());
        EXPECT_TRUE(engine.observe({health(2, c.spoil)}, at(2)).raised.isEmpty());

        // Offline, or online without health: not judged, the alert stays.
        EXPECT_TRUE(engine.observe({seen(false)}, at(3)).cleared.isEmpty());
        EXPECT_TRUE(engine.observe({seen(true)}, at(4)).cleared.isEmpty());
        EXPECT_EQ(engine.activeRules(7), QList<AlertRule>{c.rule});

        const AlertEngine::Changes cleared = engine.observe({health(5, c.atLimit)}, at(5));
        EXPECT_EQ(rulesOf(cleared.cleared), QList<AlertRule>{c.rule});
        EXPECT_TRUE(engine.activeRules(7).isEmpty());
    }
}

TEST(AlertEngineTest, ARuleSwitchedOffRaisesNothingAndClearsItsAlert)
{
    AlertEngine engine;
    AlertRules rules;
    rules.offlineMinutes = 0;
    engine.setRules(rules);
    ASSERT_EQ(engine.observe({seen(false)}, at(0)).raised.size(), 1);
    rules.offline = false;
    engine.setRules(rules);
    EXPECT_EQ(engine.observe({seen(false)}, at(1)).cleared.size(), 1);
    EXPECT_FALSE(engine.observe({seen(false)}, at(30)).any());

    wire::TerminalHealth full = goodHealth(at(31));
    full.freeBytes = 0;
    rules.lowDisk = false;
    engine.setRules(rules);
    EXPECT_FALSE(engine.observe({seen(true, full, at(31))}, at(31)).any());
}

TEST(AlertEngineTest, SkippedSourcesMakeOneAlertWithTheLatestLinesUntilAQuietHour)
{
    AlertEngine engine;
    auto skip = [](int n) {
        return FaultRecord{at(n), QString::fromLatin1(FaultRecord::Skip), 2,
                           QStringLiteral("clip%1.mp4").arg(n), QStringLiteral("cannot decode")};
    };
    const FaultRecord restart{
        at(0), QString::fromLatin1(FaultRecord::Restart), 1, QStringLiteral("signal 9"), {}};
    // Health that raises nothing, told at minute n.
    auto well = [](int n, QList<FaultRecord> faults) {
        return seen(true, goodHealth(at(n)), at(n), std::move(faults));
    };

    EXPECT_FALSE(engine.observe({well(0, {restart})}, at(0)).any())
        << "other kinds are no skip";
    const AlertEngine::Changes raised =
        engine.observe({well(1, {skip(1), skip(2)})}, at(1));
    ASSERT_EQ(rulesOf(raised.raised), QList<AlertRule>{AlertRule::SkippedSource});
    EXPECT_EQ(raised.raised.first().skips, (QList<FaultRecord>{skip(1), skip(2)}));
    EXPECT_TRUE(raised.raised.first().detail.contains(QStringLiteral("clip2.mp4")));

    QList<FaultRecord> more;
    for (int n = 3; n < 10; ++n)
        more.append(skip(n));
    const AlertEngine::Changes updated = engine.observe({well(30, more)}, at(30));
    EXPECT_TRUE(updated.raised.isEmpty()) << "one alert per terminal";
    ASSERT_EQ(updated.updated.size(), 1);
    EXPECT_EQ(updated.updated.first().skips, more.mid(more.size() - AlertEngine::MaxSkipLines));

    // An hour without a new skip, whether the terminal answers or not.
    EXPECT_TRUE(engine.observe({seen(false)}, at(89)).cleared.isEmpty());
    EXPECT_EQ(rulesOf(engine.observe({seen(false)}, at(90)).cleared),
              QList<AlertRule>{AlertRule::SkippedSource});
    const AlertEngine::Changes again = engine.observe({well(91, {skip(91)})}, at(91));
    ASSERT_EQ(again.raised.size(), 1);
    EXPECT_EQ(again.raised.first().skips, QList<FaultRecord>{skip(91)}) << "old lines gone";
}

TEST(AlertEngineTest, AcknowledgedAlertsLeaveTheListOnceCleared)
{
    AlertEngine engine;
    AlertRules rules;
    rules.offlineMinutes = 0;
    engine.setRules(rules);
    const quint64 first = engine.observe({seen(false)}, at(0)).raised.value(0).id;
    ASSERT_NE(first, 0u);

    // Acknowledged while it holds: listed, marked, until it clears.
    EXPECT_TRUE(engine.acknowledge(first));
    ASSERT_TRUE(engine.alert(first));
    EXPECT_TRUE(engine.alert(first)->acknowledged);
    EXPECT_EQ(engine.observe({seen(true)}, at(1)).cleared.size(), 1);
    EXPECT_FALSE(engine.alert(first));
    EXPECT_TRUE(engine.alerts().isEmpty());

    // Cleared first: listed until acknowledged.
    const quint64 second = engine.observe({seen(false)}, at(2)).raised.value(0).id;
    engine.observe({seen(true)}, at(3));
    ASSERT_TRUE(engine.alert(second));
    EXPECT_TRUE(engine.acknowledge(second));
    EXPECT_TRUE(engine.alerts().isEmpty());
    EXPECT_FALSE(engine.hasListedAlert(7));
    EXPECT_FALSE(engine.acknowledge(second)) << "gone";
}

TEST(AlertEngineTest, RulesRoundTripThroughTheSettingsFileWithDefaults)
{
    EXPECT_EQ(AlertRules::read(ProfileFile()), AlertRules{});
    AlertRules rules;
    rules.offline = false;
    rules.offlineMinutes = 3;
    rules.maxRestarts = 9;
    rules.minFreePercent = 12;
    rules.skipped = false;
    rules.maxClockSeconds = 30;
    ProfileFile ini;
    rules.write(ini);
    EXPECT_EQ(AlertRules::read(ProfileFile::fromBytes(ini.toBytes())), rules);
    EXPECT_TRUE(ini.toBytes().contains("[Alerts]\r\nOffline=0\r\nOfflineMinutes=3\r\n"));
    // Values that make no sense give the defaults.
    const ProfileFile odd =
        ProfileFile::fromBytes("[Alerts]\r\nOfflineMinutes=-4\r\nMinFreePercent=x\r\n");
    EXPECT_EQ(AlertRules::read(odd).offlineMinutes, AlertRules::DefaultOfflineMinutes);
    EXPECT_EQ(AlertRules::read(odd).minFreePercent, AlertRules::DefaultMinFreePercent);
}

} // namespace
} // namespace quorvel::test

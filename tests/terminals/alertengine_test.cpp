// The alert rules over status passes, with the passes' times given: when an
// alert is raised, when it clears, what acknowledging does.

#include "client/alertengine.h"
#include "client/alertlistfile.h"
#include "core/profilefile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

// Drives AlertEngine directly with lists of TerminalObservation and explicit pass times, all
// counted in whole minutes from the fixed start T0, so every offline count, quiet hour and clock
// offset is exact. The helpers build observations of one terminal whose health raises nothing
// unless a case changes one field, and reduce a list of alerts to its rules. Each test calls
// observe() in time order and reads the returned Changes (raised, cleared, updated, removed)
// together with the engine's list. Later steps depend on the state that earlier observe(),
// setRules() and acknowledge() calls left behind. The last test writes one alert through
// AlertListFile and reads it back.
const QDateTime T0(QDate(2026, 12, 13), QTime(9, 0, 0));

// The int is widened to qint64 before it is multiplied, so large minute counts cannot overflow;
// at(90) is T0 plus 5400 seconds.
QDateTime at(int minutes)
{
    return T0.addSecs(qint64(minutes) * 60);
}

// The terminal's clock equals the pass time, half the disk is free and there are no restarts, so
// the tests treat this health as raising nothing and spoil exactly one field per case.
wire::TerminalHealth goodHealth(const QDateTime& now)
{
    wire::TerminalHealth health;
    health.time = now;
    health.freeBytes = 50;
    health.totalBytes = 100;
    health.restartsLastHour = 0;
    return health;
}

// Every observation has the same key 7, name and address, so alerts raised over several passes all
// belong to one terminal. Health, receive time and faults default to empty, which gives an offline
// or healthless pass.
TerminalObservation seen(bool online, std::optional<wire::TerminalHealth> health = {},
                         const QDateTime& received = {}, QList<FaultRecord> faults = {})
{
    return {7,        QStringLiteral("A1"), QStringLiteral("10.0.0.7"), online, std::move(health),
            received, std::move(faults)};
}

// The order of the alerts is kept, so comparing the result with a one-element list checks both the
// rule and that nothing else was raised or cleared in that pass.
QList<AlertRule> rulesOf(const QList<Alert>& alerts)
{
    QList<AlertRule> rules;
    for (const Alert& alert : alerts)
        rules.append(alert.rule);
    return rules;
}

// With default rules, nothing is raised at minutes 0 and 9 and the alert is raised at minute 10,
// counted from the first unanswered pass. Its since is the raising pass, while its detail names
// the time of that first unanswered pass.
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
    // A further offline pass reports no change of any kind, because the terminal keeps a single
    // alert for as long as the condition lasts.
    EXPECT_FALSE(engine.observe({seen(false)}, at(11)).any()) << "one alert while it lasts";
    EXPECT_TRUE(engine.hasActiveAlert(7));

    // The first answered pass clears the alert at once. The alert keeps its id and gets clearedAt,
    // but it stays listed because it has not been acknowledged.
    const AlertEngine::Changes back = engine.observe({seen(true)}, at(12));
    ASSERT_EQ(back.cleared.size(), 1);
    EXPECT_EQ(back.cleared.first().id, first.id);
    EXPECT_EQ(engine.alert(first.id)->clearedAt, at(12));
    EXPECT_FALSE(engine.hasActiveAlert(7));
    EXPECT_TRUE(engine.hasListedAlert(7)) << "kept until acknowledged";

    // Off line again, counted from the new start: the listed alert is
    // raised again, not a second one.
    EXPECT_FALSE(engine.observe({seen(false)}, at(13)).any());
    // The offline count starts again at minute 13, so minute 23 is its tenth minute. The same
    // listed alert comes back with timesRaised 2, its first since of minute 10 and a lastRaised of
    // minute 23.
    const AlertEngine::Changes again = engine.observe({seen(false)}, at(23));
    ASSERT_EQ(again.raised.size(), 1);
    EXPECT_EQ(again.raised.first().id, first.id);
    EXPECT_EQ(again.raised.first().timesRaised, 2);
    EXPECT_EQ(again.raised.first().since, at(10));
    EXPECT_EQ(again.raised.first().lastRaised, at(23));
    EXPECT_FALSE(again.raised.first().cleared());
    EXPECT_EQ(engine.alerts().size(), 1);
    EXPECT_TRUE(engine.hasActiveAlert(7));

    // Once acknowledged and cleared it has left the list: the next is new.
    EXPECT_TRUE(engine.acknowledge(first.id));
    // Acknowledged while it held and then cleared at minute 24, the alert leaves the list. The
    // outage from minute 25 therefore reaches its limit at minute 35 as a new alert, with a new id
    // and a count of 1.
    engine.observe({seen(true)}, at(24));
    EXPECT_FALSE(engine.hasListedAlert(7));
    engine.observe({seen(false)}, at(25));
    const AlertEngine::Changes fresh = engine.observe({seen(false)}, at(35));
    ASSERT_EQ(fresh.raised.size(), 1);
    EXPECT_NE(fresh.raised.first().id, first.id);
    EXPECT_EQ(fresh.raised.first().timesRaised, 1);
}

// Each case starts a new engine and walks minutes 0 to 6: at the limit nothing is raised; the
// spoiled value raises once; offline and healthless passes keep the alert; at the limit again it
// is kept; the clears value clears it.
TEST(AlertEngineTest, EachHealthRuleRaisesAboveItsLimitAndClearsWellBelowIt)
{
    using Change = std::function<void(wire::TerminalHealth&, const QDateTime&)>;
    auto restarts = [](int n) -> Change {
        return [n](wire::TerminalHealth& h, const QDateTime&) { h.restartsLastHour = n; };
    };
    // The count is of 100 total bytes, so it reads directly as a percentage. In the cases, 5 free
    // is at the limit, 4 raises and 6 clears.
    auto freeBytes = [](int n) -> Change { // of 100
        return [n](wire::TerminalHealth& h, const QDateTime&) { h.freeBytes = n; };
    };
    // Shifts the terminal's clock against the pass time. Ahead, 120 seconds is at the limit and
    // 121 raises; once raised, 108 seconds clears it, about nine tenths of the limit.
    auto clock = [](int seconds) -> Change {
        return [seconds](wire::TerminalHealth& h, const QDateTime& now) {
            h.time = now.addSecs(seconds);
        };
    };
    // Raised past the limit; once raised, a value at the limit (and for
    // the disk and the clock, a little inside it) keeps it; it clears at
    // `clears`.
    struct Case {
        const char* name;
        AlertRule rule;
        Change spoil;
        Change atLimit;
        Change clears;
    };
    // The restarts case uses 5 both at the limit and to clear, so for restarts no band between
    // raising and clearing is tested. The clock behind case raises at -600, holds at -109 and
    // clears at -108, the same band as ahead.
    const Case cases[] = {
        {"restarts", AlertRule::Restarts, restarts(6), restarts(5), restarts(5)},
        {"free space", AlertRule::LowDisk, freeBytes(4), freeBytes(5), freeBytes(6)},
        {"clock ahead", AlertRule::Clock, clock(121), clock(120), clock(108)},
        {"clock behind", AlertRule::Clock, clock(-600), clock(-109), clock(-108)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertEngine engine;
        // Builds this pass's observation: good health stamped with the pass minute, the case's
        // change applied, and the receive time set to that minute.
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
        // The spoiled value at minute 2 raises nothing new, because the alert raised at minute 1
        // still holds.
        EXPECT_TRUE(engine.observe({health(2, c.spoil)}, at(2)).raised.isEmpty());

        // Offline, or online without health: not judged, the alert stays.
        EXPECT_TRUE(engine.observe({seen(false)}, at(3)).cleared.isEmpty());
        // An online observation without health is not judged either, so the health alert neither
        // clears nor changes.
        EXPECT_TRUE(engine.observe({seen(true)}, at(4)).cleared.isEmpty());
        // Only terminal 7's rule is holding. The offline pass at minute 3 raised no Offline alert,
        // because the default offline minutes had not passed.
        EXPECT_EQ(engine.activeRules(7), QList<AlertRule>{c.rule});

        // For restarts, atLimit is the same value as clears (5), so this check would clear that
        // alert before the clears step.
        if (c.rule != AlertRule::Restarts) {
            EXPECT_TRUE(engine.observe({health(5, c.atLimit)}, at(5)).cleared.isEmpty())
                << "a value wavering at the limit keeps the alert";
        }
        const AlertEngine::Changes cleared = engine.observe({health(6, c.clears)}, at(6));
        EXPECT_EQ(rulesOf(cleared.cleared), QList<AlertRule>{c.rule});
        EXPECT_TRUE(engine.activeRules(7).isEmpty());
    }
}

// With offlineMinutes at 0, the first unanswered pass raises at once. Switching the rule off
// clears the holding alert at the next pass, and nothing is raised however long the terminal stays
// off line.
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

    // No free bytes at all would break the disk limit, but with lowDisk off the pass raises
    // nothing. The Offline alert was already cleared at minute 1, so the online pass has nothing
    // to clear.
    wire::TerminalHealth full = goodHealth(at(31));
    full.freeBytes = 0;
    rules.lowDisk = false;
    engine.setRules(rules);
    EXPECT_FALSE(engine.observe({seen(true, full, at(31))}, at(31)).any());
}

TEST(AlertEngineTest, SkippedSourcesMakeOneAlertWithTheLatestLinesUntilAQuietHour)
{
    AlertEngine engine;
    // Each skip is stamped at minute n and names clipn.mp4, so lines can be told apart and matched
    // by number.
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

    // A Restart record on its own raises nothing, and the health is good, so the pass is silent.
    EXPECT_FALSE(engine.observe({well(0, {restart})}, at(0)).any()) << "other kinds are no skip";
    // Two skips in one pass make one SkippedSource alert that carries both lines in order; its
    // detail names the latest file.
    const AlertEngine::Changes raised = engine.observe({well(1, {skip(1), skip(2)})}, at(1));
    ASSERT_EQ(rulesOf(raised.raised), QList<AlertRule>{AlertRule::SkippedSource});
    EXPECT_EQ(raised.raised.first().skips, (QList<FaultRecord>{skip(1), skip(2)}));
    EXPECT_TRUE(raised.raised.first().detail.contains(QStringLiteral("clip2.mp4")));

    QList<FaultRecord> more;
    for (int n = 3; n < 10; ++n)
        more.append(skip(n));
    // Seven more skips at minute 30 update the same alert instead of raising another one. The
    // alert keeps only the last MaxSkipLines of them, and its quiet hour now counts from minute
    // 30.
    const AlertEngine::Changes updated = engine.observe({well(30, more)}, at(30));
    EXPECT_TRUE(updated.raised.isEmpty()) << "one alert per terminal";
    ASSERT_EQ(updated.updated.size(), 1);
    EXPECT_EQ(updated.updated.first().skips, more.mid(more.size() - AlertEngine::MaxSkipLines));

    // An hour without a new skip, whether the terminal answers or not.
    EXPECT_TRUE(engine.observe({seen(false)}, at(89)).cleared.isEmpty());
    // Sixty minutes after the last skip at minute 30, the alert clears even though the terminal
    // does not answer; at minute 89 it is still inside the hour.
    EXPECT_EQ(rulesOf(engine.observe({seen(false)}, at(90)).cleared),
              QList<AlertRule>{AlertRule::SkippedSource});
    // When a new skip raises the alert again, only the new skip's line is carried; the lines from
    // before the quiet hour are dropped.
    const AlertEngine::Changes again = engine.observe({well(91, {skip(91)})}, at(91));
    ASSERT_EQ(again.raised.size(), 1);
    EXPECT_EQ(again.raised.first().skips, QList<FaultRecord>{skip(91)}) << "old lines gone";
}

// FetchFailed records form their own rule, separate from skips, with one alert per terminal and a
// quiet hour. The failure at minute 30 updates the alert, so it clears at minute 90 and not
// before.
TEST(AlertEngineTest, FailedDownloadsFromTheStoreMakeOneAlertUntilAQuietHour)
{
    auto failed = [](int n, const char* name) {
        return FaultRecord{at(n), QString::fromLatin1(FaultRecord::FetchFailed), 0,
                           QString::fromLatin1(name), QStringLiteral("download failed: 404")};
    };
    auto well = [](int n, QList<FaultRecord> faults) {
        return seen(true, goodHealth(at(n)), at(n), std::move(faults));
    };
    const FaultRecord skip{at(0), QString::fromLatin1(FaultRecord::Skip), 1,
                           QStringLiteral("a.mp4"), {}};

    AlertEngine engine;
    // The lone skip at minute 0 raises SkippedSource only. That alert also clears once its hour is
    // over, which is why the checks at minutes 89 and 90 look for FetchFailed among the cleared
    // alerts instead of comparing the whole list.
    EXPECT_EQ(rulesOf(engine.observe({well(0, {skip})}, at(0)).raised),
              QList<AlertRule>{AlertRule::SkippedSource})
        << "a skip is no failed download";
    const AlertEngine::Changes raised =
        engine.observe({well(1, {failed(1, "a.mp4"), failed(1, "b.mp4")})}, at(1));
    ASSERT_EQ(rulesOf(raised.raised), QList<AlertRule>{AlertRule::FetchFailed});
    EXPECT_TRUE(raised.raised.first().detail.contains(QStringLiteral("b.mp4")));
    EXPECT_TRUE(raised.raised.first().detail.contains(QStringLiteral("404")));
    EXPECT_EQ(engine.observe({well(30, {failed(30, "c.mp4")})}, at(30)).updated.size(), 1);
    EXPECT_FALSE(rulesOf(engine.observe({seen(false)}, at(89)).cleared)
                     .contains(AlertRule::FetchFailed));
    EXPECT_TRUE(rulesOf(engine.observe({seen(false)}, at(90)).cleared)
                    .contains(AlertRule::FetchFailed));

    // Off in the settings: none.
    AlertRules rules;
    rules.fetchFailed = false;
    // A fresh engine whose rules have fetchFailed off raises nothing for a failed download.
    AlertEngine quiet;
    quiet.setRules(rules);
    EXPECT_TRUE(quiet.observe({well(0, {failed(0, "a.mp4")})}, at(0)).raised.isEmpty());
}

// An alert can leave the list in two orders. If it is acknowledged and then clears, it leaves at
// the clearing pass. If it clears and is then acknowledged, it leaves at acknowledge(). After
// that, acknowledge() returns false for the id.
TEST(AlertEngineTest, AcknowledgedAlertsLeaveTheListOnceCleared)
{
    AlertEngine engine;
    AlertRules rules;
    rules.offlineMinutes = 0;
    engine.setRules(rules);
    // value(0) does not fail on an empty raised list; the following assertion stops the test if no
    // alert with an id came back.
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

// Two hundred terminals over sixty passes, each off line when n % 4 is 3, which gives fifteen
// outages apiece, while free disk space alternates around its limit.
TEST(AlertEngineTest, TerminalsFlappingEveryPassKeepOneAlertEachPerRule)
{
    // Off line every fourth pass, and a disk that wavers about its limit.
    constexpr int Terminals = 200;
    constexpr int Passes = 60;
    AlertEngine engine;
    AlertRules rules;
    rules.offlineMinutes = 0;
    engine.setRules(rules);
    int raised = 0;
    for (int n = 0; n < Passes; ++n) {
        QList<TerminalObservation> pass;
        for (int t = 0; t < Terminals; ++t) {
            wire::TerminalHealth health = goodHealth(at(n));
            // With totalBytes at 1000, 49 and 51 free sit just on either side of the 5 % limit.
            // Once raised at pass 1, the disk alert is not cleared by 5.1 %, so it is raised only
            // once.
            health.freeBytes = n % 2 ? 49 : 51; // of 1000: 4.9 % and 5.1 %
            health.totalBytes = 1000;
            // Offline passes carry no health, so the disk rule is not judged on them. With
            // offlineMinutes at 0, each outage raises or re-raises the terminal's one Offline
            // alert, and the next pass clears it.
            const bool online = n % 4 != 3;
            pass.append({quint64(t + 1),
                         QStringLiteral("T%1").arg(t),
                         QStringLiteral("10.0.0.%1").arg(t),
                         online,
                         online ? std::optional(health) : std::nullopt,
                         at(n),
                         {}});
        }
        // Counts raised entries per pass, re-raises of a listed alert included.
        raised += int(engine.observe(pass, at(n)).raised.size());
    }
    // Each terminal has exactly one Offline and one LowDisk alert, however often the conditions
    // flapped.
    EXPECT_EQ(engine.alertCount(), 2 * Terminals);
    // Off line once every fourth pass: raised that often; the disk once.
    EXPECT_EQ(raised, Terminals * (Passes / 4 + 1));
    // 60 / 4 gives 15 raisings of Offline per terminal, so 200 × (15 + 1) = 3200 raised entries in
    // all, the 1 being the single disk raising.
    for (const Alert& alert : engine.alerts()) {
        if (alert.rule == AlertRule::LowDisk)
            EXPECT_EQ(alert.timesRaised, 1);
        else
            EXPECT_EQ(alert.timesRaised, Passes / 4);
    }
}

// With a bound of 3, each new alert past the bound first removes acknowledged alerts and then
// cleared ones. If only unacknowledged, holding alerts remain, the list grows past the bound.
TEST(AlertEngineTest, PastItsBoundTheListDropsAcknowledgedThenClearedButNeverAHoldingAlert)
{
    AlertEngine engine;
    AlertRules rules;
    rules.offlineMinutes = 0;
    engine.setRules(rules);
    engine.setMaxAlerts(3);
    // These observations carry only a key and a name; the key shows up as terminalKey in the
    // list-order checks.
    auto terminal = [](quint64 key, bool online) {
        return TerminalObservation{key, QStringLiteral("T%1").arg(key), {}, online, {}, {}, {}};
    };
    auto ids = [&] {
        QList<quint64> keys;
        for (const Alert& alert : engine.alerts())
            keys.append(alert.terminalKey);
        return keys;
    };
    // 1: holding, acknowledged; 2: cleared; 3: holding.
    const quint64 one = engine.observe({terminal(1, false)}, at(0)).raised.value(0).id;
    engine.acknowledge(one);
    engine.observe({terminal(2, false)}, at(1));
    engine.observe({terminal(2, true)}, at(2));
    engine.observe({terminal(3, false)}, at(3));
    ASSERT_EQ(ids(), (QList<quint64>{1, 2, 3}));

    // Terminal 4's alert would make four. Terminal 1's acknowledged alert, though still holding,
    // is removed first, and its id is reported in removed.
    const AlertEngine::Changes fourth = engine.observe({terminal(4, false)}, at(4));
    EXPECT_EQ(fourth.removed, QList<quint64>{one}) << "the acknowledged one first";
    EXPECT_EQ(ids(), (QList<quint64>{2, 3, 4}));
    // The engine still tracks terminal 1's condition after dropping its alert, so a further
    // offline pass does not raise it again.
    EXPECT_TRUE(engine.hasActiveAlert(1)) << "its condition still holds";
    EXPECT_FALSE(engine.observe({terminal(1, false)}, at(5)).any()) << "and is not raised anew";

    // Terminal 5 then removes terminal 2's cleared alert. Terminal 6 finds only holding,
    // unacknowledged alerts, so the list grows to four.
    engine.observe({terminal(5, false)}, at(6));
    EXPECT_EQ(ids(), (QList<quint64>{3, 4, 5})) << "then the cleared one";
    engine.observe({terminal(6, false)}, at(7));
    EXPECT_EQ(ids(), (QList<quint64>{3, 4, 5, 6})) << "holding, not acknowledged: kept";

    // Terminal 1 comes back and goes again: a new alert.
    EXPECT_FALSE(engine.observe({terminal(1, true)}, at(8)).any());
    // Terminal 1's answer at minute 8 ends the condition without any reported change, since its
    // alert is no longer listed. The next outage raises a new alert.
    EXPECT_EQ(engine.observe({terminal(1, false)}, at(9)).raised.size(), 1);
}

// Default AlertRules equal those read from an empty ProfileFile. Written rules read back equal, in
// an [Alerts] section with CRLF line ends and false written as 0.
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
    rules.fetchFailed = false;
    ProfileFile ini;
    rules.write(ini);
    EXPECT_EQ(AlertRules::read(ProfileFile::fromBytes(ini.toBytes())), rules);
    EXPECT_TRUE(ini.toBytes().contains("[Alerts]\r\nOffline=0\r\nOfflineMinutes=3\r\n"));
    // Values that make no sense give the defaults.
    const ProfileFile odd =
        ProfileFile::fromBytes("[Alerts]\r\nOfflineMinutes=-4\r\nMinFreePercent=x\r\n");
    // A negative minute count and a non-numeric percent each fall back to their own default,
    // independently of the other keys.
    EXPECT_EQ(AlertRules::read(odd).offlineMinutes, AlertRules::DefaultOfflineMinutes);
    EXPECT_EQ(AlertRules::read(odd).minFreePercent, AlertRules::DefaultMinFreePercent);
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test
{
namespace
{

// Whatever a terminal or an operator wrote comes back from the alert list's
// file as it was: quotes, backslashes, line breaks, control characters,
// Chinese, markup.
TEST(AlertListFile, EveryFieldComesBackAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Uses the file name the console itself uses, inside a temporary folder that is removed with
    // dir.
    AlertListFile file(dir.filePath(QString::fromLatin1(AlertListFile::FileName)));
    const QString odd = QStringLiteral("a\"b\\c\nd\te\x01f 大厅 <b>&amp;</b> \u2028");
    Alert alert;
    alert.id = 42;
    alert.terminal = odd;
    alert.address = QStringLiteral("mqtt:hall");
    alert.rule = AlertRule::SkippedSource;
    // The milliseconds are set, so the times must survive at millisecond precision, not only to
    // the second.
    alert.since = QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0, 250));
    alert.lastRaised = alert.since.addSecs(60);
    alert.clearedAt = alert.since.addSecs(120);
    alert.timesRaised = 3;
    alert.detail = odd;
    alert.acknowledged = true;
    alert.conditionTime = alert.since.addSecs(30);
    alert.skips = {{alert.since, QString::fromLatin1(FaultRecord::Skip), 2, odd, odd}};
    QString error;
    // mailSent is stored beside the alert and comes back as Entry::mailSent. The file then reads
    // as two lines, none of them unreadable, holding one alert entry.
    ASSERT_TRUE(file.append({{alert, true}}, {7}, &error)) << error.toStdString();
    const std::optional<AlertListFile::Contents> contents = file.read(&error);
    ASSERT_TRUE(contents) << error.toStdString();
    EXPECT_EQ(contents->lines, 2);
    EXPECT_EQ(contents->unreadable, 0);
    ASSERT_EQ(contents->alerts.size(), 1);
    const AlertListFile::Entry& back = contents->alerts.first();
    EXPECT_TRUE(back.mailSent);
    EXPECT_EQ(back.alert.id, alert.id);
    EXPECT_EQ(back.alert.terminal, odd);
    EXPECT_EQ(back.alert.address, alert.address);
    EXPECT_EQ(back.alert.rule, alert.rule);
    EXPECT_EQ(back.alert.since, alert.since);
    EXPECT_EQ(back.alert.lastRaised, alert.lastRaised);
    EXPECT_EQ(back.alert.clearedAt, alert.clearedAt);
    EXPECT_EQ(back.alert.timesRaised, 3);
    EXPECT_EQ(back.alert.detail, odd);
    EXPECT_TRUE(back.alert.acknowledged);
    EXPECT_EQ(back.alert.conditionTime, alert.conditionTime);
    EXPECT_EQ(back.alert.skips, alert.skips);
}

} // namespace
} // namespace quorvel::test

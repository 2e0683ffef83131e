// Upgrade rounds against real agents on loopback addresses, whose upgrade
// unit the test plays through the package-upgrade double: a terminal that
// upgrades, one that stays on its old version, one whose upgrade fails, one
// that never comes back, and an agent that does not know "UPG".

#include "client/upgraderepository.h"
#include "client/upgraderound.h"
#include "core/faultlogfolder.h"
#include "tests/terminals/loopbackagent.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

using TermState = UpgradeRound::TermState;
using RoundState = UpgradeRound::State;

// Old is the version every agent with an upgrade double reports as running at the start; New is
// the version the rounds ask for, and the one an Upgrades unit switches to.
constexpr char Old[] = "2.0.0-1";
constexpr char New[] = "2.1.0-1";

// Checks done before looking at the clock, so a condition that already holds returns true at once;
// otherwise it polls every 10 ms and gives false once ms (20000 by default) has passed.
template <typename Done> bool eventually(Done done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// How a terminal's upgrade unit behaves when the agent starts it.
enum class Unit { Upgrades, StaysOld, Fails, NeverBack, Unknown };

// Each test builds its agents first and its round after, because targets() and m_client.port read
// what addAgents left behind; m_mutex guards m_askedAt between the start callbacks and the test's
// reads.
class UpgradeRounds : public ::testing::Test
{
protected:
    // Agents on 127.0.0.<40 + n>, all on the first one's port.
    void addAgents(const QList<Unit>& units)
    {
        for (const Unit unit : units) {
            QString error;
            const QString address = QStringLiteral("127.0.0.%1").arg(40 + m_agents.size());
            auto agent = std::make_unique<LoopbackAgent>(address, m_port, &error);
            // ASSERT_NE in a void helper only returns from addAgents, so the test body goes on
            // with fewer agents than it asked for.
            ASSERT_NE(agent->port(), 0) << error.toStdString();
            m_port = agent->port();
            // An Unknown agent gets no upgrade double at all, which is what makes it not know
            // "UPG".
            if (unit != Unit::Unknown)
                behave(*agent, agent->enableUpgrades(QLatin1String(Old)), unit);
            m_agents.push_back(std::move(agent));
        }
        // The client talks to every agent on this one shared port.
        m_client.port = m_port;
    }

    // The callback first stamps when this agent was asked, which lets a test check the spacing
    // between stages, and then writes the outcome its kind of unit would leave.
    void behave(LoopbackAgent& agent, RecordingPackageUpgrade& upgrade, Unit unit)
    {
        upgrade.setOnStart([this, &agent, &upgrade, unit](const QString& version) {
            {
                QMutexLocker lock(&m_mutex);
                m_askedAt[agent.address()] = QDateTime::currentDateTimeUtc();
            }
            // Read before any setRunningVersion, so the outcome records the version the terminal
            // ran when it was asked.
            const QString before = upgrade.runningVersion();
            switch (unit) {
            case Unit::Upgrades:
                agent.writeUpgradeOutcome(version, before, QStringLiteral("ok"));
                // Only this case changes the running version, so only an Upgrades terminal later
                // reports New.
                upgrade.setRunningVersion(version);
                break;
            case Unit::StaysOld:
                // The outcome says ok while the running version stays at Old, so the round has to
                // notice the version itself.
                agent.writeUpgradeOutcome(version, before, QStringLiteral("ok"));
                break;
            case Unit::Fails:
                // The error text is what the trouble test expects to find in the round's stop
                // reason.
                agent.writeUpgradeOutcome(version, before, QStringLiteral("failed"),
                                          QStringLiteral("E: Unable to locate package"));
                break;
            case Unit::NeverBack: // the test takes the agent away
            case Unit::Unknown:
                break;
            }
        });
    }

    // One target per agent, in agent order, with the address used as both the id and the address;
    // the stop and summary checks compare against agent addresses.
    QList<UpgradeRound::Target> targets(const QString& version = QLatin1String(New)) const
    {
        QList<UpgradeRound::Target> list;
        for (const auto& agent : m_agents)
            list << UpgradeRound::Target{agent->address(), agent->address(), version};
        return list;
    }

    // Timings cut down so a whole round takes seconds; quiet is off, so no terminal waits for its
    // screen unless a test turns it on.
    static UpgradeRound::Options quick()
    {
        UpgradeRound::Options options;
        options.stagePercents = {50, 100};
        options.quiet = false;
        options.settleSeconds = 1;
        options.pollMs = 50;
        options.comeBackSeconds = 2;
        options.oldVersionSeconds = 1;
        options.silentSeconds = 2;
        return options;
    }

    std::unique_ptr<UpgradeRound> create(const UpgradeRound::Options& options,
                                         QString* error = nullptr)
    {
        QString why;
        // The round keeps its record under m_folder, which is removed with the fixture; the reason
        // is captured even when the caller passes no error.
        auto round = UpgradeRound::create(m_folder.path(), m_client, targets(), options, &why);
        if (error)
            *error = why;
        return round;
    }

    QDateTime askedAt(int agent)
    {
        QMutexLocker lock(&m_mutex);
        // An agent that was never asked yields an invalid QDateTime from QMap::value.
        return m_askedAt.value(m_agents[size_t(agent)]->address());
    }
    QStringList started(int agent) { return startedOf(*m_agents[size_t(agent)]); }
    static QStringList startedOf(LoopbackAgent& agent);

    // Each poll copies the terminal afresh; for Settling it also waits for settleSince, so a
    // caller knows the settle clock has already started.
    static bool reaches(const UpgradeRound& round, int index, TermState state)
    {
        return eventually([&] {
            const UpgradeRound::Terminal term = round.terminals()[size_t(index)];
            return term.state == state && (state != TermState::Settling || term.settleSince.isValid());
        });
    }

    QTemporaryDir m_folder;
    ClientOptions m_client;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<LoopbackAgent>> m_agents;
    QMutex m_mutex;
    QMap<QString, QDateTime> m_askedAt;
};

// An agent without a double (Unknown) reports an empty list.
QStringList UpgradeRounds::startedOf(LoopbackAgent& agent)
{
    // The double is the agent's; its record of starts is what "UPG" did.
    return agent.upgradeDouble() ? agent.upgradeDouble()->started() : QStringList();
}

// Going by the expected lists: 40 terminals at 5% put 2 in stage 0 and 38 in stage 1, while 1 or 3
// terminals still give stage 0 one; with {50, 60, 100} and 2 terminals the 60% step adds no one
// and leaves no empty stage, so the second terminal is stage 1.
TEST(UpgradeStages, FivePercentAtLeastOneThenTheRest)
{
    struct Case {
        int count;
        QList<int> percents;
        QList<int> stages;
    };
    const Case cases[] = {
        {1, {5, 100}, {0}},
        {3, {5, 100}, {0, 1, 1}},
        {40, {5, 100}, QList<int>{0, 0} + QList<int>(38, 1)},
        {4, {25, 50, 100}, {0, 1, 2, 2}},
        {2, {50, 60, 100}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpgradeRound::stagesFor(c.count, c.percents), c.stages) << c.count;
    // A trailing "%" is accepted and 100 is appended when the list stops short of it.
    EXPECT_EQ(UpgradeRound::parseStages(QStringLiteral("5%,25")), (QList<int>{5, 25, 100}));
    // Empty, zero, falling, non-numeric and over-100 lists are all refused.
    for (const char* bad : {"", "0", "50,20", "5,x", "101"})
        EXPECT_FALSE(UpgradeRound::parseStages(QString::fromLatin1(bad))) << bad;
}

TEST(UpgradeVersions, TheRepositoryIndexGivesTheTerminalVersionsNewestFirst)
{
    // Only the terminal package counts (the console entry is dropped), and the order is Debian
    // version order: the 1: epoch beats everything, 2.10 beats 2.1 numerically, and ~rc1 sorts
    // before the release.
    const QByteArray index = "Package: quorvel-console\nVersion: 9.0.0-1\n\n"
                             "Package: quorvel-terminal\nVersion: 2.1.0-1\nArchitecture: amd64\n\n"
                             "Package: quorvel-terminal\nVersion: 2.1.0~rc1-1\n\n"
                             "Package: quorvel-terminal\nVersion: 2.10.0-1\n\n"
                             "Package: quorvel-terminal\nVersion: 1:1.0-1\n";
    EXPECT_EQ(UpgradeRepository::terminalVersions(index),
              (QStringList{"1:1.0-1", "2.10.0-1", "2.1.0-1", "2.1.0~rc1-1"}));

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/apt/dists/quorvel/main/binary-amd64");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/Packages"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index);
    file.close();
    UpgradeRepository repository;
    repository.url = QStringLiteral("file://") + dir.path() + QStringLiteral("/apt");
    QString error;
    EXPECT_EQ(repository.fetchVersions(&error).value_or(QStringList()).size(), 4)
        << error.toStdString();
    // A repository that is down says so within its time-out.
    repository.url = QStringLiteral("http://127.0.0.1:1/apt/");
    EXPECT_FALSE(repository.fetchVersions(&error, 5));
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1:1"))) << error.toStdString();
}

TEST_F(UpgradeRounds, StagesGoOutOneAfterTheOtherOnceTheFirstHasSettled)
{
    // With {5, 100} the three terminals fall into stages {0, 1, 1}, so agent 0 goes alone and
    // agents 1 and 2 follow together.
    addAgents({Unit::Upgrades, Unit::Upgrades, Unit::Upgrades});
    UpgradeRound::Options options = quick();
    options.stagePercents = {5, 100};
    auto round = create(options);
    ASSERT_TRUE(round);
    QStringList lines;
    // run takes a callback for each progress line; the last one is expected to name New.
    EXPECT_TRUE(round->run([&lines](const QString& line) { lines << line; }))
        << round->summary().toStdString();
    EXPECT_EQ(round->state(), RoundState::Finished);
    EXPECT_EQ(round->stageCount(), 2);
    for (const UpgradeRound::Terminal& term : round->terminals()) {
        EXPECT_EQ(term.state, TermState::Done) << term.id.toStdString() << term.text.toStdString();
        EXPECT_EQ(term.before, QLatin1String(Old));
        EXPECT_EQ(term.after, QLatin1String(New));
    }
    // Each terminal is asked exactly once, and for New only.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(started(i), QStringList{QLatin1String(New)});
    // The second stage went out only after the first had settled.
    EXPECT_GE(askedAt(0).msecsTo(askedAt(1)), options.settleSeconds * 1000);
    EXPECT_GE(askedAt(0).msecsTo(askedAt(2)), options.settleSeconds * 1000);
    EXPECT_TRUE(lines.last().contains(QLatin1String(New))) << lines.join(u'\n').toStdString();
}

TEST_F(UpgradeRounds, TroubleInAStageStopsTheRoundAndSaysWhereAndWhy)
{
    struct Case {
        Unit unit;
        QString why;
    };
    const Case cases[] = {
        {Unit::StaysOld, QStringLiteral("仍运行旧版本 2.0.0-1")},
        {Unit::Fails, QStringLiteral("E: Unable to locate package")},
        {Unit::NeverBack, QStringLiteral("没有回应")},
        {Unit::Unknown, CommandClient::noUpgradeText()},
    };
    for (const Case& c : cases) {
        m_agents.clear();
        m_port = 0;
        addAgents({c.unit, Unit::Upgrades});
        auto round = create(quick());
        ASSERT_TRUE(round);
        ASSERT_TRUE(round->start());
        if (c.unit == Unit::NeverBack) {
            // The agent is only taken away once the round has asked it, so the silence comes after
            // the request and not before it.
            ASSERT_TRUE(reaches(*round, 0, TermState::Asked));
            m_agents[0]->stopServing();
        }
        ASSERT_TRUE(round->waitForFinished(30000));
        EXPECT_EQ(round->state(), RoundState::Stopped);
        // The round's stop must blame terminal 0, the one that misbehaved.
        EXPECT_EQ(round->stopTerminal(), m_agents[0]->address());
        EXPECT_TRUE(round->stopReason().contains(c.why)) << round->stopReason().toStdString();
        EXPECT_TRUE(round->summary().contains(m_agents[0]->address()));
        // The next stage never went out.
        EXPECT_TRUE(started(1).isEmpty());
        // A stopped round holds its terminals no longer.
        ASSERT_TRUE(round->close());
    }
}

TEST_F(UpgradeRounds, ARestartOrAFaultWhileSettlingStopsTheRoundAndItRollsBack)
{
    // The two passes differ only in the trouble: the player counts change, or the journal gets a
    // restart entry.
    for (const bool players : {true, false}) {
        m_agents.clear();
        m_port = 0;
        addAgents({Unit::Upgrades, Unit::Upgrades});
        LoopbackAgent& first = *m_agents[0];
        first.host().setPlayerCounts(PlayerCounts{2, 0});
        UpgradeRound::Options options = quick();
        // A settle time far longer than the test waits for means only trouble can end the round.
        options.settleSeconds = 120;
        auto round = create(options);
        ASSERT_TRUE(round);
        ASSERT_TRUE(round->start());
        ASSERT_TRUE(reaches(*round, 0, TermState::Settling));
        // The journal counts whole seconds: what comes now comes after the
        // last event the round has seen.
        const QDateTime seen = round->terminals()[0].baseLastFault;
        // Without waiting past that second, the entries below could share a second with events the
        // round has already counted.
        ASSERT_TRUE(eventually([&] { return QDateTime::currentDateTime() >= seen.addSecs(1); }));
        // The schedule switching the screen is no trouble.
        first.journal(QStringLiteral("screenoff"), QStringLiteral("dpms"));
        // At a 50 ms poll this gives the round several looks at the screenoff entry, so staying
        // Running shows it was truly ignored.
        QThread::msleep(300);
        EXPECT_EQ(round->state(), RoundState::Running) << round->stopReason().toStdString();
        if (players)
            first.host().setPlayerCounts(PlayerCounts{2, 3});
        else
            first.journal(QStringLiteral("restart"), QStringLiteral("exit 3"));
        ASSERT_TRUE(round->waitForFinished(30000))
            << players << " " << round->terminals()[0].text.toStdString() << " "
            << int(round->terminals()[0].state) << " " << round->terminals()[0].baseRestarts;
        EXPECT_EQ(round->state(), RoundState::Stopped);
        EXPECT_EQ(round->stopTerminal(), first.address());
        EXPECT_TRUE(round->stopReason().contains(players ? QStringLiteral("播放程序")
                                                         : QStringLiteral("restart")))
            << round->stopReason().toStdString();
        EXPECT_TRUE(started(1).isEmpty());

        // Only the terminal the round reached goes back, to what it ran.
        first.host().setPlayerCounts(PlayerCounts{2, 0});
        // The Options are a copy, so shortening the settle time here only affects the rollback
        // round.
        options.settleSeconds = 1;
        QString error;
        // rollback closes the stopped round and builds a new one with just terminal 0, aimed back
        // at the version it ran before.
        auto back = round->rollback(&error, options);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(round->state(), RoundState::Closed);
        ASSERT_EQ(back->terminals().size(), 1u);
        EXPECT_EQ(back->terminals()[0].target, QLatin1String(Old));
        EXPECT_TRUE(back->run()) << back->summary().toStdString();
        // Terminal 0 now shows two starts, New first and then Old; terminal 1 was never reached
        // and so is not rolled back.
        EXPECT_EQ(started(0), (QStringList{QLatin1String(New), QLatin1String(Old)}));
        EXPECT_EQ(back->terminals()[0].after, QLatin1String(Old));
    }
}

TEST_F(UpgradeRounds, AFaultInTheSecondOfTheLastSeenIsCaughtBeforeSettling)
{
    addAgents({Unit::Upgrades});
    UpgradeRound::Options options = quick();
    options.settleSeconds = 2;
    auto round = create(options);
    ASSERT_TRUE(round);
    ASSERT_TRUE(round->start());
    ASSERT_TRUE(reaches(*round, 0, TermState::Settling));
    // Written with the very time of the last event seen: its "lastfault"
    // does not move.
    const QDateTime seen = round->terminals()[0].baseLastFault;
    ASSERT_TRUE(seen.isValid());
    // The record goes into the fault folder beside the agent's repository, with the same timestamp
    // as seen, so the round must catch it by more than a later time.
    ASSERT_TRUE(FaultLogFolder::besideRepository(m_agents[0]->repoPath())
                    .append(FaultRecord{seen, QStringLiteral("skip"), 1,
                                        QStringLiteral("clip.mp4"), QStringLiteral("unreadable")}));
    ASSERT_TRUE(round->waitForFinished(30000));
    EXPECT_EQ(round->state(), RoundState::Stopped);
    // The stop reason carries the record's kind.
    EXPECT_TRUE(round->stopReason().contains(QStringLiteral("skip"))) << round->stopReason().toStdString();
}

TEST_F(UpgradeRounds, ARoundOutlivesItsProgramAndHoldsItsTerminals)
{
    addAgents({Unit::Upgrades, Unit::Upgrades});
    UpgradeRound::Options options = quick();
    options.settleSeconds = 2;
    QString path;
    {
        auto round = create(options);
        ASSERT_TRUE(round);
        path = round->path();
        ASSERT_TRUE(round->start());
        ASSERT_TRUE(reaches(*round, 0, TermState::Settling));
        // The console ends here.
    }
    QString error;
    // Loading from the saved path yields a round marked Interrupted that is still at stage 0 and
    // remembers what terminal 0 ran before.
    auto again = UpgradeRound::load(path, m_client, &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->state(), RoundState::Interrupted);
    EXPECT_EQ(again->stage(), 0);
    EXPECT_TRUE(again->summary().contains(m_agents[0]->address()))
        << again->summary().toStdString();
    EXPECT_EQ(again->terminals()[0].before, QLatin1String(Old));

    // Not a second round to the same terminals, from this program or another.
    EXPECT_FALSE(create(options, &error));
    EXPECT_TRUE(error.contains(m_agents[1]->address())) << error.toStdString();

    EXPECT_TRUE(again->run()) << again->summary().toStdString();
    EXPECT_EQ(again->state(), RoundState::Finished);
    // The first terminal was asked once: the round went on from where it was.
    EXPECT_EQ(started(0), QStringList{QLatin1String(New)});
    EXPECT_EQ(started(1), QStringList{QLatin1String(New)});
    // After the resumed round finishes, the same targets can be taken again.
    EXPECT_TRUE(create(options)); // a finished round holds nothing
}

TEST_F(UpgradeRounds, QuietWindowWaitsForTheScreenToGoOffBySchedule)
{
    addAgents({Unit::Upgrades});
    LoopbackAgent& agent = *m_agents[0];
    // The screen is on by schedule, so a quiet round must hold terminal 0 in Quiet without asking
    // it.
    agent.host().setScreenState(wire::ScreenState::OnByPlan);
    UpgradeRound::Options options = quick();
    options.quiet = true;
    auto round = create(options);
    ASSERT_TRUE(round);
    ASSERT_TRUE(round->start());
    ASSERT_TRUE(reaches(*round, 0, TermState::Quiet));
    QThread::msleep(200);
    EXPECT_TRUE(started(0).isEmpty());
    // Once the schedule switches the screen off, the round asks and goes on to finish.
    agent.host().setScreenState(wire::ScreenState::OffByPlan);
    ASSERT_TRUE(round->waitForFinished(30000));
    EXPECT_EQ(round->state(), RoundState::Finished) << round->summary().toStdString();

    // A terminal that cannot tell its screen's plan cannot wait for it.
    m_agents.clear();
    m_port = 0;
    // The fresh agent keeps its default screen state, and because the round above finished, the
    // address is free for a new round.
    addAgents({Unit::Upgrades});
    auto blind = create(options);
    ASSERT_TRUE(blind);
    EXPECT_FALSE(blind->run());
    // The stop reason is expected to contain this exact text.
    EXPECT_TRUE(blind->stopReason().contains(QStringLiteral("现在"))) << blind->stopReason().toStdString();
}

} // namespace
} // namespace quorvel::test

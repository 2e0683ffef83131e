// The monitor's status pass: all "HLO" exchanges at once on one thread,
// against scripted and real agents on loopback.

#include "client/commandclient.h"
#include "client/statussweep.h"
#include "core/textcodec.h"
#include "platform/system/openfiles.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"

#include <QFile>
#include <QTcpServer>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {
namespace {

using Exchange = FakeAgent::Exchange;

struct Outcome {
    CommandStatus status;
    QString reply;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << int(outcome.status) << " \"" << outcome.reply.toStdString() << '"';
}

// Every result of one pass by index; a second result for an index fails.
std::map<qsizetype, Outcome> sweep(const StatusSweep& sweep, const QStringList& addresses)
{
    std::map<qsizetype, Outcome> results;
    sweep.run(addresses, [&](qsizetype index, const CommandResult& result, std::optional<wire::ScreenState>) {
        EXPECT_TRUE(results.emplace(index, Outcome{result.status, result.reply}).second)
            << "a second result for " << index;
    });
    return results;
}

ClientOptions optionsFor(quint16 port, int replyTimeoutMs = 5000)
{
    ClientOptions options;
    options.port = port;
    options.replyTimeoutMs = replyTimeoutMs;
    return options;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

TEST(StatusSweepTest, EachQueryComesOutAsHelloTermDoes)
{
    struct Case {
        const char* name;
        QByteArray reply;
        CommandStatus status;
        QString text;
    };
    const Case cases[] = {
        {"stopped", FakeAgent::line("STB"), CommandStatus::Succeeded, QStringLiteral("STB")},
        {"playing", FakeAgent::line("WKG"), CommandStatus::Succeeded, QStringLiteral("WKG")},
        {"any other word, in GB18030", toGb18030(u"忙\n"), CommandStatus::Succeeded,
         QStringLiteral("忙")},
        {"empty line", FakeAgent::line(""), CommandStatus::NotAnswered, {}},
        {"silent until the reply time-out", FakeAgent::Silent, CommandStatus::NotAnswered, {}},
        {"closed before replying", FakeAgent::Close, CommandStatus::Failed, {}},
        {"closed in mid-line", QByteArray("ST") + FakeAgent::Close, CommandStatus::Failed, {}},
        {"line longer than the protocol allows", QByteArray(20000, 'A') + "\r\n",
         CommandStatus::Failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent agent([&](const Exchange&) { return c.reply; });
        const ClientOptions options = optionsFor(agent.port(), 1000);
        const auto results = sweep(StatusSweep(options), {QStringLiteral("127.0.0.1")});
        ASSERT_EQ(results.size(), 1u);
        const Outcome expected{c.status, c.text};
        EXPECT_EQ(results.at(0), expected);
        const CommandResult hello = CommandClient(options).HelloTerm(QStringLiteral("127.0.0.1"));
        EXPECT_EQ((Outcome{hello.status, hello.reply}), expected);
        ASSERT_TRUE(agent.waitForConnections(2));
        // The screen's state is asked first, so an agent without screen
        // power answers only the status.
        EXPECT_EQ(agent.connections().value(0), QByteArray("SCR\r\nHLO\r\n"));
    }

    // Addresses that lead nowhere, and a name looked up first.
    const quint16 nowhere = closedPort();
    FakeAgent byName([](const Exchange&) { return FakeAgent::line("STB"); });
    const QStringList addresses{QStringLiteral("127.0.0.1"), QString(),
                                QStringLiteral("localhost")};
    const auto refused = sweep(StatusSweep(optionsFor(nowhere)), addresses.mid(0, 2));
    EXPECT_EQ(refused, (std::map<qsizetype, Outcome>{{0, {CommandStatus::NotAnswered, {}}},
                                                     {1, {CommandStatus::NotAnswered, {}}}}));
    const auto named = sweep(StatusSweep(optionsFor(byName.port())), addresses.mid(2));
    EXPECT_EQ(named, (std::map<qsizetype, Outcome>{{0, {CommandStatus::Succeeded, "STB"}}}));
}

class StatusSweepAgentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        quint16 port = 0;
        // Real agents on 127.0.0.11 ..., every other one playing, and
        // addresses where nothing listens on 127.0.0.31 ...
        for (int i = 0; i < 4; ++i) {
            auto agent = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.%1").arg(11 + i),
                                                         port, &error);
            ASSERT_NE(agent->port(), 0) << error.toStdString();
            port = agent->port();
            if (i % 2)
                agent->host().setStatus("WKG");
            m_addresses << agent->address();
            m_expected.push_back({CommandStatus::Succeeded, i % 2 ? "WKG" : "STB"});
            m_agents.push_back(std::move(agent));
            m_addresses << QStringLiteral("127.0.0.%1").arg(31 + i);
            m_expected.push_back({CommandStatus::NotAnswered, {}});
        }
        // The same terminal twice in the list is asked twice.
        m_addresses << m_addresses.first();
        m_expected.push_back(m_expected.front());
        m_options = optionsFor(port);
    }

    std::map<qsizetype, Outcome> expected() const
    {
        std::map<qsizetype, Outcome> byIndex;
        for (size_t i = 0; i < m_expected.size(); ++i)
            byIndex.emplace(qsizetype(i), m_expected[i]);
        return byIndex;
    }

    std::vector<std::unique_ptr<LoopbackAgent>> m_agents;
    QStringList m_addresses;
    std::vector<Outcome> m_expected;
    ClientOptions m_options;
};

TEST_F(StatusSweepAgentsTest, EveryTerminalGetsItsOwnResultWithOrWithoutABound)
{
    for (int bound : {0, 1, 3}) {
        SCOPED_TRACE(bound);
        StatusSweep pass(m_options);
        pass.setMaxInFlight(bound);
        EXPECT_EQ(sweep(pass, m_addresses), expected());
    }
    // "StatusQueries" is the bound.
    ClientOptions bounded = m_options;
    bounded.statusQueries = 2;
    EXPECT_EQ(StatusSweep(bounded).maxInFlight(), 2);
    EXPECT_EQ(StatusSweep(m_options).maxInFlight(), 0);
}

// Lowers the soft open-file limit for a test and puts it back.
class LoweredFileLimit {
public:
    explicit LoweredFileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

TEST_F(StatusSweepAgentsTest, MoreTerminalsThanDescriptorsRunInWavesAndSayItOnce)
{
    // The list five times over: 45 terminals.
    QStringList addresses;
    std::map<qsizetype, Outcome> wanted;
    for (int round = 0; round < 5; ++round) {
        for (size_t i = 0; i < m_expected.size(); ++i)
            wanted.emplace(addresses.size() + qsizetype(i), m_expected[i]);
        addresses += m_addresses;
    }
    ASSERT_EQ(sweep(StatusSweep(m_options), m_addresses), expected());
    testing::internal::CaptureStderr();
    const qint64 open = openDescriptorCount();
    ASSERT_GT(open, 0);
    const qint64 reserve = openFileLimit() - open - StatusSweep::spareDescriptors();

    std::map<qsizetype, Outcome> first;
    std::map<qsizetype, Outcome> second;
    std::map<qsizetype, Outcome> boundBelow;
    qint64 spare = 0;
    {
        // Room for about 20 connections at a time. The agents' threads
        // open and close descriptors of their own meanwhile, so the count
        // moves by a few.
        const LoweredFileLimit limit(rlim_t(open + reserve + 20));
        ASSERT_TRUE(limit.ok());
        spare = StatusSweep::spareDescriptors();
        const StatusSweep pass(m_options);
        first = sweep(pass, addresses);
        second = sweep(pass, addresses);
        // A bound below what the descriptors allow is the operator's
        // choice, not a shortage: nothing to say.
        StatusSweep bounded(m_options);
        bounded.setMaxInFlight(2);
        boundBelow = sweep(bounded, addresses);
    }
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_LE(spare, 30);
    EXPECT_GE(spare, 10);
    EXPECT_EQ(first, wanted);
    EXPECT_EQ(second, wanted);
    EXPECT_EQ(boundBelow, wanted);
    EXPECT_EQ(said.count(QStringLiteral("waves")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("%1 terminals").arg(addresses.size())))
        << said.toStdString();
}

TEST_F(StatusSweepAgentsTest, NoDescriptorLeftCountsEveryTerminalUnanswered)
{
    // The agents' threads are up and serving before descriptors run out.
    ASSERT_EQ(sweep(StatusSweep(m_options), m_addresses), expected());
    // The agents close their side of those exchanges on threads of their
    // own; a descriptor they free later would be a free one below the limit.
    for (const auto& agent : m_agents)
        for (int wait = 0; agent->connectionCount() > 0 && wait < 500; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::map<qsizetype, Outcome> results;
    {
        // The limit counts descriptor numbers: below the lowest free one
        // every number is taken.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        const LoweredFileLimit limit{rlim_t(lowestFree)};
        ASSERT_TRUE(limit.ok());
        results = sweep(StatusSweep(m_options), m_addresses);
    }
    ASSERT_EQ(results.size(), size_t(m_addresses.size()));
    for (const auto& [index, outcome] : results)
        EXPECT_EQ(outcome, (Outcome{CommandStatus::NotAnswered, {}})) << index;
    // With descriptors again, all is as before.
    EXPECT_EQ(sweep(StatusSweep(m_options), m_addresses), expected());
}

TEST(StatusSweepTest, CancelEndsAPassUnderWayWithoutResults)
{
    FakeAgent silent([](const Exchange&) { return FakeAgent::Silent; });
    StatusSweep pass(optionsFor(silent.port(), 30000));
    std::atomic<int> results{0};
    std::thread running([&] {
        pass.run({QStringLiteral("127.0.0.1")},
                 [&](qsizetype, const CommandResult&, std::optional<wire::ScreenState>) { ++results; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pass.cancel();
    running.join();
    EXPECT_EQ(results, 0);
    pass.run({QStringLiteral("127.0.0.1")}, [&](qsizetype, const CommandResult&, std::optional<wire::ScreenState>) { ++results; });
    EXPECT_EQ(results, 0);
}

TEST(OpenFilesTest, LimitIsRaisedToWhatTheSystemAllows)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 256)
        GTEST_SKIP() << "hard limit too low to lower";
    const LoweredFileLimit lowered(200);
    ASSERT_TRUE(lowered.ok());
    EXPECT_EQ(openFileLimit(), 200);
    const qint64 raised = raiseOpenFileLimit();
    EXPECT_GT(raised, 200);
    EXPECT_EQ(raised, openFileLimit());
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= (rlim_t(1) << 20)) {
        EXPECT_EQ(raised, qint64(limit.rlim_max));
    }
}

} // namespace
} // namespace quorvel::test

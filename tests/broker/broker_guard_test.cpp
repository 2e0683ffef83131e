// What one account of the broker can do to others, against a real mosquitto
// with the shipped configuration and ACL: messages too large, retained
// messages where none belong, a client id taken over, two agents with one
// Id; and the console's own checks (the dialog's probe, a cancelled link).
#include "agent/brokerserver.h"
#include "broker/mqttclient.h"
#include "broker/tunnellink.h"
#include "client/brokersession.h"
#include "client/brokerstatuswatch.h"
#include "client/commandclient.h"
#include "client/termscreenshot.h"
#include "tests/broker/mosquittobroker.h"
#include "tests/terminals/loopbackagent.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>
#include <thread>

using namespace quorvel;

namespace
{

using Event = MqttClient::Event;
using Kind = MqttClient::Event::Kind;

// Takes the client's events until one matches or the time is up.
bool waitFor(MqttClient& client, const std::function<bool(const Event&)>& match,
             int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool found = false;
        for (const Event& e : client.takeEvents())
            found = found || match(e);
        if (found)
            return true;
        if (!client.waitForEvents(deadline))
            return false;
    }
}

bool eventually(const std::function<bool()>& holds, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!holds()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The process's resident memory in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The words a status watch handed on, in order.
class WordLog
{
public:
    BrokerStatusWatch::Handler handler()
    {
        return [this](const QString& id, const QByteArray& word) {
            std::lock_guard lock(m_mutex);
            m_words.append({id, word});
        };
    }
    QList<std::pair<QString, QByteArray>> words() const
    {
        std::lock_guard lock(m_mutex);
        return m_words;
    }
    bool saw(const QString& id, const QByteArray& word) const
    {
        return words().contains(std::pair{id, word});
    }

private:
    mutable std::mutex m_mutex;
    QList<std::pair<QString, QByteArray>> m_words;
};

class BrokerGuard : public ::testing::Test
{
protected:
    void SetUp() override { setUpBroker(QStringLiteral(QUORVEL_BROKER_CONF)); }
    void setUpBroker(const QString& conf)
    {
        QString error;
        ASSERT_TRUE(m_broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP), conf,
                                   {QStringLiteral("hall"), QStringLiteral("lobby")},
                                   {QStringLiteral("desk")}, &error))
            << error.toStdString();
    }

    BrokerSettings account(const QString& name) const { return m_broker.account(name); }

    // A bare connection of `name`'s account under `clientId`, as any
    // program holding that account could make.
    std::unique_ptr<MqttClient> raw(const QString& name, const QString& clientId,
                                    qsizetype payloadLimit = TunnelLink::MaxMessageBytes)
    {
        auto client = std::make_unique<MqttClient>(account(name));
        client->setPayloadLimit([payloadLimit](const QString&) { return payloadLimit; });
        QString error;
        if (!client->start(clientId, std::nullopt, false, &error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        if (!waitFor(*client, [](const Event& e) { return e.kind == Kind::Connected; })) {
            ADD_FAILURE() << "not connected: " << client->lastError().toStdString();
            return nullptr;
        }
        return client;
    }

    // true once the broker took the message or cut the client off (`cut`).
    static bool publishAndWait(MqttClient& client, const QString& topic, const QByteArray& payload,
                               bool retain, bool* cut = nullptr)
    {
        int id = -1;
        if (!client.publish(topic, payload, retain, &id))
            return false;
        bool lost = false;
        const bool ended = waitFor(client, [&](const Event& e) {
            lost = lost || e.kind == Kind::Lost;
            return (e.kind == Kind::Published && e.id == id) || e.kind == Kind::Lost;
        });
        if (cut)
            *cut = lost;
        return ended;
    }

    std::unique_ptr<BrokerStatusWatch> watch(WordLog& log)
    {
        auto w = std::make_unique<BrokerStatusWatch>(account(QStringLiteral("desk")));
        w->setHandler(log.handler());
        QString error;
        if (!w->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        if (!eventually([&] { return w->connected(); }))
            ADD_FAILURE() << "the watch did not connect";
        return w;
    }

    // Retained messages with a payload left under the reply topics.
    int retainedReplies()
    {
        auto look = raw(QStringLiteral("desk"), QStringLiteral("look-") + QString::number(++m_looks));
        if (!look)
            return -1;
        int id = -1;
        look->subscribe(QStringLiteral("quorvel/+/rep/#"), &id, 0);
        int retained = 0;
        const QDeadlineTimer deadline(1500);
        while (look->waitForEvents(deadline))
            for (const Event& e : look->takeEvents())
                retained += (e.kind == Kind::Message || e.kind == Kind::Oversized) && e.retained &&
                            e.size > 0;
        return retained;
    }

    test::MosquittoBroker m_broker;
    int m_looks = 0;
};

TEST_F(BrokerGuard, MessagesPastATunnelMessageNeverReachAConsoleAndJunkIsNoStatusWord)
{
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    WordLog log;
    auto w = watch(log);
    ASSERT_TRUE(eventually([&] { return log.saw(QStringLiteral("hall"), "STB"); }));

    // A link of the console's own, open to hall.
    auto session = BrokerSession::acquire(account(QStringLiteral("desk")), &error);
    ASSERT_TRUE(session) << error.toStdString();

    struct Case {
        const char* name;
        qsizetype size;
        bool delivered;    // reaches the link
        bool breaksLink;   // the link ends, saying the message was too large
        bool publisherCut; // the broker cuts the account off
    };
    const Case cases[] = {
        {"1 byte", 1, true, false, false},
        {"a tunnel message", TunnelLink::MaxMessageBytes, true, false, false},
        {"one byte more", TunnelLink::MaxMessageBytes + 1, false, true, false},
        {"10 MiB", 10 * 1024 * 1024, false, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = QStringLiteral("guard%1").arg(++n);
        auto inbox = session->openLink(QStringLiteral("hall"), link, QDeadlineTimer(10000), &error);
        ASSERT_TRUE(inbox) << error.toStdString();
        // hall's account, which may write its own status and replies.
        const QString status = account(QStringLiteral("hall")).statusTopic(QStringLiteral("hall"));
        const QString reply =
            account(QStringLiteral("hall")).replyTopic(QStringLiteral("hall"), link);
        const QByteArray junk(c.size, 'j');
        for (const auto& [topic, retain] : {std::pair{status, true}, std::pair{reply, false}}) {
            auto intruder = raw(QStringLiteral("hall"), QStringLiteral("hall-junk-%1").arg(n));
            ASSERT_TRUE(intruder);
            bool cut = false;
            ASSERT_TRUE(publishAndWait(*intruder, topic, junk, retain, &cut));
            cut = cut || waitFor(
                             *intruder, [](const Event& e) { return e.kind == Kind::Lost; }, 1000);
            EXPECT_EQ(cut, c.publisherCut) << topic.toStdString();
        }

        // A word behind the junk, from a connection that stands: once it is
        // seen, the junk before it was judged.
        auto word = raw(QStringLiteral("hall"), QStringLiteral("hall-word-%1").arg(n));
        ASSERT_TRUE(word);
        const QByteArray next = n % 2 ? "WKG" : "STB";
        ASSERT_TRUE(publishAndWait(*word, status, next, true));
        ASSERT_TRUE(eventually([&] { return log.words().last().second == next; }));
        for (const auto& [id, seen] : log.words())
            EXPECT_TRUE(BrokerSettings::isStatusWord(seen)) << seen.size() << " bytes taken";
        EXPECT_EQ(w->word(QStringLiteral("hall")), std::optional<QByteArray>(next));

        inbox->wait(QDeadlineTimer(c.delivered || c.breaksLink ? 10000 : 1000));
        bool lost = false;
        QString why;
        const std::deque<QByteArray> got = inbox->take(&lost, &why);
        EXPECT_EQ(got.size(), c.delivered ? 1u : 0u);
        if (c.delivered && !got.empty()) {
            EXPECT_EQ(got.front().size(), c.size);
        }
        EXPECT_EQ(lost, c.breaksLink) << why.toStdString();
        session->closeLink(QStringLiteral("hall"), link, std::nullopt);
    }
    // The agent is reached as before.
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    EXPECT_TRUE(CommandClient(options).HelloTerm(QStringLiteral("mqtt:hall")).succeeded());
}

// A broker configured before the packet limit, which passes a huge message
// on.
class BrokerGuardWithoutPacketLimit : public BrokerGuard
{
protected:
    void SetUp() override
    {
        QFile shipped(QStringLiteral(QUORVEL_BROKER_CONF));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray conf = shipped.readAll();
        conf.replace("max_packet_size", "#max_packet_size");
        const QString old = m_tmp.filePath(QStringLiteral("old.conf"));
        QFile out(old);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(conf);
        out.close();
        setUpBroker(old);
    }
    QTemporaryDir m_tmp;
};

// The console keeps nothing of a huge status message, whatever the broker
// lets through.
TEST_F(BrokerGuardWithoutPacketLimit, AHugeStatusMessageIsNotKept)
{
    WordLog log;
    auto w = watch(log);
    QString error;
    auto session = BrokerSession::acquire(account(QStringLiteral("desk")), &error);
    ASSERT_TRUE(session) << error.toStdString();
    // The session is subscribed to every status once a link was asked for
    // (to a terminal never heard of: the link is open, untried).
    EXPECT_TRUE(session->openLink(QStringLiteral("nobody"), QStringLiteral("x"),
                                  QDeadlineTimer(10000), &error))
        << error.toStdString();
    session->closeLink(QStringLiteral("nobody"), QStringLiteral("x"), std::nullopt);
    const qint64 before = residentKiB();
    {
        auto intruder = raw(QStringLiteral("hall"), QStringLiteral("hall-huge"));
        ASSERT_TRUE(intruder);
        const QString status = account(QStringLiteral("hall")).statusTopic(QStringLiteral("hall"));
        ASSERT_TRUE(publishAndWait(*intruder, status, QByteArray(64 * 1024 * 1024, 'h'), true));
        ASSERT_TRUE(publishAndWait(*intruder, status, "WKG", false));
        ASSERT_TRUE(eventually([&] { return log.saw(QStringLiteral("hall"), "WKG"); }, 60000));
        intruder->stop();
    }
    // The session heard it too: its status word is now WKG, the huge one
    // before it was dropped unread.
    int tries = 0;
    EXPECT_TRUE(eventually([&] {
        return session->openLink(QStringLiteral("hall"), QStringLiteral("y%1").arg(++tries),
                                 QDeadlineTimer(10000), &error) != nullptr;
    }, 60000)) << "hall's word is WKG: " << error.toStdString();
    const qint64 grown = residentKiB() - before;
    std::cout << "resident memory grew by " << grown / 1024 << " MiB" << std::endl;
    EXPECT_LT(grown, 24 * 1024) << "a 64 MiB message is kept somewhere";
    EXPECT_EQ(log.words().size(), 1);
}

TEST_F(BrokerGuard, RetainedMessagesLeftOnReplyTopicsAreCleared)
{
    auto intruder = raw(QStringLiteral("hall"), QStringLiteral("hall-planter"));
    ASSERT_TRUE(intruder);
    for (const char* topic : {"quorvel/hall/rep/a", "quorvel/hall/rep/b/c", "quorvel/hall/rep/d"})
        ASSERT_TRUE(publishAndWait(*intruder, QString::fromLatin1(topic),
                                   QByteArray(100 * 1024, 'r'), true));
    intruder->stop();
    ASSERT_EQ(retainedReplies(), 3);

    WordLog log;
    auto w = watch(log);
    EXPECT_TRUE(eventually([&] { return retainedReplies() == 0; }, 20000));

    // And on a link's own topic, the session clears what it finds.
    intruder = raw(QStringLiteral("hall"), QStringLiteral("hall-planter2"));
    ASSERT_TRUE(intruder);
    ASSERT_TRUE(publishAndWait(*intruder, QStringLiteral("quorvel/hall/rep/mine"), "stale", true));
    ASSERT_TRUE(publishAndWait(*intruder, QStringLiteral("quorvel/hall/status"), "STB", true));
    QString error;
    auto session = BrokerSession::acquire(account(QStringLiteral("desk")), &error);
    ASSERT_TRUE(session);
    auto inbox = session->openLink(QStringLiteral("hall"), QStringLiteral("mine"),
                                   QDeadlineTimer(10000), &error);
    ASSERT_TRUE(inbox) << error.toStdString();
    EXPECT_FALSE(inbox->wait(QDeadlineTimer(1000))) << "a stale message is no reply";
    EXPECT_TRUE(eventually([&] { return retainedReplies() == 0; }));
}

TEST_F(BrokerGuard, AnotherAccountUnderTheAgentsOldClientIdLeavesItOnLine)
{
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    WordLog log;
    auto w = watch(log);
    ASSERT_TRUE(eventually([&] { return log.saw(QStringLiteral("hall"), "STB"); }));
    EXPECT_TRUE(server.clientId().startsWith(QStringLiteral("quorvel-terminal-hall-")));
    EXPECT_GE(server.clientId().size(), QStringLiteral("quorvel-terminal-hall-").size() + 16);

    // lobby's account takes the id an agent used to have, and stays.
    auto intruder = raw(QStringLiteral("lobby"), QStringLiteral("quorvel-terminal-hall"));
    ASSERT_TRUE(intruder);
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    const CommandClient client(options);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded()) << i;
        QThread::msleep(300);
    }
    EXPECT_FALSE(log.saw(QStringLiteral("hall"), BrokerSettings::OfflineWord));
    EXPECT_TRUE(server.connected());
    EXPECT_FALSE(waitFor(*intruder, [](const Event& e) { return e.kind == Kind::Lost; }, 500))
        << "the intruder was not pushed off either: the ids differ";
}

// Should the agent's client id leak (a broker's log), a client under it
// and the agent take it from each other: the agent says so in its journal.
TEST_F(BrokerGuard, AnAgentPushedOffAgainAndAgainWritesItToItsJournal)
{
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    std::mutex mutex;
    QStringList journal;
    server.setJournal([&](const QString& kind, const QString& subject, const QString& detail) {
        std::lock_guard lock(mutex);
        journal << kind + u'|' + subject + u'|' + detail;
    });
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(eventually([&] { return server.connected(); }));
    for (int i = 0; i < 3; ++i) {
        auto intruder = raw(QStringLiteral("lobby"), server.clientId());
        ASSERT_TRUE(intruder);
        // The agent comes back after its pause and pushes the intruder off.
        EXPECT_TRUE(waitFor(*intruder, [](const Event& e) { return e.kind == Kind::Lost; }));
        ASSERT_TRUE(eventually([&] { return server.connected(); }));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(journal.size(), 1) << journal.join(u'\n').toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("duplicate|hall|"))) << journal[0].toStdString();
}

TEST_F(BrokerGuard, TwoAgentsWithOneIdEachWriteItToTheirJournal)
{
    struct Twin {
        test::LoopbackAgent agent;
        std::unique_ptr<BrokerServer> server;
        std::mutex mutex;
        QStringList journal;
    };
    auto startTwin = [&](Twin& twin) {
        twin.server = std::make_unique<BrokerServer>(
            twin.agent.context(), account(QStringLiteral("hall")), ServerLimits{});
        twin.server->setJournal(
            [&twin](const QString& kind, const QString& subject, const QString& detail) {
                std::lock_guard lock(twin.mutex);
                twin.journal << kind + u'|' + subject + u'|' + detail;
            });
        QString error;
        ASSERT_TRUE(twin.server->start(&error)) << error.toStdString();
    };
    auto journal = [](Twin& twin) {
        std::lock_guard lock(twin.mutex);
        return twin.journal;
    };
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    const CommandClient client(options);

    // One agent, stopped and started again: its earlier run is no twin.
    Twin first;
    startTwin(first);
    ASSERT_TRUE(eventually([&] { return client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded(); }));
    first.server.reset();
    startTwin(first);
    ASSERT_TRUE(eventually([&] { return client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded(); }));
    QThread::msleep(1000);
    EXPECT_EQ(journal(first), QStringList());

    // A clone with the same Id and account.
    Twin second;
    startTwin(second);
    ASSERT_TRUE(eventually([&] { return !journal(first).isEmpty() && !journal(second).isEmpty(); }))
        << "first: " << journal(first).join(u'\n').toStdString()
        << " second: " << journal(second).join(u'\n').toStdString();
    for (Twin* twin : {&first, &second}) {
        const QStringList lines = journal(*twin);
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("duplicate|hall|")));
        Twin* other = twin == &first ? &second : &first;
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(other->server->mark())));
    }
    // Both stay connected: neither pushes the other off.
    QThread::msleep(1500);
    EXPECT_TRUE(first.server->connected());
    EXPECT_TRUE(second.server->connected());
    EXPECT_EQ(journal(first).size(), 1);
    EXPECT_EQ(journal(second).size(), 1);
}

TEST_F(BrokerGuard, TheDialogsTestProvesTheAccountMayRead)
{
    // No terminal yet: proven by a message of the probe's own.
    EXPECT_EQ(BrokerStatusWatch::probe(account(QStringLiteral("desk")), 15000), QString());
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    ASSERT_TRUE(eventually(
        [&] { return CommandClient(options).HelloTerm(QStringLiteral("mqtt:hall")).succeeded(); }));
    EXPECT_EQ(BrokerStatusWatch::probe(account(QStringLiteral("desk")), 15000), QString());

    // A terminal's account reads no status and no reply of others: the
    // broker grants its subscriptions all the same.
    const QString refused = BrokerStatusWatch::probe(account(QStringLiteral("lobby")), 15000);
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_TRUE(refused.contains(QStringLiteral("lobby"))) << refused.toStdString();
}

TEST_F(BrokerGuard, CancelReachesALinkWhoseBrokerNeverAnswers)
{
    // A port that takes connections and never says a word of TLS.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    BrokerSettings settings = account(QStringLiteral("desk"));
    settings.url = QStringLiteral("mqtts://127.0.0.1:%1").arg(silent.serverPort());
    const QString hall = QStringLiteral("mqtt:hall");
    // The flag in the options, and the flag some exchanges take apart from
    // them (the options' own then never raised).
    using Exchange = std::function<bool(const ClientOptions&, const CancelFlag&)>;
    const struct {
        const char* name;
        bool inOptions;
        Exchange exchange;
    } cases[] = {
        {"hello", true,
         [&](const ClientOptions& o, const CancelFlag&) {
             return CommandClient(o).HelloTerm(hall).succeeded();
         }},
        {"play record", false,
         [&](const ClientOptions& o, const CancelFlag& cancel) {
             QList<PlayRecord> records;
             return CommandClient(o)
                 .GetPlayLog(hall, {QDateTime::currentDateTime().addDays(-1), {}}, records,
                             nullptr, cancel)
                 .succeeded();
         }},
        {"faults", false,
         [&](const ClientOptions& o, const CancelFlag& cancel) {
             QList<FaultRecord> records;
             return CommandClient(o)
                 .GetFaults(hall, {QDateTime::currentDateTime().addDays(-1), {}}, records, cancel)
                 .succeeded();
         }},
        {"screenshot", false,
         [&](const ClientOptions& o, const CancelFlag& cancel) {
             return TermScreenshot::take(o, hall, 0, cancel).taken();
         }},
    };
    for (const auto& c : cases) {
        ClientOptions options;
        options.broker = settings;
        options.replyTimeoutMs = 30000;
        const CancelFlag cancel = CancelFlag::create();
        if (c.inOptions)
            options.cancel = cancel;
        bool succeeded = true;
        QElapsedTimer took;
        took.start();
        std::thread round([&] { succeeded = c.exchange(options, cancel); });
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 1000) {
            silent.waitForNewConnection(50);
            while (QTcpSocket* s = silent.nextPendingConnection())
                held.emplace_back(s);
        }
        cancel.cancel();
        round.join();
        EXPECT_LT(took.elapsed(), 6000) << c.name << ": cancelled at 1 s";
        EXPECT_FALSE(succeeded) << c.name;
    }
    // The links share one session to the broker while it connects.
    EXPECT_FALSE(held.empty()) << "the link did try the port";
}

} // namespace

namespace
{

// A broker set up before the presence topic: its ACL lets no agent publish
// there, and mosquitto cuts off a client that publishes where it may not.
TEST_F(BrokerGuard, AnAgentUnderAnOlderAclStaysConnected)
{
    m_broker.stop();
    const QString aclPath = m_broker.etc() + QStringLiteral("/acl");
    QFile acl(aclPath);
    ASSERT_TRUE(acl.open(QIODevice::ReadOnly));
    QByteArray lines = acl.readAll();
    acl.close();
    ASSERT_TRUE(lines.contains("quorvel/%u/agent"));
    lines.replace("pattern readwrite quorvel/%u/agent", "");
    ASSERT_TRUE(acl.open(QIODevice::WriteOnly | QIODevice::Truncate));
    acl.write(lines);
    acl.close();
    QString error;
    ASSERT_TRUE(m_broker.start(&error)) << error.toStdString();

    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    std::mutex mutex;
    QStringList reports;
    server.setReport([&](const QString& line) {
        std::lock_guard lock(mutex);
        reports << line;
    });
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    const CommandClient client(options);
    ASSERT_TRUE(eventually([&] { return client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded(); }));
    QThread::msleep(4000);
    EXPECT_TRUE(client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded());
    // The first announcement costs one connection; none after it.
    EXPECT_LE(m_broker.log().count(QStringLiteral(" as quorvel-terminal-hall-")), 2)
        << m_broker.log().toStdString();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(reports.join(u'\n').contains(QStringLiteral("/agent"))) << reports.join(u'\n').toStdString();
}

} // namespace

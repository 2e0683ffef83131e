// The broker connection itself against a real mosquitto of the test's own:
// descriptors past 1023, a broker that dies and comes back, a clean stop.
#include "broker/mqttclient.h"
#include "tests/broker/mosquittobroker.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace
{

using Event = MqttClient::Event;
using Kind = MqttClient::Event::Kind;

// Takes the client's events until one matches or the time is up; all the
// events taken are kept in `seen`.
bool waitFor(MqttClient& client, const std::function<bool(const Event&)>& match,
             std::vector<Event>* seen = nullptr, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool found = false;
        for (Event& e : client.takeEvents()) {
            found = found || match(e);
            if (seen)
                seen->push_back(std::move(e));
        }
        if (found)
            return true;
        if (!client.waitForEvents(deadline))
            return false;
    }
}

bool waitForKind(MqttClient& client, Kind kind, std::vector<Event>* seen = nullptr)
{
    return waitFor(
        client, [kind](const Event& e) { return e.kind == kind; }, seen);
}

qsizetype count(const std::vector<Event>& events, Kind kind)
{
    return std::ranges::count_if(events, [kind](const Event& e) { return e.kind == kind; });
}

// Descriptors held open (on /dev/null) until the lowest free number is
// past `above`, as in a console polling a thousand terminals at once.
class HeldDescriptors
{
public:
    explicit HeldDescriptors(int above)
    {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0)
            return;
        m_fds.push_back(null);
        for (;;) {
            const int fd = ::fcntl(null, F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return;
            m_fds.push_back(fd);
            if (fd > above)
                return;
        }
    }
    ~HeldDescriptors()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    HeldDescriptors(const HeldDescriptors&) = delete;
    HeldDescriptors& operator=(const HeldDescriptors&) = delete;

    // The number the next descriptor opened gets.
    static int next()
    {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return fd;
    }

private:
    std::vector<int> m_fds;
};

class MqttClientRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                                   QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                                   {QStringLiteral("desk")}, &error))
            << error.toStdString();
    }

    std::unique_ptr<MqttClient> connected(const QString& clientId, bool reconnect,
                                          const std::optional<MqttClient::Will>& will = {})
    {
        auto client = std::make_unique<MqttClient>(m_broker.account(QStringLiteral("desk")));
        QString error;
        if (!client->start(clientId, will, reconnect, &error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        std::vector<Event> seen;
        if (!waitForKind(*client, Kind::Connected, &seen)) {
            ADD_FAILURE() << "not connected: " << client->lastError().toStdString();
            return nullptr;
        }
        return client;
    }

    // Subscribes to `filter`, publishes to `topic` and reads it back.
    static void roundTrip(MqttClient& client, const QString& filter, const QString& topic,
                          const QByteArray& payload)
    {
        int subscription = -1;
        ASSERT_TRUE(client.subscribe(filter, &subscription));
        ASSERT_TRUE(waitFor(client, [&](const Event& e) {
            return e.kind == Kind::Subscribed && e.id == subscription && e.granted;
        }));
        ASSERT_TRUE(client.publish(topic, payload));
        ASSERT_TRUE(waitFor(client, [&](const Event& e) {
            return e.kind == Kind::Message && e.topic == topic && e.payload == payload;
        }));
    }

    test::MosquittoBroker m_broker;
};

TEST_F(MqttClientRoad, ASocketPastDescriptor1023CarriesMessagesBothWays)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 1100)
        GTEST_SKIP() << "the hard limit of descriptors is " << limit.rlim_max;
    const rlimit before = limit;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 4096 : limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    {
        const HeldDescriptors held(1100);
        ASSERT_GT(HeldDescriptors::next(), 1100);

        auto client = connected(QStringLiteral("many-descriptors"), false);
        ASSERT_TRUE(client);
        roundTrip(*client, QStringLiteral("quorvel/hall/req/+"),
                  QStringLiteral("quorvel/hall/req/one"), "HLO\r\n");

        // After an unsubscribe nothing more comes from that filter: a
        // message behind it on a filter still held comes alone.
        roundTrip(*client, QStringLiteral("quorvel/lobby/req/+"),
                  QStringLiteral("quorvel/lobby/req/one"), "first");
        ASSERT_TRUE(client->unsubscribe(QStringLiteral("quorvel/hall/req/+")));
        ASSERT_TRUE(client->publish(QStringLiteral("quorvel/hall/req/two"), "not wanted"));
        ASSERT_TRUE(client->publish(QStringLiteral("quorvel/lobby/req/two"), "last"));
        std::vector<Event> seen;
        ASSERT_TRUE(waitFor(
            *client, [](const Event& e) { return e.kind == Kind::Message && e.payload == "last"; },
            &seen));
        EXPECT_EQ(count(seen, Kind::Message), 1);
        client->stop();
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(MqttClientRoad, ABrokerThatDiesIsReportedOnceAndReconnectingClientsComeBack)
{
    auto staying = connected(QStringLiteral("staying"), true);
    auto once = connected(QStringLiteral("once"), false);
    ASSERT_TRUE(staying && once);

    ASSERT_GT(m_broker.pid(), 0);
    ::kill(pid_t(m_broker.pid()), SIGKILL);
    m_broker.stop();
    std::vector<Event> seenOnce;
    ASSERT_TRUE(waitForKind(*staying, Kind::Lost));
    ASSERT_TRUE(waitForKind(*once, Kind::Lost, &seenOnce));
    EXPECT_FALSE(seenOnce.back().reason.isEmpty());

    QString error;
    ASSERT_TRUE(m_broker.start(&error)) << error.toStdString();
    std::vector<Event> seenStaying;
    ASSERT_TRUE(waitForKind(*staying, Kind::Connected, &seenStaying))
        << staying->lastError().toStdString();
    roundTrip(*staying, QStringLiteral("quorvel/hall/status"),
              QStringLiteral("quorvel/hall/status"), "STB");

    // The other one said its loss once and stays off: its first attempt
    // would have been as soon as the reconnecting one's.
    for (Event& e : once->takeEvents())
        seenOnce.push_back(std::move(e));
    EXPECT_EQ(count(seenOnce, Kind::Lost), 1);
    EXPECT_EQ(count(seenOnce, Kind::Connected), 0);
    once->stop();
    staying->stop();
}

TEST_F(MqttClientRoad, StopSendsWhatIsQueuedAndLeavesNoLastWill)
{
    auto watcher = connected(QStringLiteral("watcher"), false);
    ASSERT_TRUE(watcher);
    roundTrip(*watcher, QStringLiteral("quorvel/hall/#"), QStringLiteral("quorvel/hall/rep/x"),
              "ready");

    auto leaving = connected(QStringLiteral("leaving"), true,
                             MqttClient::Will{QStringLiteral("quorvel/hall/status"), "OFF"});
    ASSERT_TRUE(leaving);
    constexpr int Messages = 200;
    const QByteArray block(20000, 'b');
    for (int i = 0; i < Messages; ++i)
        ASSERT_TRUE(leaving->publish(QStringLiteral("quorvel/hall/rep/%1").arg(i), block));
    leaving->stop();
    std::vector<Event> seen;
    EXPECT_TRUE(waitFor(
        *watcher,
        [&](const Event& e) {
            return e.kind == Kind::Message &&
                   e.topic == QStringLiteral("quorvel/hall/rep/%1").arg(Messages - 1);
        },
        &seen));
    // The broker sends a will at once when the connection is not ended
    // cleanly; a message behind it shows none came.
    ASSERT_TRUE(watcher->publish(QStringLiteral("quorvel/hall/rep/end"), "end"));
    EXPECT_TRUE(waitFor(
        *watcher, [](const Event& e) { return e.kind == Kind::Message && e.payload == "end"; },
        &seen));
    EXPECT_EQ(count(seen, Kind::Message), Messages + 1);
    for (const Event& e : seen)
        EXPECT_NE(e.topic, QStringLiteral("quorvel/hall/status"));
    watcher->stop();
}

TEST_F(MqttClientRoad, ARefusedConnectionSaysWhyWithoutAnEvent)
{
    // Nobody listens there: the refusal comes before TLS begins.
    BrokerSettings settings = m_broker.account(QStringLiteral("desk"));
    settings.url = QStringLiteral("mqtts://127.0.0.1:%1").arg(test::MosquittoBroker::freePort());
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "reconnecting" : "once");
        MqttClient client(settings);
        QString error;
        if (!client.start(QStringLiteral("refused"), std::nullopt, reconnect, &error)) {
            EXPECT_TRUE(error.toLower().contains(QStringLiteral("refused"))) << error.toStdString();
            continue;
        }
        std::vector<Event> seen;
        for (int i = 0; i < 100 && client.lastError().isEmpty(); ++i)
            waitFor(
                client, [](const Event&) { return false; }, &seen, 100);
        EXPECT_TRUE(client.lastError().toLower().contains(QStringLiteral("refused")))
            << client.lastError().toStdString();
        // As a failed TLS handshake: no event, the owner asks for the reason.
        EXPECT_EQ(count(seen, Kind::Connected), 0);
        EXPECT_EQ(count(seen, Kind::Refused), 0);
        client.stop();
    }
}

// A cluster's nodes as a list: a client connects to the first that answers,
// passing over an address nobody listens on and one that takes the
// connection and never answers; a reconnecting client moves on when its node
// goes; one that does not reconnect says why once every address failed.
TEST_F(MqttClientRoad, SeveralAddressesTheFirstThatAnswersAndTheNextWhenItGoes)
{
    test::MosquittoBroker second;
    QString error;
    ASSERT_TRUE(second.setUpBeside(m_broker, &error)) << error.toStdString();
    const QString nobody =
        QStringLiteral("mqtts://127.0.0.1:%1").arg(test::MosquittoBroker::freePort());
    BrokerSettings settings = m_broker.account(QStringLiteral("desk"));
    settings.url = nobody + u',' + m_broker.url() + QStringLiteral(" , ") + second.url();

    MqttClient staying(settings);
    ASSERT_TRUE(staying.start(QStringLiteral("several-staying"), std::nullopt, true, &error))
        << error.toStdString();
    std::vector<Event> seen;
    ASSERT_TRUE(waitForKind(staying, Kind::Connected, &seen)) << staying.lastError().toStdString();
    EXPECT_EQ(count(seen, Kind::Lost), 0) << "a failed attempt with addresses left is no loss";
    EXPECT_TRUE(m_broker.log().contains(QStringLiteral("several-staying")));
    EXPECT_FALSE(second.log().contains(QStringLiteral("several-staying")));

    m_broker.stop();
    ASSERT_TRUE(waitForKind(staying, Kind::Lost));
    ASSERT_TRUE(waitFor(
        staying, [](const Event& e) { return e.kind == Kind::Connected; }, nullptr, 60000))
        << staying.lastError().toStdString();
    EXPECT_TRUE(second.log().contains(QStringLiteral("several-staying")));
    roundTrip(staying, QStringLiteral("quorvel/hall/status"), QStringLiteral("quorvel/hall/status"),
              "STB");
    staying.stop();

    // Once only: two addresses that fail, then the one that answers.
    {
        MqttClient once(settings);
        ASSERT_TRUE(once.start(QStringLiteral("several-once"), std::nullopt, false, &error))
            << error.toStdString();
        seen.clear();
        ASSERT_TRUE(waitForKind(once, Kind::Connected, &seen)) << once.lastError().toStdString();
        EXPECT_EQ(count(seen, Kind::Lost), 0);
        once.stop();
    }

    // A node that takes the connection and says nothing is given up after a
    // while for the next.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    settings.url = QStringLiteral("mqtts://127.0.0.1:%1,").arg(silent.serverPort()) + second.url();
    {
        MqttClient patient(settings);
        ASSERT_TRUE(patient.start(QStringLiteral("several-silent"), std::nullopt, false, &error))
            << error.toStdString();
        EXPECT_TRUE(waitFor(
            patient, [](const Event& e) { return e.kind == Kind::Connected; }, nullptr,
            (MqttClient::AttemptSeconds + 20) * 1000))
            << patient.lastError().toStdString();
        patient.stop();
    }

    // None answers: the reason comes once the last address failed.
    second.stop();
    settings.url = nobody + u',' + second.url();
    MqttClient lost(settings);
    if (lost.start(QStringLiteral("several-lost"), std::nullopt, false, &error)) {
        for (int i = 0; i < 100 && lost.lastError().isEmpty(); ++i)
            waitFor(
                lost, [](const Event&) { return false; }, &seen, 100);
        EXPECT_TRUE(lost.lastError().toLower().contains(QStringLiteral("refused")))
            << lost.lastError().toStdString();
        lost.stop();
    } else {
        EXPECT_TRUE(error.toLower().contains(QStringLiteral("refused"))) << error.toStdString();
    }
}

} // namespace

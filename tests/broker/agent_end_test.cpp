// How an agent's end reaches the broker and the next agent: a real agent
// behind a real mosquitto, with real players on an X server of the test's
// own, killed as a crash would end it.
#include "broker/mqttclient.h"
#include "client/commandclient.h"
#include "core/processtree.h"
#include "core/textcodec.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"
#include "tests/broker/mosquittobroker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::test
{
namespace
{

const QString Template =
    QStringLiteral("[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
                   "[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\n"
                   "Rectangle=100,120,500,420\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                   "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=32768\r\n"
                   "Source_0=[T]大厅\r\n");

// The sockets a process holds, by their inode.
QSet<QString> socketsOf(qint64 pid)
{
    QSet<QString> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const qsizetype at = target.indexOf(QLatin1StringView("socket:["));
        if (at >= 0)
            sockets.insert(target.mid(at));
    }
    return sockets;
}

// Running, not merely waiting to be reaped.
bool alive(qint64 pid)
{
    const auto stat = readProcessStat(pid);
    return stat && !stat->ended();
}

// The last word on a terminal's status topic, as a console's account hears
// it.
class StatusListener
{
public:
    StatusListener(const BrokerSettings& account, const QString& topic)
        : m_client(account), m_topic(topic)
    {
    }
    bool start(QString* error)
    {
        if (!m_client.start(QStringLiteral("agent-end-test"), std::nullopt, false, error))
            return false;
        int id = 0;
        return waitFor([](const MqttClient::Event& e) {
                   return e.kind == MqttClient::Event::Kind::Connected;
               }) &&
               m_client.subscribe(m_topic, &id, 0);
    }
    // Waits until the status word is `word`.
    bool waitForWord(const QByteArray& word, int timeoutMs)
    {
        if (m_last == word)
            return true;
        return waitFor(
            [&](const MqttClient::Event& e) {
                return e.kind == MqttClient::Event::Kind::Message && e.topic == m_topic &&
                       e.payload == word;
            },
            timeoutMs);
    }
    ~StatusListener() { m_client.stop(); }

private:
    template <typename Match> bool waitFor(Match match, int timeoutMs = 15000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            bool found = false;
            for (const MqttClient::Event& e : m_client.takeEvents()) {
                if (e.kind == MqttClient::Event::Kind::Message && e.topic == m_topic)
                    m_last = e.payload;
                found = found || match(e);
            }
            if (found)
                return true;
            if (!m_client.waitForEvents(deadline))
                return false;
        }
    }

    MqttClient m_client;
    QString m_topic;
    QByteArray m_last;
};

TEST(AgentEnd, AKilledAgentsWillGoesOutAtOnceAndTheNextAgentEndsThePlayersItLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    MosquittoBroker broker;
    ASSERT_TRUE(broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                             QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                             {QStringLiteral("desk")}, &error))
        << error.toStdString();
    XvfbServer server;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    // A keep-alive of a minute: the broker would wait 90 s for a silent
    // agent, so a will that comes within seconds comes from a closed socket.
    TerminalFolder terminal(dir.filePath(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                 broker.section(QStringLiteral("hall"), 60), &error))
        << error.toStdString();
    {
        QFile model(terminal.path(QStringLiteral("Repositories/hall.mb")));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write(toGb18030(Template));
    }
    // A program of another folder that bears the player's name, running
    // since before the agents: never the agent's to end.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), elsewhere + QStringLiteral("/browser")));
    QProcess stranger;
    stranger.start(elsewhere + QStringLiteral("/browser"), {QStringLiteral("600")});
    ASSERT_TRUE(stranger.waitForStarted());

    StatusListener status(broker.account(QStringLiteral("desk")),
                          QStringLiteral("quorvel/hall/status"));
    ASSERT_TRUE(status.start(&error)) << error.toStdString();

    QProcessEnvironment environment = server.environment();
    environment.remove(QStringLiteral("QUORVEL_MPV_VO"));
    ASSERT_TRUE(terminal.startAgent(environment));
    ASSERT_TRUE(status.waitForWord("STB", 30000));
    ClientOptions options;
    options.port = terminal.port();
    ASSERT_TRUE(CommandClient(options).PlayTermTemplate(QStringLiteral("127.0.0.1"),
                                                        QStringLiteral("hall"))
                    .succeeded());
    ASSERT_TRUE(waitUntil([&] { return !playerProcesses(terminal.path({})).isEmpty(); }, 30000));
    ASSERT_TRUE(status.waitForWord("WKG", 30000));

    // The player holds none of the agent's sockets: the broker connection
    // and the console's port are the agent's alone.
    const qint64 agent = terminal.agentPid();
    const QSet<QString> agentSockets = socketsOf(agent);
    ASSERT_FALSE(agentSockets.isEmpty());
    const QList<qint64> players = playerProcesses(terminal.path({}));
    for (qint64 player : players)
        EXPECT_TRUE((socketsOf(player) & agentSockets).isEmpty()) << "player " << player;

    // Killed, the agent's connection closes with it and the broker says so.
    terminal.killAgent();
    EXPECT_TRUE(status.waitForWord("OFF", 10000)) << "the will waited for the keep-alive";

    // The players went on without it; the next agent of the folder ends them.
    for (qint64 player : players)
        EXPECT_TRUE(alive(player)) << "a player ended with the agent: nothing left to test";
    ASSERT_TRUE(terminal.startAgent(environment));
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::none_of(players.begin(), players.end(),
                                [](qint64 pid) { return alive(pid); });
        },
        30000))
        << "the earlier agent's players still run";
    EXPECT_EQ(stranger.state(), QProcess::Running) << "another folder's program was ended";
    stranger.kill();
    stranger.waitForFinished();
}

} // namespace
} // namespace quorvel::test

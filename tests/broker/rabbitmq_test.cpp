// The console and the agent through RabbitMQ's MQTT plugin with TLS: nodes of
// the test's own (started once for the whole program, they take seconds),
// set up with what quorvel-broker-setup --rabbitmq prints. A broker that
// gives retained messages only to subscriptions of their exact topic; then a
// cluster of two nodes, the agent on one and the console on the other, and
// the agent's node stopped.
#include "agent/brokerserver.h"
#include "client/commandclient.h"
#include "client/termscreenshot.h"
#include "core/textcodec.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"
#include "tests/broker/mosquittobroker.h"
#include "tests/terminals/loopbackagent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test
{
namespace
{

const QString Bin = QStringLiteral("/usr/lib/rabbitmq/bin/");

// Free ports and folders shared by the nodes of one cluster: the Erlang
// cookie (in HOME) and a port mapper of the test's own.
struct Cluster {
    QTemporaryDir dir;
    QString etc;       // certificates and passwords, from quorvel-broker-setup
    QStringList conf;  // the rabbitmq.conf lines it printed
    quint16 epmd = MosquittoBroker::freePort();

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("ERL_EPMD_PORT"), QString::number(epmd));
        return env;
    }
};

// One RabbitMQ node on loopback, its MQTT listener with TLS on a free port.
class Node
{
public:
    Node(const Cluster& cluster, const QString& name) : m_cluster(cluster), m_name(name) {}
    ~Node() { stop(); }

    QString node() const { return m_name + QStringLiteral("@localhost"); }
    QString url() const { return QStringLiteral("mqtts://127.0.0.1:%1").arg(m_port); }

    bool start(QString* error)
    {
        const QString base = m_cluster.dir.filePath(m_name);
        QDir().mkpath(base);
        QFile conf(base + QStringLiteral("/rabbitmq.conf"));
        if (!conf.open(QIODevice::WriteOnly)) {
            *error = conf.errorString();
            return false;
        }
        for (QString line : m_cluster.conf) {
            // The listener on loopback, on a port of its own.
            if (line.startsWith(QLatin1String("mqtt.listeners.ssl.default")))
                line = QStringLiteral("mqtt.listeners.ssl.1 = 127.0.0.1:%1").arg(m_port);
            conf.write(line.toUtf8() + '\n');
        }
        conf.write("listeners.tcp.1 = 127.0.0.1:" + QByteArray::number(MosquittoBroker::freePort()) +
                   "\nloopback_users = none\n");
        conf.close();
        QFile plugins(base + QStringLiteral("/enabled_plugins"));
        if (!plugins.open(QIODevice::WriteOnly) || plugins.write("[rabbitmq_mqtt].\n") < 0) {
            *error = plugins.errorString();
            return false;
        }
        plugins.close();

        QProcessEnvironment env = m_cluster.environment();
        env.insert(QStringLiteral("RABBITMQ_NODENAME"), node());
        env.insert(QStringLiteral("RABBITMQ_DIST_PORT"),
                   QString::number(MosquittoBroker::freePort()));
        env.insert(QStringLiteral("RABBITMQ_MNESIA_BASE"), base + QStringLiteral("/mnesia"));
        env.insert(QStringLiteral("RABBITMQ_LOG_BASE"), base + QStringLiteral("/log"));
        env.insert(QStringLiteral("RABBITMQ_LOGS"), base + QStringLiteral("/node.log"));
        env.insert(QStringLiteral("RABBITMQ_CONFIG_FILE"), conf.fileName());
        env.insert(QStringLiteral("RABBITMQ_ENABLED_PLUGINS_FILE"), plugins.fileName());
        env.insert(QStringLiteral("RABBITMQ_PID_FILE"), base + QStringLiteral("/pid"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(base + QStringLiteral("/out.log"));
        m_server.start(Bin + QStringLiteral("rabbitmq-server"), {});
        if (!m_server.waitForStarted()) {
            *error = m_server.errorString();
            return false;
        }
        // The node answers only once it has registered its name; it boots
        // for seconds after that.
        QElapsedTimer since;
        since.start();
        while (!ctl({QStringLiteral("await_startup"), QStringLiteral("--timeout"),
                     QStringLiteral("180")},
                    error, 200000)) {
            if (since.hasExpired(180000) || m_server.waitForFinished(1000)) {
                QFile log(base + QStringLiteral("/out.log"));
                log.open(QIODevice::ReadOnly);
                *error += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll().right(4000));
                return false;
            }
        }
        return listening(error);
    }

    // Joins the cluster of `first`.
    bool join(const Node& first, QString* error)
    {
        return ctl({QStringLiteral("stop_app")}, error) &&
               ctl({QStringLiteral("join_cluster"), first.node()}, error) &&
               ctl({QStringLiteral("start_app")}, error) && listening(error);
    }

    // The node ends whole, as a machine that goes down would.
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        QString ignored;
        ctl({QStringLiteral("stop")}, &ignored);
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    // rabbitmqctl with `args` against this node.
    bool ctl(const QStringList& args, QString* error, int timeoutMs = 60000) const
    {
        return run(Bin + QStringLiteral("rabbitmqctl"),
                   QStringList{QStringLiteral("-n"), node()} + args, {}, error, timeoutMs);
    }

    // A line of sh (what quorvel-broker-setup printed), its rabbitmqctl
    // this node's.
    bool shell(QString line, QString* error) const
    {
        line.replace(QRegularExpression(QStringLiteral("^rabbitmqctl ")),
                     Bin + QStringLiteral("rabbitmqctl -n ") + node() + u' ');
        return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}, {}, error, 60000);
    }

private:
    bool run(const QString& program, const QStringList& args, const QByteArray& input,
             QString* error, int timeoutMs) const
    {
        QProcess process;
        process.setProcessEnvironment(m_cluster.environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
            *error = args.join(u' ') + QStringLiteral(": ") +
                     QString::fromLocal8Bit(process.readAll());
            process.kill();
            process.waitForFinished();
            return false;
        }
        return true;
    }

    bool listening(QString* error) const
    {
        for (int i = 0; i < 300; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(100);
        }
        *error = QStringLiteral("the MQTT listener of %1 never opened").arg(node());
        return false;
    }

    const Cluster& m_cluster;
    QString m_name;
    quint16 m_port = MosquittoBroker::freePort();
    QProcess m_server;
};

// The cluster of the whole program: node A alone for the road, B joined
// for the cluster's test.
Cluster* g_cluster = nullptr;
Node* g_a = nullptr;
Node* g_b = nullptr;
QString g_skip;   // why the test cannot be run here
QString g_failed; // why no node could be started

class Nodes : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!QFile::exists(Bin + QStringLiteral("rabbitmq-server"))) {
            g_skip = QStringLiteral("rabbitmq-server is not installed (Debian package "
                                    "rabbitmq-server)");
            return;
        }
        g_cluster = new Cluster;
        QString error;
        if (!setUp(&error))
            g_failed = error;
    }
    void TearDown() override
    {
        delete g_b;
        delete g_a;
        if (g_cluster) {
            QProcess epmd;
            epmd.setProcessEnvironment(g_cluster->environment());
            epmd.start(QStringLiteral("epmd"), {QStringLiteral("-kill")});
            epmd.waitForFinished();
        }
        delete g_cluster;
    }

private:
    static bool setUp(QString* error)
    {
        Cluster& c = *g_cluster;
        QDir().mkpath(c.dir.filePath(QStringLiteral("home")));
        c.etc = c.dir.filePath(QStringLiteral("etc"));
        const QString setup = QStringLiteral(QUORVEL_BROKER_SETUP);
        QStringList printed;
        for (const QStringList& step :
             {QStringList{QStringLiteral("init"), QStringLiteral("127.0.0.1")},
              QStringList{QStringLiteral("terminal"), QStringLiteral("hall")},
              QStringList{QStringLiteral("console"), QStringLiteral("desk")}}) {
            QProcess process;
            process.start(setup, QStringList{QStringLiteral("--dir"), c.etc,
                                             QStringLiteral("--rabbitmq")} +
                                     step);
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                *error = QString::fromLocal8Bit(process.readAllStandardError());
                return false;
            }
            printed += QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        }
        QStringList commands;
        for (const QString& line : printed) {
            if (line.startsWith(QLatin1String("mqtt.")) ||
                line.startsWith(QLatin1String("ssl_options.")))
                c.conf.append(line);
            else if (line.startsWith(QLatin1String("rabbitmqctl ")))
                commands.append(line);
        }
        g_a = new Node(c, QStringLiteral("quorvel-a"));
        if (!g_a->start(error))
            return false;
        for (const QString& command : commands)
            if (!g_a->shell(command, error))
                return false;
        return true;
    }
};

BrokerSettings account(const QString& name, const QString& url)
{
    BrokerSettings s;
    s.url = url;
    s.id = name;
    s.user = name;
    s.passwordFile = g_cluster->etc + QStringLiteral("/accounts/") + name +
                     QStringLiteral(".password");
    s.caFile = g_cluster->etc + QStringLiteral("/ca.crt");
    return s;
}

CommandClient console(const QString& url)
{
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"), url);
    options.replyTimeoutMs = 5000;
    return CommandClient(options);
}

// Asks until `address` answers "HLO", for at most `timeoutMs`.
CommandResult helloWithin(const CommandClient& client, const QString& address, int timeoutMs)
{
    QElapsedTimer since;
    since.start();
    CommandResult result = client.HelloTerm(address);
    while (!result.succeeded() && !since.hasExpired(timeoutMs)) {
        QThread::msleep(200);
        result = client.HelloTerm(address);
    }
    return result;
}

class RabbitMq : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_skip.isEmpty())
            GTEST_SKIP() << g_skip.toStdString();
        ASSERT_TRUE(g_failed.isEmpty()) << g_failed.toStdString();
    }
};

// The road of a broker terminal through RabbitMQ: the real agent and player,
// its port off; the console hears no retained status word through its
// wildcard here and tries the terminal all the same.
TEST_F(RabbitMq, ATerminalFromUploadToStopAndAKilledAgentsWill)
{
    QTemporaryDir dir;
    QString error;
    XvfbServer server;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const BrokerSettings hall = account(QStringLiteral("hall"), g_a->url());
    TerminalFolder terminal(dir.filePath(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.install(
        QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
        QStringLiteral("[Broker]\r\nUrl=%1\r\nId=hall\r\nUser=hall\r\nPasswordFile=%2\r\n"
                       "CaFile=%3\r\nKeepAlive=60\r\n")
            .arg(hall.url, hall.passwordFile, hall.caFile),
        &error))
        << error.toStdString();
    {
        QFile ini(terminal.path(QStringLiteral("tarrow.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("[Server]\r\n", "[Server]\r\nListen=0\r\n");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    QProcessEnvironment environment = server.environment();
    environment.remove(QStringLiteral("QUORVEL_MPV_VO"));
    environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
    ASSERT_TRUE(terminal.startAgent(environment, false));

    const CommandClient client = console(g_a->url());
    const QString address = QStringLiteral("mqtt:hall");
    CommandResult result = helloWithin(client, address, 60000);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_EQ(result.reply, QStringLiteral("STB"));

    // A text template, uploaded and played; the screen; the play record.
    const QString model = dir.filePath(QStringLiteral("hall.mb"));
    {
        QFile file(model);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGb18030(
            QStringLiteral("[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
                           "[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\n"
                           "Rectangle=100,120,500,420\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                           "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=32768\r\n"
                           "Source_0=[T]大厅\r\n")));
    }
    QString text;
    result = client.UploadTemplate(address, model, nullptr, true, 100, &text);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_TRUE(QFile::exists(terminal.path(QStringLiteral("Repositories/hall.mb"))));
    ASSERT_TRUE(client.PlayTermTemplate(address, QStringLiteral("hall")).succeeded());
    EXPECT_TRUE(waitUntil([&] { return client.HelloTerm(address).reply == QStringLiteral("WKG"); },
                          30000));
    const TermScreenshot shot = TermScreenshot::take(client.options(), address);
    EXPECT_TRUE(shot.jpeg.startsWith("\xff\xd8")) << shot.jpeg.size();
    QList<PlayRecord> records;
    result = client.GetPlayLog(address, {QDateTime(QDate::currentDate(), QTime(0, 0)), {}},
                               records);
    EXPECT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_TRUE(client.StopPlay(address).succeeded());
    EXPECT_TRUE(waitUntil([&] { return client.HelloTerm(address).reply == QStringLiteral("STB"); },
                          30000));

    // Killed, the agent's last will goes out at once: the console refuses
    // the terminal without trying it (a try would last the long reply
    // time-out given here).
    terminal.killAgent();
    QThread::sleep(5);
    ClientOptions patient = client.options();
    patient.replyTimeoutMs = 120000;
    QElapsedTimer took;
    took.start();
    result = CommandClient(patient).HelloTerm(address);
    EXPECT_EQ(result.status, CommandStatus::NotAnswered);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_LT(took.elapsed(), 60000);
}

// Two nodes in one cluster: the agent on A by its list "A,B", the console on
// B; A goes down, the agent comes back on B and the console reaches it again.
TEST_F(RabbitMq, AClusterOfTwoNodesTheAgentMovesWhenItsNodeStops)
{
    QString error;
    g_b = new Node(*g_cluster, QStringLiteral("quorvel-b"));
    ASSERT_TRUE(g_b->start(&error)) << error.toStdString();
    ASSERT_TRUE(g_b->join(*g_a, &error)) << error.toStdString();

    LoopbackAgent agent;
    BrokerServer server(agent.context(),
                        account(QStringLiteral("hall"), g_a->url() + u',' + g_b->url()),
                        ServerLimits{});
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const CommandClient client = console(g_b->url());
    const QString address = QStringLiteral("mqtt:hall");
    CommandResult result = helloWithin(client, address, 60000);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    agent.writeRepoFile(QStringLiteral("across.bin"), "across");
    QStringList listing;
    EXPECT_TRUE(client.GetFileList(address, listing).succeeded());
    EXPECT_TRUE(listing.join(u'\n').contains(QStringLiteral("across.bin")));

    g_a->stop();
    result = helloWithin(client, address, 120000);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_EQ(result.reply, QStringLiteral("STB"));
    EXPECT_TRUE(client.DeleteTermFile(address, QStringLiteral("across.bin")).succeeded());
    EXPECT_FALSE(agent.repoHas(QStringLiteral("across.bin")));
    server.stop();
}

} // namespace
} // namespace quorvel::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new quorvel::test::Nodes);
    return RUN_ALL_TESTS();
}

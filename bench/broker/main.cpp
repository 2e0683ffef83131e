// Terminals through the broker, measured against a local mosquitto set up
// as the package ships it (TLS, accounts, the ACL), started on a free port:
//
// 1. A fleet of N simulated terminals (lightweight libmosquitto clients in a
//    few child processes, each keeping its status retained with an "OFF"
//    will):
//    the time from the console's subscription until the terminal list's
//    records show all N, the median delay of one status change to the list,
//    with the console's CPU time and memory; and how long the broker takes
//    to mark a frozen terminal off line (its keep-alive 5 s by default).
// 2. A message to the broker and back on one connection that stands (its
//    median), then "HLO" and "CAP" through the broker against direct TCP on loopback
//    (medians), and an upload through both, with the peak memory of the
//    console (this process), the agent (a child process) and the broker
//    above their memory before it.
//
//   broker_bench [--terminals N] [--upload MiB] [--keep-alive SECONDS] [--skip-fleet]
//                [--url URL --etc DIR [--broker-pid PID]]
//
// With --url, the fleet, HLO, CAP and the upload are measured in the same run
// through that broker as well (RabbitMQ, say; bench/broker/rabbitmq-node.sh
// starts a node of its own and prints URL DIR PID): DIR is the folder where
// quorvel-broker-setup made its accounts "hall" and "desk" (their password
// files and ca.crt); PID, the broker's process, for its memory.
//
// The fleet's terminals share the console's account: the broker's cost is
// the same, and N accounts are not made for a benchmark.

#include "agent/agenthost.h"
#include "agent/brokerserver.h"
#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "broker/mqttclient.h"
#include "client/commandclient.h"
#include "client/termlist.h"
#include "client/termscreenshot.h"
#include "console/terminals/tcheckstatusthread.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "tests/broker/mosquittobroker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mosquitto.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace quorvel;

namespace
{

TermItem brokerTerminal(const QString& id)
{
    TermItem item;
    item.ID = id;
    item.IP = QStringLiteral("mqtt:") + id;
    return item;
}

qint64 statusKiB(qint64 pid, const char* name)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/status")
                        : QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak resident memory of a process, so that VmHWM tells the
// peak from now on.
void resetPeak(qint64 pid)
{
    QFile reset(pid == 0 ? QStringLiteral("/proc/self/clear_refs")
                         : QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void raiseDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

BrokerSettings readSettings(const QStringList& args, int at)
{
    BrokerSettings s;
    s.url = args.value(at);
    s.user = args.value(at + 1);
    s.passwordFile = args.value(at + 2);
    s.caFile = args.value(at + 3);
    s.id = args.value(at + 4);
    return s;
}

QStringList settingsArgs(const BrokerSettings& s)
{
    return {s.url, s.user, s.passwordFile, s.caFile, s.id};
}

// Waits for a line on standard input (or its end), then quits `app`.
void quitOnInput(QCoreApplication& app)
{
    std::thread([&app] {
        std::string ignored;
        std::getline(std::cin, ignored);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
}

// ---- the fleet (child process) ----

int runFleet(const BrokerSettings& account, int first, int terminals)
{
    raiseDescriptorLimit();
    mosquitto_lib_init();
    QString error;
    const std::optional<QByteArray> password =
        BrokerSettings::readPassword(account.passwordFile, &error);
    if (!password) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const std::optional<BrokerSettings::Endpoint> endpoint = account.endpoint(&error);
    std::vector<mosquitto*> clients;
    int published = 0;
    for (int i = first; i < first + terminals; ++i) {
        const QByteArray id = QStringLiteral("fleet-%1").arg(i).toUtf8();
        mosquitto* m = mosquitto_new(id.constData(), true, &published);
        mosquitto_publish_callback_set(
            m, [](mosquitto*, void* count, int) { ++*static_cast<int*>(count); });
        mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_username_pw_set(m, account.user.toUtf8().constData(), password->constData());
        mosquitto_tls_set(m, QFile::encodeName(account.caFile).constData(), nullptr, nullptr,
                          nullptr, nullptr);
        const QByteArray topic = account.statusTopic(QStringLiteral("t%1").arg(i)).toUtf8();
        mosquitto_will_set(m, topic.constData(), 3, "OFF", 1, true);
        if (mosquitto_connect(m, endpoint->host.toUtf8().constData(), endpoint->port, 60) !=
            MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "terminal %d could not connect\n", i);
            return 1;
        }
        mosquitto_publish(m, nullptr, topic.constData(), 3, "STB", 1, true);
        clients.push_back(m);
        if (clients.size() % 100 == 0)
            for (mosquitto* c : clients)
                mosquitto_loop(c, 0, 1);
    }
    // Every status stored on the broker before the console comes.
    QElapsedTimer storing;
    storing.start();
    while (published < terminals && storing.elapsed() < 300000)
        for (mosquitto* c : clients)
            mosquitto_loop(c, 0, 1);
    if (published < terminals) {
        std::fprintf(stderr, "only %d of %d statuses were stored\n", published, terminals);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Keeps every connection alive until told to go.
    bool going = true;
    std::thread watch([&going] {
        std::string ignored;
        std::getline(std::cin, ignored);
        going = false;
    });
    while (going) {
        for (mosquitto* c : clients)
            mosquitto_loop(c, 0, 1);
        QThread::msleep(20);
    }
    watch.join();
    for (mosquitto* c : clients) {
        mosquitto_disconnect(c);
        mosquitto_destroy(c);
    }
    return 0;
}

// ---- the agent (child process): TCP and the broker at once ----

class BenchHost : public AgentHost
{
public:
    explicit BenchHost(QByteArray screen) : m_screen(std::move(screen)) {}
    QByteArray GetPlayStatus() override { return QByteArrayLiteral("STB"); }
    void postAgentCmd(int) override {}
    std::optional<QByteArray> captureScreen(int) override { return m_screen; }

private:
    QByteArray m_screen;
};

int runAgent(QCoreApplication& app, const BrokerSettings& account)
{
    QTemporaryDir dir;
    FixedDiskSpace disk(DiskFigures{1000LL << 30, 500LL << 30});
    RecordingSystemClock clock;
    RecordingPowerControl power;
    SystemOperations system(clock, power);
    TCmdExecutor commands;
    commands.setEnabled(false);
    // About what a 1920 x 1080 screen comes to as a JPEG of quality 80.
    QByteArray screen = QByteArray("\xff\xd8", 2);
    for (int i = 0; screen.size() < 300 * 1024; ++i)
        screen.append(char(i * 31 + i / 7));
    BenchHost host(screen);
    Repository repository(dir.path() + u'/', QString(), disk);
    CommandServer tcp(repository, system, commands, host);
    const QString error = tcp.listen(QStringLiteral("127.0.0.1"), 0);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "agent: %s\n", qPrintable(error));
        return 1;
    }
    BrokerServer broker({repository, system, commands, host}, account, ServerLimits{});
    QString brokerError;
    if (!broker.start(&brokerError)) {
        std::fprintf(stderr, "agent: %s\n", qPrintable(brokerError));
        return 1;
    }
    std::printf("ready %u %s\n", unsigned(tcp.port()), qPrintable(dir.path()));
    std::fflush(stdout);
    quitOnInput(app);
    const int code = app.exec();
    broker.stop();
    tcp.close();
    return code;
}

// ---- the console (this process) ----

struct Child {
    QProcess process;
    QByteArray readyLine;

    bool start(const QStringList& args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), args);
        if (!process.waitForStarted())
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(600000))
                return false;
        readyLine = process.readLine().trimmed();
        return readyLine.startsWith("ready");
    }
    void stop()
    {
        process.write("\n");
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
    }
};

using Accounts = std::function<BrokerSettings(const QString& name)>;

void benchFleet(const Accounts& account, int terminals)
{
    const BrokerSettings desk = account(QStringLiteral("desk"));
    std::printf("through %s\n", qPrintable(desk.url));
    // libmosquitto waits with select(), which takes no descriptor past
    // 1023, and each client holds three: a few hundred clients a process.
    constexpr int PerProcess = 250;
    std::vector<std::unique_ptr<Child>> fleet;
    QElapsedTimer connecting;
    connecting.start();
    for (int first = 0; first < terminals; first += PerProcess) {
        fleet.push_back(std::make_unique<Child>());
        if (!fleet.back()->start(QStringList{QStringLiteral("--fleet"), QString::number(first),
                                             QString::number(qMin(PerProcess, terminals - first))} +
                                 settingsArgs(desk))) {
            std::fprintf(stderr, "the fleet did not start\n");
            return;
        }
    }
    std::printf("fleet: %d terminals connected over TLS in %.1f s\n", terminals,
                connecting.elapsed() / 1000.0);

    TermList list;
    for (int i = 0; i < terminals; ++i)
        list.append(brokerTerminal(QStringLiteral("t%1").arg(i)));
    list.append(brokerTerminal(QStringLiteral("probe")));
    PowerTaskList tasks;
    ClientOptions options;
    options.broker = desk;
    const qint64 rssBefore = statusKiB(0, "VmRSS");
    const double cpuBefore = cpuSeconds();
    resetPeak(0);
    QElapsedTimer shown;
    shown.start();
    // The monitor as the terminal list runs it: its first pass gives the
    // watch the listed terminals, whose own status topics it then
    // subscribes besides the wildcard (a broker such as RabbitMQ gives
    // retained words only to those); no further pass within the run.
    TCheckStatusThread monitor(list, tasks, CommandClient(options), nullptr);
    monitor.setPassInterval(3600000);
    monitor.start();
    auto online = [&] {
        int n = 0;
        for (const TermItem& item : list.items())
            n += item.Online ? 1 : 0;
        return n;
    };
    while (online() < terminals && shown.elapsed() < 120000)
        QThread::msleep(2);
    const double allShown = shown.elapsed() / 1000.0;
    std::printf("  all %d statuses in the list's records %.3f s after the subscription "
                "(%d shown); console CPU %.2f s, memory +%.1f MiB (peak +%.1f MiB)\n",
                terminals, allShown, online(), cpuSeconds() - cpuBefore,
                double(statusKiB(0, "VmRSS") - rssBefore) / 1024,
                double(statusKiB(0, "VmHWM") - rssBefore) / 1024);

    // One terminal's status changing, 100 times.
    MqttClient probe(desk);
    QString error;
    if (!probe.start(QStringLiteral("bench-probe"), std::nullopt, false, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        for (auto& child : fleet)
            child->stop();
        return;
    }
    while (probe.waitForEvents(QDeadlineTimer(5000)))
        if (std::ranges::any_of(probe.takeEvents(), [](const MqttClient::Event& e) {
                return e.kind == MqttClient::Event::Kind::Connected;
            }))
            break;
    const TermList::Key probeKey = *list.keyAt(terminals);
    std::vector<double> delays;
    for (int i = 0; i < 100; ++i) {
        const bool playing = i % 2 == 0;
        QElapsedTimer delay;
        delay.start();
        probe.publish(desk.statusTopic(QStringLiteral("probe")), playing ? "WKG" : "STB", true);
        const TermStatus wanted = playing ? TermStatus::Playing : TermStatus::Stopped;
        while (list.item(probeKey)->Status != wanted && delay.elapsed() < 5000)
            std::this_thread::yield();
        delays.push_back(delay.nsecsElapsed() / 1e6);
        probe.takeEvents();
    }
    std::printf("  a status change to the list: median %.2f ms (max %.2f ms, 100 changes)\n",
                median(delays), *std::max_element(delays.begin(), delays.end()));
    probe.stop();
    monitor.stopAndWait();
    for (auto& child : fleet)
        child->stop();
}

void benchOffLine(const test::MosquittoBroker& broker, int keepAlive)
{
    // A terminal that freezes (SIGSTOP: its connection stays, no word
    // comes): the broker marks it after 1.5 x its keep-alive.
    BrokerSettings hall = broker.account(QStringLiteral("hall"));
    hall.keepAliveSeconds = keepAlive;
    Child agent;
    if (!agent.start(QStringList{QStringLiteral("--agent")} + settingsArgs(hall) +
                     QStringList{QString::number(hall.keepAliveSeconds)})) {
        std::fprintf(stderr, "the agent did not start\n");
        return;
    }
    TermList list;
    const TermList::Key key = list.append(brokerTerminal(QStringLiteral("hall")));
    PowerTaskList tasks;
    ClientOptions options;
    options.broker = broker.account(QStringLiteral("desk"));
    TCheckStatusThread monitor(list, tasks, CommandClient(options), nullptr);
    QElapsedTimer wait;
    wait.start();
    while (!list.item(key)->Online && wait.elapsed() < 30000)
        QThread::msleep(5);
    ::kill(pid_t(agent.process.processId()), SIGSTOP);
    QElapsedTimer off;
    off.start();
    while (list.item(key)->Online && off.elapsed() < keepAlive * 4000)
        QThread::msleep(5);
    std::printf("frozen agent (keep-alive %d s): off line in the list after %.2f s (1.5 x "
                "keep-alive = %.1f s)\n",
                hall.keepAliveSeconds, off.elapsed() / 1000.0, hall.keepAliveSeconds * 1.5);
    ::kill(pid_t(agent.process.processId()), SIGCONT);
    agent.stop();
}

// A message to the broker and back on a connection that stands: what our
// network thread and the broker add to each message of a command, without
// the connection's TLS handshake.
void benchMessageRoundTrip(const test::MosquittoBroker& broker)
{
    MqttClient client(broker.account(QStringLiteral("desk")));
    QString error;
    if (!client.start(QStringLiteral("bench-echo"), std::nullopt, false, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    auto until = [&](const std::function<bool(const MqttClient::Event&)>& match) {
        while (client.waitForEvents(QDeadlineTimer(5000)))
            if (std::ranges::any_of(client.takeEvents(), match))
                return true;
        return false;
    };
    int subscription = -1;
    if (!until([](const MqttClient::Event& e) {
            return e.kind == MqttClient::Event::Kind::Connected;
        }) ||
        !client.subscribe(QStringLiteral("quorvel/bench/req/+"), &subscription) ||
        !until([&](const MqttClient::Event& e) {
            return e.kind == MqttClient::Event::Kind::Subscribed && e.id == subscription;
        })) {
        std::fprintf(stderr, "the echo client did not connect: %s\n",
                     qPrintable(client.lastError()));
        return;
    }
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const QByteArray payload = "HLO " + QByteArray::number(i);
        QElapsedTimer t;
        t.start();
        client.publish(QStringLiteral("quorvel/bench/req/echo"), payload);
        if (!until([&](const MqttClient::Event& e) {
                return e.kind == MqttClient::Event::Kind::Message && e.payload == payload;
            }))
            break;
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (ms.size() == 200)
        std::printf("a message to the broker and back on one connection: median %.3f ms, "
                    "90th percentile %.3f ms (200 messages)\n",
                    median(ms), ms[179]);
    client.stop();
}

void benchExchanges(const Accounts& account, qint64 brokerPid, int uploadMiB)
{
    const BrokerSettings hall = account(QStringLiteral("hall"));
    Child agent;
    if (!agent.start(QStringList{QStringLiteral("--agent")} + settingsArgs(hall) +
                     QStringList{QStringLiteral("30")})) {
        std::fprintf(stderr, "the agent did not start\n");
        return;
    }
    const quint16 port = quint16(agent.readyLine.split(' ').value(1).toUInt());
    const QString repository = QString::fromLocal8Bit(agent.readyLine.split(' ').value(2)) + u'/';
    ClientOptions options;
    options.port = port;
    options.broker = account(QStringLiteral("desk"));
    const CommandClient client(options);
    std::printf("-- through %s\n", qPrintable(options.broker.url));
    const QString direct = QStringLiteral("127.0.0.1");
    const QString brokered = QStringLiteral("mqtt:hall");
    for (int i = 0; i < 100 && !client.HelloTerm(brokered).succeeded(); ++i)
        QThread::msleep(100);

    auto time = [](const std::function<bool()>& exchange, int runs) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            if (!exchange())
                return -1.0;
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        return median(ms);
    };
    const double hloDirect = time([&] { return client.HelloTerm(direct).succeeded(); }, 50);
    const double hloBroker = time([&] { return client.HelloTerm(brokered).succeeded(); }, 50);
    std::printf("HLO: direct %.2f ms, through the broker %.2f ms (%.1fx), medians of 50\n",
                hloDirect, hloBroker, hloBroker / hloDirect);
    const double capDirect =
        time([&] { return !TermScreenshot::take(options, direct).jpeg.isEmpty(); }, 20);
    const double capBroker =
        time([&] { return !TermScreenshot::take(options, brokered).jpeg.isEmpty(); }, 20);
    std::printf(
        "CAP (300 KiB): direct %.2f ms, through the broker %.2f ms (%.2fx), medians of 20\n",
        capDirect, capBroker, capBroker / capDirect);

    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("upload.bin"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 13 + i / 251);
        for (int i = 0; i < uploadMiB; ++i)
            out.write(block);
    }
    const qint64 agentPid = agent.process.processId();
    struct Upload {
        double seconds = 0;
        bool ok = false;
        double consoleMiB = 0, agentMiB = 0, brokerMiB = 0;
    };
    const QByteArray digest = [&] {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&in);
        return hash.result();
    }();
    // Stored whole: the agent's file has every byte, in order. The time runs
    // until it is there, not until the console handed the last byte on.
    auto storedWhole = [&](const QString& name) {
        QFile stored(repository + name);
        QDeadlineTimer deadline(120000);
        while (QFileInfo(stored.fileName()).size() != QFileInfo(file).size() &&
               !deadline.hasExpired())
            QThread::msleep(5);
        if (!stored.open(QIODevice::ReadOnly))
            return false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&stored);
        return hash.result() == digest;
    };
    int uploads = 0;
    auto upload = [&](const QString& address) {
        Upload u;
        const qint64 console0 = statusKiB(0, "VmRSS");
        const qint64 agent0 = statusKiB(agentPid, "VmRSS");
        const qint64 broker0 = statusKiB(brokerPid, "VmRSS");
        resetPeak(0);
        resetPeak(agentPid);
        resetPeak(brokerPid);
        QElapsedTimer t;
        t.start();
        const QString name = QStringLiteral("upload%1.bin").arg(++uploads);
        u.ok = client.SendFileAs(address, file, name).succeeded();
        QFile stored(repository + name);
        while (u.ok && QFileInfo(stored.fileName()).size() != QFileInfo(file).size() &&
               t.elapsed() < 600000)
            QThread::msleep(2);
        u.seconds = t.elapsed() / 1000.0;
        u.consoleMiB = double(statusKiB(0, "VmHWM") - console0) / 1024;
        u.agentMiB = double(statusKiB(agentPid, "VmHWM") - agent0) / 1024;
        u.brokerMiB = brokerPid > 0 ? double(statusKiB(brokerPid, "VmHWM") - broker0) / 1024 : 0;
        u.ok = u.ok && storedWhole(name);
        return u;
    };
    const Upload d = upload(direct);
    const Upload b = upload(brokered);
    auto line = [&](const char* name, const Upload& u) {
        std::printf("upload %d MiB %s: %s in %.1f s, %.1f MiB/s; peak memory over before: "
                    "console +%.1f MiB, agent +%.1f MiB, broker +%.1f MiB\n",
                    uploadMiB, name, u.ok ? "stored whole" : "NOT STORED WHOLE", u.seconds,
                    uploadMiB / u.seconds, u.consoleMiB, u.agentMiB, u.brokerMiB);
    };
    line("direct", d);
    line("through the broker", b);
    std::printf("  broker / direct throughput: %.2f\n", d.seconds / b.seconds);
    agent.stop();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--fleet"))
        return runFleet(readSettings(args, 4), args.value(2).toInt(), args.value(3).toInt());
    if (args.value(1) == QLatin1String("--agent")) {
        BrokerSettings s = readSettings(args, 2);
        s.keepAliveSeconds = args.value(7).toInt();
        return runAgent(app, s);
    }

    int terminals = 2000;
    int uploadMiB = 200;
    int keepAlive = 5;
    bool fleet = true;
    QString otherUrl;
    QString otherEtc;
    qint64 otherPid = -1;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--terminals"))
            terminals = args.value(++i).toInt();
        else if (args[i] == QLatin1String("--upload"))
            uploadMiB = args.value(++i).toInt();
        else if (args[i] == QLatin1String("--keep-alive"))
            keepAlive = args.value(++i).toInt();
        else if (args[i] == QLatin1String("--skip-fleet"))
            fleet = false;
        else if (args[i] == QLatin1String("--url"))
            otherUrl = args.value(++i);
        else if (args[i] == QLatin1String("--etc"))
            otherEtc = args.value(++i);
        else if (args[i] == QLatin1String("--broker-pid"))
            otherPid = args.value(++i).toLongLong();
    }
    if (otherUrl.isEmpty() != otherEtc.isEmpty()) {
        std::fprintf(stderr, "--url and --etc go together\n");
        return 1;
    }
    raiseDescriptorLimit();
    test::MosquittoBroker broker;
    QString error;
    if (!broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP), QStringLiteral(QUORVEL_BROKER_CONF),
                      {QStringLiteral("hall")}, {QStringLiteral("desk")}, &error)) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(error));
        return 1;
    }
    const Accounts mosquitto = [&](const QString& name) { return broker.account(name); };
    const Accounts other = [&](const QString& name) {
        BrokerSettings s;
        s.url = otherUrl;
        s.id = name;
        s.user = name;
        s.passwordFile = otherEtc + QStringLiteral("/accounts/") + name + QStringLiteral(".password");
        s.caFile = otherEtc + QStringLiteral("/ca.crt");
        return s;
    };
    if (fleet) {
        benchFleet(mosquitto, terminals);
        if (!otherUrl.isEmpty())
            benchFleet(other, terminals);
    }
    benchOffLine(broker, keepAlive);
    benchMessageRoundTrip(broker);
    benchExchanges(mosquitto, broker.pid(), uploadMiB);
    if (!otherUrl.isEmpty())
        benchExchanges(other, otherPid, uploadMiB);
    return 0;
}

// A fleet fed through the content store, measured on loopback: nginx over
// TLS serving the store (and taking the console's PUT), --agents agent
// processes (50) that download from it, and the console uploading a
// template with a clip of --clip MiB (100) to all of them as one round.
//
// Printed: the bytes the console sent (to the store and to the agents, each
// through a relay that counts them) against the clip's size; the time to
// put the clip into the store; the round's time and the fleet's aggregate
// download rate, beside what curl gets from the same nginx in the same run
// (one curl to /dev/null, one to a file, and one per agent at once, each to
// a file) and the disk's rate for bytes that must reach it (each agent
// flushes its file before it takes its name); and each agent's peak memory
// growth (VmHWM at the end against VmRSS before the round, from /proc).
//
//   store_bench [--agents N] [--clip MiB]
//
// Each agent is this program started again with "--agent": the agent's own
// command server and content fetcher, with its repository in a folder of
// its own, listening on a loopback port it prints.

#include "agent/agenthost.h"
#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/contentfetcher.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/rounds/throttledrelay.h"
#include "bench/store/nginxstore.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/storepublisher.h"
#include "core/digestcache.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace
{

constexpr qint64 MiB = 1024 * 1024;

class BenchHost : public AgentHost
{
public:
    QByteArray GetPlayStatus() override { return QByteArrayLiteral("STB"); }
    void postAgentCmd(int) override {}
};

// "--agent URL CA REPO": serves until its standard input closes.
int runAgent(const QStringList& arguments)
{
    const QString url = arguments.value(0);
    const QString ca = arguments.value(1);
    const QString repo = arguments.value(2);
    QDir().mkpath(repo);
    FixedDiskSpace disk{DiskFigures{1000LL << 30, 500LL << 30}};
    RecordingSystemClock clock;
    RecordingPowerControl power;
    SystemOperations system{clock, power};
    TCmdExecutor commands;
    commands.setEnabled(false);
    BenchHost host;
    Repository repository(repo + u'/', QString(), disk);
    ContentSettings settings;
    settings.url = url;
    settings.caFile = ca;
    ContentFetcher fetcher(settings, repository, [](const QString& name, const QString& reason) {
        std::fprintf(stderr, "agent: fetching %s failed: %s\n", qPrintable(name),
                     qPrintable(reason));
    });
    CommandServer server(repository, system, commands, host);
    server.setFetcher(&fetcher);
    const QString failure = server.listen(QStringLiteral("127.0.0.1"), 0);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "agent: %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    // The bench closes the pipe when it is done with this agent.
    std::thread watch([] {
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    const int code = QCoreApplication::exec();
    watch.join();
    server.close();
    return code;
}

// A figure from /proc/<pid>/status, in bytes.
qint64 procFigure(qint64 pid, const char* name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\n%1:\\s*(\\d+) kB").arg(QLatin1String(name)))
            .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

void writeBytes(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(int(MiB), Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((done + i) * 7 + (done + i) / 4099);
        file.write(block.constData(), qMin<qint64>(block.size(), size - done));
    }
}

double mibPerSecond(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / MiB / (double(ms) / 1000) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--agent")
        return runAgent(args.mid(1));
    int agents = 50;
    qint64 clipMiB = 100;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--agents")
            agents = qMax(1, args[i + 1].toInt());
        else if (args[i] == u"--clip")
            clipMiB = qMax<qint64>(1, args[i + 1].toLongLong());
    }
    const qint64 clipBytes = clipMiB * MiB;

    bench::NginxStore store;
    if (!store.error().isEmpty()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(store.error()));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    writeBytes(clip, clipBytes);
    const QString model = dir.filePath(QStringLiteral("fleet.mb"));
    {
        QFile file(model);
        file.open(QIODevice::WriteOnly);
        file.write("[Windows]\r\nWindows Number=1\r\n[Window_0]\r\nMode=2\r\nSource_0=[F]" +
                   QFile::encodeName(clip) + "\r\n");
    }

    // The agents, each a process of its own.
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<quint16> ports;
    for (int i = 0; i < agents; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(app.applicationFilePath(),
                       {QStringLiteral("--agent"), store.url(), store.caFile(),
                        dir.filePath(QStringLiteral("agent%1").arg(i))});
        if (!process->waitForReadyRead(30000)) {
            std::fprintf(stderr, "agent %d did not start\n", i);
            return 1;
        }
        ports.push_back(quint16(process->readLine().trimmed().toUInt()));
        processes.push_back(std::move(process));
    }
    QThread::msleep(500);
    std::vector<qint64> before;
    for (const auto& process : processes)
        before.push_back(procFigure(process->processId(), "VmRSS"));

    // The console's bytes: to the store through one relay, to each agent
    // through one of its own.
    const QString host = QStringLiteral("127.0.0.1");
    bench::ThrottledRelay toStore(host, 0, host, store.port(), 1LL << 40);
    std::vector<std::unique_ptr<bench::ThrottledRelay>> toAgents;
    for (quint16 port : ports)
        toAgents.push_back(std::make_unique<bench::ThrottledRelay>(host, 0, host, port, 1LL << 40));

    ClientOptions options;
    options.content.enabled = true;
    options.content.putUrl = QStringLiteral("https://127.0.0.1:%1/store/").arg(toStore.port());
    options.content.caFile = store.caFile();
    options.content.accountFile = store.accountFile();
    options.totalReplyMs = 600000;

    // Into the store once, timed on its own.
    QElapsedTimer timer;
    timer.start();
    QByteArray sha256;
    {
        const std::optional<FileDigest> digest = DigestCache::hashFile(clip);
        if (!digest)
            return 1;
        sha256 = digest->sha256;
        const qint64 hashMs = timer.restart();
        StorePublisher publisher(options.content, 10000);
        const StorePublisher::Outcome put = publisher.publish(clip, *digest);
        if (!put.ok) {
            std::fprintf(stderr, "put: %s\n", qPrintable(put.error));
            return 1;
        }
        const qint64 putMs = timer.elapsed();
        std::printf(
            "clip %lld MiB: hashed in %lld ms; put into the store in %lld ms (%.0f MiB/s)\n",
            clipMiB, hashMs, putMs, mibPerSecond(clipBytes, putMs));
    }

    CommandRound round(options, agents,
                       [&model](const CommandClient& client, const CommandRound::Row& row,
                                CommandRound::Task& task) {
                           QString text;
                           const CommandResult result =
                               client.UploadTemplate(row.address, model, &task, false, 100, &text);
                           task.setText(text);
                           return result;
                       });
    for (const auto& relay : toAgents)
        round.addTerminal(QString::number(relay->port()),
                          QStringLiteral("127.0.0.1:%1").arg(relay->port()));
    timer.restart();
    round.start();
    round.waitForFinished();
    const qint64 roundMs = timer.elapsed();

    int fetched = 0;
    for (const CommandRound::Row& row : round.rows()) {
        fetched += row.tally.fetched;
        if (!row.result.succeeded())
            std::printf("  %s: %s\n", qPrintable(row.address), qPrintable(row.text));
    }
    qint64 toAgentBytes = 0;
    for (const auto& relay : toAgents)
        toAgentBytes += relay->forwarded();
    const qint64 uplink = toStore.forwarded() + toAgentBytes;
    std::printf("%d agents, %d fetched the clip from the store\n", agents, fetched);
    std::printf("console uplink: %.2f MiB (to the store %.2f MiB, to the agents %.2f MiB) = "
                "%.3f x the clip; directly it would be %d x\n",
                double(uplink) / MiB, double(toStore.forwarded()) / MiB, double(toAgentBytes) / MiB,
                double(uplink) / clipBytes, agents);
    const qint64 fleetBytes = qint64(fetched) * clipBytes;
    std::printf("round: %lld ms; fleet aggregate download %.0f MiB/s\n", roundMs,
                mibPerSecond(fleetBytes, roundMs));

    // The same nginx, now, without the agents: one curl to /dev/null (the
    // store and TLS alone: the figure the fleet's rate is held against),
    // one curl writing a file (the disk too), and as many curls at once as
    // there are agents, each writing its own file as an agent does. None of
    // the curls checks the SHA-256; every agent does.
    const QString object = store.url() + StorePublisher::objectName(sha256);
    const auto curlTo = [&](const QString& output) {
        auto curl = std::make_unique<QProcess>();
        curl->start(QStringLiteral("curl"),
                    QStringList{QStringLiteral("-s"), QStringLiteral("-o"), output,
                                QStringLiteral("--cacert"), store.caFile(), QStringLiteral("-w"),
                                QStringLiteral("%{speed_download}"), object});
        return curl;
    };
    // One transfer takes a fraction of a second: the median of three, so
    // that one moment of another program's load does not make the figure.
    const auto oneCurl = [&](const QString& output) {
        std::vector<double> rates;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QProcess> curl = curlTo(output);
            curl->waitForFinished(600000);
            rates.push_back(curl->readAllStandardOutput().toDouble() / MiB);
        }
        std::sort(rates.begin(), rates.end());
        return rates[1];
    };
    const double curlNullRate = oneCurl(QStringLiteral("/dev/null"));
    const QString curlFile = dir.filePath(QStringLiteral("curl"));
    const double curlFileRate = oneCurl(curlFile);
    QFile::remove(curlFile);
    std::vector<std::unique_ptr<QProcess>> curls;
    timer.restart();
    for (int i = 0; i < agents; ++i)
        curls.push_back(curlTo(dir.filePath(QStringLiteral("curl%1").arg(i))));
    for (const auto& curl : curls)
        curl->waitForFinished(600000);
    const qint64 curlsMs = timer.elapsed();
    for (int i = 0; i < agents; ++i)
        QFile::remove(dir.filePath(QStringLiteral("curl%1").arg(i)));
    // What the disk takes when the bytes must reach it, as each agent's
    // file must before it takes its name (curl never asks for that).
    const qint64 diskBytes = 1024 * MiB;
    timer.restart();
    {
        QFile file(dir.filePath(QStringLiteral("disk")));
        file.open(QIODevice::WriteOnly);
        const QByteArray block(int(MiB), 'q');
        for (qint64 done = 0; done < diskBytes; done += block.size())
            file.write(block);
        file.flush();
        ::fsync(file.handle());
    }
    const qint64 diskMs = timer.elapsed();
    QFile::remove(dir.filePath(QStringLiteral("disk")));
    const double fleetRate = mibPerSecond(fleetBytes, roundMs);
    const double curlsRate = mibPerSecond(qint64(agents) * clipBytes, curlsMs);
    const auto ratio = [fleetRate](double rate) { return rate > 0 ? fleetRate / rate : 0; };
    std::printf("download rates from the same nginx (MiB/s):\n"
                "  fleet, %d agents (round's time, SHA-256 checked)  %6.0f\n"
                "  1 curl to /dev/null (median of 3)                %6.0f   fleet / this = %.2f "
                "(goal >= 0.8)\n"
                "  1 curl to a file (median of 3)                   %6.0f   fleet / this = %.2f\n"
                "  %2d curls at once, each to a file                %6.0f   fleet / this = %.2f\n"
                "  the disk: 1 GiB written and fsync'd              %6.0f   fleet / this = %.2f\n",
                agents, fleetRate, curlNullRate, ratio(curlNullRate), curlFileRate,
                ratio(curlFileRate), agents, curlsRate, ratio(curlsRate),
                mibPerSecond(diskBytes, diskMs), ratio(mibPerSecond(diskBytes, diskMs)));

    qint64 worst = 0;
    qint64 sum = 0;
    for (size_t i = 0; i < processes.size(); ++i) {
        const qint64 growth = procFigure(processes[i]->processId(), "VmHWM") - before[i];
        worst = qMax(worst, growth);
        sum += growth;
    }
    std::printf("agent peak memory growth (VmHWM - VmRSS before): mean %.1f MiB, worst %.1f MiB\n",
                double(sum) / qMax<size_t>(1, processes.size()) / MiB, double(worst) / MiB);

    for (const auto& process : processes) {
        process->closeWriteChannel();
        if (!process->waitForFinished(10000))
            process->kill();
    }
    return fetched == agents ? 0 : 2;
}

// Uploads by content, measured on loopback against an agent in this process,
// directly over TCP and through a local mosquitto set up as the package
// ships it (TLS, accounts, the ACL). The console's bytes go through a relay
// that counts them (and cuts the line when asked):
//
// 1. A template with a clip of --clip MiB (200) and a caption, uploaded;
//    the caption changed and the template uploaded again: bytes and time
//    of each.
// 2. A clip of --resume MiB (500) cut by the relay at 90 %, then uploaded
//    again: the share of the file sent again, and whether the terminal's
//    SHA-256 is the clip's.
// 3. The digest question for --files N files (1000) of --hash GiB (10) in
//    all: answered from the agent's cache, and read anew, against
//    sha256sum over the same files (both from the page cache).
//
//   content_bench [--clip MiB] [--resume MiB] [--files N] [--hash GiB]
//                 [--skip-broker] [--skip-hash]

#include "agent/agenthost.h"
#include "agent/brokerserver.h"
#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/rounds/throttledrelay.h"
#include "client/commandclient.h"
#include "client/uploadprogress.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "tests/broker/mosquittobroker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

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

// An agent with its repository in a temporary folder, on TCP and (when
// given an account) on the broker.
struct Agent {
    explicit Agent(const std::optional<BrokerSettings>& account)
    {
        QDir(dir.path()).mkpath(QStringLiteral("repo"));
        repository = std::make_unique<Repository>(dir.path() + QStringLiteral("/repo/"), QString(),
                                                  disk);
        commands.setEnabled(false);
        server = std::make_unique<CommandServer>(*repository, system, commands, host);
        server->listen(QStringLiteral("127.0.0.1"), 0);
        if (account) {
            broker = std::make_unique<BrokerServer>(
                SessionContext{*repository, system, commands, host}, *account, ServerLimits{});
            QString error;
            if (!broker->start(&error))
                std::fprintf(stderr, "agent on the broker: %s\n", qPrintable(error));
        }
    }
    QString repo() const { return repository->path(); }

    QTemporaryDir dir;
    FixedDiskSpace disk{DiskFigures{1000LL << 30, 500LL << 30}};
    RecordingSystemClock clock;
    RecordingPowerControl power;
    SystemOperations system{clock, power};
    TCmdExecutor commands;
    BenchHost host;
    std::unique_ptr<Repository> repository;
    std::unique_ptr<CommandServer> server;
    std::unique_ptr<BrokerServer> broker;
};

void writeBytes(const QString& path, qint64 size, int seed)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(int(MiB), Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((done + i) * 7 + (done + i) / 4099 + seed);
        file.write(block.constData(), qMin<qint64>(block.size(), size - done));
    }
}

void writeTemplate(const QString& path, const QString& clip, const QString& caption)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("[Windows]\r\nWindows Number=2\r\n[Window_0]\r\nMode=2\r\n"
                              "Source_0=[F]%1\r\n[Window_1]\r\nMode=0\r\nSource_0=[T]%2\r\n")
                   .arg(clip, caption)
                   .toUtf8());
}

QByteArray sha256sum(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().left(64);
}

struct Resumed : UploadProgress {
    void setProgress(int) override {}
    void resumedAt(qint64 offset) override { at += offset; }
    qint64 at = 0;
};

// A console whose bytes go through `line`; `address` is "127.0.0.1" or
// "mqtt:hall".
void benchRoad(const char* road, const CommandClient& client, const QString& address,
               bench::ThrottledRelay& line, const Agent& agent, const QString& work,
               qint64 clipMiB, qint64 resumeMiB)
{
    // 1. The caption changed.
    const QString clip = work + QStringLiteral("/clip.avi");
    const QString model = work + QStringLiteral("/hall.mb");
    writeBytes(clip, clipMiB * MiB, 1);
    writeTemplate(model, clip, QStringLiteral("Welcome"));
    QString text;
    qint64 before = line.forwarded();
    QElapsedTimer timer;
    timer.start();
    CommandResult result = client.UploadTemplate(address, model, nullptr, false, 100, &text);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    const qint64 firstBytes = line.forwarded() - before;
    if (!result.succeeded())
        std::printf("%s: first upload failed: %s\n", road, qPrintable(result.error));
    writeTemplate(model, clip, QStringLiteral("Closed on Sunday"));
    before = line.forwarded();
    timer.restart();
    result = client.UploadTemplate(address, model, nullptr, false, 100, &text);
    const double secondMs = timer.nsecsElapsed() / 1e6;
    const qint64 secondBytes = line.forwarded() - before;
    if (!result.succeeded())
        std::printf("%s: second upload failed: %s\n", road, qPrintable(result.error));
    std::printf("%s, caption changed (clip %lld MiB): first upload %.1f MiB in %.0f ms, "
                "second %.1f KiB in %.1f ms (%.2f %% of the first's time)\n",
                road, clipMiB, firstBytes / double(MiB), firstMs, secondBytes / 1024.0, secondMs,
                100.0 * secondMs / firstMs);
    QFile::remove(clip);
    QFile::remove(agent.repo() + QStringLiteral("clip.avi"));

    // 2. Cut at 90 %.
    const QString big = work + QStringLiteral("/big.avi");
    writeBytes(big, resumeMiB * MiB, 2);
    writeTemplate(model, big, QStringLiteral("Welcome"));
    line.cutAt(line.forwarded() + resumeMiB * MiB * 9 / 10);
    timer.restart();
    result = client.UploadTemplate(address, model, nullptr, false, 100, &text);
    const double cutMs = timer.nsecsElapsed() / 1e6;
    if (result.succeeded() || line.cuts() == 0)
        std::printf("%s: the upload was not cut\n", road);
    before = line.forwarded();
    Resumed resumed;
    timer.restart();
    result = client.UploadTemplate(address, model, &resumed, false, 100, &text);
    const double againMs = timer.nsecsElapsed() / 1e6;
    const qint64 againBytes = line.forwarded() - before;
    const bool same = sha256sum(big) == sha256sum(agent.repo() + QStringLiteral("big.avi"));
    std::printf("%s, cut at 90 %% (%lld MiB): cut after %.0f ms; again: %s, resumed at %.1f MiB, "
                "%.1f MiB sent (%.1f %% of the file) in %.0f ms; SHA-256 %s\n",
                road, resumeMiB, cutMs, result.succeeded() ? "stored" : qPrintable(result.error),
                resumed.at / double(MiB), againBytes / double(MiB),
                100.0 * againBytes / double(resumeMiB * MiB), againMs,
                same ? "equal" : "DIFFERENT");
    QFile::remove(big);
    QFile::remove(agent.repo() + QStringLiteral("big.avi"));
}

void benchHash(int files, qint64 gib)
{
    Agent agent(std::nullopt);
    const qint64 each = gib * 1024 * MiB / files;
    QStringList names;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("clip%1.avi").arg(i, 4, 10, QLatin1Char('0'));
        paths << agent.repo() + names.last();
        writeBytes(paths.last(), each, i);
    }
    auto runSum = [&] {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("sha256sum"), paths);
        p.waitForFinished(-1);
        p.readAllStandardOutput();
        return t.nsecsElapsed() / 1e9;
    };
    runSum(); // the files in the page cache for both
    const double sumSeconds = runSum();
    ClientOptions options;
    options.port = agent.server->port();
    const CommandClient client(options);
    QList<wire::DigestEntry> entries;
    bool older = false;
    QElapsedTimer t;
    t.start();
    client.GetFileDigests(QStringLiteral("127.0.0.1"), names, &entries, &older);
    const double uncached = t.nsecsElapsed() / 1e9;
    const int answered = int(entries.size());
    entries.clear();
    t.restart();
    client.GetFileDigests(QStringLiteral("127.0.0.1"), names, &entries, &older);
    const double cached = t.nsecsElapsed() / 1e9;
    const double bytes = double(each) * files;
    std::printf("digests of %d files, %.1f GiB: sha256sum %.2f s (%.0f MB/s); agent, not cached, "
                "%.2f s (%.0f MB/s, %.2f x sha256sum); cached %.3f s (%d + %lld answers)\n",
                files, bytes / (1024.0 * MiB), sumSeconds, bytes / sumSeconds / 1e6, uncached,
                bytes / uncached / 1e6, sumSeconds / uncached, cached, answered,
                qint64(entries.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 clipMiB = 200;
    qint64 resumeMiB = 500;
    int files = 1000;
    qint64 hashGiB = 10;
    bool broker = true;
    bool hash = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--clip"))
            clipMiB = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--resume"))
            resumeMiB = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--files"))
            files = args.value(++i).toInt();
        else if (args[i] == QLatin1String("--hash"))
            hashGiB = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--skip-broker"))
            broker = false;
        else if (args[i] == QLatin1String("--skip-hash"))
            hash = false;
    }
    QTemporaryDir work;
    {
        Agent agent(std::nullopt);
        bench::ThrottledRelay line(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"),
                                   agent.server->port(), 1LL << 40);
        ClientOptions options;
        options.port = line.port();
        benchRoad("direct", CommandClient(options), QStringLiteral("127.0.0.1"), line, agent,
                  work.path(), clipMiB, resumeMiB);
    }
    if (broker) {
        test::MosquittoBroker mosquitto;
        QString error;
        if (!mosquitto.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                             QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                             {QStringLiteral("desk")}, &error)) {
            std::fprintf(stderr, "broker: %s\n", qPrintable(error));
            return 1;
        }
        Agent agent(mosquitto.account(QStringLiteral("hall")));
        bench::ThrottledRelay line(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"),
                                   mosquitto.port(), 1LL << 40);
        ClientOptions options;
        options.broker = mosquitto.account(QStringLiteral("desk"));
        options.broker.url = QStringLiteral("mqtts://127.0.0.1:%1").arg(line.port());
        const CommandClient client(options);
        for (int i = 0; i < 100 && !client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded(); ++i)
            QThread::msleep(100);
        benchRoad("broker", client, QStringLiteral("mqtt:hall"), line, agent, work.path(), clipMiB,
                  resumeMiB);
    }
    if (hash)
        benchHash(files, hashGiB);
    return 0;
}

// A template upload to many terminals as one command round, over links as
// slow as a shop's: each loopback agent is reached through a relay that
// takes the console's bytes at a fixed rate (2.5 MB/s, a 20 Mbit/s line, by
// default). The agents and relays live in a child process of their own, so
// the memory counted is the console side's alone.
//
//   rounds_bench [--terminals N] [--size MiB] [--rate BYTES_PER_S] [--parallel K ...]
//                [--sequential-sample S]
//
// Prints the time of one terminal alone, then of the round of N with
// ParallelUploads at its default (4) and with each K given, the ratio to
// one terminal, and the console's peak memory above its memory before the
// upload; then the upload one terminal after another, as the console did
// before rounds, over the first S terminals (2 by default), extrapolated to
// all N.

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/rounds/throttledrelay.h"
#include "bench/terminals/standbyhost.h"
#include "client/commandround.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvel;

namespace
{

// Relay i listens on 127.0.5.(i + 1). The limit of 250 terminals in main keeps the last number at
// 250 or less.
QString relayAddress(int index)
{
    return QStringLiteral("127.0.5.%1").arg(1 + index);
}

// Agent i listens on 127.0.6.(i + 1). Giving every relay and agent its own address lets all of
// them share one port number.
QString agentAddress(int index)
{
    return QStringLiteral("127.0.6.%1").arg(1 + index);
}

// ---- the terminals (child process) ----

int serveTerminals(QCoreApplication& app, int terminals, qint64 rate)
{
    // Binds a free port on the first relay's address, then releases it when the probe goes out of
    // scope. Every agent and relay then reuses that port number on its own address.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress(relayAddress(0)), 0))
            return 1;
        port = probe.serverPort();
    }
    // All agents share one disk figure of 1000 GiB and 500 GiB, so uploads are not limited by the
    // real disk.
    FixedDiskSpace disk(DiskFigures{1000LL << 30, 500LL << 30});
    RecordingSystemClock clock;
    RecordingPowerControl power;
    SystemOperations system(clock, power);
    TCmdExecutor commands;
    commands.setEnabled(false);
    bench::StandbyHost host;
    // Each terminal's folder, repository, server and relay is held through unique_ptr, so every
    // object keeps its address as the vectors grow. The objects live until this function returns.
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::vector<std::unique_ptr<Repository>> repositories;
    std::vector<std::unique_ptr<CommandServer>> agents;
    std::vector<std::unique_ptr<bench::ThrottledRelay>> relays;
    for (int i = 0; i < terminals; ++i) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        repositories.push_back(
            std::make_unique<Repository>(dirs.back()->path() + u'/', QString(), disk));
        agents.push_back(
            std::make_unique<CommandServer>(*repositories.back(), system, commands, host));
        const QString error = agents.back()->listen(agentAddress(i), port);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "agent on %s: %s\n", qPrintable(agentAddress(i)),
                         qPrintable(error));
            return 1;
        }
        relays.push_back(std::make_unique<bench::ThrottledRelay>(relayAddress(i), port,
                                                                 agentAddress(i), port, rate));
        // A relay reporting port 0 failed to listen, and the child gives up with exit code 1.
        if (relays.back()->port() == 0) {
            std::fprintf(stderr, "relay on %s: cannot listen\n", qPrintable(relayAddress(i)));
            return 1;
        }
    }
    // Tells the parent the shared port; the parent waits for this "ready" line.
    std::printf("ready %u\n", unsigned(port));
    // Flushed at once, because stdout is a pipe to the parent and would otherwise be buffered.
    std::fflush(stdout);
    // Reads stdin until end of file, which comes when the parent closes its write channel. Then it
    // queues quit on the application, so the event loop ends in its own thread.
    std::thread watch([&app] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = app.exec();
    // The thread has already seen end of file when exec returns, so join does not block.
    watch.join();
    for (auto& agent : agents)
        agent->close();
    return code;
}

// ---- the console side (this process) ----

qint64 statusKiB(const char* name)
{
    // Reads a field such as "VmRSS:   51200 kB" from the process status and returns 51200. Returns
    // -1 if the file cannot be read or the field is absent.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// One upload's results: wall time, rows that succeeded, peak memory growth in MiB, and the first
// failed row's text with its reply.
struct Figures {
    double seconds = 0;
    int succeeded = 0;
    double peakMiB = 0;
    QString firstFailure;
};

Figures upload(const ClientOptions& options, const QString& templatePath, int terminals,
               int parallel)
{
    // parallel caps how many terminals are uploaded to at once. Each row runs UploadTemplate
    // against that row's address.
    CommandRound round(options, parallel,
                       [templatePath](const CommandClient& client, const CommandRound::Row& row,
                                      CommandRound::Task& task) {
                           return client.UploadTemplate(row.address, templatePath, &task, true, 100,
                                                        nullptr);
                       });
    // Terminals are named by index and reached through their relay addresses, never the agents'
    // addresses, so every upload is throttled.
    for (int i = 0; i < terminals; ++i)
        round.addTerminal(QString::number(i), relayAddress(i));
    const qint64 before = statusKiB("VmRSS");
    // Writing 5 to clear_refs resets the kernel's peak resident size, so the VmHWM read after the
    // round reflects this upload only.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    QElapsedTimer timer;
    timer.start();
    round.start();
    round.waitForFinished();
    Figures figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.succeeded = round.totals().succeeded;
    // The peak over the starting size: for example, a VmHWM of 307200 KiB over 204800 KiB before
    // is 100 MiB.
    figures.peakMiB = double(statusKiB("VmHWM") - before) / 1024;
    for (const CommandRound::Row& row : round.rows())
        if (!row.result.succeeded()) {
            figures.firstFailure = row.text + QStringLiteral(" (") + row.result.reply + u')';
            break;
        }
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int terminals = 20;
    qint64 sizeMiB = 100;
    qint64 rate = 2'500'000;
    QList<int> parallels;
    int sequentialSample = 2;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // "--serve N RATE" makes this process the child that hosts the terminals. It is checked
        // first so the parent's option parsing never runs there.
        if (args[i] == u"--serve" && i + 2 < args.size())
            return serveTerminals(app, args[i + 1].toInt(), args[i + 2].toLongLong());
        if (args[i] == u"--terminals" && i + 1 < args.size())
            terminals = args[++i].toInt();
        else if (args[i] == u"--size" && i + 1 < args.size())
            sizeMiB = args[++i].toLongLong();
        else if (args[i] == u"--rate" && i + 1 < args.size())
            rate = args[++i].toLongLong();
        else if (args[i] == u"--parallel" && i + 1 < args.size())
            parallels << args[++i].toInt();
        else if (args[i] == u"--sequential-sample" && i + 1 < args.size())
            sequentialSample = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: rounds_bench [--terminals N] [--size MiB] "
                                 "[--rate BYTES_PER_S] [--parallel K ...] "
                                 "[--sequential-sample S]\n");
            return 1;
        }
    }
    // At most 250 terminals, so each relay and agent address stays within its last octet.
    if (terminals < 1 || terminals > 250 || sizeMiB < 1 || rate < 10000) {
        std::fprintf(stderr,
                     "rounds_bench: 1 to 250 terminals, 1 MiB or more, 10000 B/s or more\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString media = dir.path() + QStringLiteral("/media.bin");
    {
        QFile file(media);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // A 1 MiB block filled with a pattern computed from each offset, written sizeMiB times to
        // make the media file.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 7 + i / 251) & 0xFF);
        for (qint64 i = 0; i < sizeMiB; ++i)
            file.write(block);
    }
    const QString templatePath = dir.path() + QStringLiteral("/hall.mb");
    {
        QFile file(templatePath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // A one-window template whose single source is the media file, so uploading it sends the
        // whole file.
        file.write("[Common]\r\nWidth=800\r\nHeight=600\r\nWindows "
                   "Number=1\r\n[Window1]\r\nMode=2\r\nSource_0=[F]" +
                   media.toUtf8() + "\r\n");
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same program again as the terminals' child process.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--serve"), QString::number(terminals), QString::number(rate)});
    quint16 port = 0;
    QElapsedTimer setup;
    setup.start();
    // Waits up to 60 s for the child's "ready <port>" line. It stops early if the child exits, and
    // it skips any other lines the child prints.
    while (port == 0 && setup.elapsed() < 60000) {
        if (!child.canReadLine() && !child.waitForReadyRead(1000)) {
            if (child.state() == QProcess::NotRunning)
                break;
            continue;
        }
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("ready "))
            port = quint16(line.mid(6).toUInt());
    }
    // No port means the child failed or timed out. It is killed so it does not outlive the
    // benchmark.
    if (port == 0) {
        std::fprintf(stderr, "rounds_bench: the terminals did not come up\n");
        child.kill();
        child.waitForFinished(5000);
        return 1;
    }

    ClientOptions options;
    options.port = port;
    std::printf("Upload of a %lld MiB template to %d loopback agents, each link %.1f MB/s "
                "(console memory before: %.1f MiB)\n",
                static_cast<long long>(sizeMiB), terminals, double(rate) / 1e6,
                double(statusKiB("VmRSS")) / 1024);
    std::printf("  %-34s %9s  %9s  %8s  %s\n", "run", "time", "succeeded", "vs one",
                "peak memory over before");
    // The baseline: one terminal uploaded alone, whose time is the divisor for every "vs one"
    // ratio.
    const Figures one = upload(options, templatePath, 1, 1);
    auto print = [&](const QString& name, const Figures& f, int expected) {
        std::printf("  %-34s %7.1f s  %4d/%-4d  %7.2fx  %+.1f MiB\n", qPrintable(name), f.seconds,
                    f.succeeded, expected, f.seconds / one.seconds, f.peakMiB);
        if (!f.firstFailure.isEmpty())
            std::printf("    first failure: %s\n", qPrintable(f.firstFailure));
        std::fflush(stdout);
    };
    print(QStringLiteral("one terminal"), one, 1);
    // With no --parallel given, only the client's default parallel count is measured.
    if (parallels.isEmpty())
        parallels << ClientOptions::DefaultParallelUploads;
    for (int parallel : parallels)
        print(QStringLiteral("round of %1, %2 at once").arg(terminals).arg(parallel),
              upload(options, templatePath, terminals, parallel), terminals);
    // Keeps the sample between 1 and the number of terminals, so a sample larger than N measures
    // all of them.
    const int sample = qBound(1, sequentialSample, terminals);
    Figures sequential = upload(options, templatePath, sample, 1);
    print(QStringLiteral("one after another, first %1").arg(sample), sequential, sample);
    // Scales the sample's time linearly to all terminals: 2 terminals in 90 s become 900 s for 20.
    sequential.seconds *= double(terminals) / sample;
    std::printf("  %-34s %7.1f s  extrapolated to %d terminals: %.2fx one terminal\n",
                "one after another (est.)", sequential.seconds, terminals,
                sequential.seconds / one.seconds);

    // Closing the child's stdin gives it end of file, so its watch thread quits its event loop.
    // The child is killed if it has not finished within 30 s.
    child.closeWriteChannel();
    if (!child.waitForFinished(30000))
        child.kill();
    return 0;
}

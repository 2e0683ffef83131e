// One status pass of the console's monitor (CheckAll) over 1000 terminals on
// loopback addresses: every other one a real agent server, the rest
// listening sockets that never accept (each costs the full connect
// time-out). The terminals live in a child process of their own, so the
// threads and memory counted are the console side's alone.
//
// The same pass runs with the monitor's default settings (every query at
// once on the pass's thread) and with the former pool of 64 blocking
// queries, side by side, with the peak thread count and peak memory of
// each pass.
//
//   terminals_bench [--terminals N] [--bound K ...] [--pool K ...] [--sequential]
//                   [--file-limit L] [--play-round K ...] [--play-sequential]
//                   [--play-sequential-sample S] [--window-round K ...] [--health R]
//
// --bound K adds a pass with "StatusQueries" K; --pool K a pass with the
// former pool of K threads (0: none); --sequential the former one-after-another pass
// (about N/2 seconds); --file-limit L sets the console side's open-file
// limit to L after raising it, to see a pass run in waves.
//
// --health R runs R pairs of passes, one as the console made them before
// health (SCR and HLO alone) and one as the monitor makes them now (SCR,
// HLT and HLO on one connection, the journal asked when a terminal names a
// newer fault, the pass handed to the alerts), over all terminals and over
// the online half alone, and prints the ratio of their mean times.
//
// --play-round K plays a template ("PLY") on every terminal as one command
// round of K at once, and prints the time until every row has its result;
// --play-sequential the same one terminal after another, as the console
// did before rounds (about N/2 seconds); --play-sequential-sample S does so
// for the first S terminals alone (half of them silent, as in the whole)
// and extrapolates to all N.
//
// --window-round K runs the round of K at once from the console's round
// window (on the platform Qt is given: run it under Xvfb to see a real one)
// and measures how late a 10 ms timer on the window's thread fires while
// the round runs: the window's responsiveness.

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/terminals/silentlistener.h"
#include "bench/terminals/standbyhost.h"
#include "bench/terminals/statuspoller.h"
#include "client/commandround.h"
#include "console/terminals/tcheckstatusthread.h"
#include "console/terminals/troundform.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/openfiles.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

QString addressOf(int index)
{
    // 127.0.1.1 ... : 250 terminals per third part.
    return QStringLiteral("127.0.%1.%2").arg(1 + index / 250).arg(1 + index % 250);
}

// ---- the terminals (child process) ----

// Serves `terminals` terminals until its standard input closes. Prints
// "ready PORT" once all listen.
int serveTerminals(QCoreApplication& app, int terminals)
{
    raiseOpenFileLimit();
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress(addressOf(0)), 0)) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(addressOf(0)));
            return 1;
        }
        port = probe.serverPort();
    }

    QTemporaryDir dir;
    {
        QFile hall(dir.path() + QStringLiteral("/大厅.mb"));
        if (!hall.open(QIODevice::WriteOnly) || hall.write("[Windows]\r\n") < 0)
            return 1;
    }
    FixedDiskSpace disk(DiskFigures{100LL << 30, 50LL << 30});
    RecordingSystemClock clock;
    RecordingPowerControl power;
    SystemOperations system(clock, power);
    Repository repository(dir.path() + u'/', QString(), disk);
    TCmdExecutor commands;
    commands.setEnabled(false);
    bench::StandbyHost host;

    std::vector<std::unique_ptr<CommandServer>> agents;
    std::vector<std::unique_ptr<bench::SilentListener>> silent;
    for (int i = 0; i < terminals; ++i) {
        const QString address = addressOf(i);
        if (i % 2 == 0) {
            auto agent = std::make_unique<CommandServer>(repository, system, commands, host);
            const QString error = agent->listen(address, port);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "agent on %s: %s\n", qPrintable(address), qPrintable(error));
                return 1;
            }
            agents.push_back(std::move(agent));
        } else {
            auto listener = std::make_unique<bench::SilentListener>();
            const QString error = listener->open(address, port);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "listener on %s: %s\n", qPrintable(address),
                             qPrintable(error));
                return 1;
            }
            silent.push_back(std::move(listener));
        }
    }
    // The silent ones must really be silent, or the figures mean nothing.
    if (terminals > 1) {
        QTcpSocket check;
        check.connectToHost(addressOf(1), port);
        if (check.waitForConnected(1500)) {
            std::fprintf(stderr, "a never-accepting listener accepted: its backlog is not full\n");
            return 1;
        }
    }

    std::printf("ready %u\n", unsigned(port));
    std::fflush(stdout);
    std::thread watch([&app] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = app.exec();
    watch.join();
    for (auto& agent : agents)
        agent->close();
    return code;
}

// ---- the console side (this process) ----

qint64 statusField(const char* name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Counts the process's threads and its peak resident memory over a pass. The
// sampling thread itself is left out of the count.
class PeakWatch {
public:
    PeakWatch()
    {
        m_threadsBefore = statusField("Threads");
        m_rssBeforeKiB = statusField("VmRSS");
        // "5" resets the peak resident size to the present one.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        m_peakThreads = m_threadsBefore;
        m_sampler = std::thread([this] {
            while (!m_stop) {
                m_peakThreads = qMax(m_peakThreads.load(), statusField("Threads") - 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        m_sampler.join();
        m_peakRssKiB = statusField("VmHWM");
    }

    qint64 m_threadsBefore = 0;
    qint64 m_rssBeforeKiB = 0;
    qint64 m_peakRssKiB = 0;
    bool m_peakReset = false;
    std::atomic<qint64> m_peakThreads{0};

private:
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

struct PassFigures {
    QString name;
    double seconds = 0;
    int online = 0;
    int offline = 0;
    qint64 threadsBefore = 0;
    qint64 peakThreads = 0;
    qint64 rssBeforeKiB = 0;
    qint64 peakRssKiB = 0;
    bool peakReset = false;
};

// Every record starts offline, so the pass sees each answer as a change.
void resetStatuses(TermList& list)
{
    const std::vector<TermItem> items = list.items();
    list.clear();
    for (TermItem item : items) {
        item.Online = false;
        item.Status = TermStatus::Offline;
        list.append(item);
    }
}

template <typename Pass>
PassFigures measure(const QString& name, TermList& list, Pass pass)
{
    resetStatuses(list);
    PassFigures figures;
    figures.name = name;
    PeakWatch watch;
    QElapsedTimer timer;
    timer.start();
    pass();
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    watch.stop();
    figures.threadsBefore = watch.m_threadsBefore;
    figures.peakThreads = watch.m_peakThreads;
    figures.rssBeforeKiB = watch.m_rssBeforeKiB;
    figures.peakRssKiB = watch.m_peakRssKiB;
    figures.peakReset = watch.m_peakReset;
    for (const TermItem& item : list.items())
        (item.Online ? figures.online : figures.offline)++;
    return figures;
}

PassFigures sweepPass(TermList& list, const ClientOptions& options, int bound)
{
    const QString name = bound == 0 ? QStringLiteral("default (no bound)")
                                    : QStringLiteral("StatusQueries=%1").arg(bound);
    PowerTaskList tasks;
    const CommandClient client(options);
    TCheckStatusThread monitor(list, tasks, client, nullptr);
    monitor.setMaxInFlight(bound);
    return measure(name, list, [&] { monitor.CheckAll(); });
}

PassFigures poolPass(TermList& list, const ClientOptions& options, int threads)
{
    const QString name = threads == 1 ? QStringLiteral("former, one after another")
                                      : QStringLiteral("former pool of %1 threads").arg(threads);
    const CommandClient client(options);
    bench::StatusPoller poller(client, threads);
    return measure(name, list, [&] {
        poller.run(list.probes(), [&](const TermList::Probe& probe, const CommandResult& result) {
            list.setHelloReply(probe.key, probe.ip, result.succeeded(), result.reply);
        });
    });
}

std::unique_ptr<CommandRound> playRound(const TermList& list, const ClientOptions& options,
                                        int parallel, int count)
{
    auto round = std::make_unique<CommandRound>(
        options, parallel,
        [](const CommandClient& client, const CommandRound::Row& row, CommandRound::Task&) {
            return client.PlayTermTemplate(row.address, QStringLiteral("大厅"));
        });
    const std::vector<TermItem> items = list.items();
    for (int i = 0; i < count && i < int(items.size()); ++i)
        round->addTerminal(items[size_t(i)].ID, items[size_t(i)].IP);
    return round;
}

// The first `count` terminals, `parallel` at once; the pass's online and
// offline counts are the rows that played and the others.
PassFigures playPass(TermList& list, const ClientOptions& options, int parallel, int count)
{
    QString name = parallel == 1 ? QStringLiteral("PLY one after another")
                                 : QStringLiteral("PLY round of %1 at once").arg(parallel);
    if (count < int(list.items().size()))
        name += QStringLiteral(", first %1").arg(count);
    const std::unique_ptr<CommandRound> owned = playRound(list, options, parallel, count);
    CommandRound& round = *owned;
    PassFigures figures = measure(name, list, [&] {
        round.start();
        round.waitForFinished();
    });
    // The pass counts rows that played as online, the others as offline.
    const CommandRound::Totals totals = round.totals();
    figures.online = totals.succeeded;
    figures.offline = totals.failed + totals.offline + totals.cancelled + totals.open;
    return figures;
}

// The round of `parallel` at once, started from the round window; a 10 ms
// timer on the window's thread notes how late it fires until every row has
// its result.
void windowPass(const TermList& list, const ClientOptions& options, int parallel)
{
    const int count = int(list.items().size());
    auto* form =
        new TRoundForm(QStringLiteral("播放模板“大厅”"), playRound(list, options, parallel, count));
    std::vector<qint64> lateness; // microseconds past the interval
    lateness.reserve(100000);
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        lateness.push_back(qMax<qint64>(0, sinceTick.nsecsElapsed() / 1000 - 10000));
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start();
    form->show(); // starts the round
    QEventLoop loop;
    QObject::connect(form, &TRoundForm::roundFinished, &loop, &QEventLoop::quit);
    if (form->round().isRunning() || form->round().totals().open > 0)
        loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    tick.stop();
    const CommandRound::Totals totals = form->round().totals();
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double share) {
        return lateness.empty()
                   ? 0.0
                   : double(lateness[size_t(share * double(lateness.size() - 1))]) / 1000;
    };
    std::printf("  %-28s %7.2f s  %6d %7d  timer late: median %.1f ms, 99%% %.1f ms, most %.1f ms "
                "(%zu ticks)\n",
                qPrintable(QStringLiteral("window, round of %1").arg(parallel)), seconds,
                totals.succeeded, totals.failed + totals.offline, at(0.5), at(0.99), at(1.0),
                lateness.size());
    std::fflush(stdout);
    form->close();
    QCoreApplication::processEvents();
}

void print(const PassFigures& f, int expectOnline, int expectOffline)
{
    std::printf("  %-28s %7.2f s  %6d %7d  %6lld (%lld before)  %7.1f MiB (%+.1f MiB)%s%s\n",
                qPrintable(f.name), f.seconds, f.online, f.offline,
                static_cast<long long>(f.peakThreads), static_cast<long long>(f.threadsBefore),
                double(f.peakRssKiB) / 1024, double(f.peakRssKiB - f.rssBeforeKiB) / 1024,
                f.peakReset ? "" : " [peak since start]",
                f.online == expectOnline && f.offline == expectOffline ? "" : "  WRONG COUNTS");
    std::fflush(stdout);
}

// The pass as it was before health: "SCR" and "HLO" only.
PassFigures plainPass(TermList& list, const ClientOptions& options)
{
    const StatusSweep sweep(options);
    return measure(QStringLiteral("SCR+HLO"), list, [&] {
        const std::vector<TermList::Probe> probes = list.probes();
        QStringList addresses;
        for (const TermList::Probe& probe : probes)
            addresses.append(probe.ip);
        sweep.run(addresses, [&](qsizetype index, const CommandResult& result,
                                 std::optional<wire::ScreenState> screen) {
            const TermList::Probe& probe = probes[size_t(index)];
            list.setHelloReply(probe.key, probe.ip, result.succeeded(), result.reply, screen);
        });
    });
}

// The monitor's pass with health, `rounds` times each way, alternating.
void compareHealth(const QString& what, TermList& list, const ClientOptions& options, int rounds,
                   int expectOnline, int expectOffline)
{
    PowerTaskList tasks;
    const CommandClient client(options);
    TCheckStatusThread monitor(list, tasks, client, nullptr);
    int passes = 0;
    monitor.setPassDone([&](const QList<TerminalObservation>&) { ++passes; });
    double without = 0;
    double with = 0;
    for (int round = 0; round < rounds; ++round) {
        const PassFigures plain = plainPass(list, options);
        without += plain.seconds;
        PassFigures health =
            measure(QStringLiteral("SCR+HLT+HLO (monitor)"), list, [&] { monitor.CheckAll(); });
        with += health.seconds;
        if (round == 0) {
            print(plain, expectOnline, expectOffline);
            print(health, expectOnline, expectOffline);
        }
    }
    std::printf("  %s: with health %.3f s, without %.3f s (mean of %d): %.3f times the time "
                "(%d passes handed to the alerts)\n",
                qPrintable(what), with / rounds, without / rounds, rounds, with / without, passes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // A window is made only for --window-round.
    bool windows = false;
    for (int i = 1; i < argc; ++i)
        windows = windows || std::string(argv[i]) == "--window-round";
    const std::unique_ptr<QCoreApplication> application =
        windows ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    int terminals = 1000;
    bool sequential = false;
    qint64 fileLimitWanted = 0;
    QList<int> bounds;
    QList<int> pools;
    QList<int> playRounds;
    bool playSequential = false;
    int sequentialSample = 0;
    QList<int> windowRounds;
    int healthRounds = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--serve" && i + 1 < args.size())
            return serveTerminals(app, args[i + 1].toInt());
        if (args[i] == u"--terminals" && i + 1 < args.size())
            terminals = args[++i].toInt();
        else if (args[i] == u"--bound" && i + 1 < args.size())
            bounds << args[++i].toInt();
        else if (args[i] == u"--pool" && i + 1 < args.size())
            pools << args[++i].toInt();
        else if (args[i] == u"--play-round" && i + 1 < args.size())
            playRounds << args[++i].toInt();
        else if (args[i] == u"--play-sequential")
            playSequential = true;
        else if (args[i] == u"--play-sequential-sample" && i + 1 < args.size())
            sequentialSample = args[++i].toInt();
        else if (args[i] == u"--window-round" && i + 1 < args.size())
            windowRounds << args[++i].toInt();
        else if (args[i] == u"--health" && i + 1 < args.size())
            healthRounds = args[++i].toInt();
        else if (args[i] == u"--sequential")
            sequential = true;
        else if (args[i] == u"--file-limit" && i + 1 < args.size())
            fileLimitWanted = args[++i].toLongLong();
        else {
            std::fprintf(stderr, "usage: terminals_bench [--terminals N] [--bound K ...] "
                                 "[--pool K ...] [--sequential] [--file-limit L] "
                                 "[--play-round K ...] [--play-sequential] "
                                 "[--play-sequential-sample S] [--window-round K ...] "
                                 "[--health R]\n");
            return 1;
        }
    }
    if (terminals < 1 || terminals > 2000) {
        std::fprintf(stderr, "terminals_bench: 1 to 2000 terminals\n");
        return 1;
    }
    // "--pool 0" alone leaves the former pool out.
    if (pools.isEmpty())
        pools << 64;
    pools.removeIf([](int threads) { return threads < 1; });
    // As the console does at start-up.
    qint64 fileLimit = raiseOpenFileLimit();
    if (fileLimitWanted > 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = rlim_t(fileLimitWanted);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::fprintf(stderr, "terminals_bench: cannot set the open-file limit to %lld\n",
                         static_cast<long long>(fileLimitWanted));
            return 1;
        }
        fileLimit = openFileLimit();
    }

    QProcess terminalsProcess;
    terminalsProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminalsProcess.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--serve"), QString::number(terminals)});
    quint16 port = 0;
    QElapsedTimer setup;
    setup.start();
    while (port == 0 && setup.elapsed() < 60000) {
        if (!terminalsProcess.canReadLine() && !terminalsProcess.waitForReadyRead(1000)) {
            if (terminalsProcess.state() == QProcess::NotRunning)
                break;
            continue;
        }
        const QByteArray line = terminalsProcess.readLine().trimmed();
        if (line.startsWith("ready "))
            port = quint16(line.mid(6).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "terminals_bench: the terminals did not come up\n");
        terminalsProcess.kill();
        terminalsProcess.waitForFinished(5000);
        return 1;
    }

    TermList list;
    for (int i = 0; i < terminals; ++i) {
        TermItem item;
        item.ID = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        item.IP = addressOf(i);
        list.append(item);
    }
    const int agents = (terminals + 1) / 2;
    const int silent = terminals / 2;

    ClientOptions options;
    options.port = port;
    std::printf("CheckAll over %d terminals on 127.0.x.y port %u: %d agents, %d never accepting, "
                "in a child process (connect time-out %d ms, reply time-out %d ms, open-file "
                "limit %lld, %lld to spare)\n",
                terminals, unsigned(port), agents, silent, 1000, options.replyTimeoutMs,
                static_cast<long long>(fileLimit),
                static_cast<long long>(StatusSweep::spareDescriptors()));
    std::printf("  %-28s %9s  %6s %7s  %-20s  %s\n", "pass", "time", "online", "offline",
                "peak threads", "peak memory (over the pass)");
    std::fflush(stdout);

    std::vector<PassFigures> results;
    results.push_back(sweepPass(list, options, ClientOptions::NoStatusQueryBound));
    print(results.back(), agents, silent);
    for (int bound : bounds) {
        results.push_back(sweepPass(list, options, bound));
        print(results.back(), agents, silent);
    }
    for (int threads : pools) {
        results.push_back(poolPass(list, options, threads));
        print(results.back(), agents, silent);
    }
    if (sequential) {
        results.push_back(poolPass(list, options, 1));
        print(results.back(), agents, silent);
    }
    std::vector<PassFigures> plays;
    for (int parallel : playRounds) {
        if (parallel < 1)
            continue;
        plays.push_back(playPass(list, options, parallel, terminals));
        print(plays.back(), agents, silent);
    }
    if (playSequential) {
        plays.push_back(playPass(list, options, 1, terminals));
        print(plays.back(), agents, silent);
    } else if (sequentialSample > 0 && sequentialSample < terminals) {
        // Every other terminal is silent, so an even sample holds as many
        // of them, share for share, as the whole.
        const int sample = sequentialSample + sequentialSample % 2;
        PassFigures figures = playPass(list, options, 1, sample);
        print(figures, (sample + 1) / 2, sample / 2);
        figures.name = QStringLiteral("PLY one after another (est.)");
        figures.seconds *= double(terminals) / sample;
        std::printf("  %-28s %7.2f s  extrapolated from the first %d terminals\n",
                    qPrintable(figures.name), figures.seconds, sample);
        plays.push_back(figures);
    }
    for (size_t i = 1; i < plays.size(); ++i)
        std::printf("  %s: %.2f times the time of %s\n", qPrintable(plays[i].name),
                    plays[i].seconds / plays[0].seconds, qPrintable(plays[0].name));
    for (int parallel : windowRounds)
        if (parallel > 0)
            windowPass(list, options, parallel);
    for (size_t i = 1; i < results.size(); ++i)
        std::printf("  %s against %s: %.1f times faster\n", qPrintable(results[0].name),
                    qPrintable(results[i].name), results[i].seconds / results[0].seconds);

    if (healthRounds > 0) {
        compareHealth(QStringLiteral("all %1 terminals").arg(terminals), list, options,
                      healthRounds, agents, silent);
        TermList online;
        for (const TermItem& item : list.items())
            if (item.Online)
                online.append(item);
        compareHealth(QStringLiteral("the %1 online ones alone").arg(online.size()), online,
                      options, healthRounds, agents, 0);
    }

    terminalsProcess.closeWriteChannel();
    if (!terminalsProcess.waitForFinished(30000))
        terminalsProcess.kill();
    return 0;
}

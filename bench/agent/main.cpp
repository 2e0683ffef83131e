// Agent benchmark, run by hand:
//   (a) a file upload ("FIL" and its raw bytes) from a loopback client into a
//       real command server, beside a raw loopback copy of the same bytes
//       into a file on the same disk;
//   (b) status requests ("HLO") per second and their reply times with many
//       clients at once;
//   (c) the agent's peak memory during uploads of two sizes;
//   (d) connections: a burst of connects against the agent and against a
//       plain listening socket with the same backlog, and "HLO" reply times,
//       threads and memory before, while and after many idle connections
//       are open (connections.cpp).
// The agent and the other servers run in processes of their own (this
// program started again with --serve-agent, --serve-raw or --serve-plain),
// so their memory is their own and the clients do not share their cores'
// time slices with them.

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/serverlimits.h"
#include "agent/systemoperations.h"
#include "bench/agent/benchhost.h"
#include "bench/agent/child.h"
#include "bench/agent/connections.h"
#include "bench/agent/loopback.h"
#include "core/wire.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "platform/system/statvfsdiskspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr qint64 MiB = 1024 * 1024;
// The console sends file content in blocks of this size.
constexpr qsizetype SendBlock = wire::ChunkBytes;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits for the parent to close our standard input: the parent reads our
// memory figures while we still run.
void waitForParent()
{
    std::string line;
    // The lines are thrown away; only end of input matters, when the parent closes the pipe.
    while (std::getline(std::cin, line)) {
    }
}

// Runs a command server in this child process on a free loopback port. It has an empty shared
// folder, statvfs disk figures, clock and power changes that are only recorded, and command
// execution switched off. It prints "PORT n" for the parent, then blocks until its standard input
// closes. A maxConnections of 0 or less keeps the ServerLimits default.
int serveAgent(const QString& repositoryPath, int maxConnections)
{
    StatvfsDiskSpace disk;
    Repository repository(repositoryPath, QString(), disk);
    RecordingSystemClock clock; // a benchmark never sets the machine's clock
    RecordingPowerControl power;
    SystemOperations system(clock, power);
    TCmdExecutor commands;
    commands.setEnabled(false);
    BenchHost host;
    CommandServer server(repository, system, commands, host);
    ServerLimits limits;
    if (maxConnections > 0)
        limits.maxConnections = maxConnections;
    server.setLimits(limits);
    // Port 0 lets the system choose; server.port() reports the chosen one. An empty error string
    // means the server listens.
    const QString error = server.listen(QStringLiteral("127.0.0.1"), 0);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "agent: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    // If stdout is a pipe, stdio buffers it fully; without the flush the port line would not reach
    // the parent while this process waits.
    std::fflush(stdout);
    waitForParent();
    server.close();
    return 0;
}

// Header line "<size> <file name or ->", then the bytes; replies "ok" once
// they are all in the file ("-": thrown away).
void serveRawConnection(int fd, const QString& folder)
{
    // The header is "<size> <name>"; for "1048576 upload.bin", blank is 7, left is 1048576 and
    // name is "upload.bin".
    const QByteArray header = loopback::readLine(fd);
    const qsizetype blank = header.indexOf(' ');
    qint64 left = header.left(blank).toLongLong();
    const QByteArray name = header.mid(blank + 1);
    int out = -1;
    if (name != "-")
        out = ::open(QFile::encodeName(folder + u'/' + QString::fromUtf8(name)).constData(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(256 * 1024);
    // Reading starts only for "-" or when the file opened; a failed open skips the content and
    // answers "failed".
    bool ok = name == "-" || out >= 0;
    while (ok && left > 0) {
        // Never asks for more than is still declared, so bytes past the size stay in the socket.
        const ssize_t n = ::recv(fd, buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))), 0);
        if (n <= 0) {
            ok = false;
            break;
        }
        left -= n;
        // Repeats short writes until the whole chunk is written; for "-" out is -1, the body never
        // runs and the bytes are dropped.
        for (ssize_t done = 0; out >= 0 && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (out >= 0)
        ::close(out);
    // The reply follows the file's close, so the client's "ok" marks every byte written and the
    // file closed.
    loopback::sendAll(fd, QByteArray(ok ? "ok\r\n" : "failed\r\n"));
    loopback::closeSocket(fd);
}

// Serves one connection at a time on a single acceptor thread: each upload is read to the end
// before the next accept4.
int serveRaw(const QString& folder)
{
    uint16_t port = 0;
    const int listener = loopback::listenAny(&port);
    if (listener < 0) {
        std::perror("raw: listen");
        return 1;
    }
    std::printf("PORT %u\n", unsigned(port));
    std::fflush(stdout);
    std::thread acceptor([listener, folder] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            serveRawConnection(fd, folder);
        }
    });
    waitForParent();
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    // The listener was shut down and closed before this join; the pending accept4 then returns a
    // negative value and the thread leaves its loop.
    acceptor.join();
    return 0;
}

// One MiB with byte i equal to (i*131+7)%251, e.g. 7, 138, 18 for i = 0, 1, 2: varied content
// rather than zeros.
QByteArray makePattern()
{
    QByteArray bytes(MiB, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Sends size bytes in SendBlock pieces, walking through the pattern from offset at %
// pattern.size(); the last piece is shorter when size is not a multiple, e.g. three blocks plus
// 100 bytes ends with n = 100.
bool sendContent(int fd, const QByteArray& pattern, qint64 size)
{
    for (qint64 at = 0; at < size; at += SendBlock) {
        const qsizetype n = qsizetype(std::min<qint64>(SendBlock, size - at));
        const qsizetype offset = qsizetype(at % pattern.size());
        if (!loopback::sendAll(fd, pattern.constData() + offset, size_t(n)))
            return false;
    }
    return true;
}

// Seconds from connect until the agent has stored the file: a status query
// sent after the content is answered only once the last byte is written and
// the file is in place.
std::optional<double> uploadToAgent(uint16_t port, const QByteArray& name, qint64 size,
                                    const QByteArray& pattern)
{
    const Clock::time_point start = Clock::now();
    const int fd = loopback::connectTo(port);
    if (fd < 0)
        return std::nullopt;
    bool ok = loopback::sendAll(fd, wire::frameLine(wire::formatFileLine(QString::fromUtf8(name), qint32(size))));
    // The agent must accept the "FIL" line before any content goes out; any other reply ends the
    // upload without sending bytes.
    ok = ok && loopback::readLine(fd) == wire::FileOk;
    ok = ok && sendContent(fd, pattern, size);
    ok = ok && loopback::sendAll(fd, wire::frameLine(wire::Hello));
    ok = ok && loopback::readLine(fd) == wire::Standby;
    // Timed before the close, so closing the socket is not part of the figure; connect time is.
    const double seconds = secondsSince(start);
    loopback::closeSocket(fd);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

// Same timing for the raw receiver: from connect until its "ok", which comes only after the file
// is closed.
std::optional<double> rawCopy(uint16_t port, const QByteArray& name, qint64 size,
                              const QByteArray& pattern)
{
    const Clock::time_point start = Clock::now();
    const int fd = loopback::connectTo(port);
    if (fd < 0)
        return std::nullopt;
    // A header such as "52428800 upload.bin\n"; the name "-" makes the receiver discard the bytes.
    bool ok = loopback::sendAll(fd, QByteArray::number(size) + ' ' + name + '\n');
    ok = ok && sendContent(fd, pattern, size);
    ok = ok && loopback::readLine(fd) == "ok";
    const double seconds = secondsSince(start);
    loopback::closeSocket(fd);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

// Example: 50 MiB in 0.5 s gives 100 MiB/s.
double mibPerSecond(qint64 size, double seconds) { return double(size) / double(MiB) / seconds; }

// Results of one upload size. The three vectors hold one MiB/s value per round that fully
// succeeded. The CPU figures are server milliseconds per MiB moved. peakKiB and startKiB are the
// agent's VmHWM after and before the rounds. ok turns false when a server did not start or any
// round failed.
struct UploadFigures {
    std::vector<double> agent; // MiB/s per round
    std::vector<double> raw;
    std::vector<double> socketOnly;
    double agentCpuMsPerMiB = 0;
    double rawCpuMsPerMiB = 0;
    qint64 peakKiB = 0;
    qint64 startKiB = 0;
    bool ok = true;
};

// The highest throughput, or 0 for no rounds; runBenchmark tests the raw figure against 0 before
// dividing.
double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Sorts a copy; for {3,1,2,4} the sorted values are 1,2,3,4, mid is 2 and the result is (2+3)/2 =
// 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Starts a fresh agent and raw receiver for this size, so each size has its own memory figures.
// Each round deletes both upload.bin files so every upload creates the file anew. It then times an
// agent upload and a raw copy, and a third copy that the receiver throws away. A round counts only
// if all three succeed and the agent's file has the full size.
UploadFigures measureUploads(const QString& folder, qint64 size, int rounds, const QByteArray& pattern)
{
    UploadFigures figures;
    const QString repo = folder + QStringLiteral("/repo/");
    const QString raw = folder + QStringLiteral("/raw");
    QDir().mkpath(repo);
    QDir().mkpath(raw);
    std::optional<Child> agent = Child::start({QStringLiteral("--serve-agent"), repo});
    std::optional<Child> receiver = Child::start({QStringLiteral("--serve-raw"), raw});
    if (!agent || !receiver) {
        std::fprintf(stderr, "could not start the servers\n");
        figures.ok = false;
        return figures;
    }
    // The agent's peak resident figure before its first upload, the baseline for (c).
    figures.startKiB = agent->memoryKiB("VmHWM:");
    std::printf("  %4lld MiB  round  agent MiB/s  raw MiB/s  socket only MiB/s\n", size / MiB);
    double agentCpu = 0;
    double rawCpu = 0;
    for (int round = 1; round <= rounds; ++round) {
        QFile::remove(repo + QStringLiteral("upload.bin"));
        QFile::remove(raw + QStringLiteral("/upload.bin"));
        // The server CPU time of one call is the difference of the child's CPU seconds around it,
        // summed over the rounds.
        auto timedAgent = [&] {
            const double before = agent->cpuSeconds();
            const std::optional<double> seconds = uploadToAgent(agent->port, "upload.bin", size, pattern);
            agentCpu += agent->cpuSeconds() - before;
            return seconds;
        };
        auto timedRaw = [&] {
            const double before = receiver->cpuSeconds();
            const std::optional<double> seconds = rawCopy(receiver->port, "upload.bin", size, pattern);
            rawCpu += receiver->cpuSeconds() - before;
            return seconds;
        };
        // Alternate the order so that a drift of the machine's load or of
        // the page cache does not favour one side.
        std::optional<double> a;
        std::optional<double> r;
        if (round % 2 == 1) {
            a = timedAgent();
            r = timedRaw();
        } else {
            r = timedRaw();
            a = timedAgent();
        }
        // Always after the other two: the receiver drops these bytes, so this is the socket path
        // alone, without disk writes.
        const std::optional<double> s = rawCopy(receiver->port, "-", size, pattern);
        // Checks the stored file's size as well as the agent's "STB" reply.
        const bool stored = QFileInfo(repo + QStringLiteral("upload.bin")).size() == size;
        if (!a || !r || !s || !stored) {
            std::fprintf(stderr, "  round %d failed (agent %s, raw %s, stored %s)\n", round,
                         a ? "ok" : "failed", r ? "ok" : "failed", stored ? "yes" : "no");
            figures.ok = false;
            continue;
        }
        std::printf("            %5d  %11.1f  %9.1f  %17.1f\n", round, mibPerSecond(size, *a),
                    mibPerSecond(size, *r), mibPerSecond(size, *s));
        figures.agent.push_back(mibPerSecond(size, *a));
        figures.raw.push_back(mibPerSecond(size, *r));
        figures.socketOnly.push_back(mibPerSecond(size, *s));
    }
    // Counts only the rounds that fully succeeded: 50 MiB × 5 rounds = 250 MiB, so 2 s of agent
    // CPU gives 8 ms per MiB.
    const double mibMoved = double(size) / double(MiB) * double(figures.agent.size());
    if (mibMoved > 0) {
        figures.agentCpuMsPerMiB = agentCpu * 1000.0 / mibMoved;
        figures.rawCpuMsPerMiB = rawCpu * 1000.0 / mibMoved;
    }
    // Read before stop, while the child still runs and its figures can be read.
    figures.peakKiB = agent->memoryKiB("VmHWM:");
    agent->stop();
    receiver->stop();
    QFile::remove(repo + QStringLiteral("upload.bin"));
    QFile::remove(raw + QStringLiteral("/upload.bin"));
    return figures;
}

struct StatusFigures {
    qint64 requests = 0;
    qint64 failures = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// `clients` threads ask "HLO" for `seconds`; each on a connection of its own
// per request (as the console does) or all on one connection per client.
StatusFigures measureStatus(uint16_t port, int clients, double seconds, bool connectionPerRequest)
{
    // Each thread writes only its own slot of these vectors, so only go is shared between threads
    // during the run.
    std::vector<std::vector<float>> latencies(static_cast<size_t>(clients));
    std::vector<qint64> failures(static_cast<size_t>(clients), 0);
    std::atomic<bool> go{false};
    const QByteArray request = wire::frameLine(wire::Hello);
    // The deadline adds 200 ms for thread start-up and is fixed before the threads exist;
    // figures.seconds is measured separately from the moment go is set.
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(200) +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // Spins until go, so all clients begin at once instead of as each thread is created.
            while (!go.load())
                std::this_thread::yield();
            std::vector<float>& mine = latencies[size_t(c)];
            // Reserved up front so that growing the vector does not add pauses to the timed loop.
            mine.reserve(200000);
            int fd = -1;
            while (Clock::now() < end) {
                const Clock::time_point start = Clock::now();
                // A failed connect is counted and retried at once; it records no latency.
                if (fd < 0 && (fd = loopback::connectTo(port)) < 0) {
                    ++failures[size_t(c)];
                    continue;
                }
                const bool ok = loopback::sendAll(fd, request) &&
                                loopback::readLine(fd) == wire::Standby;
                // After a failure the connection is always dropped so the next request reconnects;
                // in per-request mode each latency therefore includes the connect.
                if (!ok || connectionPerRequest) {
                    loopback::closeSocket(fd);
                    fd = -1;
                }
                if (ok)
                    mine.push_back(float(secondsSince(start) * 1000.0));
                else
                    ++failures[size_t(c)];
            }
            if (fd >= 0)
                loopback::closeSocket(fd);
        });
    }
    const Clock::time_point start = Clock::now();
    go = true;
    for (std::thread& t : threads)
        t.join();
    StatusFigures figures;
    figures.seconds = secondsSince(start);
    std::vector<float> all;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
        figures.failures += failures[size_t(c)];
    }
    figures.requests = qint64(all.size());
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        // Quantile by index into the sorted samples: with 1000 samples, p99 is index size_t(0.99 ×
        // 999) = 989 and p50 is index 499.
        auto at = [&all](double q) { return double(all[size_t(q * double(all.size() - 1))]); };
        figures.p50Ms = at(0.50);
        figures.p99Ms = at(0.99);
        figures.maxMs = double(all.back());
    }
    return figures;
}

// Prints the first "model name" from /proc/cpuinfo and the load average; an unreadable file leaves
// "unknown CPU" or an empty load.
void printMachine()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    QByteArray model = "unknown CPU";
    if (cpuinfo.open(QIODevice::ReadOnly))
        for (const QByteArray& line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name")) {
                model = line.mid(line.indexOf(':') + 1).trimmed();
                break;
            }
    QFile load(QStringLiteral("/proc/loadavg"));
    QByteArray loadavg;
    if (load.open(QIODevice::ReadOnly))
        loadavg = load.readAll().trimmed();
    std::printf("machine: %u cores, %s; load average at start: %s\n",
                std::thread::hardware_concurrency(), model.constData(), loadavg.constData());
}

// Runs (a) for the small then the large size, prints (c) from those same agents, then (b) on a new
// agent, then (d). It returns 0 only if every upload round and the connection figures succeeded;
// status failures are only printed.
int runBenchmark(const QCommandLineParser& options)
{
    const qint64 largeSize = options.value(QStringLiteral("size-mib")).toLongLong() * MiB;
    const qint64 smallSize = options.value(QStringLiteral("small-mib")).toLongLong() * MiB;
    // Each count is raised to at least 1 and the duration to at least 0.5 s, so a zero or
    // unreadable option still runs.
    const int rounds = std::max(1, options.value(QStringLiteral("rounds")).toInt());
    const int clients = std::max(1, options.value(QStringLiteral("clients")).toInt());
    const double seconds = std::max(0.5, options.value(QStringLiteral("seconds")).toDouble());
    // QTemporaryDir removes this folder and all uploads in it when work goes out of scope.
    QTemporaryDir work(options.value(QStringLiteral("dir")) + QStringLiteral("/agent-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder below %s\n",
                     qPrintable(options.value(QStringLiteral("dir"))));
        return 1;
    }
    printMachine();
    std::printf("folder: %s\n\n", qPrintable(work.path()));
    const QString repo = work.path() + QStringLiteral("/repo/");
    QDir().mkpath(repo);
    const int burst = std::max(1, options.value(QStringLiteral("burst")).toInt());
    const int idle = std::max(1, options.value(QStringLiteral("idle-connections")).toInt());
    // Skips the pattern and parts (a), (b) and (c) entirely.
    if (options.isSet(QStringLiteral("connections-only"))) {
        std::printf("(d) connections\n");
        return runConnectionFigures(repo, burst, idle) ? 0 : 1;
    }
    const QByteArray pattern = makePattern();

    std::printf("(a) upload in %lld-byte blocks, %d rounds (medians and bests)\n", qint64(SendBlock), rounds);
    const UploadFigures small = measureUploads(work.path(), smallSize, rounds, pattern);
    const UploadFigures large = measureUploads(work.path(), largeSize, rounds, pattern);
    for (const auto& [size, f] : {std::pair{smallSize, small}, std::pair{largeSize, large}}) {
        // A percentage such as 400/500 → 80 %; 0 when the raw side had no successful round.
        const double ratioMedian = median(f.raw) > 0 ? 100.0 * median(f.agent) / median(f.raw) : 0;
        const double ratioBest = best(f.raw) > 0 ? 100.0 * best(f.agent) / best(f.raw) : 0;
        std::printf("  %4lld MiB: agent %.1f MiB/s (best %.1f), raw copy to a file %.1f MiB/s"
                    " (best %.1f): agent/raw %.0f %% of the medians, %.0f %% of the bests;"
                    " socket alone %.1f MiB/s\n",
                    size / MiB, median(f.agent), best(f.agent), median(f.raw), best(f.raw),
                    ratioMedian, ratioBest, median(f.socketOnly));
        std::printf("            server CPU per MiB: agent %.2f ms, raw receiver %.2f ms\n",
                    f.agentCpuMsPerMiB, f.rawCpuMsPerMiB);
    }

    std::printf("\n(c) agent peak resident memory (VmHWM)\n");
    std::printf("  at start %lld KiB; after %lld MiB uploads %lld KiB; after %lld MiB uploads %lld KiB\n",
                small.startKiB, smallSize / MiB, small.peakKiB, largeSize / MiB, large.peakKiB);

    std::printf("\n(b) \"HLO\" with %d clients for %.1f s each\n", clients, seconds);
    std::optional<Child> agent = Child::start(
        {QStringLiteral("--serve-agent"), work.path() + QStringLiteral("/repo/")});
    if (!agent)
        return 1;
    // Both modes run against the same agent, per-request first, so the peak memory covers both.
    for (const bool perRequest : {true, false}) {
        const StatusFigures f = measureStatus(agent->port, clients, seconds, perRequest);
        std::printf("  %-36s %8.0f requests/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms  failed %lld\n",
                    perRequest ? "a connection per request (console):" : "one connection per client:",
                    double(f.requests) / f.seconds, f.p50Ms, f.p99Ms, f.maxMs, f.failures);
    }
    std::printf("  agent peak resident memory %lld KiB\n", agent->memoryKiB("VmHWM:"));
    agent->stop();

    std::printf("\n(d) connections\n");
    const bool connections = runConnectionFigures(repo, burst, idle);
    return small.ok && large.ok && connections ? 0 : 1;
}

} // namespace
} // namespace quorvel::bench

// One binary plays every role: the internal options start a server mode in a child and return its
// exit code, and without them the parent benchmark runs.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Upload, status and memory figures of the agent"));
    options.addHelpOption();
    options.addOptions({
        {QStringLiteral("dir"), QStringLiteral("Folder for the uploads (same disk as the agent's)."),
         QStringLiteral("folder"), QDir::tempPath()},
        {QStringLiteral("size-mib"), QStringLiteral("Large upload size."), QStringLiteral("MiB"),
         QStringLiteral("200")},
        {QStringLiteral("small-mib"), QStringLiteral("Small upload size."), QStringLiteral("MiB"),
         QStringLiteral("50")},
        {QStringLiteral("rounds"), QStringLiteral("Uploads per size."), QStringLiteral("n"),
         QStringLiteral("5")},
        {QStringLiteral("clients"), QStringLiteral("Status clients at once."), QStringLiteral("n"),
         QStringLiteral("50")},
        {QStringLiteral("seconds"), QStringLiteral("Duration of each status run."),
         QStringLiteral("s"), QStringLiteral("3")},
        {QStringLiteral("burst"), QStringLiteral("Connects in one burst."), QStringLiteral("n"),
         QStringLiteral("1000")},
        {QStringLiteral("idle-connections"), QStringLiteral("Idle connections held open."),
         QStringLiteral("n"), QStringLiteral("3000")},
        {QStringLiteral("connections-only"), QStringLiteral("Only the connection figures (d).")},
        {QStringLiteral("serve-agent"), QStringLiteral("(internal) Run an agent on a repository."),
         QStringLiteral("folder")},
        {QStringLiteral("max-connections"), QStringLiteral("(internal) The agent's MaxConnections."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("serve-plain"), QStringLiteral("(internal) Run a plain listener."),
         QStringLiteral("backlog")},
        {QStringLiteral("serve-raw"), QStringLiteral("(internal) Run the raw receiver."),
         QStringLiteral("folder")},
    });
    options.process(app);
    // Checked in this order, so when several internal options are given, --serve-agent wins.
    if (options.isSet(QStringLiteral("serve-agent")))
        return quorvel::bench::serveAgent(options.value(QStringLiteral("serve-agent")),
                                          options.value(QStringLiteral("max-connections")).toInt());
    if (options.isSet(QStringLiteral("serve-plain")))
        return quorvel::bench::servePlainListener(options.value(QStringLiteral("serve-plain")).toInt());
    if (options.isSet(QStringLiteral("serve-raw")))
        return quorvel::bench::serveRaw(options.value(QStringLiteral("serve-raw")));
    return quorvel::bench::runBenchmark(options);
}

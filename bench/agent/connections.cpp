/*
 * Measures how the agent handles connections, set against a plain listener that only accepts them.
 * There are three scenarios: bursts of simultaneous connects, idle connections under a cap that
 * holds them all, and idle connections under the default cap. Each starts child servers through
 * Child and opens loopback sockets. It reads the agents' threads, resident memory and CPU time
 * from /proc and prints the figures. runConnectionFigures first raises the descriptor limit so the
 * children inherit it, then runs all three and returns false if any failed its checks.
 * servePlainListener is the plain server: it prints its port the way Child::start reads it, keeps
 * every connection it accepts, and stops when its standard input ends.
 */
#include "bench/agent/connections.h"

#include "agent/connectionlistener.h"
#include "agent/serverlimits.h"
#include "bench/agent/child.h"
#include "bench/agent/loopback.h"
#include "core/wire.h"

#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Our own descriptor limit, raised towards `needed` within the hard limit;
// the agent and the plain listener started after this inherit it. Returns
// the soft limit in force.
rlim_t raiseDescriptorLimit(rlim_t needed)
{
    rlimit limit{};
    // 0 on failure lets the caller's spare-room arithmetic go negative, so it gives up.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < needed) {
        // Raised no further than the hard limit unless that is unlimited; the result of setrlimit
        // is checked by reading the limit back.
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

void closeAll(std::vector<int>& fds)
{
    for (const int fd : fds)
        ::close(fd);
    fds.clear();
}

struct Burst {
    std::vector<int> fds; // connected, blocking again
    Clock::time_point start;
    int failed = 0;
    double allMs = 0; // from the first connect until the last one completed
    double slowestMs = 0; // the longest one connect took
};

// `count` non-blocking connects issued at once, then waited for: what a
// crowd of clients (or a console's monitor after a network outage) does.
Burst openBurst(uint16_t port, int count)
{
    Burst burst;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Clock::time_point> completed;
    std::vector<int> pending;
    std::vector<Clock::time_point> issued; // by descriptor
    const Clock::time_point start = Clock::now();
    burst.start = start;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ++burst.failed;
            continue;
        }
        // Start times are indexed by descriptor number, and the vector grows to fit the largest
        // one.
        if (size_t(fd) >= issued.size())
            issued.resize(size_t(fd) + 1);
        issued[size_t(fd)] = Clock::now();
        // On loopback a connect may complete at once instead of reporting EINPROGRESS.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            completed.push_back(Clock::now());
            burst.slowestMs =
                std::max(burst.slowestMs, msBetween(issued[size_t(fd)], completed.back()));
            burst.fds.push_back(fd);
        } else if (errno == EINPROGRESS) {
            pending.push_back(fd);
        } else {
            ::close(fd);
            ++burst.failed;
        }
    }
    // Connects still pending after 30 s are counted as failed and closed.
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!pending.empty() && Clock::now() < deadline) {
        std::vector<pollfd> watched;
        for (const int fd : pending)
            watched.push_back({fd, POLLOUT, 0});
        // A 100 ms poll keeps the deadline checked; a timeout or error just loops again.
        if (::poll(watched.data(), watched.size(), 100) <= 0)
            continue;
        const Clock::time_point now = Clock::now();
        std::vector<int> still;
        for (const pollfd& p : watched) {
            if (!p.revents) {
                still.push_back(p.fd);
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) {
                completed.push_back(now);
                burst.slowestMs = std::max(burst.slowestMs, msBetween(issued[size_t(p.fd)], now));
                burst.fds.push_back(p.fd);
            } else {
                ::close(p.fd);
                ++burst.failed;
            }
        }
        pending.swap(still);
    }
    burst.failed += int(pending.size());
    closeAll(pending);
    // Measured to the latest completion, not the last one handled: from the first connect until
    // all were up.
    burst.allMs = completed.empty()
                      ? 0
                      : msBetween(start, *std::max_element(completed.begin(), completed.end()));
    // Made blocking again so the loopback helpers' reads wait, bounded by SO_RCVTIMEO.
    for (const int fd : burst.fds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return burst;
}

void setReplyTimeout(int fd, int seconds)
{
    // A blocking receive gives up after this many seconds instead of waiting for ever.
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// "HLO" on every connection of the burst; milliseconds from `since` until
// the last reply came, or -1 when a reply did not come.
double answerAll(const std::vector<int>& fds, Clock::time_point since)
{
    const QByteArray request = wire::frameLine(wire::Hello);
    // All requests go out before any reply is read, so the agent has every connection busy at
    // once; the time runs from `since`, so it includes the connects.
    for (const int fd : fds)
        if (!loopback::sendAll(fd, request))
            return -1;
    for (const int fd : fds) {
        setReplyTimeout(fd, 10);
        if (loopback::readLine(fd) != wire::Standby)
            return -1;
    }
    return msBetween(since, Clock::now());
}

struct Latency {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    int answered = 0;
    int unanswered = 0;
};

// `requests` status queries one after the other, each on a connection of
// its own, as the console's monitor asks.
Latency helloLatency(uint16_t port, int requests)
{
    Latency latency;
    std::vector<double> ms;
    const QByteArray request = wire::frameLine(wire::Hello);
    for (int i = 0; i < requests; ++i) {
        const Clock::time_point start = Clock::now();
        // Each sample includes the connect, the request and the reply.
        const int fd = loopback::connectTo(port);
        if (fd < 0) {
            ++latency.unanswered;
            continue;
        }
        setReplyTimeout(fd, 5);
        const bool ok = loopback::sendAll(fd, request) && loopback::readLine(fd) == wire::Standby;
        loopback::closeSocket(fd);
        if (ok)
            ms.push_back(msBetween(start, Clock::now()));
        else
            ++latency.unanswered;
    }
    latency.answered = int(ms.size());
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // The median is index n/2 and p99 is index floor(0.99·(n−1)): with 300 answers, 296, the
        // fourth largest.
        latency.p50 = ms[ms.size() / 2];
        latency.p99 = ms[size_t(0.99 * double(ms.size() - 1))];
        latency.max = ms.back();
    }
    return latency;
}

void printLatency(const char* when, const Latency& l)
{
    if (l.answered == 0) {
        std::printf("    \"HLO\" %-28s no reply to any of %d\n", when, l.unanswered);
        return;
    }
    std::printf("    \"HLO\" %-28s p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d answered, %d not)\n",
                when, l.p50, l.p99, l.max, l.answered, l.unanswered);
}

void printProcess(const char* when, const Child& agent)
{
    std::printf("    agent %-28s %5lld threads  %7lld KiB resident\n", when,
                agent.statusField("Threads:"), agent.statusField("VmRSS:"));
}

// Waits, at most `timeoutMs`, for the agent's thread count to meet `done`;
// returns the milliseconds it took, or -1.
template <typename Done> double waitForThreads(const Child& agent, Done done, int timeoutMs = 30000)
{
    const Clock::time_point start = Clock::now();
    // Polled every 5 ms; an unreadable status gives -1, which is passed to `done` like any count.
    while (!done(agent.statusField("Threads:"))) {
        if (msBetween(start, Clock::now()) > timeoutMs)
            return -1;
        QThread::msleep(5);
    }
    return msBetween(start, Clock::now());
}

// Connections of `fds` that the agent has closed (end of stream waiting).
int closedByPeer(const std::vector<int>& fds)
{
    int closed = 0;
    for (const int fd : fds) {
        // A zero timeout: only tests what is already there.
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP))) {
            char byte = 0;
            // Peeks without consuming: 0 bytes is end of stream, and an error also counts as
            // closed.
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                ++closed;
        }
    }
    return closed;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: of four, the third.
    return values[values.size() / 2];
}

constexpr int BurstRounds = 5;
constexpr int LatencyRequests = 300;

bool burstFigures(const QString& repositoryPath, int burst, int backlog)
{
    std::printf("  %d connects in a burst (%d rounds each; backlog %d, the system's most)\n", burst,
                BurstRounds, backlog);
    // A cap 100 above the burst, so the cap closes none of it.
    std::optional<Child> agent = Child::start({QStringLiteral("--serve-agent"), repositoryPath,
                                               QStringLiteral("--max-connections"),
                                               QString::number(burst + 100)});
    std::optional<Child> plain =
        Child::start({QStringLiteral("--serve-plain"), QString::number(backlog)});
    if (!agent || !plain) {
        std::fprintf(stderr, "could not start the servers\n");
        return false;
    }
    // The thread count with no client; each agent round waits to get back to it, so every round
    // starts alike.
    const qint64 agentBase = agent->statusField("Threads:");
    std::vector<double> agentMs, plainMs, answeredMs;
    double agentCpu = 0, plainCpu = 0;
    double agentSlowest = 0, plainSlowest = 0;
    bool ok = true;
    for (int round = 1; round <= BurstRounds; ++round) {
        // The order alternates, so that a drift of the machine's load does
        // not favour one side.
        Burst a, p;
        double answered = -1;
        auto agentRound = [&] {
            // CPU time is taken only around the connects, so it counts accepting them, not
            // answering "HLO".
            const double cpu = agent->cpuSeconds();
            a = openBurst(agent->port, burst);
            agentCpu += agent->cpuSeconds() - cpu;
            answered = answerAll(a.fds, a.start);
            closeAll(a.fds);
            waitForThreads(*agent, [&](qint64 n) { return n <= agentBase; });
        };
        auto plainRound = [&] {
            const double cpu = plain->cpuSeconds();
            p = openBurst(plain->port, burst);
            plainCpu += plain->cpuSeconds() - cpu;
            closeAll(p.fds);
        };
        // Odd rounds measure the agent first, even rounds the plain listener.
        if (round % 2) {
            agentRound();
            plainRound();
        } else {
            plainRound();
            agentRound();
        }
        std::printf(
            "    round %d: agent %7.1f ms (slowest connect %6.1f ms, %d failed), all answered"
            " \"HLO\" after %7.1f ms; plain socket %7.1f ms (slowest %6.1f ms, %d failed)\n",
            round, a.allMs, a.slowestMs, a.failed, answered, p.allMs, p.slowestMs, p.failed);
        // A round fails on any failed connect, or if any connection went unanswered.
        ok = ok && a.failed == 0 && p.failed == 0 && answered >= 0;
        agentMs.push_back(a.allMs);
        plainMs.push_back(p.allMs);
        answeredMs.push_back(answered);
        agentSlowest = std::max(agentSlowest, a.slowestMs);
        plainSlowest = std::max(plainSlowest, p.slowestMs);
    }
    // 0 when the plain median is 0, instead of dividing by it.
    const double ratio = median(plainMs) > 0 ? median(agentMs) / median(plainMs) : 0;
    std::printf(
        "    medians: agent %.1f ms, plain socket %.1f ms: agent/plain %.2fx;"
        " slowest connect agent %.1f ms, plain %.1f ms; every connection answered after %.1f ms\n",
        median(agentMs), median(plainMs), ratio, agentSlowest, plainSlowest, median(answeredMs));
    // The server's own work while the connects arrive: what it takes from a
    // machine with the cores to spare.
    std::printf(
        "    server CPU per connect while the burst arrives: agent %.1f us, plain socket %.1f us\n",
        agentCpu * 1e6 / (double(burst) * BurstRounds),
        plainCpu * 1e6 / (double(burst) * BurstRounds));
    agent->stop();
    plain->stop();
    return ok;
}

// With a cap that holds them all: what a thread per idle connection costs.
bool idleFigures(const QString& repositoryPath, int idle)
{
    std::printf("\n  %d idle connections, MaxConnections=%d\n", idle, idle + 100);
    std::optional<Child> agent = Child::start({QStringLiteral("--serve-agent"), repositoryPath,
                                               QStringLiteral("--max-connections"),
                                               QString::number(idle + 100)});
    if (!agent)
        return false;
    const qint64 base = agent->statusField("Threads:");
    printProcess("before:", *agent);
    printLatency("before:", helloLatency(agent->port, LatencyRequests));

    Burst b = openBurst(agent->port, idle);
    // The wait counts the connections as served once the agent has one more thread per connection
    // than before.
    const double served = waitForThreads(*agent, [&](qint64 n) { return n >= base + idle; });
    std::printf(
        "    %d connects in %.1f ms (%d failed); the agent serves all of them after %.1f ms\n",
        int(b.fds.size()), b.allMs, b.failed, served < 0 ? -1.0 : b.allMs + served);
    printProcess("while they are open:", *agent);
    printLatency("while they are open:", helloLatency(agent->port, LatencyRequests));

    closeAll(b.fds);
    const double ended = waitForThreads(*agent, [&](qint64 n) { return n <= base; });
    std::printf("    closed by the clients; the agent's threads back to %lld after %.1f ms\n", base,
                ended);
    printProcess("after:", *agent);
    printLatency("after:", helloLatency(agent->port, LatencyRequests));
    agent->stop();
    return served >= 0 && ended >= 0 && b.failed == 0;
}

// The default settings: the agent keeps MaxConnections and closes the rest.
bool defaultFigures(const QString& repositoryPath, int idle)
{
    std::printf("\n  %d idle connections, default settings (MaxConnections=%d, IdleSeconds=%d)\n",
                idle, ServerLimits::DefaultMaxConnections, ServerLimits::DefaultIdleSeconds);
    std::optional<Child> agent = Child::start({QStringLiteral("--serve-agent"), repositoryPath});
    if (!agent)
        return false;
    const qint64 base = agent->statusField("Threads:");
    printProcess("before:", *agent);

    Burst b = openBurst(agent->port, idle);
    // The connections beyond the default cap that the agent should close; with no more than the
    // cap, this is 0 or less and the loop below ends at once.
    const int surplus = int(b.fds.size()) - ServerLimits::DefaultMaxConnections;
    const Clock::time_point start = Clock::now();
    int closed = 0;
    // Checked every 20 ms for up to 20 s.
    while ((closed = closedByPeer(b.fds)) < surplus && msBetween(start, Clock::now()) < 20000)
        QThread::msleep(20);
    std::printf("    %d connects in %.1f ms (%d failed); the agent closed %d of them at once\n",
                int(b.fds.size()), b.allMs, b.failed, closed);
    printProcess("while they are open:", *agent);
    // Only 20 requests here, against LatencyRequests elsewhere.
    printLatency("while they are open:", helloLatency(agent->port, 20));

    closeAll(b.fds);
    const double ended = waitForThreads(*agent, [&](qint64 n) { return n <= base; });
    std::printf("    closed by the clients; the agent's threads back to %lld after %.1f ms\n", base,
                ended);
    printProcess("after:", *agent);
    printLatency("after:", helloLatency(agent->port, LatencyRequests));
    agent->stop();
    // Passes only if exactly the surplus was closed.
    return ended >= 0 && closed == surplus;
}

} // namespace

bool runConnectionFigures(const QString& repositoryPath, int burst, int idle)
{
    // Each connection takes a descriptor here and one in the agent; the
    // plain listener holds those of every round.
    const rlim_t needed = rlim_t(std::max(burst * BurstRounds, idle)) + 512;
    const rlim_t limit = raiseDescriptorLimit(needed);
    if (limit < needed) {
        // With a limit of 4096 this leaves 3584: bursts of at most 716 and at most 3584 idle
        // connections.
        const int most = int(limit) - 512;
        std::printf("  (open-file limit %llu: %d connections at most)\n",
                    static_cast<unsigned long long>(limit), most);
        burst = std::min(burst, most / BurstRounds);
        idle = std::min(idle, most);
        if (burst <= 0 || idle <= 0)
            return false;
    }
    // The plain listener gets the system's backlog, so its queue is as long as the system allows.
    const int backlog = ConnectionListener::systemBacklog();
    bool ok = burstFigures(repositoryPath, burst, backlog);
    // Each scenario runs even after an earlier one failed, since the call comes before `&& ok`.
    ok = idleFigures(repositoryPath, idle) && ok;
    ok = defaultFigures(repositoryPath, idle) && ok;
    return ok;
}

int servePlainListener(int backlog)
{
    uint16_t port = 0;
    const int listener = loopback::listenAny(&port, backlog);
    if (listener < 0) {
        std::perror("plain: listen");
        return 1;
    }
    std::printf("PORT %u\n", unsigned(port));
    std::fflush(stdout);
    // Every accepted socket is held open until accept fails, so the clients see live connections;
    // EINTR and ECONNABORTED only retry.
    std::thread acceptor([listener] {
        std::vector<int> held;
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                break;
            }
            held.push_back(fd);
        }
        closeAll(held);
    });
    std::string line;
    // Runs until standard input ends, which is how Child::stop ends this server.
    while (std::getline(std::cin, line)) {
    }
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    acceptor.join();
    return 0;
}

} // namespace quorvel::bench

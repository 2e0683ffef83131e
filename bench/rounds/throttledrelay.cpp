/*
 * Relays TCP connections from a loopback listener to a fixed agent address, pacing the
 * console-to-agent direction with a credit bucket while the agent's answers are copied back
 * unpaced. The constructor binds and listens, then starts the acceptor thread. For each accepted
 * connection, accept() connects to the agent and starts two threads sharing one Link: carry() for
 * the paced direction and a plain copier for the reverse. Every wait polls in StepMs steps, so
 * raising m_stop ends all threads. The destructor joins the acceptor before the others.
 * m_forwarded, m_cutAt and m_cuts are shared by all connections.
 */
#include "bench/rounds/throttledrelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace quorvel::bench
{
namespace
{

// Poll period: bounds how long a waiting thread takes to notice m_stop.
constexpr int StepMs = 50;
// Largest read per step in either direction; it also caps one carry() read when credit is larger.
constexpr size_t BlockBytes = 16 * 1024;
// What the relay's side towards the console holds (the system doubles it).
constexpr int ReceiveBufferBytes = 16 * 1024;

// Parses dotted IPv4 text only, since inet_pton takes no host names; false when the text does not
// parse.
bool toAddress(const QString& text, quint16 port, sockaddr_in* address)
{
    *address = {};
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address->sin_addr) == 1;
}

// Waits for `events` on `fd` in short steps: false once `stop` is raised.
bool await(int fd, short events, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd entry{fd, events, 0};
        if (::poll(&entry, 1, StepMs) > 0)
            return true;
    }
    return false;
}

// Loops over non-blocking sends, waiting for writability before each one; false on stop, on a send
// error other than EAGAIN or EINTR, or when send returns 0. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE.
bool sendAll(int fd, const char* bytes, size_t count, const std::atomic<bool>& stop)
{
    while (count > 0) {
        if (!await(fd, POLLOUT, stop))
            return false;
        const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

} // namespace

// Both sockets of one relayed connection, shared by its two threads, so the descriptors close only
// when the last of them drops the pointer.
struct ThrottledRelay::Link {
    int console = -1;
    int agent = -1;
    ~Link()
    {
        if (console >= 0)
            ::close(console);
        if (agent >= 0)
            ::close(agent);
    }
};

ThrottledRelay::ThrottledRelay(const QString& address, quint16 port, const QString& agentAddress,
                               quint16 agentPort, qint64 bytesPerSecond)
    : m_agentAddress(agentAddress), m_agentPort(agentPort), m_rate(qMax<qint64>(1, bytesPerSecond))
{
    sockaddr_in local;
    // On any failure no thread starts and m_port stays 0.
    if (!toAddress(address, port, &local))
        return;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return;
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted connections take it over, before their window is offered.
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferBytes, sizeof ReceiveBufferBytes);
    socklen_t length = sizeof local;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    // With port 0 the system picks the port; getsockname reads back which one.
    m_port = ntohs(local.sin_port);
    m_acceptor = std::thread([this] { accept(); });
}

ThrottledRelay::~ThrottledRelay()
{
    // The acceptor is joined first, so no thread is added to m_threads after the swap below.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void ThrottledRelay::accept()
{
    sockaddr_in agent;
    // An agent address that does not parse ends the acceptor at once, and no connection is ever
    // served.
    if (!toAddress(m_agentAddress, m_agentPort, &agent))
        return;
    while (await(m_listener, POLLIN, m_stop)) {
        const int console = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (console < 0)
            continue;
        auto link = std::make_shared<Link>();
        link->console = console;
        link->agent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Small messages go on at once, as between the ends themselves
        // (both turn Nagle's algorithm off).
        const int noDelay = 1;
        ::setsockopt(console, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        if (link->agent >= 0)
            ::setsockopt(link->agent, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // On this path the Link is dropped, and its destructor closes the console socket.
        if (link->agent < 0 ||
            ::connect(link->agent, reinterpret_cast<sockaddr*>(&agent), sizeof agent) != 0)
            continue; // the console sees its connection closed
        // The lock is held while the threads are appended, because the destructor swaps the vector
        // under the same mutex.
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, link] { carry(link); });
        // The agent's answers go back at once.
        m_threads.emplace_back([this, link] {
            char block[BlockBytes];
            while (await(link->agent, POLLIN, m_stop)) {
                const ssize_t n = ::recv(link->agent, block, sizeof block, 0);
                // Ends on the agent closing, on an error, or when the console cannot be written;
                // the console is then half-closed so it sees end of stream.
                if (n <= 0 || !sendAll(link->console, block, size_t(n), m_stop))
                    break;
            }
            ::shutdown(link->console, SHUT_WR);
        });
    }
}

void ThrottledRelay::carry(const std::shared_ptr<Link>& link)
{
    using Clock = std::chrono::steady_clock;
    // A bucket of credit that fills at the line's rate and holds at most a
    // twentieth of a second's worth, so an idle line does not burst.
    const double most = std::max(double(m_rate) / 20, 1024.0);
    double credit = 0;
    Clock::time_point last = Clock::now();
    char block[BlockBytes];
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Credit grows by rate times elapsed seconds: at 1,000,000 bytes/s, 5 ms adds 5,000.
        credit = std::min(most, credit + double(m_rate) *
                                             std::chrono::duration<double>(now - last).count());
        last = now;
        // With less than one byte of credit, await is skipped, so m_stop is checked here.
        if (credit < 1) {
            if (m_stop)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!await(link->console, POLLIN, m_stop))
            break;
        // Reading no more than the credit leaves the rest in the small receive buffer, so TCP flow
        // control holds the console back; credit 3,000.7 gives a want of 3,000.
        const size_t want = std::min(BlockBytes, size_t(credit));
        const ssize_t n = ::recv(link->console, block, want, 0);
        if (n <= 0)
            break;
        const qint64 cut = m_cutAt;
        // Example: with m_forwarded at 10,000, a cut at 12,000 and n at 5,000, only 2,000 bytes
        // are sent before both sides are shut down. m_cutAt returns to -1, so the cut happens
        // once.
        if (cut >= 0 && m_forwarded + n >= cut) {
            const qint64 last = std::max<qint64>(0, cut - m_forwarded);
            sendAll(link->agent, block, size_t(last), m_stop);
            m_forwarded += last;
            m_cutAt = -1;
            ++m_cuts;
            ::shutdown(link->agent, SHUT_RDWR);
            ::shutdown(link->console, SHUT_RDWR);
            break;
        }
        if (!sendAll(link->agent, block, size_t(n), m_stop))
            break;
        // Credit stays non-negative, because n is at most want and want is at most the credit.
        credit -= double(n);
        m_forwarded += n;
    }
    ::shutdown(link->agent, SHUT_WR);
}

} // namespace quorvel::bench

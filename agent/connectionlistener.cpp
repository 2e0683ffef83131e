/*
 * Binds a non-blocking TCP socket, listens on it, and runs one accepting thread that waits in
 * poll() on that socket and on an eventfd. Each time the socket is readable, the thread drains the
 * accept queue and hands each new descriptor, with its peer, to the handler. The eventfd serves
 * two waits: close() writes to it so that run() or pause() returns, and connectionEnded() writes
 * to it only while the thread pauses after a resource failure. The eventfd is made on the first
 * listen() and kept until the destructor, so connectionEnded() may still be called after close().
 */
#include "agent/connectionlistener.h"

#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {
namespace {

// The first wait after an accept fails for want of a resource. LongestPauseMs caps the growing
// wait, and is also the wait after poll() itself fails.
constexpr int FirstPauseMs = 50;
constexpr int LongestPauseMs = 1000;

// Gives a failed call as "<call>: <system message>", the form of every error text that listen()
// returns.
QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// Failures of one connection that went away while it waited in the queue,
// or of the network under it: the next one may be fine.
bool isPassing(int error)
{
    // A true result makes the accept loop try the next queued connection at once, with no pause
    // and no count in failedAccepts(). Any other error except EAGAIN is taken as a want of
    // descriptors or memory.
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EPERM: // a firewall rule refused this one
        return true;
    default:
        return false;
    }
}

// storage is large enough for either family. length tells bind() how much of it is filled, family
// picks socket()'s domain, and v6Only is the IPV6_V6ONLY value that listen() sets on an IPv6
// socket.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
    bool v6Only = false;
};

// Handles three cases. Any with anyAsV6 gives "::" with v6Only false, so one socket also takes
// IPv4 peers as mapped addresses. Any without anyAsV6, or an IPv4 address, gives an IPv4 address.
// Anything else is an explicit IPv6 address with its scope.
SocketAddress toSocketAddress(const QHostAddress& address, quint16 port, bool anyAsV6)
{
    SocketAddress result;
    if (address == QHostAddress(QHostAddress::Any) && anyAsV6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_any;
        result.length = sizeof(sockaddr_in6);
        result.family = AF_INET6;
        return result;
    }
    if (address == QHostAddress(QHostAddress::Any) ||
        address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = address == QHostAddress(QHostAddress::Any)
                                   ? htonl(INADDR_ANY)
                                   : htonl(address.toIPv4Address());
        result.length = sizeof(sockaddr_in);
        result.family = AF_INET;
        return result;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
    const QString scope = address.scopeId();
    if (!scope.isEmpty()) {
        bool numeric = false;
        // A numeric scope such as "2" is the interface index itself. A name is looked up with
        // if_nametoindex(), and an unknown name gives 0, the same as no scope.
        const uint index = scope.toUInt(&numeric);
        in6->sin6_scope_id =
            numeric ? index : ::if_nametoindex(QFile::encodeName(scope).constData());
    }
    result.length = sizeof(sockaddr_in6);
    result.family = AF_INET6;
    // An explicit IPv6 address listens on IPv6 alone, as "::" does.
    result.v6Only = true;
    return result;
}

} // namespace

ConnectionListener::ConnectionListener(Handler handler) : m_handler(std::move(handler)) {}

// close() runs first, so the accepting thread no longer touches the eventfd when the eventfd is
// closed.
ConnectionListener::~ConnectionListener()
{
    close();
    if (m_wakeDescriptor >= 0)
        ::close(m_wakeDescriptor);
}

// Reads the running kernel's limit: a file holding "4096" gives 4096. An unreadable file, text
// that is not a number, or a value of zero or less falls back to SOMAXCONN.
int ConnectionListener::systemBacklog()
{
    // listen() silently cuts a larger backlog to this figure.
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = file.readAll().trimmed().toInt(&ok);
        if (ok && value > 0)
            return value;
    }
    return SOMAXCONN;
}

QString ConnectionListener::listen(const QHostAddress& address, quint16 port)
{
    // After close() the same object may listen again, reusing its eventfd.
    if (m_descriptor >= 0)
        return QStringLiteral("already listening on port %1").arg(m_port);
    if (address.isNull())
        return QStringLiteral("not an address");

    int fd = -1;
    SocketAddress where;
    int error = 0;
    // All addresses: IPv6 and IPv4 on one socket, or IPv4 alone on a system
    // without IPv6.
    for (const bool anyAsV6 : {true, false}) {
        where = toSocketAddress(address, port, anyAsV6);
        // The listening socket is non-blocking, so the drain loop in run() ends on EAGAIN when the
        // queue is empty. Accepted descriptors stay blocking, since accept4() is not given
        // SOCK_NONBLOCK.
        fd = ::socket(where.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = errno;
            // Only the IPv6 try for Any may fail here and go on to the IPv4 pass. For example,
            // where socket(AF_INET6) fails, the second pass opens an AF_INET socket for 0.0.0.0.
            if (where.family == AF_INET6 && address == QHostAddress(QHostAddress::Any))
                continue;
            return systemError("socket", error);
        }
        const int one = 1;
        // A restarted agent gets its port back while old connections linger.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (where.family == AF_INET6) {
            const int v6Only = where.v6Only ? 1 : 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&where.storage), where.length) == 0)
            break;
        error = errno;
        ::close(fd);
        fd = -1;
        // EAFNOSUPPORT or EADDRNOTAVAIL on the IPv6 try for Any also falls back to IPv4. Any other
        // bind error, such as EADDRINUSE, is returned at once.
        const bool noIPv6 = error == EAFNOSUPPORT || error == EADDRNOTAVAIL;
        if (!(noIPv6 && where.family == AF_INET6 && address == QHostAddress(QHostAddress::Any)))
            return systemError("bind", error);
    }
    // Reached when both passes for Any failed; error holds the second one's cause.
    if (fd < 0)
        return systemError("bind", error);

    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // getsockname() reads back the port actually bound, so a request for port 0 records the port
    // the kernel chose.
    if (::listen(fd, systemBacklog()) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = errno;
        ::close(fd);
        return systemError("listen", error);
    }
    m_port = ntohs(bound.ss_family == AF_INET6
                       ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                       : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);

    if (m_wakeDescriptor < 0)
        m_wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeDescriptor < 0) {
        error = errno;
        ::close(fd);
        return systemError("eventfd", error);
    }
    // These are set before the thread starts, because run() reads them on its first pass.
    m_descriptor = fd;
    m_stopping = false;
    m_failedAccepts = 0;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        ::close(m_descriptor);
        m_descriptor = -1;
        return QStringLiteral("cannot start the accepting thread: %1")
            .arg(QString::fromLocal8Bit(e.what()));
    }
    return {};
}

void ConnectionListener::close()
{
    // Only when a thread runs. m_stopping is set before the wake-up write so the woken thread sees
    // it. join() returns only after run() has returned, so the socket is closed once nothing polls
    // or accepts on it.
    if (m_thread.joinable()) {
        m_stopping = true;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeDescriptor, &one, sizeof one);
        m_thread.join();
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    // The wake-up descriptor stays until the destructor: connections that
    // end after this may still call connectionEnded().
}

void ConnectionListener::connectionEnded()
{
    // Writes only while pause() waits, so ordinary connection ends leave no count behind. A write
    // that races the end of a pause leaves a count that run()'s next poll drains, after which the
    // loop simply goes round once more.
    if (m_paused.load()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeDescriptor, &one, sizeof one);
    }
}

// Sleeps up to the given milliseconds, ending early on any eventfd write. It reads the counter
// back to zero so the next poll() does not wake at once.
bool ConnectionListener::pause(int milliseconds)
{
    m_paused = true;
    pollfd wake{m_wakeDescriptor, POLLIN, 0};
    if (::poll(&wake, 1, milliseconds) > 0) {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeDescriptor, &count, sizeof count);
    }
    m_paused = false;
    return !m_stopping;
}

void ConnectionListener::run()
{
    // Zero means the last accept did not fail for want of a resource.
    int pauseMs = 0;
    while (!m_stopping) {
        pollfd watched[2] = {{m_descriptor, POLLIN, 0}, {m_wakeDescriptor, POLLIN, 0}};
        // A poll() failure other than EINTR waits LongestPauseMs, or until close(), before polling
        // again, so a lasting failure does not spin.
        if (::poll(watched, 2, -1) < 0) {
            if (errno != EINTR && !pause(LongestPauseMs))
                return;
            continue;
        }
        // Resets the eventfd counter; after this the loop either stops or accepts.
        if (watched[1].revents) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeDescriptor, &count, sizeof count);
        }
        if (m_stopping)
            return;
        if (!watched[0].revents)
            continue;
        // Takes the whole queue at once: each accept costs the same however
        // many connections are open.
        while (!m_stopping) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                                     SOCK_CLOEXEC);
            if (fd >= 0) {
                pauseMs = 0;
                // The handler owns fd from here on. A success resets the backoff, so the next
                // shortage starts again at FirstPauseMs.
                m_handler(fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
                continue;
            }
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                break;
            if (isPassing(error))
                continue;
            // Out of descriptors or memory: the connection stays queued;
            // try again after a pause that grows while the want lasts.
            ++m_failedAccepts;
            // Failures in a row wait 50, 100, 200, 400, 800, then 1000 ms each time.
            pauseMs = pauseMs == 0 ? FirstPauseMs : std::min(pauseMs * 2, LongestPauseMs);
            if (!pause(pauseMs))
                return;
        }
    }
}

} // namespace quorvel

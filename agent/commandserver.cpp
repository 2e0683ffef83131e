#include "agent/commandserver.h"

#include "agent/agentsession.h"
#include "agent/connectionlistener.h"
#include "agent/repository.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

// Bytes taken from the socket at a time. Memory stays the same whatever the
// size of an upload: a block goes to the file before the next is read.
constexpr qsizetype ReadBlockBytes = 256 * 1024;
// Requests are short lines: a connection takes the large block only once it
// carries file content.
constexpr qsizetype RequestBlockBytes = 16 * 1024;

bool sendAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // No SIGPIPE for a console that has gone away: the send just fails.
        const ssize_t n = ::send(fd, data, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // failed, or the idle time passed with nothing taken
        data += n;
        left -= n;
    }
    return true;
}

// Sends a reply and any stream behind it, then serves the requests that came
// behind it, one reply at a time. Nothing more is read from the peer
// meanwhile: a peer that does not take its replies holds the connection in
// a send, which the idle limit ends. False when the connection is to end.
bool sendOutput(int fd, AgentSession& session, AgentSession::Output out)
{
    const AgentSession::Send send = [fd](const QByteArray& bytes) { return sendAll(fd, bytes); };
    for (;;) {
        if (!out.reply.isEmpty() && !sendAll(fd, out.reply))
            return false;
        if (out.stream && !out.stream(send))
            return false;
        if (out.close)
            return false;
        if (out.reply.isEmpty() && !out.stream)
            return true; // every line received so far is served
        out = session.receive({});
    }
}

void startDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

} // namespace

CommandServer::CommandServer(const Repository& repository, SystemOperations& system,
                             TCmdExecutor& commands, AgentHost& host, QObject* parent)
    : QObject(parent), m_context{repository, system, commands, host}, m_startThread(startDetached)
{
}

CommandServer::~CommandServer() { close(); }

void CommandServer::setLimits(const ServerLimits& limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

ServerLimits CommandServer::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

void CommandServer::setThreadStarter(ThreadStarter starter)
{
    std::lock_guard lock(m_mutex);
    m_startThread = starter ? std::move(starter) : ThreadStarter(startDetached);
}

QString CommandServer::listen(const QString& bindAddress, quint16 port)
{
    if (m_listening)
        return QStringLiteral("already listening on port %1").arg(m_port);
    QHostAddress address(QHostAddress::Any);
    if (!bindAddress.isEmpty() && !address.setAddress(bindAddress))
        return QStringLiteral("not an address: %1").arg(bindAddress);

    // Leftovers of an agent that stopped in the middle of an upload; no
    // upload of ours can run yet.
    m_context.repository.removeStaleUploads();

    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    // In place before the first connection: its thread tells the listener
    // when it ends.
    m_listener = std::make_unique<ConnectionListener>(
        [this](int descriptor, const QHostAddress& peer) { acceptConnection(descriptor, peer); });
    const QString error = m_listener->listen(address, port);
    if (!error.isEmpty()) {
        m_listener.reset();
        return error;
    }
    m_port = m_listener->port();
    m_listening = true;
    return {};
}

void CommandServer::close()
{
    // No new connection from here on.
    if (m_listener)
        m_listener->close();
    m_listening = false;

    // Wake every blocked read; each thread then closes its own socket.
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    for (const int descriptor : m_open)
        ::shutdown(descriptor, SHUT_RDWR);
    m_threadsEnded.wait(lock, [this] { return m_threads == 0; });
    lock.unlock();
    m_listener.reset();
}

int CommandServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_open.size());
}

quint64 CommandServer::failedAccepts() const
{
    return m_listener ? m_listener->failedAccepts() : 0;
}

void CommandServer::acceptConnection(int descriptor, const QHostAddress& peer)
{
    // Runs on the accepting thread for every connection: nothing here may
    // take longer with more connections open.
    int idleSeconds = 0;
    ThreadStarter startThread;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || !m_limits.allow.allows(peer) ||
            int(m_open.size()) >= m_limits.maxConnections) {
            ::close(descriptor);
            return;
        }
        try {
            m_open.insert(descriptor);
        } catch (const std::exception&) {
            ::close(descriptor);
            return;
        }
        ++m_threads;
        idleSeconds = m_limits.idleSeconds;
        startThread = m_startThread;
    }
    try {
        startThread([this, descriptor, idleSeconds] { serveConnection(descriptor, idleSeconds); });
    } catch (const std::exception&) {
        // No thread to serve it (a process limit, no memory): this one is
        // closed unanswered, the others are served on.
        std::lock_guard lock(m_mutex);
        m_open.erase(descriptor);
        ::close(descriptor);
        if (--m_threads == 0)
            m_threadsEnded.notify_all();
    }
}

void CommandServer::serveConnection(int fd, int idleSeconds)
{
    // Plain blocking reads and writes on the descriptor: a QTcpSocket would
    // copy every byte of an upload once more through its own buffer, and
    // each thread would need an event dispatcher of its own.
    //
    // The idle limit is the socket's own time-out: a read that waits longer
    // than that, or a reply that the peer does not take, ends the connection.
    timeval idle{};
    idle.tv_sec = idleSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
    // A reply is one whole message: send it at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    {
        AgentSession session(m_context);
        QByteArray block(RequestBlockBytes, Qt::Uninitialized);
        for (;;) {
            if (block.size() < ReadBlockBytes && session.phase() == AgentSession::Phase::FileData)
                block.resize(ReadBlockBytes);
            const ssize_t n = ::recv(fd, block.data(), size_t(block.size()), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // closed by the peer, idle too long, cut by close(), or failed
            if (!sendOutput(fd, session, session.receive(QByteArrayView(block.constData(), n))))
                break;
        }
        // The session ends here: an upload that did not finish is given up.
    }
    endConnection(fd);
}

void CommandServer::endConnection(int descriptor)
{
    {
        // Closed under the lock: close() must never shut down a number that
        // the system has already handed out again.
        std::lock_guard lock(m_mutex);
        m_open.erase(descriptor);
        ::close(descriptor);
    }
    if (m_listener)
        m_listener->connectionEnded();
    // The last touch of this object: close() may destroy it once the count
    // reaches zero.
    std::lock_guard lock(m_mutex);
    if (--m_threads == 0)
        m_threadsEnded.notify_all();
}

} // namespace quorvel

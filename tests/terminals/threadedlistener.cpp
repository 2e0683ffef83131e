/*
 * Opens a listening IPv4 TCP socket and runs a background thread that polls it, giving each
 * accepted descriptor to the serve callback on a thread of its own. The atomic stop flag is shared
 * by the destructor, the accept loop and every serve call. The destructor sets the flag, joins the
 * accept thread, closes the listener, then joins the connection threads under the same mutex the
 * accept loop appends under.
 */
#include "tests/terminals/threadedlistener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test
{

ThreadedListener::ThreadedListener(const QString& address, quint16 port, Serve serve,
                                   QString* error)
    : m_serve(std::move(serve))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &in.sin_addr);
    // On a bind or listen failure, m_port stays 0 and no accept thread starts, so the destructor
    // has nothing to join.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
        ::listen(m_listener, 128) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    // Reads back the port the kernel actually bound, which differs from the argument when port 0
    // was asked for.
    socklen_t length = sizeof in;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&in), &length);
    m_port = ntohs(in.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ThreadedListener::~ThreadedListener()
{
    m_stop = true;
    // Joining before closing means poll and accept never run on a closed descriptor.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    QMutexLocker lock(&m_threadsMutex);
    for (std::thread& thread : m_connections)
        thread.join();
}

void ThreadedListener::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        // The 20 ms timeout bounds how long the loop takes to see m_stop after the destructor sets
        // it.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QMutexLocker lock(&m_threadsMutex);
        m_connections.emplace_back([this, fd] { m_serve(fd, m_stop); });
    }
}

} // namespace quorvel::test

#include "tests/terminals/lineagent.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test
{

LineAgent::LineAgent(const QString& address, quint16 port, Script script, QString* error)
    : m_address(address), m_script(std::move(script))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &in.sin_addr);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
        ::listen(m_listener, 128) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    socklen_t length = sizeof in;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&in), &length);
    m_port = ntohs(in.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LineAgent::~LineAgent()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    QMutexLocker lock(&m_threadsMutex);
    for (std::thread& thread : m_connections)
        thread.join();
}

void LineAgent::setScript(Script script)
{
    QMutexLocker lock(&m_mutex);
    m_script = std::move(script);
}

QList<QByteArray> LineAgent::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void LineAgent::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

QByteArray LineAgent::answer(const QByteArray& line)
{
    Script script;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(line);
        script = m_script;
    }
    return script ? script(line) : QByteArray();
}

void LineAgent::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QMutexLocker lock(&m_threadsMutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LineAgent::serve(int fd)
{
    QByteArray received;
    char block[4096];
    while (!m_stop) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(fd, block, sizeof block, 0);
        if (got <= 0)
            break;
        received.append(block, qsizetype(got));
        for (qsizetype lf = received.indexOf('\n'); lf >= 0; lf = received.indexOf('\n')) {
            QByteArray line = received.left(lf);
            received.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            const QByteArray reply = answer(line);
            if (!reply.isEmpty())
                ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        }
    }
    ::close(fd);
}

} // namespace quorvel::test

/*
 * Serves a line protocol over TCP. ThreadedListener hands each accepted socket to serve on its own
 * thread. serve cuts the received bytes into lines and passes each one to answer, which records
 * the line and calls the current script. setScript, requests and clearRequests share m_mutex with
 * every serving thread, so a test can swap the script or read the log while connections are live.
 */
#include "tests/terminals/lineagent.h"

#include "tests/terminals/threadedlistener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test
{

// Members are built in declaration order and m_listener is declared last, so m_mutex, m_script and
// m_requests already exist when the listener starts calling serve through this.
LineAgent::LineAgent(const QString& address, quint16 port, Script script, QString* error)
    : m_address(address), m_script(std::move(script)),
      m_listener(std::make_unique<ThreadedListener>(
          address, port,
          [this](int fd, const std::atomic<bool>& stopping) { serve(fd, stopping); }, error))
{
}

// Defined here, where ThreadedListener is a complete type. As the last declared member, m_listener
// is destroyed before the mutex, script and request log.
LineAgent::~LineAgent() = default;

quint16 LineAgent::port() const
{
    return m_listener->port();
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
        // The script is copied so it runs outside the lock. A slow script then does not block
        // setScript or requests(), and a script replaced mid-call does not change this answer.
        script = m_script;
    }
    // An empty std::function gives an empty reply, and serve sends nothing for it.
    return script ? script(line) : QByteArray();
}

void LineAgent::serve(int fd, const std::atomic<bool>& stopping)
{
    QByteArray received;
    char block[4096];
    while (!stopping) {
        pollfd waiting{fd, POLLIN, 0};
        // The 20 ms timeout makes the loop look at `stopping` about every 20 ms; a timeout or poll
        // error just goes round again.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(fd, block, sizeof block, 0);
        // Zero means the peer closed and a negative value is an error; either one ends this
        // connection.
        if (got <= 0)
            break;
        received.append(block, qsizetype(got));
        // Takes out every complete line, leaving an unterminated tail for the next recv. For
        // example, "A\r\nB" answers "A" and keeps "B".
        for (qsizetype lf = received.indexOf('\n'); lf >= 0; lf = received.indexOf('\n')) {
            QByteArray line = received.left(lf);
            received.remove(0, lf + 1);
            // Dropping a trailing CR lets both CR LF and bare LF end a line.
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

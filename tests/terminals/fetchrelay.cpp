/*
 * Relays each client connection it is handed to the agent port on loopback, and answers "FCH"
 * lists and "FCS" lines from the script instead of passing them on. Each client gets its own agent
 * connection. A second thread copies the agent's bytes back to the client, while the calling
 * thread splits the client's bytes into complete lines, records each request's first three bytes
 * in m_words and forwards the rest. The first "FUP", "FIL" or "DAT" line switches that connection
 * to raw pass-through for the rest of its life. Both threads lock one mutex before writing to the
 * client, so a script reply and an agent reply never interleave.
 */
#include "tests/terminals/fetchrelay.h"

#include "tests/terminals/threadedlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test
{
namespace
{

sockaddr_in loopback(quint16 port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return in;
}

// Loops over partial sends until the whole buffer is out. It returns false on an error or a
// zero-byte send; MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

} // namespace

FetchRelay::FetchRelay(quint16 agentPort, Script script)
    : m_agentPort(agentPort), m_script(std::move(script)),
      m_listener(std::make_unique<ThreadedListener>(
          QStringLiteral("127.0.0.1"), 0,
          [this](int fd, const std::atomic<bool>& stopping) { serve(fd, stopping); }))
{
}

FetchRelay::~FetchRelay() = default;

quint16 FetchRelay::port() const
{
    return m_listener->port();
}

QList<QByteArray> FetchRelay::words() const
{
    QMutexLocker lock(&m_mutex);
    return m_words;
}

void FetchRelay::serve(int client, const std::atomic<bool>& stopping)
{
    // If the connect fails, both sockets are closed, so the client sees its connection end with no
    // reply at all.
    const int agent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(m_agentPort);
    if (::connect(agent, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(agent);
        ::close(client);
        return;
    }
    QMutex toClient; // the agent's answers and the script's share the line
    std::atomic<bool> done{false};
    // Copies agent bytes to the client until the agent closes or `done` is set; the 20 ms poll
    // lets the loop notice `done`. On leaving, it shuts the client down, which also makes the
    // reading loop below see end of stream.
    std::thread back([&] {
        char block[65536];
        while (!done) {
            pollfd waiting{agent, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(agent, block, sizeof block, 0);
            if (got <= 0)
                break;
            QMutexLocker lock(&toClient);
            if (!sendAll(client, block, size_t(got)))
                break;
        }
        ::shutdown(client, SHUT_RDWR);
    });

    // `raw` becomes true once file or template bytes follow. `pending` holds the tail of the input
    // that no LF has ended yet.
    bool raw = false;
    QByteArray pending;
    QList<QByteArray> list; // the "FCH" list being read
    bool inList = false;
    char block[65536];
    while (!stopping) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(client, block, sizeof block, 0);
        if (got <= 0)
            break;
        // In raw mode, bytes go straight to the agent, with no line splitting and nothing
        // recorded.
        if (raw) {
            if (!sendAll(agent, block, size_t(got)))
                break;
            continue;
        }
        pending.append(block, qsizetype(got));
        QByteArray forward;
        // An empty script answer sends nothing, so the client waits just as it would on an agent
        // that ignores the request.
        const auto reply = [&](const QByteArray& answer) {
            if (answer.isEmpty())
                return; // an agent that does not know the request
            QMutexLocker lock(&toClient);
            sendAll(client, answer.constData(), size_t(answer.size()));
        };
        // The loop stops at the line that switches to raw even if more data is buffered, because
        // that remainder is content and goes out with the forwarded bytes.
        for (qsizetype lf = pending.indexOf('\n'); !raw && lf >= 0; lf = pending.indexOf('\n')) {
            const QByteArray line = pending.left(lf + 1);
            pending.remove(0, lf + 1);
            const QByteArray bare = line.trimmed();
            // Inside an "FCH" list, each trimmed line up to "." is collected and none is recorded
            // in m_words. The "." passes the whole list to the script under the request "FCH".
            if (inList) {
                if (bare == ".") {
                    inList = false;
                    reply(m_script(QByteArrayLiteral("FCH"), list));
                } else {
                    list << bare;
                }
                continue;
            }
            // Every line outside a list is recorded by its first three bytes, whether it is
            // answered or forwarded; for example, "FCS,abc" is recorded as "FCS".
            const QByteArray word = bare.left(3);
            {
                QMutexLocker lock(&m_mutex);
                m_words << word;
            }
            // Only the bare line "FCH" opens a list. "FCS" is matched by its first three bytes,
            // and the whole trimmed line is passed as the request.
            if (bare == "FCH") {
                inList = true;
                list.clear();
            } else if (word == "FCS") {
                reply(m_script(bare, {}));
            } else {
                // Forwarded lines keep their own line endings and are gathered into one send for
                // each block received.
                forward += line;
                if (word == "FUP" || word == "FIL" || word == "DAT") {
                    raw = true;
                    // Whatever follows the switching line in the buffer is already content, so it
                    // goes out unparsed.
                    forward += pending;
                    pending.clear();
                }
            }
        }
        if (!forward.isEmpty() && !sendAll(agent, forward.constData(), size_t(forward.size())))
            break;
    }
    // The order matters: setting `done` and shutting the agent down stop the back thread, and that
    // thread must be joined before the sockets it uses are closed.
    done = true;
    ::shutdown(agent, SHUT_RDWR);
    back.join();
    ::close(agent);
    ::close(client);
}

} // namespace quorvel::test

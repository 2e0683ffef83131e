/*
 * Runs a scripted agent on a loopback port in its own thread, serving one connection at a time.
 * For each connection it reads the request's first line, plus a body up to "." for DAT and SCH,
 * and hands it to the script. The reply is then written, withheld, dropped, or written and
 * followed by a close, according to the Close and Silent markers. After an FOK to an FIL request
 * it also takes the announced raw content and asks the script about the line behind it. Each
 * connection's bytes and first request line are recorded under the mutex for the tests to read,
 * and the destructor stops the loop.
 */
#include "tests/terminals/fakeagent.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

namespace quorvel::test {
namespace {

// Reads from `socket` into `buffer` until `ready` says enough arrived, the
// peer closed, or the fake is stopped.
template <typename Ready>
bool readUntil(QTcpSocket& socket, QByteArray& received, const std::atomic<bool>& stop, Ready ready)
{
    // `ready` is checked before any read, so bytes already buffered can satisfy it; the 50 ms wait
    // lets a stop be seen promptly.
    while (!ready()) {
        if (stop)
            return false;
        if (socket.waitForReadyRead(50)) {
            received += socket.readAll();
            continue;
        }
        // After a quiet wait the leftover bytes are still taken, and a closed peer ends the read
        // only if those bytes did not complete what `ready` wants.
        received += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && !ready())
            return false;
    }
    return true;
}

// The line starting at `from` (without its terminator), and where the next
// one starts; std::nullopt when it has not ended yet.
std::optional<std::pair<QByteArray, qsizetype>> lineAt(const QByteArray& bytes, qsizetype from)
{
    // Only '\n' ends a line and a trailing '\r' is chopped: for "AB\r\nC", from 0 gives ("AB", 4),
    // and from 4 gives nullopt.
    const qsizetype lf = bytes.indexOf('\n', from);
    if (lf < 0)
        return std::nullopt;
    QByteArray line = bytes.mid(from, lf - from);
    if (line.endsWith('\r'))
        line.chop(1);
    return std::make_pair(line, lf + 1);
}

} // namespace

FakeAgent::FakeAgent(Script script) : m_script(std::move(script))
{
    // The constructor waits on this until the thread has listened and set m_port, so the port is
    // known once construction returns.
    QSemaphore listening;
    m_thread = std::thread([this, &listening] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        listening.release();
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QByteArray received;
                QByteArray first;
                QByteArray digestLine;
                bool haveFirst = false;
                // The request: its first line, and a body up to "." for DAT and SCH.
                Exchange exchange;
                // `at` lives outside the lambda, so lines already parsed are not parsed again as
                // more bytes arrive.
                qsizetype at = 0;
                bool complete = readUntil(*socket, received, m_stop, [&] {
                    for (;;) {
                        const auto next = lineAt(received, at);
                        if (!next)
                            return false;
                        at = next->second;
                        if (!haveFirst) {
                            // An agent from before digests passes over the
                            // question and answers the "HLO" behind it.
                            if (next->first.startsWith("DIG")) {
                                digestLine = next->first;
                                continue;
                            }
                            haveFirst = true;
                            // When a DIG line came first, it is what requestLines() records, while
                            // the script sees the line behind it.
                            first = digestLine.isEmpty() ? next->first : digestLine;
                            exchange.line = next->first;
                            if (exchange.line != "DAT" && exchange.line != "SCH")
                                return true;
                            continue;
                        }
                        if (next->first == ".")
                            return true;
                        exchange.body.append(next->first);
                    }
                });
                if (complete) {
                    // Recorded before the reply: a client that has its
                    // answer finds its request among requestLines().
                    {
                        QMutexLocker lock(&m_mutex);
                        m_requestLines.append(first);
                    }
                    const QByteArray reply = m_script(exchange);
                    if (reply == Close) {
                        socket->abort();
                    } else if (reply == Silent) {
                        // Silent: the request gets no answer and the connection is read until the
                        // client closes or the fake stops.
                        readUntil(*socket, received, m_stop, [] { return false; });
                    } else if (reply.endsWith(Close)) {
                        // A reply ending in Close is written without the marker and then closed
                        // from this side.
                        socket->write(reply.chopped(Close.size()));
                        socket->waitForBytesWritten(1000);
                        socket->disconnectFromHost();
                        if (socket->state() != QAbstractSocket::UnconnectedState)
                            socket->waitForDisconnected(1000);
                    } else {
                        socket->write(reply);
                        socket->waitForBytesWritten(1000);
                        qint64 raw = 0;
                        // The content size is the number after the last comma of the recorded
                        // line, so "...,3000" with FOK gives 3000, and `wanted` is where that
                        // content ends in `received`.
                        if (first.startsWith("FIL") && reply.startsWith("FOK")) {
                            const qsizetype comma = first.lastIndexOf(',');
                            raw = first.mid(comma + 1).toLongLong();
                        }
                        // Raw content, then a request behind it on the same
                        // connection (the client asking whether the file
                        // is stored), then whatever else comes until the
                        // client closes.
                        const qsizetype wanted = at + raw;
                        std::optional<std::pair<QByteArray, qsizetype>> next;
                        if (raw > 0 &&
                            readUntil(*socket, received, m_stop,
                                      [&] { return received.size() >= wanted; }) &&
                            readUntil(*socket, received, m_stop, [&] {
                                return (next = lineAt(received, wanted)).has_value();
                            })) {
                            // The follow-up is passed with its third field set, so the script can
                            // answer a line that comes after content differently.
                            const QByteArray answer = m_script({next->first, {}, true});
                            if (answer == Close)
                                socket->abort();
                            else if (answer != Silent) {
                                socket->write(answer);
                                socket->waitForBytesWritten(1000);
                            }
                        }
                        // Reading on until the client closes puts all of its bytes into
                        // connections().
                        readUntil(*socket, received, m_stop, [] { return false; });
                    }
                }
                QMutexLocker lock(&m_mutex);
                m_connections.append(received);
                // A request cut off before it was complete is still recorded, after the connection
                // ends, with whatever first line was seen.
                if (!complete)
                    m_requestLines.append(first);
                delete socket;
            }
        }
    });
    listening.acquire();
}

FakeAgent::~FakeAgent()
{
    // Every wait in the thread lasts at most 50 ms, so the flag is seen soon and the join returns.
    m_stop = true;
    m_thread.join();
}

QList<QByteArray> FakeAgent::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

// Polls every 5 ms and succeeds once at least `count` connections have ended and been recorded.
bool FakeAgent::waitForConnections(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_connections.size() >= count)
                return true;
        }
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QList<QByteArray> FakeAgent::requestLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_requestLines;
}

} // namespace quorvel::test

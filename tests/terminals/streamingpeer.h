#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>
#include <thread>

namespace quorvel::test
{

// A hostile stand-in for an agent on a free loopback port: for each
// connection it reads the request line, sends `head`, then `part(0)`,
// `part(1)`, ... with `pauseMs` between them (0: as fast as the client
// takes them), until the client closes or `forMs` have passed. It tells
// whether a client is connected now, and whether the client or the peer
// ended the last connection.
class StreamingPeer
{
public:
    using Part = std::function<QByteArray(qint64)>;

    StreamingPeer(QByteArray head, Part part, int pauseMs, int forMs = 120000);
    ~StreamingPeer();
    StreamingPeer(const StreamingPeer&) = delete;
    StreamingPeer& operator=(const StreamingPeer&) = delete;

    quint16 port() const { return m_port; }
    bool clientConnected() const { return m_connected; }
    // Connections that have ended.
    int ended() const { return m_ended; }
    // The last connection was closed by the client while parts still came.
    bool clientLeftFirst() const { return m_clientLeft; }
    bool waitForEnded(int count, int timeoutMs) const;

private:
    QByteArray m_head;
    Part m_part;
    int m_pauseMs;
    int m_forMs;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_ended{0};
    std::atomic<bool> m_clientLeft{false};
};

// A play record of today, as a terminal sends it, with the line end.
QByteArray recordLine(qint64 n);

} // namespace quorvel::test

#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::bench
{

// A slow line in front of an agent: a TCP listener on a loopback address
// that passes every connection on to the agent, what the console sends at
// most `bytesPerSecond`, what the agent answers at once. Its side towards
// the console takes bytes only as fast as the line carries them (a small
// receive buffer), so a sender that is ahead is held back as by a real
// line, rather than having everything taken at once into the relay.
//
// Runs on threads of its own; needs no event loop.
class ThrottledRelay
{
public:
    // Listens on `address`, port `port` (0 for a free one).
    ThrottledRelay(const QString& address, quint16 port, const QString& agentAddress,
                   quint16 agentPort, qint64 bytesPerSecond);
    // Cuts every connection and waits for the relay's threads.
    ~ThrottledRelay();
    ThrottledRelay(const ThrottledRelay&) = delete;
    ThrottledRelay& operator=(const ThrottledRelay&) = delete;

    // 0 when listening failed.
    quint16 port() const { return m_port; }
    // Bytes passed on to the agent so far, over all connections.
    qint64 forwarded() const { return m_forwarded; }
    // Once forwarded() reaches `total`, the connection that carries that
    // byte is cut on both sides, as by a line going down; once only.
    void cutAt(qint64 total) { m_cutAt = total; }
    int cuts() const { return m_cuts; }

private:
    struct Link;
    void accept();
    void carry(const std::shared_ptr<Link>& link);

    int m_listener = -1;
    quint16 m_port = 0;
    QString m_agentAddress;
    quint16 m_agentPort;
    qint64 m_rate;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_forwarded{0};
    std::atomic<qint64> m_cutAt{-1};
    std::atomic<int> m_cuts{0};
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace quorvel::bench

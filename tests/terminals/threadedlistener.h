#pragma once

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace quorvel::test
{

// A listening TCP socket whose connections are each served on a thread of
// their own, for the scripted stand-ins of the tests. `serve` owns the
// connection (it closes it) and ends when `stopping` turns true; the
// destructor stops accepting and joins every connection's thread, so it
// must run before whatever `serve` uses is gone (declare it last).
class ThreadedListener
{
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    // Port 0 takes a free port; `error` receives why listening failed
    // (port() is then 0).
    ThreadedListener(const QString& address, quint16 port, Serve serve, QString* error = nullptr);
    ~ThreadedListener();
    ThreadedListener(const ThreadedListener&) = delete;
    ThreadedListener& operator=(const ThreadedListener&) = delete;

    quint16 port() const { return m_port; }

private:
    void acceptLoop();

    Serve m_serve;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    QMutex m_threadsMutex;
    std::vector<std::thread> m_connections;
};

} // namespace quorvel::test

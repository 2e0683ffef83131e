#pragma once

#include <QHostAddress>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace quorvel {

// A listening TCP socket and the thread that accepts on it. Each accepted
// connection goes, as a blocking descriptor with its peer's address, to the
// handler, which owns it from then on. The handler runs on the accepting
// thread and should return soon.
//
// The backlog is the largest the system takes, so a burst of connects waits
// in the kernel's queue instead of being dropped and retried a second later.
// When accepting fails for want of a resource (descriptors, memory), the
// thread pauses before it tries again, up to a second at a time, and tries
// at once when connectionEnded() says a descriptor may be free: the pending
// connections wait in the queue meanwhile, and no core is spent on retries.
class ConnectionListener {
public:
    using Handler = std::function<void(int descriptor, const QHostAddress& peer)>;

    explicit ConnectionListener(Handler handler);
    ~ConnectionListener();
    ConnectionListener(const ConnectionListener&) = delete;
    ConnectionListener& operator=(const ConnectionListener&) = delete;

    // Binds, listens and starts accepting. QHostAddress::Any takes IPv6 and
    // IPv4 together where the system has IPv6; port 0 takes a free port.
    // Returns an empty text on success, else the reason.
    QString listen(const QHostAddress& address, quint16 port);
    // Stops accepting and closes the socket; connections handed out stay,
    // and may still call connectionEnded() until the listener is destroyed.
    void close();

    bool isListening() const { return m_descriptor >= 0; }
    quint16 port() const { return m_port; }

    // A connection has closed its descriptor: a pause for want of
    // descriptors ends early. Safe from any thread.
    void connectionEnded();
    // Accepts that failed for want of a resource since listen(); each one
    // was followed by a pause.
    quint64 failedAccepts() const { return m_failedAccepts.load(); }

    // The backlog asked of listen(): the system's limit for it.
    static int systemBacklog();

private:
    void run();
    // Waits on the wake-up descriptor alone; false once close() was called.
    bool pause(int milliseconds);

    Handler m_handler;
    int m_descriptor = -1;
    int m_wakeDescriptor = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_paused{false};
    std::atomic<quint64> m_failedAccepts{0};
};

} // namespace quorvel

#pragma once

#include "agent/serverlimits.h"
#include "agent/sessioncontext.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace quorvel {

class ConnectionListener;

// The agent's TCP server: accepts on a thread of its own and serves every
// connection with blocking reads on a thread of its own, each with its own
// AgentSession. Needs no event loop on the caller's thread.
//
// Hosts outside the allow-list, and connections past the most served at
// once, are closed as soon as they are accepted, without a reply. A
// connection that sends nothing for the idle time is closed.
class CommandServer : public QObject {
    Q_OBJECT
public:
    // Starts `work` on a new thread, or throws std::system_error when no
    // thread can be started.
    using ThreadStarter = std::function<void(std::function<void()> work)>;

    CommandServer(const Repository& repository, SystemOperations& system, TCmdExecutor& commands,
                  AgentHost& host, QObject* parent = nullptr);
    // Stops accepting and ends every connection thread.
    ~CommandServer() override;

    // Taken by connections accepted from then on; the default is
    // ServerLimits' defaults.
    void setLimits(const ServerLimits& limits);
    ServerLimits limits() const;
    // Where "FCH" and "FCS" go, for connections accepted from then on
    // (none by default: they are refused). The fetcher outlives the server.
    void setFetcher(ContentFetcher* fetcher) { m_context.fetcher = fetcher; }
    // How connection threads are started (tests stand in one that fails).
    void setThreadStarter(ThreadStarter starter);

    // Starts listening. `bindAddress` empty means all addresses; port 0
    // takes a free port (see port()). Returns an empty text on success,
    // else the reason.
    QString listen(const QString& bindAddress, quint16 port);
    // Stops accepting, cuts every open connection (an upload in progress is
    // given up) and waits for their threads to end.
    void close();

    bool isListening() const { return m_listening.load(); }
    quint16 port() const { return m_port; }
    // Connections being served right now.
    int connectionCount() const;
    // Accepts that failed for want of descriptors or memory; the server
    // pauses after each before it accepts again.
    quint64 failedAccepts() const;

private:
    void acceptConnection(int descriptor, const QHostAddress& peer);
    void serveConnection(int descriptor, int idleSeconds);
    void endConnection(int descriptor);

    SessionContext m_context;
    std::unique_ptr<ConnectionListener> m_listener;
    std::atomic<bool> m_listening{false};
    quint16 m_port = 0;
    ThreadStarter m_startThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_threadsEnded;
    ServerLimits m_limits;
    bool m_stopping = false;
    // Descriptors of the connections being served; each thread takes its
    // own out before it closes it.
    std::unordered_set<int> m_open;
    // Connection threads that have not yet ended.
    int m_threads = 0;
};

} // namespace quorvel

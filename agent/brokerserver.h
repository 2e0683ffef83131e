#pragma once

#include "agent/serverlimits.h"
#include "agent/sessioncontext.h"
#include "broker/brokersettings.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quorvel
{

class MqttClient;

// The agent's side of the broker: one connection to the broker, kept up
// with growing pauses, through which every console link is served by an
// AgentSession of its own, as a TCP connection is. The broker's network
// thread only queues; the links are served on a thread of this server's.
//
// It keeps the terminal's status word ("STB", "WKG") retained on the
// status topic whenever it changes; the broker publishes "OFF" there, the
// last will, when the connection dies. Nothing else it publishes is
// retained.
//
// Each start connects under a client id of its own, and announces a mark of
// its own on the terminal's presence topic at every connection: an agent
// that hears another agent's mark there, sent after it subscribed, knows
// that a second agent uses the same Id, writes that to the journal, and
// announces its own mark once more so that the other learns of it too. At most `maxConnections` links are
// served at once; a link idle for `idleSeconds` is closed (an upload on it
// is given up, and the old file stays).
class BrokerServer
{
public:
    using Report = std::function<void(const QString& line)>;
    // An event for the terminal's fault journal: its kind, subject and
    // detail (see FaultRecord).
    using Journal =
        std::function<void(const QString& kind, const QString& subject, const QString& detail)>;

    BrokerServer(SessionContext context, BrokerSettings settings, ServerLimits limits);
    ~BrokerServer();
    BrokerServer(const BrokerServer&) = delete;
    BrokerServer& operator=(const BrokerServer&) = delete;

    // Why the broker cannot be used or reached, one line at a time: the
    // same reason at most once a minute.
    void setReport(Report report);
    // Another agent that uses this terminal's Id on the same broker (a
    // cloned disk, say) is written to the journal, once for each start of
    // it that is seen; before start().
    void setJournal(Journal journal) { m_journal = std::move(journal); }
    // false, with `error`, when the settings cannot be used (a plain URL
    // not allowed, a password file others may read ...). Otherwise it runs
    // until stop(), whatever the broker does.
    bool start(QString* error);
    void stop();

    int linkCount() const { return m_links.load(); }
    bool connected() const { return m_connected.load(); }
    // The most reply bytes one link held at any time, waiting for its
    // window: bounded however long a reply is.
    qint64 peakReplyBytes() const { return m_peakReplyBytes.load(); }
    // The client id this run connects under: "quorvel-terminal-<Id>-" and a
    // random part made at start(), so that no other account can guess it
    // and push this agent off the broker by taking it.
    QString clientId() const { return m_clientId; }
    // This run's mark on the presence topic (random, made at start()).
    QByteArray mark() const { return m_mark; }
    // Marks of other agents with this terminal's Id heard so far.
    int twinsSeen() const { return m_twinsSeen.load(); }

private:
    struct Link;
    void run();

    SessionContext m_context;
    BrokerSettings m_settings;
    ServerLimits m_limits;
    Report m_report;
    Journal m_journal;
    QString m_clientId;
    QByteArray m_mark;
    std::atomic<int> m_twinsSeen{0};
    std::unique_ptr<MqttClient> m_client;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_links{0};
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_peakReplyBytes{0};
};

} // namespace quorvel

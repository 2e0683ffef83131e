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
// last will, when the connection dies. At most `maxConnections` links are
// served at once; a link idle for `idleSeconds` is closed (an upload on it
// is given up, and the old file stays).
class BrokerServer
{
public:
    using Report = std::function<void(const QString& line)>;

    BrokerServer(SessionContext context, BrokerSettings settings, ServerLimits limits);
    ~BrokerServer();
    BrokerServer(const BrokerServer&) = delete;
    BrokerServer& operator=(const BrokerServer&) = delete;

    // Why the broker cannot be used or reached, one line at a time: the
    // same reason at most once a minute.
    void setReport(Report report);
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

private:
    struct Link;
    void run();

    SessionContext m_context;
    BrokerSettings m_settings;
    ServerLimits m_limits;
    Report m_report;
    std::unique_ptr<MqttClient> m_client;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_links{0};
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_peakReplyBytes{0};
};

} // namespace quorvel

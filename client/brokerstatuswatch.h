#pragma once

#include "broker/brokersettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel
{

class MqttClient;

// The status of every terminal behind the broker, from one subscription to
// "<prefix>/+/status": each agent keeps its status word retained there and
// leaves "OFF" behind as its last will, so the broker tells of every change
// and of every terminal that drops off, and nothing is polled.
//
// Some brokers give retained messages only to subscriptions of their exact
// topic (RabbitMQ's MQTT plugin, and in a cluster only on the node that took
// them): the terminals the console lists are subscribed one by one as well
// (watchTerminals), so their words come at once there too.
//
// One broker connection, kept up with growing pauses, served on a thread of
// the watch's own; the handler runs on that thread.
class BrokerStatusWatch
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::BrokerStatusWatch)

public:
    // A terminal's status word changed: "STB", "WKG", "OFF" (its agent is
    // gone), or empty when it is no longer known (the console's own
    // connection to the broker broke). Anything else on a status topic is
    // dropped unread. Retained messages found on reply topics, where none
    // of ours ever is, are cleared.
    using Handler = std::function<void(const QString& terminalId, const QByteArray& word)>;
    // Why the broker cannot be used, once per new reason.
    using Report = std::function<void(const QString& line)>;

    explicit BrokerStatusWatch(BrokerSettings settings);
    ~BrokerStatusWatch();
    BrokerStatusWatch(const BrokerStatusWatch&) = delete;
    BrokerStatusWatch& operator=(const BrokerStatusWatch&) = delete;

    // Both before start().
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setReport(Report report) { m_report = std::move(report); }

    // Before start(): false leaves out the subscription to every terminal's
    // status, so that only the terminals given to watchTerminals are heard,
    // as a broker that keeps retained words from wildcard subscriptions
    // would have it.
    void setWildcard(bool on) { m_wildcard = on; }

    // false, with `error`, when the settings cannot be used.
    bool start(QString* error);

    // The terminals whose own status topics are subscribed from now on
    // (and again after each reconnect), besides the wildcard. Any thread.
    void watchTerminals(const QStringList& terminalIds);
    void stop();

    // The last word the broker gave for `terminalId`; std::nullopt when it
    // gave none (yet).
    std::optional<QByteArray> word(const QString& terminalId) const;
    bool connected() const { return m_connected.load(); }
    const BrokerSettings& settings() const { return m_settings; }

    // Connects with `settings` and subscribes to every terminal's status, as
    // a watch does, within `timeoutMs`, and proves that the account may
    // read: a status word came, or a message the probe sent itself came
    // back. An empty string when that worked, else what failed (the URL,
    // the password file, the certificate, the account, the broker's
    // permissions, or no answer).
    static QString probe(const BrokerSettings& settings, int timeoutMs);

private:
    void run();
    QString statusFilter() const;

    BrokerSettings m_settings;
    Handler m_handler;
    Report m_report;
    std::unique_ptr<MqttClient> m_client;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_connected{false};
    bool m_wildcard = true;
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_words;
    QSet<QString> m_watched; // the terminals given to watchTerminals
};

} // namespace quorvel

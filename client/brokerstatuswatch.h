#pragma once

#include "broker/brokersettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>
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

    // false, with `error`, when the settings cannot be used.
    bool start(QString* error);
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
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_words;
};

} // namespace quorvel

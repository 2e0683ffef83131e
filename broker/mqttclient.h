#pragma once

#include "broker/brokersettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace quorvel
{

// One connection to the broker through libmosquitto, on a network thread
// of its own that waits with poll(): the library's own thread waits with
// select(), which takes no descriptor past 1023, and a console in a status
// pass over a thousand terminals holds more than that. The network thread
// only queues what happened; the owner takes the events on its own thread
// (waitForEvents, takeEvents).
class MqttClient
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::MqttClient)

public:
    struct Event {
        // Oversized: a message larger than its topic's limit (see
        // setPayloadLimit), not copied: its topic, size and retain flag only.
        enum class Kind { Connected, Refused, Lost, Message, Subscribed, Published, Oversized };
        Kind kind = Kind::Lost;
        QString topic;       // Message, Oversized
        QByteArray payload;  // Message
        int id = 0;          // Subscribed, Published: the message id
        bool granted = true; // Subscribed: false when the broker refused
        QString reason;      // Refused, Lost
        bool retained = false; // Message, Oversized: a retained copy from the broker's store
        qint64 size = 0;       // Message, Oversized: the payload's size
    };
    // The most bytes a message on `topic` may carry.
    using PayloadLimit = std::function<qsizetype(const QString& topic)>;
    struct Will {
        QString topic;
        QByteArray payload;
    };

    explicit MqttClient(BrokerSettings settings);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Messages past their topic's limit are never copied; they come as
    // Oversized events. Unless told, a tunnel message's size
    // (TunnelLink::MaxMessageBytes) is the limit on every topic. Before
    // start().
    void setPayloadLimit(PayloadLimit limit) { m_payloadLimit = std::move(limit); }

    // Checks the settings (URL, password file, certificates), then starts
    // connecting on the network thread; the outcome comes as an event.
    // `reconnect`: after a loss, connect again with pauses growing from 1 s
    // to 60 s. false, with `error`, when the settings cannot be used.
    //
    // With several addresses (a cluster's nodes), an attempt that fails, or
    // that has no answer within AttemptSeconds, moves on to the next at
    // once; the pause comes after the whole list failed, and the next round
    // starts again from the first. A client that does not reconnect goes
    // through the list once; a refusal by the broker (an answer) ends it.
    bool start(const QString& clientId, const std::optional<Will>& will, bool reconnect,
               QString* error);
    // Stops the network thread; queued messages still go out first when
    // the connection stands, then it is closed cleanly (no last will).
    void stop();

    // false when the request could not even be queued. Any thread; the
    // network thread sends it at once.
    // `qos` 1 unless told: the tunnel's messages must each arrive. Status
    // words may come at 0: a later word stands for the earlier ones, and a
    // burst of thousands is not held back by the broker's window of
    // unacknowledged messages.
    bool subscribe(const QString& topic, int* id, int qos = 1);
    bool unsubscribe(const QString& topic);
    // Many topics at once, a few hundred to a request; no ids: the grants
    // are of no interest to the caller.
    bool subscribeMany(const QStringList& topics, int qos);
    bool unsubscribeMany(const QStringList& topics);
    bool publish(const QString& topic, const QByteArray& payload, bool retain = false,
                 int* id = nullptr);

    // Waits until an event is queued, wake() is called, or the deadline
    // passes; true unless the deadline passed.
    bool waitForEvents(QDeadlineTimer deadline);
    // Ends a wait under way (or the next one) at once, from any thread:
    // the owner has work of its own to do.
    void wake();
    std::deque<Event> takeEvents();
    // Called (on the network thread) whenever an event is queued; the
    // owner may use it to wake its own loop.
    void setWake(std::function<void()> wake);
    // The library's last error line (a TLS failure, say); empty when none,
    // and, for a client that does not reconnect, while addresses of its list
    // are still to be tried.
    QString lastError();

    // Whether a client that does not reconnect still has addresses of its
    // list to try.
    bool trying() const { return m_trying; }

    // How long an attempt on one of several addresses may go unanswered: a
    // TLS handshake takes a second over a slow line; a command's reply
    // time-out (10 s unless told) leaves room for the next address.
    static constexpr int AttemptSeconds = 5;

private:
    void run();
    // Starts connecting to address `index` of the list (`again`: after a
    // pause); the library's code.
    int attempt(qsizetype index, bool again);
    // The next address of the list after a failed attempt, unless it was
    // the last one (or the broker refused a client that does not
    // reconnect); true when an attempt was started.
    bool moveOn();
    // Wakes the network thread: there is something to send, or to stop.
    void nudge();
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const ::mosquitto_message* message);
    static void onSubscribe(mosquitto*, void* self, int id, int count, const int* granted);
    static void onPublish(mosquitto*, void* self, int id);
    static void onLog(mosquitto*, void* self, int level, const char* text);
    void queue(Event event);

    BrokerSettings m_settings;
    PayloadLimit m_payloadLimit;
    mosquitto* m_mosq = nullptr;
    bool m_reconnect = false;
    std::thread m_thread;
    int m_nudge = -1; // an eventfd the network thread polls beside the socket
    std::atomic<bool> m_stopping = false;
    bool m_up = false;      // the broker accepted the connection; network thread only
    int m_attemptError = 0; // errno of the last attempt to connect, when it says why
    QList<BrokerSettings::Endpoint> m_endpoints; // the addresses, in order
    QStringList m_urls;                          // the same, as written
    qsizetype m_current = 0; // the address tried or connected; network thread
    bool m_refused = false;  // the broker refused the attempt under way
    // A client that does not reconnect has addresses left to try: its
    // failures so far are not its last word.
    std::atomic<bool> m_trying = false;
    // Messages handed to the library and not yet acknowledged: a stop lets
    // them go out before it disconnects.
    std::atomic<int> m_unacknowledged = 0;

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Event> m_events;
    bool m_woken = false;
    std::function<void()> m_wake;
    QString m_lastError; // the library's last error line (a TLS failure, say)
};

} // namespace quorvel

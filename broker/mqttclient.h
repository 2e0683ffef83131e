#pragma once

#include "broker/brokersettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

struct mosquitto;
struct mosquitto_message;

namespace quorvel
{

// One connection to the broker through libmosquitto, with the library's
// own network thread. That thread only queues what happened; the owner
// takes the events on its own thread (waitForEvents, takeEvents), so no
// code of ours runs on the library's thread.
class MqttClient
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::MqttClient)

public:
    struct Event {
        enum class Kind { Connected, Refused, Lost, Message, Subscribed, Published };
        Kind kind = Kind::Lost;
        QString topic;       // Message
        QByteArray payload;  // Message
        int id = 0;          // Subscribed, Published: the message id
        bool granted = true; // Subscribed: false when the broker refused
        QString reason;      // Refused, Lost
    };
    struct Will {
        QString topic;
        QByteArray payload;
    };

    explicit MqttClient(BrokerSettings settings);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Checks the settings (URL, password file, certificates), then starts
    // connecting on the network thread; the outcome comes as an event.
    // `reconnect`: after a loss, connect again with pauses growing from 1 s
    // to 60 s. false, with `error`, when the settings cannot be used.
    bool start(const QString& clientId, const std::optional<Will>& will, bool reconnect,
               QString* error);
    // Stops the network thread; queued messages still go out first when
    // the connection stands.
    void stop();

    // false when the request could not even be queued.
    bool subscribe(const QString& topic, int* id);
    bool unsubscribe(const QString& topic);
    bool publish(const QString& topic, const QByteArray& payload, bool retain = false,
                 int* id = nullptr);

    // Waits until an event is queued, wake() is called, or the deadline
    // passes; true unless the deadline passed.
    bool waitForEvents(QDeadlineTimer deadline);
    // Ends a wait under way (or the next one) at once, from any thread:
    // the owner has work of its own to do.
    void wake();
    std::deque<Event> takeEvents();
    // Called (on the library's thread) whenever an event is queued; the
    // owner may use it to wake its own loop.
    void setWake(std::function<void()> wake);
    // The library's last error line (a TLS failure, say); empty when none.
    QString lastError();

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const ::mosquitto_message* message);
    static void onSubscribe(mosquitto*, void* self, int id, int count, const int* granted);
    static void onPublish(mosquitto*, void* self, int id);
    static void onLog(mosquitto*, void* self, int level, const char* text);
    void queue(Event event);

    BrokerSettings m_settings;
    mosquitto* m_mosq = nullptr;
    bool m_running = false;

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Event> m_events;
    bool m_woken = false;
    std::function<void()> m_wake;
    QString m_lastError; // the library's last error line (a TLS failure, say)
};

} // namespace quorvel

#pragma once

#include "broker/brokersettings.h"
#include "broker/mqttclient.h"
#include "client/cancelflag.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel
{

// The process's one connection to a broker, shared by all its links to
// terminals: a command through the broker costs a subscription, not a TLS
// handshake. It keeps every terminal's status word (one subscription to
// "<prefix>/+/status"), so a link to a terminal whose agent left its last
// will is refused at once; a terminal whose word never came is tried. A
// thread of the session's own hands each message to its link.
//
// A session whose connection broke is over: its links fail, and the next
// link gets a new session (and so the broker's own reason when it still
// cannot be reached).
class BrokerSession
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::BrokerSession)

public:
    // What one link receives, filled by the session's thread.
    class Inbox
    {
    public:
        // Takes the messages that came, in order; `lost` set, with `why`,
        // once the session broke.
        std::deque<QByteArray> take(bool* lost, QString* why);
        // Waits until a message came or the session broke; false past
        // `deadline`.
        bool wait(QDeadlineTimer deadline);

    private:
        friend class BrokerSession;
        void put(QByteArray message);
        void lose(const QString& why);

        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::deque<QByteArray> m_messages;
        bool m_lost = false;
        QString m_why;
        QString m_replyTopic;
    };

    // The standing session for `settings`, or a new one that starts
    // connecting; nullptr, with `error`, when the settings cannot be used.
    // The registry's lock is not held while a new session starts.
    static std::shared_ptr<BrokerSession> acquire(const BrokerSettings& settings, QString* error);

    explicit BrokerSession(BrokerSettings settings);
    ~BrokerSession();
    BrokerSession(const BrokerSession&) = delete;
    BrokerSession& operator=(const BrokerSession&) = delete;

    // Opens link `link` to `terminalId`: waits for the connection, the
    // status word and the grant of the link's reply topic. nullptr when the
    // broker cannot be used (`error` says why) and when the terminal is off
    // line, its status word its agent's last will (`error` left empty).
    // Raising `cancel` ends the waits within a fraction of a second
    // (`error` then says it was cancelled).
    std::shared_ptr<Inbox> openLink(const QString& terminalId, const QString& link,
                                    QDeadlineTimer deadline, QString* error,
                                    const CancelFlag& cancel = {});
    // Publishes `message` on the link's request topic; false when the
    // session is over.
    bool send(const QString& terminalId, const QString& link, const QByteArray& message);
    // Ends the link: `last` (its end message, when there is one) goes out,
    // and the reply topic is given up.
    void closeLink(const QString& terminalId, const QString& link,
                   const std::optional<QByteArray>& last);

    const BrokerSettings& settings() const { return m_settings; }
    bool over() const;

private:
    enum class State { Connecting, Ready, Over };

    bool start(QString* error);
    void run();
    void end(const QString& why);
    // The terminal's status word: waits while the retained words of the
    // subscription are still coming.
    std::optional<QByteArray> statusWord(const QString& terminalId, QDeadlineTimer deadline,
                                         const CancelFlag& cancel,
                                         std::unique_lock<std::mutex>& lock);
    static QString key(const BrokerSettings& settings);

    BrokerSettings m_settings;
    MqttClient m_client;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Connecting;
    QString m_why; // why the session is over
    bool m_stopping = false;
    int m_statusSubscription = -1;
    QElapsedTimer m_statusSince; // since the status subscription was granted
    QElapsedTimer m_lastWord;    // since the last status word came
    bool m_retainedOver = false; // the retained words have all come
    QHash<QString, QByteArray> m_words;
    QHash<QString, std::shared_ptr<Inbox>> m_links; // by link id
    QHash<int, QString> m_linkSubscriptions;        // subscription id -> link id
    QHash<QString, std::optional<bool>> m_granted;  // link id -> grant, once it came
    int m_unconfirmed = 0;                          // published, not yet taken by the broker
    QSet<QString> m_clearing; // reply topics whose retained message we cleared
    QSet<QString> m_exactStatus; // terminals whose own status topic is subscribed
};

} // namespace quorvel

#include "client/brokerstatuswatch.h"

#include "broker/mqttclient.h"
#include "client/brokerstream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>

namespace quorvel
{
namespace
{

QString clientId()
{
    return QStringLiteral("quorvel-console-status-") + BrokerStream::newLinkId();
}

// A look for retained messages on reply topics, where none belongs (see
// run()): once at each connection and then this often.
constexpr qint64 SweepEveryMs = 60 * 60 * 1000;
// The retained messages of a subscription come right behind its grant: the
// look ends once none came for this long.
constexpr qint64 SweepQuietMs = 1000;
// How long the probe waits for a status word before it proves that it may
// read by a message of its own.
constexpr qint64 ProbeWordMs = 1500;

// Only status words are taken whole; of anything else only the topic counts.
MqttClient::PayloadLimit statusLimit(const BrokerSettings& settings)
{
    return [settings](const QString& topic) -> qsizetype {
        return settings.terminalOfStatusTopic(topic).isEmpty() ? 0
                                                               : BrokerSettings::MaxStatusWordBytes;
    };
}

} // namespace

BrokerStatusWatch::BrokerStatusWatch(BrokerSettings settings) : m_settings(std::move(settings)) {}

BrokerStatusWatch::~BrokerStatusWatch()
{
    stop();
}

QString BrokerStatusWatch::statusFilter() const
{
    return m_settings.prefix + QStringLiteral("/+/status");
}

bool BrokerStatusWatch::start(QString* error)
{
    stop();
    m_client = std::make_unique<MqttClient>(m_settings);
    m_client->setPayloadLimit(statusLimit(m_settings));
    if (!m_client->start(clientId(), std::nullopt, true, error)) {
        m_client.reset();
        return false;
    }
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void BrokerStatusWatch::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_client->wake();
    m_thread.join();
    m_client->stop();
    m_client.reset();
    m_connected = false;
}

void BrokerStatusWatch::watchTerminals(const QStringList& terminalIds)
{
    QSet<QString> ids(terminalIds.cbegin(), terminalIds.cend());
    {
        std::lock_guard lock(m_mutex);
        if (ids == m_watched)
            return;
        m_watched = std::move(ids);
    }
    if (m_client)
        m_client->wake();
}

std::optional<QByteArray> BrokerStatusWatch::word(const QString& terminalId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_words.constFind(terminalId);
    if (found == m_words.cend())
        return std::nullopt;
    return *found;
}

void BrokerStatusWatch::run()
{
    // Each reason once until the connection stands again: a broker that
    // refuses us is tried again and again.
    QSet<QString> reported;
    auto report = [&](const QString& line) {
        if (!m_report || reported.contains(line))
            return;
        reported.insert(line);
        m_report(line);
    };
    // Every terminal known so far is no longer known: said to the handler.
    auto forgetAll = [&] {
        QHash<QString, QByteArray> words;
        {
            std::lock_guard lock(m_mutex);
            words.swap(m_words);
        }
        if (m_handler)
            for (auto it = words.cbegin(); it != words.cend(); ++it)
                m_handler(it.key(), QByteArray());
    };
    int subscription = -1;
    // A terminal's account may publish retained messages on its reply topics,
    // which the broker would keep for good: nothing of ours is retained
    // there, so whatever is found is cleared. The ACL cannot forbid it.
    const QString replies = m_settings.prefix + QStringLiteral("/+/rep/#");
    int sweep = -1;
    QElapsedTimer sweepGranted; // the look under way, since its grant
    QElapsedTimer lastRetained; // the last retained message it found
    QElapsedTimer lastSweep;    // since the last look began
    // mosquitto cuts off a client that publishes where its ACL does not let
    // it: a loss soon after a clearing ends the looks for good, or an
    // account that may not clear would be cut off at every connection.
    QElapsedTimer cleared;
    bool sweepOff = false;
    // The connection stands, and the terminals whose own status topics are
    // subscribed on it.
    bool up = false;
    QSet<QString> exact;
    while (!m_stopping) {
        m_client->waitForEvents(QDeadlineTimer(sweepGranted.isValid() ? 200 : 1000));
        if (up) {
            QSet<QString> wanted;
            {
                std::lock_guard lock(m_mutex);
                wanted = m_watched;
            }
            if (wanted != exact) {
                QStringList add;
                QStringList drop;
                for (const QString& id : wanted)
                    if (!exact.contains(id))
                        add.append(m_settings.statusTopic(id));
                for (const QString& id : exact)
                    if (!wanted.contains(id))
                        drop.append(m_settings.statusTopic(id));
                // At QoS 0, like the wildcard. A topic the broker lets
                // through the wildcard comes twice: the second copy is the
                // same word, passed over below.
                if (!add.isEmpty())
                    m_client->subscribeMany(add, 0);
                if (!drop.isEmpty())
                    m_client->unsubscribeMany(drop);
                exact = std::move(wanted);
            }
        }
        if (sweepGranted.isValid() && sweepGranted.hasExpired(SweepQuietMs) &&
            (!lastRetained.isValid() || lastRetained.hasExpired(SweepQuietMs))) {
            m_client->unsubscribe(replies);
            sweepGranted.invalidate();
            sweep = -1;
        }
        if (m_connected && !sweepOff && sweep < 0 && lastSweep.isValid() &&
            lastSweep.hasExpired(SweepEveryMs)) {
            lastSweep.start();
            m_client->subscribe(replies, &sweep, 0);
        }
        for (MqttClient::Event& e : m_client->takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected:
                up = true;
                exact.clear();
                m_client->wake(); // the terminals' own topics, at the loop's top
                if (!m_wildcard) {
                    m_connected = true;
                    reported.clear();
                } else if (!m_client->subscribe(statusFilter(), &subscription, 0)) {
                    report(tr("无法向代理服务器订阅终端状态"));
                }
                lastSweep.start();
                sweepGranted.invalidate();
                lastRetained.invalidate();
                if (!sweepOff)
                    m_client->subscribe(replies, &sweep, 0);
                break;
            case MqttClient::Event::Kind::Subscribed:
                if (e.id == sweep) {
                    sweepGranted.start();
                    break;
                }
                if (e.id != subscription)
                    break;
                if (e.granted) {
                    m_connected = true;
                    reported.clear();
                } else {
                    report(tr("代理服务器拒绝了订阅 %1（检查账户 %2 的权限）")
                               .arg(statusFilter(), m_settings.user));
                }
                break;
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost:
                m_connected = false;
                up = false;
                sweep = -1;
                sweepGranted.invalidate();
                if (cleared.isValid() && !cleared.hasExpired(3000)) {
                    sweepOff = true;
                    report(tr("账户 %1 无权清除终端回复主题上的保留消息（ACL 需允许它写入 %2）")
                               .arg(m_settings.user, replies));
                }
                cleared.invalidate();
                report(e.reason);
                forgetAll();
                break;
            case MqttClient::Event::Kind::Message:
            case MqttClient::Event::Kind::Oversized: {
                const QString id = m_settings.terminalOfStatusTopic(e.topic);
                if (id.isEmpty()) {
                    if (e.retained && e.size > 0 && e.topic.contains(QStringLiteral("/rep/"))) {
                        lastRetained.start();
                        if (m_client->publish(e.topic, QByteArray(), true))
                            cleared.start();
                    }
                    break;
                }
                // No word of an agent's: not taken, and the word known
                // before stands.
                if (e.kind == MqttClient::Event::Kind::Oversized ||
                    !BrokerSettings::isStatusWord(e.payload))
                    break;
                {
                    std::lock_guard lock(m_mutex);
                    QByteArray& known = m_words[id];
                    if (known == e.payload && !known.isEmpty())
                        break; // the same word again (a reconnect's retained copy)
                    known = e.payload;
                }
                if (m_handler)
                    m_handler(id, e.payload);
                break;
            }
            case MqttClient::Event::Kind::Published:
                break;
            }
        }
    }
}

QString BrokerStatusWatch::probe(const BrokerSettings& settings, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString filter = settings.prefix + QStringLiteral("/+/status");
    // The broker grants every subscription whatever its ACL says, and then
    // delivers nothing the account may not read: reading is proven by a
    // status word that came, or else by a message of the probe's own, sent
    // on a reply topic of a terminal that does not exist and read back.
    const QString own = QStringLiteral("quorvel-probe-") + BrokerStream::newLinkId();
    const QString echoTopic = settings.replyTopic(own, BrokerStream::newLinkId());
    const QByteArray echo = BrokerStream::newLinkId().toLatin1();
    MqttClient client(settings);
    const MqttClient::PayloadLimit words = statusLimit(settings);
    client.setPayloadLimit([&words, echoTopic](const QString& topic) {
        return topic == echoTopic ? BrokerSettings::MaxPresenceBytes : words(topic);
    });
    QString error;
    if (!client.start(clientId(), std::nullopt, false, &error))
        return error;
    int subscription = -1;
    int echoSubscription = -1;
    QElapsedTimer granted;
    bool echoSent = false;
    for (;;) {
        if (granted.isValid() && !echoSent && granted.hasExpired(ProbeWordMs)) {
            echoSent = true;
            if (!client.subscribe(echoTopic, &echoSubscription))
                return tr("无法向代理服务器订阅");
        }
        const bool waited =
            client.waitForEvents(granted.isValid() && !echoSent
                                     ? QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 100))
                                     : deadline);
        if (!waited && deadline.hasExpired()) {
            if (granted.isValid())
                return tr("账户 %1 读不到代理服务器上的任何消息（检查 ACL 中它的读取权限）")
                    .arg(settings.user);
            const QString why = client.lastError();
            return why.isEmpty() ? tr("代理服务器 %1 没有及时回应").arg(settings.url)
                                 : tr("无法连接代理服务器 %1：%2").arg(settings.url, why);
        }
        for (MqttClient::Event& e : client.takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected:
                if (!client.subscribe(filter, &subscription, 0))
                    return tr("无法向代理服务器订阅终端状态");
                break;
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost:
                // mosquitto cuts off a client that publishes where its ACL
                // does not let it.
                if (echoSent)
                    return tr("账户 %1 读不到代理服务器上的任何消息（检查 ACL 中它的读取权限）")
                        .arg(settings.user);
                return e.reason;
            case MqttClient::Event::Kind::Subscribed:
                if (!e.granted)
                    return tr("代理服务器拒绝了订阅 %1（检查账户 %2 的权限）")
                        .arg(e.id == subscription ? filter : echoTopic, settings.user);
                if (e.id == subscription)
                    granted.start();
                else if (e.id == echoSubscription && !client.publish(echoTopic, echo))
                    return tr("无法经代理服务器发送");
                break;
            case MqttClient::Event::Kind::Message:
                if ((!settings.terminalOfStatusTopic(e.topic).isEmpty() &&
                     BrokerSettings::isStatusWord(e.payload) && !e.payload.isEmpty()) ||
                    (e.topic == echoTopic && e.payload == echo)) {
                    client.stop();
                    return {};
                }
                break;
            case MqttClient::Event::Kind::Oversized:
            case MqttClient::Event::Kind::Published:
                break;
            }
        }
    }
}

} // namespace quorvel

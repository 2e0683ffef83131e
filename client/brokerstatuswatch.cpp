#include "client/brokerstatuswatch.h"

#include "broker/mqttclient.h"
#include "client/brokerstream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

namespace quorvel
{
namespace
{

QString clientId()
{
    return QStringLiteral("quorvel-console-status-") + BrokerStream::newLinkId();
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
    while (!m_stopping) {
        m_client->waitForEvents(QDeadlineTimer(1000));
        for (MqttClient::Event& e : m_client->takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected:
                if (!m_client->subscribe(statusFilter(), &subscription, 0))
                    report(tr("无法向代理服务器订阅终端状态"));
                break;
            case MqttClient::Event::Kind::Subscribed:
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
                report(e.reason);
                forgetAll();
                break;
            case MqttClient::Event::Kind::Message: {
                const QString id = m_settings.terminalOfStatusTopic(e.topic);
                if (id.isEmpty())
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
    MqttClient client(settings);
    QString error;
    if (!client.start(clientId(), std::nullopt, false, &error))
        return error;
    const QDeadlineTimer deadline(timeoutMs);
    const QString filter = settings.prefix + QStringLiteral("/+/status");
    int subscription = -1;
    for (;;) {
        if (!client.waitForEvents(deadline)) {
            const QString why = client.lastError();
            return why.isEmpty() ? tr("代理服务器 %1 没有及时回应").arg(settings.url)
                                 : tr("无法连接代理服务器 %1：%2").arg(settings.url, why);
        }
        for (MqttClient::Event& e : client.takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected:
                if (!client.subscribe(filter, &subscription))
                    return tr("无法向代理服务器订阅终端状态");
                break;
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost:
                return e.reason;
            case MqttClient::Event::Kind::Subscribed:
                if (e.id != subscription)
                    break;
                if (!e.granted)
                    return tr("代理服务器拒绝了订阅 %1（检查账户 %2 的权限）")
                        .arg(filter, settings.user);
                client.stop();
                return {};
            case MqttClient::Event::Kind::Message:
            case MqttClient::Event::Kind::Published:
                break;
            }
        }
    }
}

} // namespace quorvel

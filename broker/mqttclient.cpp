#include "broker/mqttclient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace quorvel
{
namespace
{

void initLibrary()
{
    // Not thread-safe in the library: once per process.
    static const int once = [] {
        mosquitto_lib_init();
        return 0;
    }();
    (void)once;
}

} // namespace

MqttClient::MqttClient(BrokerSettings settings) : m_settings(std::move(settings))
{
    initLibrary();
}

MqttClient::~MqttClient()
{
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttClient::start(const QString& clientId, const std::optional<Will>& will, bool reconnect,
                       QString* error)
{
    const auto endpoint = m_settings.endpoint(error);
    if (!endpoint)
        return false;
    std::optional<QByteArray> password;
    if (!m_settings.passwordFile.isEmpty()) {
        password = BrokerSettings::readPassword(m_settings.passwordFile, error);
        if (!password)
            return false;
    }
    for (const QString& file : {m_settings.caFile, m_settings.certFile, m_settings.keyFile}) {
        if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
            *error = tr("无法读取证书文件 %1").arg(file);
            return false;
        }
    }
    if (m_settings.certFile.isEmpty() != m_settings.keyFile.isEmpty()) {
        *error = tr("CertFile 与 KeyFile 必须同时设置");
        return false;
    }

    m_mosq = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!m_mosq) {
        *error = tr("无法创建代理服务器连接");
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A request and its reply are small messages each way: Nagle's wait for
    // the peer's delayed acknowledgement would cost tens of milliseconds on
    // every one of them.
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(m_mosq, onConnect);
    mosquitto_disconnect_callback_set(m_mosq, onDisconnect);
    mosquitto_message_callback_set(m_mosq, onMessage);
    mosquitto_subscribe_callback_set(m_mosq, onSubscribe);
    mosquitto_publish_callback_set(m_mosq, onPublish);
    mosquitto_log_callback_set(m_mosq, onLog);
    mosquitto_reconnect_delay_set(m_mosq, 1, 60, true);
    if (!m_settings.user.isEmpty()) {
        // The library keeps its own copy; ours is wiped.
        mosquitto_username_pw_set(m_mosq, m_settings.user.toUtf8().constData(),
                                  password ? password->constData() : nullptr);
        if (password)
            password->fill('\0');
    }
    if (endpoint->tls) {
        const QByteArray ca = QFile::encodeName(m_settings.caFile);
        const QByteArray cert = QFile::encodeName(m_settings.certFile);
        const QByteArray key = QFile::encodeName(m_settings.keyFile);
        // Without a CA file the system's trusted authorities are used.
        const int rc = mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(),
                                         ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = tr("TLS 设置无效：%1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    if (will) {
        const QByteArray topic = will->topic.toUtf8();
        mosquitto_will_set(m_mosq, topic.constData(), int(will->payload.size()),
                           will->payload.constData(), 1, true);
    }
    const QByteArray host = endpoint->host.toUtf8();
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), endpoint->port,
                                           m_settings.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS && !reconnect) {
        *error = tr("无法连接代理服务器 %1：%2")
                     .arg(m_settings.url, QString::fromLocal8Bit(mosquitto_strerror(rc)));
        if (rc == MOSQ_ERR_ERRNO)
            *error = tr("无法连接代理服务器 %1：%2")
                         .arg(m_settings.url, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (rc != MOSQ_ERR_SUCCESS)
        queue({Event::Kind::Lost,
               {},
               {},
               0,
               true,
               tr("无法连接代理服务器 %1：%2")
                   .arg(m_settings.url, QString::fromLocal8Bit(mosquitto_strerror(rc)))});
    if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        *error = tr("无法启动代理服务器连接的线程");
        return false;
    }
    m_running = true;
    return true;
}

void MqttClient::stop()
{
    if (!m_running)
        return;
    m_running = false;
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
}

bool MqttClient::subscribe(const QString& topic, int* id)
{
    return m_mosq &&
           mosquitto_subscribe(m_mosq, id, topic.toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS;
}

bool MqttClient::unsubscribe(const QString& topic)
{
    return m_mosq &&
           mosquitto_unsubscribe(m_mosq, nullptr, topic.toUtf8().constData()) == MOSQ_ERR_SUCCESS;
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain, int* id)
{
    return m_mosq && mosquitto_publish(m_mosq, id, topic.toUtf8().constData(), int(payload.size()),
                                       payload.constData(), 1, retain) == MOSQ_ERR_SUCCESS;
}

bool MqttClient::waitForEvents(QDeadlineTimer deadline)
{
    std::unique_lock lock(m_mutex);
    while (m_events.empty() && !m_woken) {
        if (deadline.hasExpired())
            return false;
        m_queued.wait_for(lock,
                          std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
    }
    m_woken = false;
    return true;
}

void MqttClient::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_queued.notify_all();
}

std::deque<MqttClient::Event> MqttClient::takeEvents()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
}

QString MqttClient::lastError()
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void MqttClient::setWake(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

void MqttClient::queue(Event event)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        wake = m_wake;
    }
    m_queued.notify_all();
    if (wake)
        wake();
}

void MqttClient::onConnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    if (rc == 0) {
        {
            std::lock_guard lock(client->m_mutex);
            client->m_lastError.clear();
        }
        client->queue({Event::Kind::Connected, {}, {}, 0, true, {}});
        return;
    }
    client->queue(
        {Event::Kind::Refused,
         {},
         {},
         0,
         true,
         tr("代理服务器拒绝连接：%1").arg(QString::fromUtf8(mosquitto_connack_string(rc)))});
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    QString reason;
    {
        std::lock_guard lock(client->m_mutex);
        reason = client->m_lastError;
    }
    if (reason.isEmpty())
        reason = rc == 0 ? tr("连接已关闭") : QString::fromLocal8Bit(mosquitto_strerror(rc));
    client->queue(
        {Event::Kind::Lost, {}, {}, 0, true, tr("与代理服务器的连接断开：%1").arg(reason)});
}

void MqttClient::onMessage(mosquitto*, void* self, const ::mosquitto_message* message)
{
    static_cast<MqttClient*>(self)->queue(
        {Event::Kind::Message,
         QString::fromUtf8(message->topic),
         QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
         0,
         true,
         {}});
}

void MqttClient::onSubscribe(mosquitto*, void* self, int id, int count, const int* granted)
{
    // 0x80: the broker refused the subscription (its ACL, say).
    const bool ok = count > 0 && granted[0] <= 2;
    static_cast<MqttClient*>(self)->queue({Event::Kind::Subscribed, {}, {}, id, ok, {}});
}

void MqttClient::onPublish(mosquitto*, void* self, int id)
{
    static_cast<MqttClient*>(self)->queue({Event::Kind::Published, {}, {}, id, true, {}});
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    if (!(level & MOSQ_LOG_ERR))
        return;
    auto* client = static_cast<MqttClient*>(self);
    std::lock_guard lock(client->m_mutex);
    client->m_lastError = QString::fromUtf8(text);
}

} // namespace quorvel

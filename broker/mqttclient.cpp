#include "broker/mqttclient.h"

#include "broker/tunnellink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// `error` when it says why a connection failed, else 0. The library starts
// TLS on a connection at once and passes over its failure, so errno is the
// only word of a refusal.
int connectionError(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
        return error;
    default:
        return 0;
    }
}

// The pauses between attempts to reconnect: doubling from the first to the
// last.
constexpr std::chrono::seconds FirstPause{1};
constexpr std::chrono::seconds LastPause{60};
// How long a stop waits for the queued messages to go out.
constexpr std::chrono::seconds StopGrace{5};
// The library's keep-alive and retries want a call at least this often.
constexpr std::chrono::milliseconds MiscEvery{1000};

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
    if (m_nudge >= 0)
        ::close(m_nudge);
}

bool MqttClient::start(const QString& clientId, const std::optional<Will>& will, bool reconnect,
                       QString* error)
{
    const auto endpoints = m_settings.endpoints(error);
    if (!endpoints)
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
    // A private key others may read is no secret, like the password file.
    if (!m_settings.keyFile.isEmpty() && !BrokerSettings::checkKeyFile(m_settings.keyFile, error))
        return false;

    if (m_thread.joinable())
        stop();
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    if (m_nudge < 0)
        m_nudge = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nudge < 0) {
        *error = tr("无法启动代理服务器连接的线程");
        return false;
    }
    m_mosq = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!m_mosq) {
        *error = tr("无法创建代理服务器连接");
        return false;
    }
    // Publish and subscribe come from other threads; the network thread
    // below is ours.
    mosquitto_threaded_set(m_mosq, true);
    {
        std::lock_guard lock(m_mutex);
        m_lastError.clear();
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
    if (!m_settings.user.isEmpty()) {
        // The library keeps its own copy; ours is wiped.
        mosquitto_username_pw_set(m_mosq, m_settings.user.toUtf8().constData(),
                                  password ? password->constData() : nullptr);
        if (password)
            password->fill('\0');
    }
    // The addresses of one list are all encrypted, or all allowed plain.
    if (endpoints->first().tls) {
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
    m_endpoints = *endpoints;
    m_urls = m_settings.urls();
    m_reconnect = reconnect;
    m_refused = false;
    // The first address that takes an attempt; those that fail at once (a
    // name that does not resolve, say) are passed over.
    m_current = 0;
    int rc = attempt(m_current, false);
    while (rc != MOSQ_ERR_SUCCESS && m_current + 1 < m_endpoints.size())
        rc = attempt(++m_current, false);
    m_trying = !reconnect && m_current + 1 < m_endpoints.size();
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString why = lastError();
        const QString line = tr("无法连接代理服务器 %1：%2").arg(m_urls.value(m_current), why);
        if (!reconnect) {
            *error = line;
            return false;
        }
        queue({Event::Kind::Lost, {}, {}, 0, true, line});
    }
    m_up = false;
    m_stopping = false;
    m_unacknowledged = 0;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        *error = tr("无法启动代理服务器连接的线程");
        return false;
    }
    return true;
}

int MqttClient::attempt(qsizetype index, bool again)
{
    const BrokerSettings::Endpoint& e = m_endpoints[index];
    {
        std::lock_guard lock(m_mutex);
        m_lastError.clear();
    }
    m_refused = false;
    errno = 0;
    // One address tried again: the library's own reconnect, as it always was.
    const int rc = again && m_endpoints.size() == 1
                       ? mosquitto_reconnect_async(m_mosq)
                       : mosquitto_connect_async(m_mosq, e.host.toUtf8().constData(), e.port,
                                                 m_settings.keepAliveSeconds);
    const int attemptErrno = errno;
    m_attemptError = connectionError(attemptErrno);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The library's own line says more than its code: which check of
        // the broker's certificate failed, say.
        std::lock_guard lock(m_mutex);
        if (m_lastError.isEmpty())
            m_lastError = QString::fromLocal8Bit(
                rc == MOSQ_ERR_ERRNO ? std::strerror(attemptErrno) : mosquitto_strerror(rc));
    }
    return rc;
}

bool MqttClient::moveOn()
{
    if (m_current + 1 >= m_endpoints.size() || (m_refused && !m_reconnect))
        return false;
    ++m_current;
    m_trying = !m_reconnect && m_current + 1 < m_endpoints.size();
    attempt(m_current, false);
    return true;
}

void MqttClient::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    nudge();
    m_thread.join();
}

bool MqttClient::subscribe(const QString& topic, int* id, int qos)
{
    if (!m_mosq ||
        mosquitto_subscribe(m_mosq, id, topic.toUtf8().constData(), qos) != MOSQ_ERR_SUCCESS)
        return false;
    nudge();
    return true;
}

bool MqttClient::unsubscribe(const QString& topic)
{
    if (!m_mosq ||
        mosquitto_unsubscribe(m_mosq, nullptr, topic.toUtf8().constData()) != MOSQ_ERR_SUCCESS)
        return false;
    nudge();
    return true;
}

namespace
{

// Topics to one subscribe or unsubscribe request: small beside any
// broker's packet limit.
constexpr qsizetype TopicsPerRequest = 200;

// `request` called with each slice of `topics` as the library wants them.
template<typename Request>
bool inSlices(const QStringList& topics, Request request)
{
    for (qsizetype from = 0; from < topics.size(); from += TopicsPerRequest) {
        std::vector<QByteArray> utf8;
        std::vector<char*> names;
        for (qsizetype i = from; i < qMin(topics.size(), from + TopicsPerRequest); ++i)
            utf8.push_back(topics[i].toUtf8());
        for (QByteArray& name : utf8)
            names.push_back(name.data());
        if (request(int(names.size()), names.data()) != MOSQ_ERR_SUCCESS)
            return false;
    }
    return true;
}

} // namespace

bool MqttClient::subscribeMany(const QStringList& topics, int qos)
{
    if (!m_mosq)
        return false;
    const bool ok = inSlices(topics, [&](int count, char* const* names) {
        return mosquitto_subscribe_multiple(m_mosq, nullptr, count, names, qos, 0, nullptr);
    });
    nudge();
    return ok;
}

bool MqttClient::unsubscribeMany(const QStringList& topics)
{
    if (!m_mosq)
        return false;
    const bool ok = inSlices(topics, [&](int count, char* const* names) {
        return mosquitto_unsubscribe_multiple(m_mosq, nullptr, count, names, nullptr);
    });
    nudge();
    return ok;
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain, int* id)
{
    if (!m_mosq || mosquitto_publish(m_mosq, id, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), 1, retain) != MOSQ_ERR_SUCCESS)
        return false;
    ++m_unacknowledged;
    nudge();
    return true;
}

void MqttClient::nudge()
{
    const std::uint64_t one = 1;
    // Fails only when the count is full: the thread is woken anyway.
    [[maybe_unused]] const ssize_t n = ::write(m_nudge, &one, sizeof one);
}

void MqttClient::run()
{
    std::chrono::seconds pause = FirstPause;
    std::optional<Clock::time_point> retryAt;
    std::optional<Clock::time_point> stopBy;
    bool disconnecting = false;
    // A socket whose connection failed before TLS began (refused, say):
    // the library keeps it open and does not notice, so it is ours to drop.
    int failed = -1;
    // A socket that failed at once counts as one lost: the next attempt
    // is due after a pause.
    bool hadSocket = true;
    // When the attempt under way began.
    Clock::time_point attemptSince = Clock::now();
    for (;;) {
        int sock = mosquitto_socket(m_mosq);
        if (sock == failed)
            sock = -1;
        const Clock::time_point now = Clock::now();
        if (sock >= 0 && !m_up && m_endpoints.size() > 1 &&
            now - attemptSince >= std::chrono::seconds(AttemptSeconds)) {
            // No answer from this address: the next one is tried.
            failed = sock;
            std::lock_guard lock(m_mutex);
            m_lastError = tr("%1 秒内没有回应").arg(AttemptSeconds);
            continue;
        }
        if (sock < 0 && hadSocket) {
            // The connection ended (the library said why, on its callback),
            // or an attempt failed.
            const bool stood = m_up;
            if (m_up)
                pause = FirstPause;
            m_up = false;
            if (!stood && !m_stopping && moveOn()) {
                failed = -1;
                attemptSince = now;
                continue;
            }
            // The next round starts from the first address.
            m_current = 0;
            m_trying = false;
            if (m_reconnect && !stopBy) {
                retryAt = now + pause;
                pause = std::min(pause * 2, LastPause);
            }
        }
        hadSocket = sock >= 0;
        if (m_stopping) {
            if (!stopBy) {
                if (sock < 0 || !m_up)
                    break;
                stopBy = now + StopGrace;
            }
            if (sock < 0 || now >= *stopBy)
                break;
            // The library holds back messages past its window until the
            // broker acknowledges those before them: a disconnect queued
            // earlier would go out ahead of them.
            if (!disconnecting && m_unacknowledged <= 0 && !mosquitto_want_write(m_mosq)) {
                mosquitto_disconnect(m_mosq);
                disconnecting = true;
            }
        }
        if (sock < 0 && retryAt && now >= *retryAt && !m_stopping) {
            retryAt.reset();
            failed = -1;
            attempt(m_current, true);
            attemptSince = now;
            hadSocket = true;
            continue;
        }

        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(MiscEvery);
        for (const auto& until : {retryAt, stopBy})
            if (until)
                wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*until - now),
                                  std::chrono::milliseconds(0), wait);
        pollfd fds[2] = {{m_nudge, POLLIN, 0}, {sock, POLLIN, 0}};
        if (sock >= 0 && mosquitto_want_write(m_mosq))
            fds[1].events |= POLLOUT;
        const int ready = ::poll(fds, sock >= 0 ? 2 : 1, int(wait.count()));
        if (ready > 0) {
            bool write = false;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_nudge, &count, sizeof count);
                // New requests are queued: the socket takes them at once as
                // a rule, without a round through poll().
                write = true;
            }
            if (sock >= 0) {
                const short got = fds[1].revents;
                int error = 0;
                if (got & POLLERR) {
                    socklen_t size = sizeof error;
                    ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size);
                }
                // Until the broker accepted the connection, the TLS
                // handshake may be waiting to write: the read side drives it.
                if (got & (POLLIN | POLLERR | POLLHUP) || (got & POLLOUT && !m_up))
                    mosquitto_loop_read(m_mosq, 1);
                if ((got & POLLOUT || write) && mosquitto_socket(m_mosq) == sock &&
                    mosquitto_want_write(m_mosq))
                    mosquitto_loop_write(m_mosq, 1);
                if (!m_up && got & (POLLERR | POLLHUP) && mosquitto_socket(m_mosq) == sock) {
                    failed = sock;
                    if (error == 0)
                        error = m_attemptError;
                    const QString why = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                   : tr("连接已关闭");
                    // No event, as for a failed TLS handshake: the owner
                    // asks for the reason when no connection comes.
                    std::lock_guard lock(m_mutex);
                    m_lastError = why;
                }
            }
        }
        // Keep-alive pings, retries of unacknowledged messages.
        mosquitto_loop_misc(m_mosq);
    }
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
    if (m_trying)
        return {};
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
        client->m_up = true;
        {
            std::lock_guard lock(client->m_mutex);
            client->m_lastError.clear();
        }
        client->queue({Event::Kind::Connected, {}, {}, 0, true, {}});
        return;
    }
    client->m_refused = true;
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
    // An attempt that failed with addresses left to try is no loss yet.
    if (!client->m_up && !(client->m_refused && !client->m_reconnect) &&
        client->m_current + 1 < client->m_endpoints.size())
        return;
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
    auto* client = static_cast<MqttClient*>(self);
    Event event{Event::Kind::Message, QString::fromUtf8(message->topic), {}, 0, true, {}};
    event.retained = message->retain;
    event.size = qMax(0, message->payloadlen);
    // Judged before the payload is copied: an account may publish far more
    // than any message of ours holds, and a copy would double it.
    const qsizetype limit = client->m_payloadLimit ? client->m_payloadLimit(event.topic)
                                                   : TunnelLink::MaxMessageBytes;
    if (event.size > limit)
        event.kind = Event::Kind::Oversized;
    else
        event.payload = QByteArray(static_cast<const char*>(message->payload), event.size);
    client->queue(std::move(event));
}

void MqttClient::onSubscribe(mosquitto*, void* self, int id, int count, const int* granted)
{
    // 0x80: the broker refused the subscription (its ACL, say).
    bool ok = count > 0;
    for (int i = 0; i < count; ++i)
        ok = ok && granted[i] <= 2;
    static_cast<MqttClient*>(self)->queue({Event::Kind::Subscribed, {}, {}, id, ok, {}});
}

void MqttClient::onPublish(mosquitto*, void* self, int id)
{
    --static_cast<MqttClient*>(self)->m_unacknowledged;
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

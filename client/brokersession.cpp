#include "client/brokersession.h"

#include "client/brokerstream.h"
#include "client/lineconnection.h"

namespace quorvel
{
namespace
{

// The retained status words of every terminal come behind the grant of the
// status subscription, as fast as the broker lets them out (over a slow line
// and a large fleet, for seconds). They are over once none came for this
// long; a word missing then is missing indeed.
constexpr qint64 RetainedQuietMs = 300;
// How long the end of the session waits for what was published to reach
// the broker (the end of a link, say, when the process exits).
constexpr int FlushMs = 2000;
// How often a link waiting for the connection looks for the library's
// word that it failed.
constexpr qint64 ConnectCheckMs = 50;
// A session no link has used for this long is closed at the next acquire.
constexpr qint64 UnusedSessionMs = 5 * 60 * 1000;

struct Registry {
    std::mutex mutex;
    struct Entry {
        std::shared_ptr<BrokerSession> session;
        QElapsedTimer lastUse;
    };
    QHash<QString, Entry> sessions;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

std::deque<QByteArray> BrokerSession::Inbox::take(bool* lost, QString* why)
{
    std::lock_guard lock(m_mutex);
    *lost = m_lost;
    if (m_lost)
        *why = m_why;
    return std::exchange(m_messages, {});
}

bool BrokerSession::Inbox::wait(QDeadlineTimer deadline)
{
    std::unique_lock lock(m_mutex);
    while (m_messages.empty() && !m_lost) {
        if (deadline.hasExpired())
            return false;
        m_changed.wait_for(lock,
                           std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

void BrokerSession::Inbox::put(QByteArray message)
{
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    m_changed.notify_all();
}

void BrokerSession::Inbox::lose(const QString& why)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_lost)
            return;
        m_lost = true;
        m_why = why;
    }
    m_changed.notify_all();
}

QString BrokerSession::key(const BrokerSettings& s)
{
    return QStringList{s.url,     s.allowPlain ? QStringLiteral("1") : QStringLiteral("0"),
                       s.user,    s.passwordFile,
                       s.caFile,  s.certFile,
                       s.keyFile, QString::number(s.keepAliveSeconds),
                       s.prefix}
        .join(QChar(0));
}

std::shared_ptr<BrokerSession> BrokerSession::acquire(const BrokerSettings& settings,
                                                      QString* error)
{
    Registry& r = registry();
    std::shared_ptr<BrokerSession> session;
    {
        std::lock_guard lock(r.mutex);
        // Sessions that broke, and those nobody has used for long (the
        // settings changed since, say), are let go.
        for (auto it = r.sessions.begin(); it != r.sessions.end();) {
            const bool unused =
                it->session.use_count() == 1 && it->lastUse.hasExpired(UnusedSessionMs);
            if (it->session->over() || unused)
                it = r.sessions.erase(it);
            else
                ++it;
        }
        const QString k = key(settings);
        auto found = r.sessions.find(k);
        if (found != r.sessions.end()) {
            found->lastUse.start();
            return found->session;
        }
        session = std::make_shared<BrokerSession>(settings);
        Registry::Entry entry{session, {}};
        entry.lastUse.start();
        r.sessions.insert(k, entry);
    }
    // Started outside the registry's lock: starting resolves the broker's
    // name, and a slow resolver must not hold up the links to other
    // brokers. Links that find the session meanwhile wait for it as for
    // its connection.
    if (!session->start(error)) {
        session->end(*error);
        return nullptr;
    }
    return session;
}

BrokerSession::BrokerSession(BrokerSettings settings)
    : m_settings(std::move(settings)), m_client(m_settings)
{
}

BrokerSession::~BrokerSession()
{
    {
        // What was published goes out before the connection does: the end
        // of the last link, when the process is about to exit.
        std::unique_lock lock(m_mutex);
        const QDeadlineTimer deadline(FlushMs);
        while (m_unconfirmed > 0 && m_state == State::Ready && !deadline.hasExpired())
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        m_stopping = true;
    }
    m_client.wake();
    if (m_thread.joinable())
        m_thread.join();
    m_client.stop();
}

bool BrokerSession::start(QString* error)
{
    const QString clientId = QStringLiteral("quorvel-console-") + BrokerStream::newLinkId();
    // Status words are a few bytes and link messages at most a tunnel
    // message: anything larger is refused before it is copied.
    const BrokerSettings& s = m_settings;
    m_client.setPayloadLimit([s](const QString& topic) -> qsizetype {
        if (!s.terminalOfStatusTopic(topic).isEmpty())
            return BrokerSettings::MaxStatusWordBytes;
        return topic.startsWith(s.prefix + u'/') && topic.contains(QStringLiteral("/rep/"))
                   ? TunnelLink::MaxMessageBytes
                   : 0;
    });
    if (!m_client.start(clientId, std::nullopt, false, error))
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

bool BrokerSession::over() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Over;
}

void BrokerSession::end(const QString& why)
{
    QHash<QString, std::shared_ptr<Inbox>> links;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Over)
            return;
        m_state = State::Over;
        m_why = why;
        links = m_links;
    }
    m_changed.notify_all();
    for (const auto& inbox : links)
        inbox->lose(why);
}

void BrokerSession::run()
{
    const QString statusFilter = m_settings.prefix + QStringLiteral("/+/status");
    const QString replyMark = QStringLiteral("/rep/");
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        m_client.waitForEvents(QDeadlineTimer(1000));
        for (MqttClient::Event& e : m_client.takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected: {
                std::unique_lock lock(m_mutex);
                if (!m_client.subscribe(statusFilter, &m_statusSubscription, 0)) {
                    lock.unlock();
                    end(tr("无法向代理服务器订阅终端状态"));
                }
                break;
            }
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost:
                end(e.reason);
                break;
            case MqttClient::Event::Kind::Subscribed: {
                std::unique_lock lock(m_mutex);
                if (e.id == m_statusSubscription) {
                    if (e.granted) {
                        m_state = State::Ready;
                        m_statusSince.start();
                    } else {
                        lock.unlock();
                        end(tr("代理服务器拒绝了订阅 %1（检查账户 %2 的权限）")
                                .arg(statusFilter, m_settings.user));
                        break;
                    }
                } else {
                    const QString link = m_linkSubscriptions.take(e.id);
                    if (m_granted.contains(link))
                        m_granted[link] = e.granted;
                }
                lock.unlock();
                m_changed.notify_all();
                break;
            }
            case MqttClient::Event::Kind::Message:
            case MqttClient::Event::Kind::Oversized: {
                const QString id = m_settings.terminalOfStatusTopic(e.topic);
                if (!id.isEmpty()) {
                    // No word of an agent's: dropped, and the word known
                    // before stands.
                    if (e.kind == MqttClient::Event::Kind::Oversized ||
                        !BrokerSettings::isStatusWord(e.payload))
                        break;
                    {
                        std::lock_guard lock(m_mutex);
                        m_words.insert(id, e.payload);
                        m_lastWord.start();
                    }
                    m_changed.notify_all();
                    break;
                }
                const qsizetype mark = e.topic.lastIndexOf(replyMark);
                if (mark < 0)
                    break;
                if (e.retained) {
                    // Left on the topic by the terminal's account, not sent
                    // on this link: nothing of ours is ever retained there.
                    // Cleared, so that the broker keeps it no longer.
                    if (e.size > 0) {
                        std::lock_guard lock(m_mutex);
                        if (m_client.publish(e.topic, QByteArray(), true)) {
                            ++m_unconfirmed;
                            m_clearing.insert(e.topic);
                        }
                    }
                    break;
                }
                // The broker hands our clearing of a retained message on to
                // us as well: an empty message, which is no end of the link.
                if (e.size == 0) {
                    std::lock_guard lock(m_mutex);
                    if (m_clearing.remove(e.topic))
                        break;
                }
                std::shared_ptr<Inbox> inbox;
                {
                    std::lock_guard lock(m_mutex);
                    inbox = m_links.value(e.topic.mid(mark + replyMark.size()));
                }
                // A late message of a link that ended, or another console's.
                if (!inbox || inbox->m_replyTopic != e.topic)
                    break;
                if (e.kind == MqttClient::Event::Kind::Oversized)
                    inbox->lose(tr("终端经代理服务器发来过大的消息（%1 字节），连接已断开")
                                    .arg(e.size));
                else
                    inbox->put(std::move(e.payload));
                break;
            }
            case MqttClient::Event::Kind::Published: {
                {
                    std::lock_guard lock(m_mutex);
                    m_unconfirmed = qMax(0, m_unconfirmed - 1);
                }
                m_changed.notify_all();
                break;
            }
            }
        }
    }
}

std::optional<QByteArray> BrokerSession::statusWord(const QString& terminalId,
                                                    QDeadlineTimer deadline,
                                                    const CancelFlag& cancel,
                                                    std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        const auto found = m_words.constFind(terminalId);
        if (found != m_words.cend())
            return *found;
        if (!m_retainedOver && m_statusSince.hasExpired(RetainedQuietMs) &&
            (!m_lastWord.isValid() || m_lastWord.hasExpired(RetainedQuietMs)))
            m_retainedOver = true;
        if (m_state != State::Ready || m_retainedOver || deadline.hasExpired() ||
            cancel.cancelled())
            return std::nullopt;
        m_changed.wait_for(lock, std::chrono::milliseconds(qBound<qint64>(
                                     1, deadline.remainingTime(), RetainedQuietMs / 4)));
    }
}

std::shared_ptr<BrokerSession::Inbox> BrokerSession::openLink(const QString& terminalId,
                                                              const QString& link,
                                                              QDeadlineTimer deadline,
                                                              QString* error,
                                                              const CancelFlag& cancel)
{
    std::unique_lock lock(m_mutex);
    while (m_state == State::Connecting) {
        // Given up by the caller: the session goes on for the others.
        if (cancel.cancelled()) {
            *error = LineConnection::cancelledText();
            return nullptr;
        }
        // A connection that failed (refused, or a certificate that does not
        // verify) leaves no event, only the library's line; the session is
        // not tried again, and the next link gets a new one.
        const QString why = m_client.lastError();
        if (!why.isEmpty() || deadline.hasExpired()) {
            *error = why.isEmpty() ? tr("代理服务器 %1 没有及时回应").arg(m_settings.url)
                                   : tr("无法连接代理服务器 %1：%2").arg(m_settings.url, why);
            // Still going through its list of addresses: the session is left
            // to it, and the next link finds it connected to a later one.
            if (why.isEmpty() && m_client.trying())
                return nullptr;
            lock.unlock();
            end(*error);
            return nullptr;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(
                                     qBound<qint64>(1, deadline.remainingTime(), ConnectCheckMs)));
    }
    if (m_state == State::Over) {
        *error = m_why;
        return nullptr;
    }

    // Subscribed first, so that no reply can come before its topic is
    // ours; the status word is waited for meanwhile.
    auto inbox = std::make_shared<Inbox>();
    inbox->m_replyTopic = m_settings.replyTopic(terminalId, link);
    int subscription = -1;
    if (!m_client.subscribe(inbox->m_replyTopic, &subscription)) {
        *error = tr("无法向代理服务器订阅");
        return nullptr;
    }
    m_links.insert(link, inbox);
    m_linkSubscriptions.insert(subscription, link);
    m_granted.insert(link, std::nullopt);

    auto forget = [&] {
        m_links.remove(link);
        m_granted.remove(link);
        m_linkSubscriptions.remove(subscription);
    };
    const std::optional<QByteArray> word = statusWord(terminalId, deadline, cancel, lock);
    // Some brokers give a retained word only to a subscription of its own
    // topic: asked for once, the later links to the terminal know it.
    if (!word && m_state == State::Ready && !m_exactStatus.contains(terminalId)) {
        int exact = -1;
        if (m_client.subscribe(m_settings.statusTopic(terminalId), &exact, 0))
            m_exactStatus.insert(terminalId);
    }
    while (m_state == State::Ready && !m_granted.value(link) && !deadline.hasExpired() &&
           !cancel.cancelled())
        m_changed.wait_for(lock, std::chrono::milliseconds(qBound<qint64>(
                                     1, deadline.remainingTime(), ConnectCheckMs)));
    const std::optional<bool> granted = m_granted.value(link);
    if (cancel.cancelled()) {
        *error = LineConnection::cancelledText();
        forget();
        lock.unlock();
        m_client.unsubscribe(inbox->m_replyTopic);
        return nullptr;
    }
    if (m_state == State::Over) {
        *error = m_why;
        forget();
        return nullptr;
    }
    if (!granted) {
        *error = tr("代理服务器 %1 没有及时回应").arg(m_settings.url);
        forget();
        return nullptr;
    }
    if (!*granted) {
        *error = tr("代理服务器拒绝了订阅（账户没有此终端的权限）");
        forget();
        return nullptr;
    }
    m_granted.remove(link);
    // Only the agent's last will says the terminal is off line. A word never
    // heard (a broker that keeps retained words from wildcard subscriptions,
    // or from consoles on other nodes of a cluster), or one cleared, tells
    // nothing: the link is tried, and the reply time-out bounds it as it
    // bounds a TCP connection.
    if (word && *word == BrokerSettings::OfflineWord) {
        // Off line: not answered, like a terminal that takes no connection.
        m_links.remove(link);
        lock.unlock();
        m_client.unsubscribe(inbox->m_replyTopic);
        return nullptr;
    }
    return inbox;
}

bool BrokerSession::send(const QString& terminalId, const QString& link, const QByteArray& message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Ready)
            return false;
        ++m_unconfirmed;
    }
    if (m_client.publish(m_settings.requestTopic(terminalId, link), message))
        return true;
    std::lock_guard lock(m_mutex);
    --m_unconfirmed;
    return false;
}

void BrokerSession::closeLink(const QString& terminalId, const QString& link,
                              const std::optional<QByteArray>& last)
{
    std::shared_ptr<Inbox> inbox;
    {
        std::lock_guard lock(m_mutex);
        inbox = m_links.take(link);
    }
    if (last)
        send(terminalId, link, *last);
    if (inbox)
        m_client.unsubscribe(inbox->m_replyTopic);
}

} // namespace quorvel

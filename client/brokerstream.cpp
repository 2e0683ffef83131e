#include "client/brokerstream.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace quorvel
{
QString BrokerStream::newLinkId()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
}

BrokerStream::BrokerStream(const BrokerSettings& settings, const QString& terminalId)
    : m_settings(settings), m_terminalId(terminalId), m_link(newLinkId()), m_client(settings)
{
}

BrokerStream::~BrokerStream()
{
    close(1000);
}

std::unique_ptr<BrokerStream> BrokerStream::open(const BrokerSettings& settings,
                                                 const QString& terminalId, int timeoutMs,
                                                 QString* error)
{
    if (terminalId.isEmpty() || terminalId.contains(u'/') || terminalId.contains(u'+') ||
        terminalId.contains(u'#')) {
        *error = tr("终端编号 %1 无效").arg(terminalId);
        return nullptr;
    }
    std::unique_ptr<BrokerStream> stream(new BrokerStream(settings, terminalId));
    if (!stream->m_client.start(QStringLiteral("quorvel-console-") + stream->m_link, std::nullopt,
                                false, error))
        return nullptr;

    const QDeadlineTimer deadline(timeoutMs);
    const QString replies = settings.replyTopic(terminalId, stream->m_link);
    const QString status = settings.statusTopic(terminalId);
    int replyId = -1;
    int statusId = -1;
    int subscribed = 0;
    std::optional<QByteArray> statusWord;
    // Connected, both subscriptions granted, and the terminal's retained
    // status word read (it comes right behind the grant, or not at all).
    std::optional<QDeadlineTimer> statusDeadline;
    for (;;) {
        const QDeadlineTimer wait = statusDeadline ? *statusDeadline : deadline;
        if (!stream->m_client.waitForEvents(wait)) {
            if (statusDeadline)
                break;
            const QString why = stream->m_client.lastError();
            *error = why.isEmpty() ? tr("代理服务器 %1 没有及时回应").arg(settings.url)
                                   : tr("无法连接代理服务器 %1：%2").arg(settings.url, why);
            return nullptr;
        }
        for (MqttClient::Event& e : stream->m_client.takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected:
                if (!stream->m_client.subscribe(replies, &replyId) ||
                    !stream->m_client.subscribe(status, &statusId)) {
                    *error = tr("无法向代理服务器订阅");
                    return nullptr;
                }
                break;
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost:
                *error = e.reason;
                return nullptr;
            case MqttClient::Event::Kind::Subscribed:
                if (!e.granted) {
                    *error = tr("代理服务器拒绝了订阅（账户没有此终端的权限）");
                    return nullptr;
                }
                if ((e.id == replyId || e.id == statusId) && ++subscribed == 2)
                    statusDeadline = QDeadlineTimer(qMin<qint64>(1000, timeoutMs));
                break;
            case MqttClient::Event::Kind::Message:
                if (e.topic == status)
                    statusWord = e.payload;
                else if (e.topic == replies)
                    stream->m_tunnel.receive(e.payload);
                break;
            case MqttClient::Event::Kind::Published:
                break;
            }
        }
        if (statusWord)
            break;
    }
    if (!statusWord || statusWord->isEmpty() || *statusWord == BrokerSettings::OfflineWord)
        return nullptr; // off line: not answered, like a terminal that takes no connection
    return stream;
}

void BrokerStream::drain()
{
    for (MqttClient::Event& e : m_client.takeEvents()) {
        switch (e.kind) {
        case MqttClient::Event::Kind::Message:
            if (e.topic == m_settings.replyTopic(m_terminalId, m_link))
                m_tunnel.receive(e.payload);
            break;
        case MqttClient::Event::Kind::Refused:
        case MqttClient::Event::Kind::Lost:
            m_lost = true;
            m_error = e.reason;
            break;
        case MqttClient::Event::Kind::Connected:
        case MqttClient::Event::Kind::Subscribed:
        case MqttClient::Event::Kind::Published:
            break;
        }
    }
}

void BrokerStream::publish(QList<QByteArray>& messages)
{
    const QString topic = m_settings.requestTopic(m_terminalId, m_link);
    for (const QByteArray& m : messages)
        if (!m_client.publish(topic, m) && !m_lost) {
            m_lost = true;
            m_error = tr("无法经代理服务器发送");
        }
    messages.clear();
}

qint64 BrokerStream::send(QByteArrayView bytes)
{
    drain();
    if (m_lost)
        return -1;
    if (m_tunnel.state() != TunnelLink::State::Open) {
        m_error = m_tunnel.state() == TunnelLink::State::Broken ? m_tunnel.reason()
                                                                : tr("终端在传完之前关闭了连接");
        return -1;
    }
    QList<QByteArray> out;
    const qsizetype taken = m_tunnel.send(bytes, &out);
    publish(out);
    return m_lost ? -1 : taken;
}

qint64 BrokerStream::bytesToWrite() const
{
    // What the link took is with the broker connection's thread already.
    return 0;
}

TerminalStream::Wait BrokerStream::waitForWritten(QDeadlineTimer deadline)
{
    // The window is full: the terminal's acknowledgements make room.
    if (m_lost)
        return Wait::Failed;
    return m_client.waitForEvents(deadline) ? Wait::Ready : Wait::TimedOut;
}

QByteArray BrokerStream::read(qint64 max)
{
    drain();
    QList<QByteArray> acks;
    QByteArray bytes = m_tunnel.take(max, &acks);
    publish(acks);
    return bytes;
}

TerminalStream::Wait BrokerStream::waitForBytes(QDeadlineTimer deadline)
{
    for (;;) {
        drain();
        if (m_tunnel.bytesHeld() > 0)
            return Wait::Ready;
        switch (m_tunnel.state()) {
        case TunnelLink::State::Open:
            break;
        case TunnelLink::State::PeerClosed:
        case TunnelLink::State::Closed:
            return Wait::Closed;
        case TunnelLink::State::Broken:
            m_error = m_tunnel.reason();
            return Wait::Failed;
        }
        if (m_lost)
            return Wait::Failed;
        if (!m_client.waitForEvents(deadline))
            return Wait::TimedOut;
    }
}

void BrokerStream::close(int timeoutMs)
{
    QList<QByteArray> end;
    if (!m_tunnel.close(&end))
        return;
    int id = -1;
    if (!m_lost &&
        m_client.publish(m_settings.requestTopic(m_terminalId, m_link), end[0], false, &id)) {
        // The end must reach the broker before the connection goes, or the
        // agent keeps the link until its idle time.
        const QDeadlineTimer deadline(qMin(timeoutMs, 2000));
        bool delivered = false;
        while (!delivered && m_client.waitForEvents(deadline))
            for (const MqttClient::Event& e : m_client.takeEvents())
                delivered =
                    delivered || (e.kind == MqttClient::Event::Kind::Published && e.id == id);
    }
    m_client.stop();
}

} // namespace quorvel

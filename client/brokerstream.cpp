/*
 * Carries one console-to-terminal connection over the process's shared broker session. open()
 * checks the terminal id, takes the BrokerSession and opens a link under a fresh random id; the
 * link's inbox then collects what arrives for it. Every send, read and wait first drains that
 * inbox into the TunnelLink, which turns bytes into messages and back. What the tunnel hands out
 * (data, acknowledgements, its closing message) is published through the session. A failed send or
 * a loss reported by the inbox sets m_lost once and keeps its first reason, after which send and
 * the waits report failure.
 */
#include "client/brokerstream.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace quorvel
{
// Sixteen lowercase hex digits, zero-padded, from the system's random source: a value of 0xabc
// gives "0000000000000abc".
QString BrokerStream::newLinkId()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
}

BrokerStream::BrokerStream(std::shared_ptr<BrokerSession> session, const QString& terminalId)
    : m_session(std::move(session)), m_terminalId(terminalId), m_link(newLinkId())
{
}

BrokerStream::~BrokerStream()
{
    // Ends the link on destruction as well; close() goes no further when the tunnel does not take
    // the close or no inbox was ever opened.
    close(1000);
}

std::unique_ptr<BrokerStream> BrokerStream::open(const BrokerSettings& settings,
                                                 const QString& terminalId, int timeoutMs,
                                                 QString* error, const CancelFlag& cancel)
{
    // An empty id names no terminal, and "/", "+" or "#" would change the MQTT topics built from
    // it, as level separator or wildcards.
    if (terminalId.isEmpty() || terminalId.contains(u'/') || terminalId.contains(u'+') ||
        terminalId.contains(u'#')) {
        *error = tr("终端编号 %1 无效").arg(terminalId);
        return nullptr;
    }
    auto session = BrokerSession::acquire(settings, error);
    if (!session)
        return nullptr;
    std::unique_ptr<BrokerStream> stream(new BrokerStream(session, terminalId));
    // When openLink fails the stream is destroyed here; its destructor's close() then finds no
    // inbox and tells the session nothing.
    stream->m_inbox =
        session->openLink(terminalId, stream->m_link, QDeadlineTimer(timeoutMs), error, cancel);
    if (!stream->m_inbox)
        return nullptr;
    return stream;
}

void BrokerStream::drain()
{
    bool lost = false;
    QString why;
    // Everything taken goes into the tunnel before the loss is looked at, so bytes that came
    // before the loss can still be read; only the first reason is kept.
    for (const QByteArray& message : m_inbox->take(&lost, &why))
        m_tunnel.receive(message);
    if (lost && !m_lost) {
        m_lost = true;
        m_error = why;
    }
}

void BrokerStream::publish(QList<QByteArray>& messages)
{
    // Every message is tried even after one fails; the list is emptied in any case so callers can
    // reuse it.
    for (const QByteArray& m : messages)
        if (!m_session->send(m_terminalId, m_link, m) && !m_lost) {
            m_lost = true;
            m_error = tr("无法经代理服务器发送");
        }
    messages.clear();
}

qint64 BrokerStream::send(QByteArrayView bytes)
{
    // Draining first lets the terminal's acknowledgements reach the tunnel and shows a closed or
    // broken tunnel before more is sent.
    drain();
    if (m_lost)
        return -1;
    if (m_tunnel.state() != TunnelLink::State::Open) {
        m_error = m_tunnel.state() == TunnelLink::State::Broken ? m_tunnel.reason()
                                                                : tr("终端在传完之前关闭了连接");
        return -1;
    }
    QList<QByteArray> out;
    // The tunnel may take fewer bytes than given; the count tells the caller where to go on, and
    // -1 replaces it when publishing failed.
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
    return m_inbox->wait(deadline) ? Wait::Ready : Wait::TimedOut;
}

QByteArray BrokerStream::read(qint64 max)
{
    drain();
    QList<QByteArray> acks;
    // Taking bytes may make acknowledgements for the terminal, published at once so its sending
    // can go on.
    QByteArray bytes = m_tunnel.take(max, &acks);
    publish(acks);
    return bytes;
}

TerminalStream::Wait BrokerStream::waitForBytes(QDeadlineTimer deadline)
{
    // Held bytes are handed out before the tunnel's end is looked at, so data sent before the
    // terminal closed is read to the end; the loss is checked only after the state, so a tunnel
    // that ended cleanly reports Closed.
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
        if (!m_inbox->wait(deadline))
            return Wait::TimedOut;
    }
}

void BrokerStream::close(int)
{
    QList<QByteArray> end;
    // value(0) gives an empty array when the tunnel made no closing message; a lost link gets none
    // at all.
    if (!m_tunnel.close(&end) || !m_inbox)
        return;
    // The session sees the end out to the broker, also when the process
    // exits right after.
    m_session->closeLink(m_terminalId, m_link,
                         m_lost ? std::nullopt : std::optional<QByteArray>(end.value(0)));
}

} // namespace quorvel

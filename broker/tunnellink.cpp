/*
 * Cuts an outgoing byte stream into numbered data messages and puts the peer's messages back in
 * order, pacing the sender by a window of messages not yet acknowledged. `send()` makes messages
 * only while `canSend()` holds. `receive()` passes acknowledgements to the sending side and queues
 * in-order payloads. `take()` reads those payloads out and returns an acknowledgement once half a
 * window has been read. `m_taken` is advanced both by `receive()`, for empty payloads, and by
 * `take()`, and it is what acknowledgements report. `close()` emits the empty end message once,
 * and `breakLink()` drops everything held.
 */
#include "broker/tunnellink.h"

#include <QCoreApplication>
#include <QtEndian>

namespace quorvel
{

// The window is at least 1 and the payload is clamped to 1..MaxPayloadBytes, so `send()` always
// progresses while open and no message exceeds MaxMessageBytes.
TunnelLink::TunnelLink(int window, qsizetype maxPayload)
    : m_window(qMax(1, window)), m_maxPayload(qBound<qsizetype>(1, maxPayload, MaxPayloadBytes))
{
}

QByteArray TunnelLink::header(quint64 number)
{
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    qToBigEndian(number, bytes.data());
    return bytes;
}

qsizetype TunnelLink::send(QByteArrayView bytes, QList<QByteArray>* publish)
{
    qsizetype taken = 0;
    // Stops when the window fills or the link leaves Open; the caller resends the rest later.
    // Example: 600 bytes, payload 256, window free: parts 256, 256 and 88, numbered 0, 1 and 2,
    // and 600 is returned.
    while (taken < bytes.size() && canSend()) {
        const qsizetype part = qMin(m_maxPayload, bytes.size() - taken);
        // The post-increment both numbers the message and raises the count that `unacknowledged()`
        // compares with `m_acknowledged`.
        QByteArray message = header(m_nextSend++);
        message.append(bytes.sliced(taken, part));
        publish->append(std::move(message));
        taken += part;
    }
    return taken;
}

void TunnelLink::receive(QByteArrayView message)
{
    // After a break or our own close, even acknowledgements are ignored.
    if (m_state == State::Broken || m_state == State::Closed)
        return;
    // An empty message is the peer's end; PeerClosed keeps held payloads readable.
    if (message.isEmpty()) {
        if (m_state == State::Open)
            m_state = State::PeerClosed;
        return;
    }
    if (message.size() < HeaderBytes) {
        breakLink(QCoreApplication::translate("quorvel::TunnelLink", "链路上收到残缺的消息"));
        return;
    }
    const quint64 number = qFromBigEndian<quint64>(message.data());
    if (number & AckFlag) {
        // The acknowledgement carries the highest number taken, and +1 turns it into a count. An
        // ack of 4 means 5 were taken, which is invalid if only 3 were sent.
        const quint64 taken = (number & ~AckFlag) + 1;
        if (message.size() != HeaderBytes || taken > m_nextSend) {
            breakLink(QCoreApplication::translate("quorvel::TunnelLink", "链路上收到无效的确认"));
            return;
        }
        // qMax keeps a late, smaller acknowledgement from lowering the count.
        m_acknowledged = qMax(m_acknowledged, taken);
        return;
    }
    // Acknowledgements are still applied after PeerClosed, but data is not.
    if (m_state != State::Open)
        return; // nothing counts after the peer's end
    if (number < m_nextReceive)
        return; // delivered twice
    if (number > m_nextReceive) {
        breakLink(QCoreApplication::translate("quorvel::TunnelLink", "链路上丢失了消息"));
        return;
    }
    // A peer that ignores the window would make us hold without bound.
    if (m_nextReceive - m_taken >= quint64(m_window) ||
        message.size() - HeaderBytes > m_maxPayload) {
        // Received minus wholly read is what we hold. With window 8, `m_nextReceive` 10 and
        // `m_taken` 2, message 10 finds 8 already held and breaks the link.
        breakLink(QCoreApplication::translate("quorvel::TunnelLink", "链路的对端不守流量限制"));
        return;
    }
    ++m_nextReceive;
    const qsizetype size = message.size() - HeaderBytes;
    if (size == 0) {
        ++m_taken; // nothing to read: taken at once, so it holds no place
        return;
    }
    // Only the payload is kept; `m_held` feeds `bytesHeld()`.
    m_incoming.emplace_back(message.sliced(HeaderBytes).toByteArray());
    m_held += size;
}

QByteArray TunnelLink::take(qint64 max, QList<QByteArray>* publish)
{
    QByteArray out;
    // A negative `max` reads everything held; a `max` of 0 reads nothing but may still owe an
    // acknowledgement.
    while (!m_incoming.empty() && (max < 0 || out.size() < max)) {
        QByteArray& first = m_incoming.front();
        const qsizetype left = first.size() - m_firstOffset;
        const qsizetype part = max < 0 ? left : qMin<qsizetype>(left, max - out.size());
        out.append(QByteArrayView(first).sliced(m_firstOffset, part));
        m_firstOffset += part;
        // A message counts as taken only once wholly read, so a partly read one is never
        // acknowledged.
        if (m_firstOffset == first.size()) {
            m_incoming.pop_front();
            m_firstOffset = 0;
            ++m_taken;
        }
    }
    m_held -= out.size();
    // Acknowledged in batches of half a window: a writer blocked on a full
    // window always gets one once its messages are read.
    const quint64 batch = quint64(qMax(1, m_window / 2));
    // With window 8 the batch is 4: after 4 messages are taken, an ack carrying number 3 goes out.
    // No ack is sent once the link is not Open.
    if (m_state == State::Open && m_taken - m_ackSent >= batch) {
        // Numbers start at 0 and are taken in order, so `m_taken - 1` is the highest number read.
        publish->append(header(AckFlag | (m_taken - 1)));
        m_ackSent = m_taken;
    }
    return out;
}

bool TunnelLink::close(QList<QByteArray>* publish)
{
    // A broken link is ended too, so that the peer does not wait on it.
    if (m_endSent)
        return false;
    m_endSent = true;
    if (m_state != State::Broken)
        m_state = State::Closed;
    // The empty message is the end marker that the peer's `receive()` recognises.
    publish->append(QByteArray());
    return true;
}

void TunnelLink::breakLink(const QString& reason)
{
    m_state = State::Broken;
    m_reason = reason;
    // Held payloads are discarded, so `take()` returns nothing more; `reason()` remains.
    m_incoming.clear();
    m_firstOffset = 0;
    m_held = 0;
}

} // namespace quorvel

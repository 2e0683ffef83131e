#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <deque>

namespace quorvel
{

// One end of a link through the broker: the byte stream of one console
// connection cut into messages, with the order, the end and the pace kept
// by the two ends alone. No broker code here: the owner publishes what it
// is handed and feeds in what arrives, so the link runs the same over a
// real broker and over a scripted one.
//
// A message is an 8-byte big-endian number and a payload:
// - data: the sequence number, counted from 0 per link and direction, and
//   the stream's next bytes. A number seen before (a broker may deliver a
//   message twice) is dropped; a number past the next expected one means
//   a message was lost, and closes the link.
// - acknowledgement: the top bit set, then the highest sequence number of
//   the other direction that the reader has taken out. A sender holds at
//   most `window` messages that are not yet acknowledged, so a slow reader
//   holds up the writer instead of filling the broker's queues.
// - end: an empty message closes the link, from either side.
class TunnelLink
{
public:
    static constexpr qsizetype HeaderBytes = 8;
    static constexpr qsizetype MaxMessageBytes = 256 * 1024;
    static constexpr qsizetype MaxPayloadBytes = MaxMessageBytes - HeaderBytes;
    static constexpr int DefaultWindow = 8;

    enum class State {
        Open,
        PeerClosed, // the peer ended the link; what came before may still be read
        Broken,     // lost or malformed message, or the window overrun; see reason()
        Closed,     // this side ended it
    };

    explicit TunnelLink(int window = DefaultWindow, qsizetype maxPayload = MaxPayloadBytes);

    // Cuts as much of `bytes` into data messages as the window allows and
    // appends them to `publish`; returns how many bytes were taken (0 while
    // the window is full or the link is not open).
    qsizetype send(QByteArrayView bytes, QList<QByteArray>* publish);
    // A message from the peer. Acknowledgements the reader owes are
    // appended to `publish` by take(), not here.
    void receive(QByteArrayView message);
    // At most `max` bytes of the stream, in order (all held when negative);
    // appends the acknowledgement owed for what was taken to `publish`.
    QByteArray take(qint64 max, QList<QByteArray>* publish);
    // Ends the link from this side (also after it broke): the empty message
    // to publish; none, and false, when it was sent before.
    bool close(QList<QByteArray>* publish);

    State state() const { return m_state; }
    QString reason() const { return m_reason; }
    bool canSend() const { return m_state == State::Open && unacknowledged() < m_window; }
    int unacknowledged() const { return int(m_nextSend - m_acknowledged); }
    qint64 bytesHeld() const { return m_held; }
    // Messages that came and are not yet wholly read.
    int messagesHeld() const { return int(m_incoming.size()); }
    int window() const { return m_window; }

    static QByteArray header(quint64 number);
    static constexpr quint64 AckFlag = quint64(1) << 63;

private:
    void breakLink(const QString& reason);

    int m_window;
    qsizetype m_maxPayload;
    State m_state = State::Open;
    QString m_reason;
    bool m_endSent = false;

    quint64 m_nextSend = 0;     // sequence number of our next data message
    quint64 m_acknowledged = 0; // our messages the peer has taken (a count)

    quint64 m_nextReceive = 0;         // the peer's next sequence number expected
    quint64 m_taken = 0;               // the peer's messages wholly read (a count)
    quint64 m_ackSent = 0;             // of those, how many we acknowledged
    std::deque<QByteArray> m_incoming; // payloads not wholly read
    qsizetype m_firstOffset = 0;       // read so far of the first of them
    qint64 m_held = 0;
};

} // namespace quorvel

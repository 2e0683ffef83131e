/*
 * Runs a line-oriented exchange over one terminal stream, with time-outs and a cancel flag. Every
 * wait goes through waitInSteps, which waits at most StepMs at a time and looks at the cancel flag
 * between steps, so a cancel ends any wait within about StepMs. Writes push bytes under an idle
 * timer that is renewed whenever the terminal takes some. Reads feed m_reader and take lines from
 * it, under the earlier of a reply deadline set at the first readLine and the total deadline. A
 * failure leaves words in m_error, and after a cancel those words are the cancelled text rather
 * than the stream's error.
 */
#include "client/lineconnection.h"
#include "client/clientoptions.h"
#include "core/wire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quorvel
{
namespace
{

// How often a wait looks at the cancel flag.
constexpr int StepMs = 100;

QDeadlineTimer earlier(QDeadlineTimer a, QDeadlineTimer b)
{
    return b < a ? b : a;
}

} // namespace

LineConnection::LineConnection(int replyTimeoutMs, CancelFlag cancel)
    : m_replyTimeoutMs(replyTimeoutMs), m_cancel(std::move(cancel))
{
}

LineConnection::~LineConnection()
{
    close();
}

QString LineConnection::cancelledText()
{
    return QCoreApplication::translate("LineConnection", "操作已取消");
}

bool LineConnection::cancelled()
{
    // Besides answering, a raised flag sets m_error, so every false that follows reads as
    // cancelled.
    if (!m_cancel.cancelled())
        return false;
    m_error = cancelledText();
    return true;
}

template <typename Wait>
TerminalStream::Wait LineConnection::waitInSteps(QDeadlineTimer deadline, Wait wait)
{
    for (;;) {
        if (cancelled())
            return TerminalStream::Wait::Failed;
        const qint64 left = deadline.remainingTime();
        // A deadline with no end has negative remaining time and waits in full steps. With 250 ms
        // left, the steps are 100, 100 and 50, and each step is at least 1 ms.
        const int step = left < 0 ? StepMs : int(qBound(qint64(1), left, qint64(StepMs)));
        const TerminalStream::Wait end = wait(QDeadlineTimer(step));
        // A timed-out step only ends the loop once the whole deadline has passed. Ready, Closed
        // and Failed end it at once.
        if (end != TerminalStream::Wait::TimedOut || deadline.hasExpired())
            return end;
    }
}

bool LineConnection::connectTo(const QString& address, const ClientOptions& options, int timeoutMs)
{
    // The connect time-out is short: it is not cut into steps.
    if (cancelled())
        return false;
    // A link through the broker watches this connection's flag while it
    // connects, also when the caller gave it apart from the options.
    ClientOptions watched = options;
    // Only a flag that can be raised replaces the one the options carry.
    if (m_cancel.raisable())
        watched.cancel = m_cancel;
    m_stream = openTerminalStream(address, watched, timeoutMs, &m_error, &m_localShortage);
    // A cancel raised while connecting drops a stream that did open.
    if (m_stream && !cancelled())
        return true;
    m_stream.reset();
    return false;
}

bool LineConnection::writeLine(QByteArrayView line)
{
    return writeRaw(wire::frameLine(line));
}

bool LineConnection::writeRaw(QByteArrayView bytes)
{
    if (!m_stream || cancelled())
        return false;
    // The reply time-out bounds each stretch in which the terminal takes
    // nothing, not the whole write.
    qsizetype sent = 0;
    QDeadlineTimer idle(m_replyTimeoutMs);
    for (;;) {
        if (sent < bytes.size()) {
            // send may take only part of the bytes. Taking 0 falls through to a wait, and a
            // negative count is an error.
            const qint64 taken = m_stream->send(bytes.sliced(sent));
            if (taken < 0) {
                m_error = m_stream->errorString();
                return false;
            }
            if (taken > 0) {
                sent += qsizetype(taken);
                idle = QDeadlineTimer(m_replyTimeoutMs);
                continue;
            }
        } else if (m_stream->bytesToWrite() == 0) {
            return true;
        }
        const qint64 held = m_stream->bytesToWrite();
        switch (waitInSteps(
            idle, [this](QDeadlineTimer step) { return m_stream->waitForWritten(step); })) {
        case TerminalStream::Wait::Ready:
            // Ready renews the idle timer only if the stream's held bytes went down, so wake-ups
            // that move nothing do not extend it.
            if (m_stream->bytesToWrite() < held)
                idle = QDeadlineTimer(m_replyTimeoutMs);
            break;
        case TerminalStream::Wait::TimedOut:
            m_error = QCoreApplication::translate("LineConnection", "终端长时间不接收数据");
            return false;
        case TerminalStream::Wait::Closed:
            m_error = QCoreApplication::translate("LineConnection", "终端在传完之前关闭了连接");
            return false;
        case TerminalStream::Wait::Failed:
            if (!m_cancel.cancelled())
                m_error = m_stream->errorString();
            return false;
        }
    }
}

qsizetype LineConnection::blockBytes() const
{
    return m_stream ? m_stream->blockBytes() : wire::ChunkBytes;
}

// Waits until nothing is left in flight. Bytes arriving or the stream closing also end the wait as
// delivered. Each StepMs wait that times out compares the bytes in flight: any drop renews the
// idle timer, and m_replyTimeoutMs without a drop fails.
bool LineConnection::waitUntilDelivered()
{
    if (!m_stream || cancelled())
        return false;
    QDeadlineTimer idle(m_replyTimeoutMs);
    qint64 left = m_stream->bytesInFlight();
    while (left > 0) {
        switch (waitInSteps(QDeadlineTimer(StepMs),
                            [this](QDeadlineTimer step) { return m_stream->waitForBytes(step); })) {
        case TerminalStream::Wait::Ready:
        case TerminalStream::Wait::Closed:
            return true;
        case TerminalStream::Wait::TimedOut:
            break;
        case TerminalStream::Wait::Failed:
            if (!m_cancel.cancelled())
                m_error = m_stream->errorString();
            return false;
        }
        const qint64 now = m_stream->bytesInFlight();
        if (now < left) {
            idle = QDeadlineTimer(m_replyTimeoutMs);
        } else if (idle.hasExpired()) {
            m_error = QCoreApplication::translate("LineConnection", "终端长时间不接收数据");
            return false;
        }
        left = now;
    }
    return true;
}

LineConnection::ReadStatus LineConnection::readLine(QByteArray* line)
{
    // The reply deadline is set at the first call and kept for later calls, so several lines share
    // one reply time-out.
    if (!m_replyDeadline)
        m_replyDeadline = QDeadlineTimer(m_replyTimeoutMs);
    const QDeadlineTimer deadline = earlier(*m_replyDeadline, m_totalDeadline);
    for (;;) {
        switch (m_reader.takeLine(line)) {
        case wire::LineReader::Status::Line:
            return ReadStatus::Line;
        case wire::LineReader::Status::TooLong:
            // Unless skipping is turned on, an over-long line ends the read as a failure.
            if (!m_skipLongLines) {
                m_error = QCoreApplication::translate("LineConnection", "终端的回答行太长");
                return ReadStatus::Failed;
            }
            if (const auto end = passOverLongLine(deadline))
                return *end;
            continue;
        case wire::LineReader::Status::NeedMore:
            break;
        }
        if (const auto end =
                awaitBytes(deadline, QCoreApplication::translate("LineConnection",
                                                                 "终端在回答之前关闭了连接")))
            return *end;
        // Everything the stream holds now is appended, and the loop goes back to take a line.
        m_reader.append(m_stream->read(-1));
    }
}

std::optional<LineConnection::ReadStatus> LineConnection::passOverLongLine(QDeadlineTimer deadline)
{
    // Read and dropped in blocks: however long the line, it is never held.
    QByteArray held = m_reader.takeBytes(m_reader.buffered());
    for (;;) {
        const qsizetype lf = held.indexOf('\n');
        if (lf >= 0) {
            // Whatever follows the line feed goes back to the reader, so the next line begins
            // there.
            m_reader.append(QByteArrayView(held).sliced(lf + 1));
            ++m_longLinesSkipped;
            return std::nullopt;
        }
        if (const auto end =
                awaitBytes(deadline, QCoreApplication::translate("LineConnection",
                                                                 "终端在回答之前关闭了连接")))
            return end;
        // Each new block replaces the one before it, which had no line feed.
        held = m_stream->read(wire::MaxLineBytes);
    }
}

LineConnection::ReadStatus LineConnection::readBytes(qint64 count, QByteArray* bytes,
                                                     QDeadlineTimer deadline, int stallMs)
{
    // Bytes already buffered in the reader are used first. The stall window is rebuilt on each
    // pass, so it bounds each wait for bytes, while the deadline bounds the whole read.
    deadline = earlier(deadline, m_totalDeadline);
    bytes->clear();
    bytes->reserve(qsizetype(count));
    bytes->append(m_reader.takeBytes(qsizetype(count)));
    while (bytes->size() < count) {
        if (const auto end = awaitBytes(
                earlier(deadline, QDeadlineTimer(stallMs)),
                QCoreApplication::translate("LineConnection", "终端在传完之前关闭了连接")))
            return *end;
        bytes->append(m_stream->read(count - bytes->size()));
    }
    // Line here means all count bytes have arrived.
    return ReadStatus::Line;
}

// Returns nullopt when bytes are ready to read, and otherwise the status for the caller to hand
// back.
std::optional<LineConnection::ReadStatus> LineConnection::awaitBytes(QDeadlineTimer deadline,
                                                                     const QString& cutOff)
{
    if (cancelled())
        return ReadStatus::Failed;
    if (!m_stream) {
        m_error = cutOff;
        return ReadStatus::Failed;
    }
    // Checked before the wait, not after it: a peer that keeps bytes
    // waiting would otherwise be read from long past the deadline, since a
    // wait with bytes at hand never times out.
    if (deadline.hasExpired())
        return ReadStatus::TimedOut;
    switch (waitInSteps(deadline,
                        [this](QDeadlineTimer step) { return m_stream->waitForBytes(step); })) {
    case TerminalStream::Wait::Ready:
        return std::nullopt;
    case TerminalStream::Wait::TimedOut:
        return ReadStatus::TimedOut;
    case TerminalStream::Wait::Closed:
        m_error = cutOff;
        return ReadStatus::Failed;
    case TerminalStream::Wait::Failed:
        if (!m_cancel.cancelled())
            m_error = m_stream->errorString();
        return ReadStatus::Failed;
    }
    return ReadStatus::Failed;
}

// A cancelled exchange waits at most StepMs for the stream to close, and any other waits up to the
// reply time-out.
void LineConnection::close()
{
    // A cancelled exchange does not wait long for a clean end.
    if (m_stream)
        m_stream->close(m_cancel.cancelled() ? StepMs : m_replyTimeoutMs);
}

} // namespace quorvel

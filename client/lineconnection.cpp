#include "client/lineconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quorvel {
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
    if (!m_cancel.cancelled())
        return false;
    m_error = cancelledText();
    return true;
}

template <typename Wait> bool LineConnection::waitInSteps(QDeadlineTimer deadline, Wait wait)
{
    for (;;) {
        if (cancelled())
            return false;
        const qint64 left = deadline.remainingTime();
        const int step = left < 0 ? StepMs : int(qBound(qint64(1), left, qint64(StepMs)));
        if (wait(step))
            return true;
        if (m_socket.error() != QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            return false;
    }
}

bool LineConnection::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    // The connect time-out is short: it is not cut into steps.
    if (cancelled())
        return false;
    m_socket.connectToHost(host, port);
    if (m_socket.waitForConnected(timeoutMs) && !cancelled())
        return true;
    m_socket.abort();
    return false;
}

bool LineConnection::writeLine(QByteArrayView line)
{
    return writeRaw(wire::frameLine(line));
}

bool LineConnection::writeRaw(QByteArrayView bytes)
{
    if (cancelled())
        return false;
    if (m_socket.write(bytes.data(), bytes.size()) != bytes.size()) {
        m_error = m_socket.errorString();
        return false;
    }
    return flush();
}

bool LineConnection::flush()
{
    while (m_socket.bytesToWrite() > 0) {
        const QDeadlineTimer deadline(m_replyTimeoutMs);
        if (!waitInSteps(deadline, [this](int ms) { return m_socket.waitForBytesWritten(ms); })) {
            if (m_cancel.cancelled())
                return false;
            m_error = m_socket.error() == QAbstractSocket::SocketTimeoutError
                          ? QStringLiteral("终端长时间不接收数据")
                          : m_socket.errorString();
            return false;
        }
    }
    return true;
}

LineConnection::ReadStatus LineConnection::readLine(QByteArray* line)
{
    if (!m_replyDeadline)
        m_replyDeadline = QDeadlineTimer(m_replyTimeoutMs);
    const QDeadlineTimer deadline = earlier(*m_replyDeadline, m_totalDeadline);
    for (;;) {
        switch (m_reader.takeLine(line)) {
        case wire::LineReader::Status::Line:
            return ReadStatus::Line;
        case wire::LineReader::Status::TooLong:
            if (!m_skipLongLines) {
                m_error = QStringLiteral("终端的回答行太长");
                return ReadStatus::Failed;
            }
            if (const auto end = passOverLongLine(deadline))
                return *end;
            continue;
        case wire::LineReader::Status::NeedMore:
            break;
        }
        if (m_socket.bytesAvailable() > 0) {
            m_reader.append(m_socket.readAll());
            continue;
        }
        if (const auto end = awaitBytes(deadline, QStringLiteral("终端在回答之前关闭了连接")))
            return *end;
    }
}

std::optional<LineConnection::ReadStatus> LineConnection::passOverLongLine(QDeadlineTimer deadline)
{
    // Read and dropped in blocks: however long the line, it is never held.
    QByteArray held = m_reader.takeBytes(m_reader.buffered());
    for (;;) {
        const qsizetype lf = held.indexOf('\n');
        if (lf >= 0) {
            m_reader.append(QByteArrayView(held).sliced(lf + 1));
            ++m_longLinesSkipped;
            return std::nullopt;
        }
        if (m_socket.bytesAvailable() > 0) {
            held = m_socket.read(wire::MaxLineBytes);
            continue;
        }
        if (const auto end = awaitBytes(deadline, QStringLiteral("终端在回答之前关闭了连接")))
            return end;
    }
}

LineConnection::ReadStatus LineConnection::readBytes(qint64 count, QByteArray* bytes,
                                                     QDeadlineTimer deadline, int stallMs)
{
    deadline = earlier(deadline, m_totalDeadline);
    bytes->clear();
    bytes->reserve(qsizetype(count));
    bytes->append(m_reader.takeBytes(qsizetype(count)));
    while (bytes->size() < count) {
        if (m_socket.bytesAvailable() > 0) {
            bytes->append(m_socket.read(count - bytes->size()));
            continue;
        }
        if (const auto end = awaitBytes(earlier(deadline, QDeadlineTimer(stallMs)),
                                        QStringLiteral("终端在传完之前关闭了连接")))
            return *end;
    }
    return ReadStatus::Line;
}

std::optional<LineConnection::ReadStatus> LineConnection::awaitBytes(QDeadlineTimer deadline,
                                                                     const QString& cutOff)
{
    if (cancelled())
        return ReadStatus::Failed;
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_error = cutOff;
        return ReadStatus::Failed;
    }
    if (deadline.hasExpired())
        return ReadStatus::TimedOut;
    if (waitInSteps(deadline, [this](int ms) { return m_socket.waitForReadyRead(ms); }) ||
        m_socket.bytesAvailable() > 0)
        return std::nullopt;
    if (m_cancel.cancelled())
        return ReadStatus::Failed;
    if (m_socket.error() == QAbstractSocket::SocketTimeoutError &&
        m_socket.state() == QAbstractSocket::ConnectedState)
        return ReadStatus::TimedOut;
    m_error = m_socket.error() == QAbstractSocket::RemoteHostClosedError ? cutOff
                                                                         : m_socket.errorString();
    return ReadStatus::Failed;
}

void LineConnection::close()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState &&
        !waitInSteps(QDeadlineTimer(m_replyTimeoutMs),
                     [this](int ms) { return m_socket.waitForDisconnected(ms); }))
        m_socket.abort();
}

} // namespace quorvel

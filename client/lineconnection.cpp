#include "client/lineconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quorvel {
namespace {

// How often a wait looks at the cancel flag.
constexpr int CancelCheckMs = 40;

} // namespace

LineConnection::LineConnection(int replyTimeoutMs, const std::atomic<bool>* cancel)
    : m_replyTimeoutMs(replyTimeoutMs), m_cancel(cancel)
{
}

QString LineConnection::cancelledText()
{
    return QCoreApplication::translate("LineConnection", "已取消");
}

template <typename Wait>
bool LineConnection::waitUnlessCancelled(int timeoutMs, Wait wait)
{
    if (!m_cancel)
        return wait(timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (cancelled()) {
            m_socket.abort();
            m_error = cancelledText();
            return false;
        }
        const int slice = int(qBound(qint64(1), deadline.remainingTime(), qint64(CancelCheckMs)));
        if (wait(slice))
            return true;
        if (m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return false;
    }
}

LineConnection::~LineConnection()
{
    close();
}

bool LineConnection::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    m_socket.connectToHost(host, port);
    // A connect is not cut short (a waitForConnected that times out drops
    // the attempt); it lasts at most `timeoutMs`.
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
    if (m_socket.write(bytes.data(), bytes.size()) != bytes.size()) {
        m_error = m_socket.errorString();
        return false;
    }
    return flush();
}

bool LineConnection::flush()
{
    while (m_socket.bytesToWrite() > 0) {
        if (!waitUnlessCancelled(m_replyTimeoutMs,
                                 [this](int ms) { return m_socket.waitForBytesWritten(ms); })) {
            if (cancelled())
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
    const QDeadlineTimer deadline = *m_replyDeadline;
    for (;;) {
        switch (m_reader.takeLine(line)) {
        case wire::LineReader::Status::Line:
            return ReadStatus::Line;
        case wire::LineReader::Status::TooLong:
            m_error = QStringLiteral("终端的回答行太长");
            return ReadStatus::Failed;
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

LineConnection::ReadStatus LineConnection::readBytes(qint64 count, QByteArray* bytes,
                                                     QDeadlineTimer deadline)
{
    bytes->clear();
    bytes->reserve(qsizetype(count));
    bytes->append(m_reader.takeBytes(qsizetype(count)));
    while (bytes->size() < count) {
        if (m_socket.bytesAvailable() > 0) {
            bytes->append(m_socket.read(count - bytes->size()));
            continue;
        }
        if (const auto end = awaitBytes(deadline, QStringLiteral("终端在传完之前关闭了连接")))
            return *end;
    }
    return ReadStatus::Line;
}

std::optional<LineConnection::ReadStatus> LineConnection::awaitBytes(QDeadlineTimer deadline,
                                                                     const QString& cutOff)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_error = cutOff;
        return ReadStatus::Failed;
    }
    if (deadline.hasExpired())
        return ReadStatus::TimedOut;
    if (waitUnlessCancelled(int(qMax<qint64>(1, deadline.remainingTime())),
                            [this](int ms) { return m_socket.waitForReadyRead(ms); }) ||
        m_socket.bytesAvailable() > 0)
        return std::nullopt;
    if (cancelled())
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
        !m_socket.waitForDisconnected(m_replyTimeoutMs))
        m_socket.abort();
}

} // namespace quorvel

#include "client/tcpstream.h"

#include <QCoreApplication>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace quorvel
{

std::unique_ptr<TcpStream> TcpStream::connect(const QString& host, quint16 port, int timeoutMs,
                                              QString* error, bool* localShortage)
{
    std::unique_ptr<TcpStream> stream(new TcpStream);
    // Each wait takes at most this much from the system, so that a peer
    // that floods the connection is read in bounded steps and the reader's
    // deadlines and bounds are looked at between them.
    stream->m_socket.setReadBufferSize(ReadBufferBytes);
    stream->m_socket.connectToHost(host, port);
    if (stream->m_socket.waitForConnected(timeoutMs))
        return stream;
    // The terminal was never asked: not its silence but ours.
    if (stream->m_socket.error() == QAbstractSocket::SocketResourceError) {
        if (error)
            *error = QCoreApplication::translate("quorvel::TerminalStream",
                                                 "本机资源不足，无法连接终端 %1：%2")
                         .arg(host, stream->m_socket.errorString());
        if (localShortage)
            *localShortage = true;
    }
    stream->m_socket.abort();
    return nullptr;
}

qint64 TcpStream::send(QByteArrayView bytes)
{
    // The socket buffers all of it; bytesToWrite() and waitForWritten() see
    // it leave.
    if (m_socket.write(bytes.data(), bytes.size()) != bytes.size()) {
        m_error = m_socket.errorString();
        return -1;
    }
    return bytes.size();
}

qint64 TcpStream::bytesToWrite() const
{
    return m_socket.bytesToWrite();
}

qint64 TcpStream::bytesInFlight() const
{
    // The system's send queue: bytes not yet acknowledged by the far end.
    int queued = 0;
    const qintptr socket = m_socket.socketDescriptor();
    if (socket < 0 || ::ioctl(int(socket), SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

TerminalStream::Wait TcpStream::afterFailedWait()
{
    // A wait that timed out on a live connection is only a time-out.
    if (m_socket.error() == QAbstractSocket::SocketTimeoutError &&
        m_socket.state() == QAbstractSocket::ConnectedState)
        return Wait::TimedOut;
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
        return Wait::Closed;
    m_error = m_socket.errorString();
    return Wait::Failed;
}

TerminalStream::Wait TcpStream::waitForWritten(QDeadlineTimer deadline)
{
    if (m_socket.bytesToWrite() == 0)
        return Wait::Ready;
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return Wait::Closed;
    if (m_socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return Wait::Ready;
    return afterFailedWait();
}

QByteArray TcpStream::read(qint64 max)
{
    return max < 0 ? m_socket.readAll() : m_socket.read(max);
}

TerminalStream::Wait TcpStream::waitForBytes(QDeadlineTimer deadline)
{
    if (m_socket.bytesAvailable() > 0)
        return Wait::Ready;
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return Wait::Closed;
    if (deadline.hasExpired())
        return Wait::TimedOut;
    if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) ||
        m_socket.bytesAvailable() > 0)
        return Wait::Ready;
    return afterFailedWait();
}

void TcpStream::close(int timeoutMs)
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState &&
        !m_socket.waitForDisconnected(timeoutMs))
        m_socket.abort();
}

} // namespace quorvel

#pragma once

#include "client/terminalstream.h"

#include <QTcpSocket>

namespace quorvel
{

// A terminal reached over TCP at its agent's port.
class TcpStream final : public TerminalStream
{
public:
    static constexpr qint64 ReadBufferBytes = 1024 * 1024;

    // nullptr when no connection stood within `timeoutMs`. `localShortage`
    // is set, with why in `error`, when this computer could not even try:
    // no descriptor, buffer or memory left for another socket.
    static std::unique_ptr<TcpStream> connect(const QString& host, quint16 port, int timeoutMs,
                                              QString* error = nullptr,
                                              bool* localShortage = nullptr);

    qint64 send(QByteArrayView bytes) override;
    qint64 bytesToWrite() const override;
    qint64 bytesInFlight() const override;
    Wait waitForWritten(QDeadlineTimer deadline) override;
    QByteArray read(qint64 max) override;
    Wait waitForBytes(QDeadlineTimer deadline) override;
    void close(int timeoutMs) override;
    QString errorString() const override { return m_error; }

private:
    // How a socket wait that returned false ended.
    Wait afterFailedWait();
    TcpStream() = default;

    QTcpSocket m_socket;
    QString m_error;
};

} // namespace quorvel

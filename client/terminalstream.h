#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel
{

struct ClientOptions;

// A connection to a terminal: bytes out, bytes in, whatever carries them (a
// TCP connection to the agent's port, or a link through a message broker).
// Blocking calls only, usable from any thread without an event loop.
class TerminalStream
{
public:
    enum class Wait {
        Ready,    // bytes are waiting to be read
        TimedOut, // none came by the deadline
        Closed,   // the terminal closed the connection, and nothing is left to read
        Failed,   // the carrier broke (see errorString())
    };

    virtual ~TerminalStream() = default;

    // Hands on as much of `bytes` as the carrier takes now, without
    // blocking: how many it took (0 while it holds as much as it may), -1 on
    // an error (see errorString()).
    virtual qint64 send(QByteArrayView bytes) = 0;
    // Bytes send() took that have not yet left.
    virtual qint64 bytesToWrite() const = 0;
    // Bytes that left but that the terminal's end has not yet taken: on a
    // slow line these are most of a file's tail once the last block was
    // handed on. 0 when the carrier cannot tell.
    virtual qint64 bytesInFlight() const { return 0; }
    // How many bytes of a file to hand on at a time: the carrier's own
    // unit, so that a link through the broker carries full messages.
    virtual qsizetype blockBytes() const;
    // Waits until the carrier makes way (held bytes left, or room for more
    // came): Ready then, TimedOut past `deadline`, Closed or Failed when the
    // connection ended. Short deadlines are cheap: callers wait in steps.
    virtual Wait waitForWritten(QDeadlineTimer deadline) = 0;
    // Bytes that came, at most `max` (all of them when `max` is negative);
    // empty when none are waiting.
    virtual QByteArray read(qint64 max) = 0;
    // Waits for bytes to read: Ready once some are waiting, TimedOut past
    // `deadline`, Closed or Failed when the connection ended.
    virtual Wait waitForBytes(QDeadlineTimer deadline) = 0;
    // Ends the connection, waiting at most `timeoutMs` for a clean end.
    virtual void close(int timeoutMs) = 0;
    virtual QString errorString() const = 0;
};

// The terminal id of a broker address "mqtt:<id>"; empty for any other
// address (a host name or an IP address, reached over TCP).
QString brokerTerminalId(const QString& address);

// Where a terminal address that is no broker address is reached over TCP:
// "host" or "host:port" (a host name or an IPv4 address), a bare IPv6
// address, or "[IPv6]" and "[IPv6]:port". `defaultPort` where the address
// names none. std::nullopt when the port is no number from 1 to 65535, the
// brackets are not closed, or there is no host.
struct TcpAddress {
    QString host;
    quint16 port = 0;
};
std::optional<TcpAddress> tcpAddress(const QString& address, quint16 defaultPort);

// Opens a connection to the terminal at `address`: through the broker of
// `options` for "mqtt:<id>", else over TCP to the port the address names,
// or `options.port` (see tcpAddress). nullptr when
// none stood within `connectTimeoutMs` (refused, unreachable, unknown name,
// time-out, a broker terminal that is off line); `error` then says why when
// the reason is more than "not reachable" (a broker that refuses the
// console's account, say). `localShortage` is set when the reason is this
// computer's own: it had no descriptor or memory left to try.
std::unique_ptr<TerminalStream> openTerminalStream(const QString& address,
                                                   const ClientOptions& options,
                                                   int connectTimeoutMs, QString* error = nullptr,
                                                   bool* localShortage = nullptr);

} // namespace quorvel

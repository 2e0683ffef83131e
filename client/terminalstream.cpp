/*
 * Turns a terminal address into a connection. An "mqtt:" prefix, in any case, goes through the
 * broker in the client options; anything else is parsed as a host with an optional port and opened
 * over TCP. Parsing is strict: a port must be one to five ASCII digits within 1 to 65535. An
 * unclosed bracket, a bad port or an empty host rejects the whole address instead of falling back
 * to the default port.
 */
#include "client/terminalstream.h"

#include "client/brokerstream.h"
#include "client/clientoptions.h"
#include "client/tcpstream.h"

#include "core/wire.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel
{

qsizetype TerminalStream::blockBytes() const
{
    // Unless a carrier overrides this, a block is the wire protocol's chunk size.
    return wire::ChunkBytes;
}

QString brokerTerminalId(const QString& address)
{
    static const QLatin1String scheme("mqtt:");
    if (!address.startsWith(scheme, Qt::CaseInsensitive))
        return {};
    // For example, "MQTT: T1 " gives "T1", while a bare "mqtt:" gives an empty id.
    return address.mid(scheme.size()).trimmed();
}

std::optional<TcpAddress> tcpAddress(const QString& address, quint16 defaultPort)
{
    auto port = [](QStringView text) -> std::optional<quint16> {
        // Digits only: no sign, no blanks, no "0x".
        if (text.isEmpty() || text.size() > 5 ||
            !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return std::nullopt;
        // Five digits can still be out of range: "70000" passes the digit check and is refused
        // here, and so is "0".
        const uint value = text.toUInt();
        if (value < 1 || value > 65535)
            return std::nullopt;
        return quint16(value);
    };
    TcpAddress found;
    found.port = defaultPort;
    // For example, "[fe80::1]:8080" gives host "fe80::1" and port 8080. Text after the bracket
    // that is not ":port" is refused.
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        found.host = address.mid(1, close - 1);
        const QStringView rest = QStringView(address).mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            const std::optional<quint16> given = port(rest.mid(1));
            if (!given)
                return std::nullopt;
            found.port = *given;
        }
    } else if (address.count(u':') == 1) {
        const qsizetype colon = address.indexOf(u':');
        // Exactly one colon means host:port, so "host:" fails: the empty port text is refused, not
        // replaced by the default.
        found.host = address.left(colon);
        const std::optional<quint16> given = port(QStringView(address).mid(colon + 1));
        if (!given)
            return std::nullopt;
        found.port = *given;
    } else {
        // No colon, or a bare IPv6 address with several.
        found.host = address;
    }
    // Inputs like "[]" or ":80" get this far with no host and are refused here.
    if (found.host.isEmpty())
        return std::nullopt;
    return found;
}

std::unique_ptr<TerminalStream> openTerminalStream(const QString& address,
                                                   const ClientOptions& options,
                                                   int connectTimeoutMs, QString* error,
                                                   bool* localShortage)
{
    // This uses the same case-blind prefix test as brokerTerminalId, so the id passed on is the
    // trimmed text after "mqtt:".
    if (address.startsWith(QLatin1String("mqtt:"), Qt::CaseInsensitive)) {
        QString reason;
        if (!options.broker.configured())
            reason = QCoreApplication::translate("quorvel::TerminalStream",
                                                 "未设置代理服务器，无法连接终端 %1")
                         .arg(address);
        // A TLS handshake with a broker far away takes longer than a TCP
        // connect on the LAN; an off-line terminal is known at once anyway.
        auto stream =
            reason.isEmpty()
                ? BrokerStream::open(options.broker, brokerTerminalId(address),
                                     qMax(connectTimeoutMs, options.replyTimeoutMs), &reason,
                                     options.cancel)
                : nullptr;
        // On the broker path, `error` receives `reason` whether or not a stream came back.
        if (error)
            *error = reason;
        return stream;
    }
    // On the TCP path, a port named in the address wins over options.port.
    const std::optional<TcpAddress> tcp = tcpAddress(address, options.port);
    if (!tcp) {
        if (error)
            *error = QCoreApplication::translate("quorvel::TerminalStream", "终端地址无效：%1")
                         .arg(address);
        return nullptr;
    }
    // From here, `error` and `localShortage` are left to TcpStream::connect, which sets them only
    // when this computer lacks socket resources.
    return TcpStream::connect(tcp->host, tcp->port, connectTimeoutMs, error, localShortage);
}

} // namespace quorvel

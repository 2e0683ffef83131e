#include "client/terminalstream.h"

#include "client/brokerstream.h"
#include "client/clientoptions.h"
#include "client/tcpstream.h"

#include "core/wire.h"

#include <QCoreApplication>

namespace quorvel
{

qsizetype TerminalStream::blockBytes() const
{
    return wire::ChunkBytes;
}

QString brokerTerminalId(const QString& address)
{
    static const QLatin1String scheme("mqtt:");
    if (!address.startsWith(scheme, Qt::CaseInsensitive))
        return {};
    return address.mid(scheme.size()).trimmed();
}

std::unique_ptr<TerminalStream> openTerminalStream(const QString& address,
                                                   const ClientOptions& options,
                                                   int connectTimeoutMs, QString* error,
                                                   bool* localShortage)
{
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
        if (error)
            *error = reason;
        return stream;
    }
    return TcpStream::connect(address, options.port, connectTimeoutMs, error, localShortage);
}

} // namespace quorvel

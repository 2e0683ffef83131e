#pragma once

#include "broker/brokersettings.h"
#include "broker/tunnellink.h"
#include "client/brokersession.h"
#include "client/terminalstream.h"

#include <QCoreApplication>
#include <memory>

namespace quorvel
{

// The console's side of a broker link: a connection to one terminal carried
// through the broker, under a link id of its own (a random 64-bit number).
// The links of a process share its connection to the broker (see
// BrokerSession).
class BrokerStream final : public TerminalStream
{
    Q_DECLARE_TR_FUNCTIONS(quorvel::BrokerStream)

public:
    // nullptr when the broker cannot be reached or refuses us (`error` says
    // why), and when the terminal is off line (`error` left empty): its
    // status word is the agent's last will. A terminal whose word was never
    // heard is tried: the first exchange tells.
    // Raising `cancel` ends the wait for the broker and the terminal.
    static std::unique_ptr<BrokerStream> open(const BrokerSettings& settings,
                                              const QString& terminalId, int timeoutMs,
                                              QString* error, const CancelFlag& cancel = {});
    ~BrokerStream() override;

    qint64 send(QByteArrayView bytes) override;
    qint64 bytesToWrite() const override;
    qsizetype blockBytes() const override { return TunnelLink::MaxPayloadBytes; }
    Wait waitForWritten(QDeadlineTimer deadline) override;
    QByteArray read(qint64 max) override;
    Wait waitForBytes(QDeadlineTimer deadline) override;
    void close(int timeoutMs) override;
    QString errorString() const override { return m_error; }

    static QString newLinkId();

private:
    BrokerStream(std::shared_ptr<BrokerSession> session, const QString& terminalId);
    // Feeds what came for the link into the tunnel.
    void drain();
    void publish(QList<QByteArray>& messages);

    std::shared_ptr<BrokerSession> m_session;
    std::shared_ptr<BrokerSession::Inbox> m_inbox;
    QString m_terminalId;
    QString m_link;
    TunnelLink m_tunnel;
    bool m_lost = false;
    QString m_error;
};

} // namespace quorvel

#pragma once

#include "broker/brokersettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvel::test
{

// A mosquitto of a test's own on a free loopback port, set up as the
// package ships it: quorvel-broker-setup makes the certificates and the
// accounts, the shipped configuration and ACL are used as they are.
class MosquittoBroker
{
public:
    MosquittoBroker() = default;
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Sets up accounts for the `terminals` and the `consoles`, then starts
    // the broker. False, with the reason, when any of it failed.
    bool setUp(const QString& setupScript, const QString& shippedConf, const QStringList& terminals,
               const QStringList& consoles, QString* error);
    // A second broker with the certificate, accounts and ACL of `first`
    // (set up already), on a port of its own: another node of a cluster,
    // as far as its clients can tell.
    bool setUpBeside(const MosquittoBroker& first, QString* error);
    // (Re)starts the broker on the same port; waits until it runs.
    bool start(QString* error);
    void stop();
    bool running() const { return m_broker.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_broker.processId(); }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtts://127.0.0.1:%1").arg(m_port); }
    // The settings of the account `name`, as quorvel-broker-setup printed
    // them (with the files where it left them).
    BrokerSettings account(const QString& name) const;
    // The [Broker] section for the account `name`, as a settings file has it.
    QString section(const QString& name, int keepAliveSeconds = 0) const;
    QString etc() const { return m_etc; }
    // What the broker logged so far (who connected, and when).
    QString log() const;

    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QString m_etc;
    quint16 m_port = 0;
    QProcess m_broker;
};

} // namespace quorvel::test

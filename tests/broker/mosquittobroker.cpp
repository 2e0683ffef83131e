/*
 * Runs a private mosquitto built from the shipped configuration. setUp runs the setup script for
 * init and then each account in a temporary etc folder, rewrites the shipped config so its paths
 * name that folder and its listener a free loopback port, and starts the broker. setUpBeside
 * reuses an already set-up broker's etc folder and written config, changing only the port, so both
 * brokers share certificates, accounts and ACL. start launches mosquitto with its log in a file
 * and polls the port until it accepts a connection. account and section then describe an account's
 * client settings.
 */
#include "tests/broker/mosquittobroker.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <sys/stat.h>

namespace quorvel::test
{

// The port comes from the system for a listen on port 0; the probe closes on return, which frees
// it. If listening fails, serverPort() gives 0.
quint16 MosquittoBroker::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool MosquittoBroker::setUp(const QString& setupScript, const QString& shippedConf,
                            const QStringList& terminals, const QStringList& consoles,
                            QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // mosquitto started as root reads its files as the user mosquitto.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    m_etc = m_dir.filePath(QStringLiteral("etc"));
    // init runs first so the certificates and folder exist before any account is made; terminals
    // follow, then consoles.
    QList<QStringList> steps{{QStringLiteral("init"), QStringLiteral("127.0.0.1")}};
    for (const QString& name : terminals)
        steps.append({QStringLiteral("terminal"), name});
    for (const QString& name : consoles)
        steps.append({QStringLiteral("console"), name});
    for (const QStringList& args : steps) {
        QProcess setup;
        setup.start(setupScript, QStringList{QStringLiteral("--dir"), m_etc} + args);
        // A run that times out after a minute, or that exits non-zero, stops the set-up with the
        // script's stderr as the reason.
        if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
            *error = QString::fromLocal8Bit(setup.readAllStandardError());
            return false;
        }
    }
    m_port = freePort();
    QFile shipped(shippedConf);
    if (!shipped.open(QIODevice::ReadOnly)) {
        *error = shipped.errorString();
        return false;
    }
    QByteArray conf = shipped.readAll();
    conf.replace("/etc/mosquitto/quorvel", QFile::encodeName(m_etc));
    conf.replace("listener 8883", "listener " + QByteArray::number(m_port) + " 127.0.0.1");
    // The written config stays in m_dir, beside the log, while the files it names stay in m_etc.
    QFile local(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!local.open(QIODevice::WriteOnly) || local.write(conf) != conf.size()) {
        *error = local.errorString();
        return false;
    }
    local.close();
    return start(error);
}

bool MosquittoBroker::setUpBeside(const MosquittoBroker& first, QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    // The first broker's etc folder is shared, not copied, so an account made there works on both.
    m_etc = first.m_etc;
    m_port = freePort();
    QFile conf(first.m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!conf.open(QIODevice::ReadOnly)) {
        *error = conf.errorString();
        return false;
    }
    QByteArray text = conf.readAll();
    // The trailing space matches only the whole port number: with a first port of 4012, a
    // "listener 40123" line would not be touched.
    text.replace("listener " + QByteArray::number(first.m_port) + ' ',
                 "listener " + QByteArray::number(m_port) + ' ');
    QFile local(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!local.open(QIODevice::WriteOnly) || local.write(text) != text.size()) {
        *error = local.errorString();
        return false;
    }
    local.close();
    return start(error);
}

QString MosquittoBroker::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool MosquittoBroker::start(QString* error)
{
    // Its log goes to a file: a pipe that nobody reads would fill and stop
    // the broker in a long test.
    const QString logFile = m_dir.filePath(QStringLiteral("mosquitto.log"));
    m_broker.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the log across restarts, so log() still shows connections made before a stop.
    m_broker.setStandardOutputFile(logFile, QIODevice::Append);
    m_broker.start(QStringLiteral("mosquitto"),
                   {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_broker.waitForStarted()) {
        *error = m_broker.errorString();
        return false;
    }
    // At most 200 rounds of a 100 ms connect try plus a 50 ms exit check, so about 30 seconds; a
    // broker that exits ends the wait early and its log becomes the error.
    for (int i = 0; i < 200; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(100))
            return true;
        if (m_broker.waitForFinished(50))
            break;
    }
    QFile log(logFile);
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("mosquitto did not start: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

void MosquittoBroker::stop()
{
    if (m_broker.state() == QProcess::NotRunning)
        return;
    m_broker.terminate();
    m_broker.waitForFinished(10000);
}

BrokerSettings MosquittoBroker::account(const QString& name) const
{
    BrokerSettings s;
    s.url = url();
    s.id = name;
    s.user = name;
    // The paths follow the layout the setup script leaves under m_etc, so the account must have
    // been made there.
    s.passwordFile = m_etc + QStringLiteral("/accounts/") + name + QStringLiteral(".password");
    s.caFile = m_etc + QStringLiteral("/ca.crt");
    return s;
}

QString MosquittoBroker::section(const QString& name, int keepAliveSeconds) const
{
    const BrokerSettings s = account(name);
    QString text = QStringLiteral("[Broker]\r\nUrl=%1\r\nId=%2\r\nUser=%3\r\nPasswordFile=%4\r\n"
                                  "CaFile=%5\r\n")
                       .arg(s.url, s.id, s.user, s.passwordFile, s.caFile);
    // KeepAlive is written only when positive, e.g. section("hall", 30) ends with
    // "KeepAlive=30\r\n".
    if (keepAliveSeconds > 0)
        text += QStringLiteral("KeepAlive=%1\r\n").arg(keepAliveSeconds);
    return text;
}

} // namespace quorvel::test

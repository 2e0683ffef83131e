#include "tests/agent/storeserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace quorvel::test {
namespace {

// Binds port 0 so the OS picks an unused loopback port, then returns that number; the probe stops
// listening when it is destroyed on return, so nginx can bind the number next.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True only if the file opens truncated and every byte is written; a short write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

} // namespace

// SIGTERM first, and kill only if nginx has not exited within 5 seconds; the second wait reaps it
// before the member QTemporaryDir, destroyed after this body, removes the folder.
StoreServer::~StoreServer()
{
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(5000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
}

// Lowercase hex, 64 characters, which is the form the store uses as file names.
QByteArray StoreServer::sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool StoreServer::start(QString* error)
{
    // A QTemporaryDir that could not be created leaves nowhere to put the certificate,
    // configuration or store.
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    // The configuration aliases store/ and puts nginx's temp paths under tmp/, so both must exist
    // before nginx reads it.
    QDir(dir).mkpath(QStringLiteral("store/sha256"));
    QDir(dir).mkpath(QStringLiteral("tmp"));

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), dir + QStringLiteral("/cert.pem")});
    // With merged channels, the error carries whatever openssl printed on either stream.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }

    // One port for the HTTPS server, one for the plain HTTP server that /toplain/ redirects to.
    m_port = freePort();
    m_plainPort = freePort();
    // Paths go into the configuration in the file system's own encoding.
    const QByteArray d = QFile::encodeName(dir);
    const QByteArray store = d + "/store/";
    QByteArray conf;
    // As root, nginx's workers would read the files as another user.
    if (::geteuid() == 0)
        conf += "user root root;\n";
    conf += "worker_processes 1;\n"
            "pid " + d + "/nginx.pid;\n"
            "error_log " + d + "/error.log;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "  log_format store '$request_uri $status $http_range';\n"
            "  access_log " + d + "/access.log store;\n"
            "  client_body_temp_path " + d + "/tmp/body;\n"
            "  proxy_temp_path " + d + "/tmp/proxy;\n"
            "  fastcgi_temp_path " + d + "/tmp/fastcgi;\n"
            "  uwsgi_temp_path " + d + "/tmp/uwsgi;\n"
            "  scgi_temp_path " + d + "/tmp/scgi;\n"
            "  default_type application/octet-stream;\n"
            "  server {\n"
            "    listen 127.0.0.1:" + QByteArray::number(m_port) + " ssl;\n"
            "    ssl_certificate " + d + "/cert.pem;\n"
            "    ssl_certificate_key " + d + "/key.pem;\n"
            "    location /store/ { alias " + store + "; }\n"
            "    location /norange/ { alias " + store + "; max_ranges 0; }\n"
            "    location /slow/ { alias " + store + "; limit_rate 200; }\n"
            "    location /token/ {\n"
            "      if ($http_authorization != \"Bearer " + token() + "\") { return 401; }\n"
            "      alias " + store + ";\n"
            "    }\n"
            "    location /tofile/ { return 302 file:///etc/passwd; }\n"
            "    location ~ ^/toplain/(.*)$ { return 302 http://127.0.0.1:" +
            QByteArray::number(m_plainPort) + "/store/$1; }\n"
            "  }\n"
            "  server {\n"
            "    listen 127.0.0.1:" + QByteArray::number(m_plainPort) + ";\n"
            "    location /store/ { alias " + store + "; }\n"
            "  }\n"
            "}\n";
    if (!writeFile(dir + QStringLiteral("/nginx.conf"), conf)) {
        *error = QStringLiteral("cannot write nginx.conf");
        return false;
    }
    // -p makes the folder nginx's prefix, -e sends early errors to the folder's log, and "daemon
    // off;" keeps the master in the foreground so this QProcess owns it and the destructor can
    // stop it.
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    m_nginx.start(QStringLiteral("nginx"),
                  {QStringLiteral("-e"), dir + QStringLiteral("/error.log"), QStringLiteral("-p"),
                   dir, QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"),
                   QStringLiteral("-g"), QStringLiteral("daemon off;")});
    if (!m_nginx.waitForStarted(10000)) {
        *error = QStringLiteral("nginx did not start: ") + m_nginx.errorString();
        return false;
    }
    // Polls for up to 20 seconds. Each round first checks whether nginx has exited, and if so
    // reports its output and error log. Otherwise it tries a TCP connect to the HTTPS port with a
    // 500 ms wait, then sleeps 50 ms before the next try.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (m_nginx.state() == QProcess::NotRunning) {
            QFile log(dir + QStringLiteral("/error.log"));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("nginx ended: ") + QString::fromLocal8Bit(m_nginx.readAll()) +
                     QString::fromLocal8Bit(log.readAll());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("nginx did not listen");
    return false;
}

QByteArray StoreServer::put(const QByteArray& content, const QByteArray& digest)
{
    // A digest given by the caller stores the bytes under a name their hash does not match.
    const QByteArray name = digest.isEmpty() ? sha256(content) : digest;
    writeFile(m_dir.filePath(QStringLiteral("store/sha256/")) + QString::fromLatin1(name), content);
    return name;
}

QString StoreServer::url(const QString& store) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2/").arg(m_port).arg(store);
}

QList<QByteArray> StoreServer::requests() const
{
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    // Empty when nginx has logged nothing yet and the file does not exist.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = log.readAll().split('\n');
    // Drops the empty piece after the final newline and any blank lines.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace quorvel::test

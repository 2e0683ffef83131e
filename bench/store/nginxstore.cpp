/*
 * Runs a private nginx over TLS on a free loopback port as a content store, keeping all of its
 * files in one temporary folder. The constructor builds everything in order: folders, a CA for
 * this run and a server certificate signed by it, a basic-auth account, the config. It then starts
 * nginx and waits until the port accepts connections. A failure stops the sequence and usually
 * records its reason in m_error. Under /store/, GET needs no login, while the other methods need
 * the account. Each request is logged as method, URI and status, and requests() reads these lines
 * back.
 */
#include "bench/store/nginxstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace quorvel::bench
{
namespace
{

// Listens on port 0 so the system picks a free loopback port, and releases it when probe goes out
// of scope; 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// False on an open failure or a short write. Permissions are applied after close, and only when a
// non-empty set is given.
bool writeText(const QString& path, const QByteArray& text, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

} // namespace

// Runs in the store folder, so relative names such as ca.key land there. A timeout after 60 s, a
// crash or a non-zero exit counts as failure, and the tool's stderr goes into m_error.
bool NginxStore::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") +
                  QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

NginxStore::NginxStore()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString d = m_dir.path();
    // The folder that the /store/ location aliases; objects go under sha256 within it.
    QDir(d).mkpath(QStringLiteral("root/sha256"));
    QDir(d).mkpath(QStringLiteral("temp"));
    // A CA of the run and the server's certificate, signed by it.
    const QString openssl = QStringLiteral("openssl");
    if (!writeText(d + QStringLiteral("/san.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                   "basicConstraints=CA:FALSE\n") ||
        !run(openssl, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                       u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-keyout"_qs,
                       u"ca.key"_qs, u"-out"_qs, u"ca.crt"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs,
                       u"/CN=Quorvel test store CA"_qs}) ||
        !run(openssl,
             {u"req"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
              u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-keyout"_qs, u"server.key"_qs,
              u"-out"_qs, u"server.csr"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs}) ||
        !run(openssl, {u"x509"_qs, u"-req"_qs, u"-in"_qs, u"server.csr"_qs, u"-CA"_qs, u"ca.crt"_qs,
                       u"-CAkey"_qs, u"ca.key"_qs, u"-CAcreateserial"_qs, u"-out"_qs,
                       u"server.crt"_qs, u"-days"_qs, u"2"_qs, u"-extfile"_qs, u"san.ext"_qs})) {
        return;
    }
    // The account: its password hashed for nginx, in clear only in the
    // mode-600 file the console reads.
    const QByteArray password = QByteArray::number(qulonglong(::getpid())) + "-store-secret";
    QProcess hash;
    // The password goes in through stdin, so it never appears on a command line; the output is the
    // apr1 hash line that nginx's auth_basic accepts.
    hash.start(openssl, {u"passwd"_qs, u"-apr1"_qs, u"-stdin"_qs});
    hash.write(password + '\n');
    hash.closeWriteChannel();
    if (!hash.waitForFinished(30000) || hash.exitCode() != 0) {
        m_error = QStringLiteral("openssl passwd failed");
        return;
    }
    // htpasswd gets "console:" plus the hash line as openssl printed it; the account file gets the
    // password in clear, readable only by its owner.
    if (!writeText(d + QStringLiteral("/htpasswd"), "console:" + hash.readAllStandardOutput()) ||
        !writeText(accountFile(), "console:" + password + '\n',
                   QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("cannot write the account");
        return;
    }

    m_port = freePort();
    QByteArray user;
    // A root master would run its workers as "nobody"; the user directive keeps them under the
    // current user and group.
    if (::geteuid() == 0) {
        // A master started by root hands its workers to "nobody", who
        // could not read this folder.
        const passwd* me = ::getpwuid(::geteuid());
        const group* mine = ::getgrgid(::getegid());
        if (me && mine)
            user = QByteArray("user ") + me->pw_name + ' ' + mine->gr_name + ";\n";
    }
    const QByteArray dir = QFile::encodeName(d);
    // With "daemon off" nginx stays in the foreground as m_nginx's child, so terminate and
    // waitForFinished reach it. The pid, logs and temp paths all point into the folder.
    // "client_max_body_size 0" lifts the body limit for large PUTs. In nginx, limit_except GET
    // also lets HEAD through without a login.
    const QByteArray config =
        user + "daemon off;\nworker_processes 2;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
        "/error.log;\nevents { worker_connections 1024; }\nhttp {\n"
        "  log_format reqs '$request_method $uri $status';\n"
        "  access_log " +
        dir +
        "/access.log reqs;\n"
        "  client_body_temp_path " +
        dir +
        "/temp/body;\n"
        "  proxy_temp_path " +
        dir +
        "/temp/proxy;\n"
        "  fastcgi_temp_path " +
        dir +
        "/temp/fastcgi;\n"
        "  uwsgi_temp_path " +
        dir +
        "/temp/uwsgi;\n"
        "  scgi_temp_path " +
        dir +
        "/temp/scgi;\n"
        "  sendfile on;\n  client_max_body_size 0;\n"
        "  server {\n"
        "    listen 127.0.0.1:" +
        QByteArray::number(m_port) +
        " ssl;\n"
        "    ssl_certificate " +
        dir +
        "/server.crt;\n"
        "    ssl_certificate_key " +
        dir +
        "/server.key;\n"
        "    location /store/ {\n"
        "      alias " +
        dir +
        "/root/;\n"
        "      dav_methods PUT DELETE MKCOL;\n"
        "      dav_access user:rw group:r all:r;\n"
        "      limit_except GET { auth_basic \"store\"; auth_basic_user_file " +
        dir +
        "/htpasswd; }\n"
        "    }\n"
        "  }\n"
        "}\n";
    if (!writeText(d + QStringLiteral("/nginx.conf"), config)) {
        m_error = QStringLiteral("cannot write nginx.conf");
        return;
    }
    m_nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -p sets the prefix, and -e sends even startup errors to the folder's log rather than the
    // default path.
    m_nginx.start(QStringLiteral("/usr/sbin/nginx"),
                  {u"-p"_qs, d, u"-c"_qs, d + QStringLiteral("/nginx.conf"), u"-e"_qs,
                   d + QStringLiteral("/error.log")});
    if (!m_nginx.waitForStarted(10000)) {
        m_error = QStringLiteral("nginx did not start: ") + m_nginx.errorString();
        return;
    }
    // Up to 15 s of 500 ms connect attempts with 50 ms pauses between them.
    const QDeadlineTimer deadline(15000);
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(500))
            break;
        // Gives up when the deadline has passed or nginx has exited, putting the contents of
        // error.log into m_error.
        if (deadline.hasExpired() || m_nginx.state() == QProcess::NotRunning) {
            QFile log(d + QStringLiteral("/error.log"));
            log.open(QIODevice::ReadOnly);
            m_error =
                QStringLiteral("nginx does not serve: ") + QString::fromLocal8Bit(log.readAll());
            return;
        }
        QThread::msleep(50);
    }
}

NginxStore::~NginxStore()
{
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.terminate(); // SIGTERM: a fast shutdown
        // If SIGTERM has not ended nginx within 10 s, it is killed.
        if (!m_nginx.waitForFinished(10000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
}

QString NginxStore::url() const
{
    // The host is the IP, which matches the certificate's subjectAltName.
    return QStringLiteral("https://127.0.0.1:%1/store/").arg(m_port);
}

QList<QByteArray> NginxStore::requests() const
{
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Splitting on the trailing newline leaves an empty last element; removeAll drops it.
    QList<QByteArray> lines = log.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace quorvel::bench

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::bench
{

// A content store as a fleet runs it: nginx on a loopback port of its own,
// over TLS with a certificate made for the run (signed by a CA of the run,
// for "127.0.0.1" and "localhost"), serving its root folder read-only at
// "/store/" and taking "PUT", "DELETE" and "MKCOL" there from one account
// (basic authentication). Everything lives in a temporary folder; nginx is
// stopped when the object goes.
class NginxStore
{
public:
    NginxStore();
    ~NginxStore();
    NginxStore(const NginxStore&) = delete;
    NginxStore& operator=(const NginxStore&) = delete;

    // Empty when nginx serves; else why not.
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>/store/"
    QString url() const;
    // The folder nginx serves: files under "sha256/<hex>".
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    // Mode 600, "user:password" of the account that may put files.
    QString accountFile() const { return m_dir.filePath(QStringLiteral("account")); }
    QString folder() const { return m_dir.path(); }
    // The requests nginx logged, one line each: "METHOD URI STATUS".
    QList<QByteArray> requests() const;

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace quorvel::bench

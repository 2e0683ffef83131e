#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::test {

// A content store of a test's own: nginx on a free loopback port with a
// certificate made for it, serving a folder of files named by their
// SHA-256 ("sha256/<hex>"). Besides the plain store at "/store/" it has
// stores that misbehave:
//
//     /store/      the files as they are, ranges and all
//     /norange/    the same, answering every request whole (200)
//     /slow/       the same, 200 bytes a second
//     /token/      the same, only with "Authorization: Bearer <token()>"
//     /tofile/     a redirect to file:///etc/passwd
//     /toplain/    a redirect to the plain http store below
//
// and a plain http listener (plainPort()) with "/store/".
class StoreServer {
public:
    StoreServer() = default;
    ~StoreServer();
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    // False, with the reason, when it could not start.
    bool start(QString* error);

    // Puts `content` in the store under its SHA-256 (or under `digest`,
    // for a store that serves other bytes than the name says); returns the
    // digest used.
    QByteArray put(const QByteArray& content, const QByteArray& digest = {});

    quint16 port() const { return m_port; }
    quint16 plainPort() const { return m_plainPort; }
    // "https://127.0.0.1:<port>/<store>/".
    QString url(const QString& store = QStringLiteral("store")) const;
    // The certificate, to be the agent's CaFile.
    QString caFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    static QByteArray token() { return "t0k3n-for-the-test"; }

    // The requests served so far, one line each: "<uri> <status> <range>",
    // the range "-" when none was asked.
    QList<QByteArray> requests() const;

    static QByteArray sha256(const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    quint16 m_plainPort = 0;
    QProcess m_nginx;
};

} // namespace quorvel::test

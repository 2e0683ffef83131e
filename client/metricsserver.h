#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;

namespace quorvel
{

class BoundedTcpServer;
class ProfileFile;

// What one connection to the metrics server may take.
struct MetricsServerBounds {
    // A scrape's request is a few hundred bytes of head and no body.
    qint64 maxRequestBytes = 16 * 1024;
    int requestMs = 5000;
    // Prometheus keeps its connection between scrapes (every 15 to 60 s).
    int idleMs = 120000;
    int maxConnections = 16;
};

// The console's figures over HTTP for Prometheus: answers GET /metrics with
// what `render` gives (the text format, version 0.0.4), any other method on
// it with 405 and any other path with 404.
//
// The HTTP itself is Qt HTTP Server's, which reads whatever a client sends
// and waits as long as it likes. In front of it every connection is held
// to bounds of its own (see Bounds): a request (from its first byte to the
// answer) may bring at most maxRequestBytes and take at most requestMs; an
// idle connection is closed after idleMs; at most maxConnections are served
// at once, and a connection past them is closed at once. A client that
// trickles a request or sends a huge one loses its connection, and the
// scrapes of others go on.
class MetricsServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Bounds = MetricsServerBounds;

    static constexpr quint16 DefaultPort = 9464;

    // [Metrics] Listen of quorvel.ini: "address:port" ("127.0.0.1:9464",
    // "[::1]:9464", "0.0.0.0:9464"). std::nullopt when the key is absent or
    // empty (nothing is served); `error` says why a value is not one.
    struct Listen {
        QHostAddress address;
        quint16 port = DefaultPort;
    };
    static std::optional<Listen> parseListen(const QString& text, QString* error);
    static QString listenKey(const ProfileFile& ini);

    explicit MetricsServer(std::function<QByteArray()> render, Bounds bounds = {},
                           QObject* parent = nullptr);
    ~MetricsServer() override;

    // false, with `error`, when the address cannot be listened on.
    bool listen(const Listen& where, QString* error);
    quint16 port() const;
    // Connections open now.
    int connectionCount() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::function<QByteArray()> m_render;
    BoundedTcpServer* m_tcp = nullptr;
};

} // namespace quorvel

#include "client/metricsserver.h"

#include "core/profilefile.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

namespace quorvel
{

// Holds one connection to the server's bounds; a child of its socket, so it
// goes with it.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket* socket, const MetricsServer::Bounds& bounds, int& open)
        : QObject(socket), m_socket(socket), m_bounds(bounds), m_open(open)
    {
        ++m_open;
        // The socket takes no more from the system than a request may hold,
        // whoever reads it.
        socket->setReadBufferSize(bounds.maxRequestBytes);
        m_request.setSingleShot(true);
        m_idle.setSingleShot(true);
        connect(&m_request, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        // Connected before the HTTP server's own handlers, so it sees the
        // bytes first.
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::received);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                answered();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_idle.start(bounds.idleMs);
    }
    ~ConnectionGuard() override { --m_open; }

private:
    void received()
    {
        // What is unread now: the HTTP server reads all there is each time,
        // so this is what came since; were it not to, this counts bytes
        // twice and the bound only comes sooner.
        m_received += m_socket->bytesAvailable();
        if (m_received > m_bounds.maxRequestBytes) {
            m_socket->abort();
            return;
        }
        m_idle.stop();
        if (!m_request.isActive())
            m_request.start(m_bounds.requestMs);
    }
    void answered()
    {
        m_received = 0;
        m_request.stop();
        m_idle.start(m_bounds.idleMs);
    }

    QTcpSocket* m_socket;
    const MetricsServer::Bounds m_bounds;
    int& m_open;
    qint64 m_received = 0;
    QTimer m_request;
    QTimer m_idle;
};

// The listening socket in front of the HTTP server: every connection it
// hands on carries its guard, and those past the bound are closed at once.
class BoundedTcpServer : public QTcpServer
{
public:
    BoundedTcpServer(const MetricsServer::Bounds& bounds, QObject* parent)
        : QTcpServer(parent), m_bounds(bounds)
    {
    }
    int open() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_open >= m_bounds.maxConnections) {
            ::close(int(descriptor));
            return;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(int(descriptor));
            return;
        }
        new ConnectionGuard(socket, m_bounds, m_open);
        addPendingConnection(socket);
    }

private:
    const MetricsServer::Bounds m_bounds;
    int m_open = 0;
};

std::optional<MetricsServer::Listen> MetricsServer::parseListen(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Listen> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString value = text.trimmed();
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon <= 0)
        return fail(QStringLiteral("[Metrics] Listen=%1 is not address:port").arg(value));
    QString host = value.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return fail(
            QStringLiteral("[Metrics] Listen=%1: an IPv6 address goes in brackets").arg(value));
    bool ok = false;
    const uint port = value.mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return fail(QStringLiteral("[Metrics] Listen=%1: not a port").arg(value));
    Listen listen;
    listen.port = quint16(port);
    if (host == u"localhost")
        listen.address = QHostAddress(QHostAddress::LocalHost);
    else if (!listen.address.setAddress(host))
        return fail(QStringLiteral("[Metrics] Listen=%1: not an IP address").arg(value));
    return listen;
}

QString MetricsServer::listenKey(const ProfileFile& ini)
{
    return ini.readString(u"Metrics", u"Listen", QString()).trimmed();
}

MetricsServer::MetricsServer(std::function<QByteArray()> render, Bounds bounds, QObject* parent)
    : QAbstractHttpServer(parent), m_render(std::move(render)),
      m_tcp(new BoundedTcpServer(bounds, this))
{
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const Listen& where, QString* error)
{
    if (!m_tcp->listen(where.address, where.port)) {
        if (error)
            *error = m_tcp->errorString();
        return false;
    }
    bind(m_tcp);
    return true;
}

quint16 MetricsServer::port() const
{
    return m_tcp->isListening() ? m_tcp->serverPort() : 0;
}

int MetricsServer::connectionCount() const
{
    return m_tcp->open();
}

bool MetricsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (request.url().path() != u"/metrics")
        return false;
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write({{"Allow", "GET"}}, QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    responder.write(m_render(), "text/plain; version=0.0.4; charset=utf-8");
    return true;
}

void MetricsServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace quorvel

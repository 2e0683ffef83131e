/*
 * Serves published pages, folders and single files over HTTP on the loopback address, each below a
 * path prefix made from a random value chosen per server. The publish methods fill three tables
 * (pages held in memory, folder roots, numbered files) and return the URL, and withdraw removes a
 * page or file entry again. Each accepted socket gets an idle timer and a readyRead handler that
 * gathers the request head. respond then checks the method, resolve maps the path to a page body
 * or a disk path, and the answer is written in one piece or streamed from the file. Each answer
 * closes the connection.
 */
#include "playback/web/localfileserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quorvel
{
namespace
{

// A head that grows past this without its blank line is answered with 400.
constexpr qsizetype MaxRequestHead = 16 * 1024;
// streamFile reads the file in pieces of this size and keeps only about this much queued in the
// socket.
constexpr qint64 ChunkSize = 256 * 1024;
// Only our own pages talk to it: a few connections at a time, and none that
// sits idle.
constexpr int MaxConnections = 32;
// The idle timer is restarted by each read and write, so only a connection that is silent this
// long is aborted.
constexpr int IdleMs = 10000;

// Picks the type by the lower-cased suffix, so "Clip.SWF" gets the Flash type; an unknown suffix
// gets the generic binary type.
QByteArray contentType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"html")
        return "text/html; charset=utf-8";
    if (suffix == u"js")
        return "text/javascript";
    if (suffix == u"wasm")
        return "application/wasm"; // WebAssembly streaming compiles only this
    if (suffix == u"swf")
        return "application/x-shockwave-flash";
    if (suffix == u"json")
        return "application/json";
    return "application/octet-stream";
}

QByteArray statusLine(int code)
{
    switch (code) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 400:
        return "HTTP/1.1 400 Bad Request\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    default:
        // The callers pass only 200, 400, 404 and 405, so the default stands for 405.
        return "HTTP/1.1 405 Method Not Allowed\r\n";
    }
}

void sendError(QTcpSocket* socket, int code)
{
    socket->write(statusLine(code) +
                  "Content-Length: 0\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n");
    socket->disconnectFromHost();
}

// Streams a file in chunks as the socket drains, so a large clip is never
// held in memory at once.
void streamFile(QTcpSocket* socket, QFile* file)
{
    // Parenting ties the file to the socket: when the socket is deleted after it disconnects, the
    // file and the pump connection go with it.
    file->setParent(socket);
    auto pump = [socket, file] {
        // Writes only while the backlog is under ChunkSize: with 100 KB pending it adds one 256 KB
        // chunk and stops until the next bytesWritten.
        while (socket->bytesToWrite() < ChunkSize && !file->atEnd()) {
            const QByteArray chunk = file->read(ChunkSize);
            if (chunk.isEmpty())
                break;
            socket->write(chunk);
        }
        // Closes only once the file is fully read and the socket's buffer is empty, so the last
        // chunk is not cut off.
        if (file->atEnd() && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, file, pump);
    // Sends the first chunks; without this call nothing is written, so bytesWritten would never
    // fire.
    pump();
}

} // namespace

LocalFileServer* LocalFileServer::instance()
{
    // QPointer becomes null if the server is destroyed, so the next call makes a new one, parented
    // to the application object.
    static QPointer<LocalFileServer> server;
    if (!server)
        server = new LocalFileServer(QCoreApplication::instance());
    return server;
}

LocalFileServer::LocalFileServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // number() drops leading zeros, so the prefix is at most 32 hexadecimal digits and may be
    // shorter.
    m_secret = QString::number(a, 16) + QString::number(b, 16);
    // Port 0 lets the system choose a free port. On failure the reason is kept for errorString and
    // isListening stays false.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        m_error = m_server->errorString();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so all of them are
        // taken.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

bool LocalFileServer::isListening() const
{
    return m_server->isListening();
}

QUrl LocalFileServer::urlFor(const QString& relative) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(u'/' + m_secret + u'/' + relative);
    return url;
}

QUrl LocalFileServer::publishPage(const QString& name, const QByteArray& html)
{
    // Publishing under a name already in use replaces the earlier page.
    m_pages.insert(name, html);
    return urlFor(name);
}

QUrl LocalFileServer::publishFolder(const QString& name, const QString& folder)
{
    // Stored cleaned and absolute, because resolve's prefix test compares against exactly this
    // string.
    m_folders.insert(name, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    return urlFor(name + u'/');
}

QUrl LocalFileServer::publishFile(const QString& path)
{
    // Keys "f/1", "f/2" and so on never repeat, so publishing one path twice gives two addresses,
    // and withdrawing one leaves the other.
    const QString key = QStringLiteral("f/%1").arg(m_nextFile++);
    m_files.insert(key, QFileInfo(path).absoluteFilePath());
    return urlFor(key + u'/' + QFileInfo(path).fileName());
}

void LocalFileServer::withdraw(const QUrl& url)
{
    const QString prefix = u'/' + m_secret + u'/';
    const QString path = url.path();
    if (!path.startsWith(prefix))
        return;
    const QString relative = path.mid(prefix.size());
    const QStringList parts = relative.split(u'/');
    // "f/7/clip.swf" is removed by its key "f/7"; anything else is taken as a page name. Published
    // folders are never withdrawn here.
    if (parts.size() >= 2 && parts[0] == u"f")
        m_files.remove(parts[0] + u'/' + parts[1]);
    else
        m_pages.remove(relative);
}

QString LocalFileServer::resolve(const QString& path, QByteArray* inMemory) const
{
    const QString prefix = u'/' + m_secret + u'/';
    if (!path.startsWith(prefix))
        return {};
    const QString relative = path.mid(prefix.size());
    // The whole relative path is looked up as a page first, so a page wins over a folder file with
    // the same path.
    if (auto page = m_pages.constFind(relative); page != m_pages.constEnd()) {
        *inMemory = *page;
        return relative;
    }
    const QStringList parts = relative.split(u'/');
    // A file address has exactly three parts: "f", the number and a name. The name is not checked.
    if (parts.size() == 3 && parts[0] == u"f")
        return m_files.value(parts[0] + u'/' + parts[1]);
    if (parts.size() >= 2) {
        const QString folder = m_folders.value(parts[0]);
        if (folder.isEmpty())
            return {};
        // With a folder at /opt/ruffle, the address "ruffle/" splits into "ruffle" and "" and
        // cleans to "/opt/ruffle". That fails the test below, so the folder itself gives 404.
        const QString file = QDir::cleanPath(folder + u'/' + parts.mid(1).join(u'/'));
        // No way out of the published folder.
        if (!file.startsWith(folder + u'/'))
            return {};
        return file;
    }
    return {};
}

void LocalFileServer::serve(QTcpSocket* socket)
{
    // Over the limit, the socket is dropped without any answer.
    if (m_connections >= MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connections;
    // The count drops whenever the socket is destroyed, whatever ended it.
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(IdleMs);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();
    // The head buffer lives as long as the socket; it is deleted in the socket's destroyed
    // handler.
    auto* head = new QByteArray;
    connect(socket, &QObject::destroyed, socket, [head] { delete head; });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        // Once a request has been taken, head is set back to a null array and the socket is marked
        // answered, so any later bytes are read and thrown away.
        if (head->isNull() && socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        head->append(socket->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) {
            if (head->size() > MaxRequestHead) {
                socket->setProperty("answered", true);
                *head = QByteArray();
                sendError(socket, 400);
            }
            return;
        }
        // Only the request line is used; the header fields are ignored.
        const QByteArray requestLine = head->left(head->indexOf("\r\n"));
        *head = QByteArray();
        socket->setProperty("answered", true);
        const QList<QByteArray> words = requestLine.split(' ');
        // "GET /x/flash.html HTTP/1.1" gives three words; "HTTP/2", or a line without a version,
        // is answered with 400.
        if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
            sendError(socket, 400);
            return;
        }
        respond(socket, words[0], words[1]);
    });
}

void LocalFileServer::respond(QTcpSocket* socket, const QByteArray& method,
                              const QByteArray& target)
{
    if (method != "GET" && method != "HEAD") {
        sendError(socket, 405);
        return;
    }
    QByteArray path = target;
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    QByteArray inMemory;
    // The path is percent-decoded before resolve, so an encoded ".." is folded by cleanPath like a
    // plain one.
    const QString resolved = resolve(QUrl::fromPercentEncoding(path), &inMemory);
    if (resolved.isEmpty()) {
        sendError(socket, 404);
        return;
    }
    QByteArray header = statusLine(200) + "Content-Type: " + contentType(resolved) +
                        "\r\nConnection: close\r\nCache-Control: no-store\r\n";
    // resolve fills inMemory only for a page, so a null array means a disk file.
    if (!inMemory.isNull()) {
        socket->write(header + "Content-Length: " + QByteArray::number(inMemory.size()) +
                      "\r\n\r\n");
        if (method == "GET")
            socket->write(inMemory);
        socket->disconnectFromHost();
        return;
    }
    auto* file = new QFile(resolved);
    // A folder or a file that cannot be opened gives 404, the same as a name that is not
    // published.
    if (!QFileInfo(resolved).isFile() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        sendError(socket, 404);
        return;
    }
    socket->write(header + "Content-Length: " + QByteArray::number(file->size()) + "\r\n\r\n");
    // HEAD gets the file's real Content-Length but no body.
    if (method == "HEAD") {
        delete file;
        socket->disconnectFromHost();
        return;
    }
    streamFile(socket, file);
}

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace quorvel
{

// A web server on 127.0.0.1 that hands the player pages their own files:
// Ruffle's scripts and WebAssembly and the clips being played. Chromium's
// fetch() reads neither file: URLs nor custom schemes in this Qt, and Ruffle
// fetches everything it loads.
//
// Only what was published is served, below a random path that other local
// users cannot guess; every request other than GET or HEAD of such a path is
// refused. One server per process, on the thread that made it.
class LocalFileServer : public QObject
{
    Q_OBJECT
public:
    static LocalFileServer* instance();

    bool isListening() const;
    QString errorString() const { return m_error; }

    // A page held in memory, under `name` ("flash.html").
    QUrl publishPage(const QString& name, const QByteArray& html);
    // Every file below `folder`, under `name`/ ("ruffle/ruffle.js").
    QUrl publishFolder(const QString& name, const QString& folder);
    // One file; each call gives a new address, ending in the file's name.
    QUrl publishFile(const QString& path);
    void withdraw(const QUrl& url);

private:
    explicit LocalFileServer(QObject* parent);
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& method, const QByteArray& path);
    QString resolve(const QString& path, QByteArray* inMemory) const;
    QUrl urlFor(const QString& relative) const;

    QTcpServer* m_server = nullptr;
    QString m_error;
    QString m_secret;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, QString> m_folders;
    QHash<QString, QString> m_files; // "f/<n>" -> path
    int m_nextFile = 1;
    int m_connections = 0;
};

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace quorvel::test
{

class ThreadedListener;

// A scripted stand-in for an agent that takes several requests on one
// connection, as the real one does, on a loopback address of the test's
// choice. Every request line gets what the script returns for it, written
// as it is (CR LF included); an empty answer sends nothing, as an agent
// does for a request it does not know. A script that answers nothing at
// all makes a silent peer: it takes connections and never replies. Each
// connection is served on a thread of its own until the client closes it.
class LineAgent
{
public:
    using Script = std::function<QByteArray(const QByteArray& line)>;

    // Port 0 takes a free port; `error` receives why listening failed (port()
    // is then 0).
    LineAgent(const QString& address, quint16 port, Script script, QString* error = nullptr);
    ~LineAgent();
    LineAgent(const LineAgent&) = delete;
    LineAgent& operator=(const LineAgent&) = delete;

    quint16 port() const;
    QString address() const { return m_address; }
    void setScript(Script script);
    // Every request line received, in order.
    QList<QByteArray> requests() const;
    void clearRequests();

    static QByteArray line(const QByteArray& text) { return text + "\r\n"; }

private:
    void serve(int fd, const std::atomic<bool>& stopping);
    QByteArray answer(const QByteArray& line);

    QString m_address;
    mutable QMutex m_mutex;
    Script m_script;
    QList<QByteArray> m_requests;
    std::unique_ptr<ThreadedListener> m_listener; // last: its threads use the rest
};

} // namespace quorvel::test

/*
 * Serves loopback TCP connections on a background thread. For each connection it reads up to the
 * client's first newline, sends a fixed head, then sends parts numbered from 0 until the client
 * closes, the run time ends or the destructor stops it. Atomic members carry the connection state
 * and an ended count from that thread to the test thread. recordLine builds a dated record that
 * callers can hand out as a part.
 */
#include "tests/terminals/streamingpeer.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvel::test
{

QByteArray recordLine(qint64 n)
{
    const QByteArray day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    return "\"" + day + " 00:00:01\",\"" + day + " 00:00:02\",shop,1,2,clip" +
           QByteArray::number(n) + ".mp4,played,\"\"\r\n";
}

StreamingPeer::StreamingPeer(QByteArray head, Part part, int pauseMs, int forMs)
    : m_head(std::move(head)), m_part(std::move(part)), m_pauseMs(pauseMs), m_forMs(forMs)
{
    // The constructor waits on this until the thread has bound port 0 to a free port and stored
    // it, so port() is never read as 0.
    QSemaphore listening;
    m_thread = std::thread([this, &listening] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        listening.release();
        while (!m_stop) {
            // The 50 ms waits let the thread see m_stop soon after the destructor sets it, so the
            // destructor's join returns.
            if (!server.waitForNewConnection(50))
                continue;
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                m_connected = true;
                m_clientLeft = false;
                auto open = [&] { return socket->state() == QAbstractSocket::ConnectedState; };
                QByteArray received;
                while (!m_stop && open() && !received.contains('\n')) {
                    socket->waitForReadyRead(50);
                    received += socket->readAll();
                }
                socket->write(m_head);
                const QDeadlineTimer until(m_forMs);
                for (qint64 n = 0; !m_stop && open() && !until.hasExpired(); ++n) {
                    socket->write(m_part(n));
                    // Kept to about a megabyte in flight, so that a client
                    // that stops reading is seen.
                    while (!m_stop && open() && socket->bytesToWrite() > (1 << 20))
                        socket->waitForBytesWritten(50);
                    if (m_pauseMs > 0) {
                        QDeadlineTimer pause(m_pauseMs);
                        while (!m_stop && open() && !pause.hasExpired()) {
                            socket->waitForBytesWritten(10);
                            // Waits at most 50 ms, and only 1 ms once the pause is nearly over;
                            // any incoming bytes are read and dropped.
                            socket->waitForReadyRead(
                                int(qMin<qint64>(50, pause.remainingTime() + 1)));
                            socket->readAll();
                        }
                    } else {
                        socket->waitForBytesWritten(0);
                        socket->readAll();
                    }
                }
                // True only when the socket closed by itself. With forMs 120000, a client that
                // closes after 2 s sets it, while an expired run or a stop clears it.
                m_clientLeft = !open() && !m_stop && !until.hasExpired();
                m_connected = false;
                ++m_ended;
                delete socket;
            }
        }
    });
    listening.acquire();
}

StreamingPeer::~StreamingPeer()
{
    m_stop = true;
    m_thread.join();
}

bool StreamingPeer::waitForEnded(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_ended < count) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace quorvel::test

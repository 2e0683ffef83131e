// The console's /metrics: the fleet in the Prometheus text format, served
// over HTTP to well-behaved and ill-behaved clients on loopback.

#include "client/fleetmetrics.h"
#include "client/metricsserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

// Runs `client` on a thread of its own while this thread serves, for up to
// 30 s.
template <typename Client> auto served(Client client)
{
    // std::launch::async forces a real thread. The client can then block on its socket while this
    // thread pumps the events the server needs.
    auto done = std::async(std::launch::async, client);
    const QDeadlineTimer deadline(30000);
    // Polls the future with a zero wait and processes events for up to 10 ms on each pass.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Past the deadline, get() still waits for the client; the client's own socket timeouts bound
    // that wait.
    return done.get();
}

// Sends `request` and reads until the server closes or 10 s pass.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // This marker text fails every status check the callers make.
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    const QDeadlineTimer deadline(10000);
    // The loop also ends when the server closes the connection, which is how replies without a
    // length end.
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
        // The head says how long the body is.
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        // Lower-casing makes the header search case-blind. The appended CR LF gives the last
        // header line an end for the search below.
        const QByteArray head = reply.left(headEnd).toLower() + "\r\n";
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". For example, "content-length: 12\r\n" yields "
        // 12", trimmed to 12. With no such header the length is 0, so the reply counts as complete
        // as soon as the head is in.
        const qint64 length =
            at < 0 ? 0
                   : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // This is the body received so far: everything after the head and its 4-byte blank line.
        if (reply.size() - headEnd - 4 >= length)
            break;
    }
    // The last readAll picks up bytes that arrived after the final loop pass.
    return reply + socket.readAll();
}

QByteArray bodyOf(const QByteArray& reply)
{
    // Without a blank line, indexOf gives -1, so this returns everything from index 3 on.
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

FleetMetrics sampleFleet()
{
    // With five rows and only T03 offline, the expected totals count rows, so both T01 rows are
    // among the online 4. The per-terminal series for T01 appears only once.
    FleetMetrics fleet;
    fleet.terminals = {{u"T01"_qs, u"10.0.0.1"_qs, true, true, false, false},
                       {u"T02"_qs, u"10.0.0.2"_qs, true, false, true, true},
                       {u"T03"_qs, u"mqtt:T03"_qs, false, false, false, true},
                       // Ids are what operators typed: quotes, backslashes, breaks.
                       {u"大厅 \"A\"\\\n2"_qs, u"10.0.0.4"_qs, true, true, false, false},
                       // The same row twice is one series.
                       {u"T01"_qs, u"10.0.0.1"_qs, true, true, false, false}};
    fleet.openAlerts = {1, 0, 1, 0, 0};
    // Two round runs give rounds_total 2.
    fleet.addRoundRun({}, {2, 1, 1, 0, 0});
    fleet.addRoundRun({2, 1, 1, 0, 0}, {3, 0, 1, 0, 0}); // a retry of the two
    // Expected as quorvel_console_broker_connected 0.
    fleet.brokerConnected = false;
    return fleet;
}

TEST(ConsoleMetrics, TheFleetInTheTextFormatPassesPromtool)
{
    const QByteArray text = sampleFleet().render();
    for (const char* line :
         {"quorvel_console_terminals{state=\"online\"} 4\n",
          "quorvel_console_terminals{state=\"offline\"} 1\n",
          "quorvel_console_terminals{state=\"playing\"} 3\n",
          "quorvel_console_terminals{state=\"screen_off\"} 1\n",
          "quorvel_console_terminals_alerting 2\n",
          "quorvel_console_alerts_open{rule=\"offline\"} 1\n",
          "quorvel_console_alerts_open{rule=\"lowdisk\"} 1\n", "quorvel_console_rounds_total 2\n",
          "quorvel_console_round_terminals_total{result=\"succeeded\"} 3\n",
          "quorvel_console_round_terminals_total{result=\"failed\"} 1\n",
          "quorvel_console_round_terminals_total{result=\"offline\"} 2\n",
          "quorvel_console_broker_connected 0\n",
          "quorvel_console_terminal_up{terminal=\"T03\",address=\"mqtt:T03\"} 0\n",
          "quorvel_console_terminal_playing{terminal=\"T01\",address=\"10.0.0.1\"} 1\n",
          "quorvel_console_terminal_up{terminal=\"大厅 \\\"A\\\"\\\\\\n2\",address=\"10.0.0.4\"} "
          "1\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // The repeated T01 row must not yield a second terminal_up series, which promtool would also
    // reject.
    EXPECT_EQ(text.count("quorvel_console_terminal_up{terminal=\"T01\""), 1);

    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    // promtool has to be on PATH; without it the test stops here rather than passing.
    ASSERT_TRUE(promtool.waitForStarted()) << "promtool (Debian package prometheus) is missing";
    promtool.write(text);
    // Closing stdin gives promtool end of input, so it checks the whole text and exits.
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString();
    // Any output, even a warning with exit code 0, fails the test.
    EXPECT_EQ(promtool.readAllStandardOutput() + promtool.readAllStandardError(), QByteArray());
}

TEST(ConsoleMetrics, ListenTakesAnAddressAndAPort)
{
    const struct {
        const char* text;
        const char* address; // nullptr: refused
        quint16 port;
    } cases[] = {{"127.0.0.1:9464", "127.0.0.1", 9464},
                 {"[::1]:9100", "::1", 9100},
                 {"0.0.0.0:80", "0.0.0.0", 80},
                 {"localhost:9464", "127.0.0.1", 9464},
                 {"127.0.0.1", nullptr, 0},
                 {"127.0.0.1:0", nullptr, 0},
                 {"127.0.0.1:70000", nullptr, 0},
                 {"::1:9464", nullptr, 0},
                 {"shop-pc:9464", nullptr, 0}};
    for (const auto& c : cases) {
        QString error;
        const auto listen = MetricsServer::parseListen(QString::fromLatin1(c.text), &error);
        if (!c.address) {
            EXPECT_FALSE(listen) << c.text;
            // A refusal must also say why.
            EXPECT_FALSE(error.isEmpty()) << c.text;
            continue;
        }
        ASSERT_TRUE(listen) << c.text << ": " << error.toStdString();
        EXPECT_EQ(listen->address, QHostAddress(QString::fromLatin1(c.address))) << c.text;
        EXPECT_EQ(listen->port, c.port) << c.text;
    }
}

class MetricsServerTest : public ::testing::Test
{
protected:
    void start(MetricsServer::Bounds bounds = {})
    {
        // The callback returns m_text when it is called, so the body is whatever m_text holds at
        // that moment.
        m_server = std::make_unique<MetricsServer>([this] { return m_text; }, bounds);
        QString error;
        // Port 0 lets the system pick a free port, which port() then reports.
        ASSERT_TRUE(m_server->listen({QHostAddress(QHostAddress::LocalHost), 0}, &error))
            << error.toStdString();
        // listen() with port 0 is for tests only: the key always names one.
        m_port = m_server->port();
        ASSERT_NE(m_port, 0);
    }
    QByteArray m_text = sampleFleet().render();
    std::unique_ptr<MetricsServer> m_server;
    quint16 m_port = 0;
};

TEST_F(MetricsServerTest, OnlyGetMetricsIsAnswered)
{
    start();
    // Only GET on exactly /metrics is answered; a query string is ignored. Other methods on that
    // path get 405, and other paths, including a traversal, get 404.
    const struct {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 405"},
        {"DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
        {"GET /metrics/../etc HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh connection, which the server closes or which ends once
        // Content-Length is met.
        const QByteArray reply = served([&] { return exchange(m_port, c.request); });
        EXPECT_TRUE(reply.startsWith(c.status)) << c.request.toStdString() << "\n"
                                                << reply.toStdString();
        if (c.status.endsWith("200")) {
            // Checked case-blind, because exchange lower-cases nothing but header names may come
            // in any case.
            EXPECT_TRUE(reply.toLower().contains("content-type: text/plain; version=0.0.4"))
                << reply.toStdString();
            EXPECT_EQ(bodyOf(reply), m_text);
        } else {
            // Error replies must not carry any of the metrics.
            EXPECT_FALSE(reply.contains("quorvel_console")) << c.request.toStdString();
        }
    }
}

// A client that trickles its request, one that sends a request of a
// gigabyte and one past the bound on connections each lose their
// connection, and the next scrape is answered.
TEST_F(MetricsServerTest, BadClientsAreCutOffAndScrapesGoOn)
{
    MetricsServer::Bounds bounds;
    // At 300 ms per request and two connections, both limits are hit quickly and stay far below
    // the client waits of up to 10 s.
    bounds.requestMs = 300;
    bounds.maxConnections = 2;
    start(bounds);

    // Trickled: half a request, then nothing; the bound is 300 ms, 10 s
    // are waited for.
    const bool trickleCut = served([port = m_port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("GET /met");
        socket.waitForBytesWritten(5000);
        // waitForReadyRead returns false both on timeout and on disconnect. The state check shows
        // it was the server closing, with no bytes sent.
        return !socket.waitForReadyRead(10000) &&
               socket.state() == QAbstractSocket::UnconnectedState && socket.readAll().isEmpty();
    });
    EXPECT_TRUE(trickleCut);

    // A gigabyte announced and sent: cut off long before it is all there.
    const qint64 sentBeforeCut = served([port = m_port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            return qint64(-1);
        // 1073741824 is exactly 1 << 30, the total the loop below tries to send.
        socket.write("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n");
        const QByteArray block(64 * 1024, 'x');
        qint64 sent = 0;
        // Writes 64 KiB blocks until the whole gigabyte is out or the server drops the connection.
        // `sent` counts only blocks whose write was flushed.
        while (sent < (1LL << 30) && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.write(block) < 0)
                break;
            if (!socket.waitForBytesWritten(5000))
                break;
            sent += block.size();
        }
        return sent;
    });
    // -1 would mean the connection was never made.
    EXPECT_GE(sentBeforeCut, 0);
    // What the system's socket buffers hold besides the bound: a few MB.
    EXPECT_LT(sentBeforeCut, 64LL * 1024 * 1024);

    // Two idle connections fill the bound; a third is closed at once.
    const bool thirdClosed = served([port = m_port] {
        QTcpSocket first, second, third;
        for (QTcpSocket* socket : {&first, &second}) {
            socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            if (!socket->waitForConnected(5000))
                return false;
        }
        // Gives the server time to accept both sockets and count them before the third one
        // arrives.
        QThread::msleep(200); // both taken by the server
        third.connectToHost(QStringLiteral("127.0.0.1"), port);
        // The TCP connect can succeed before the server closes the socket, so its result is not
        // required. Only the silence checked below counts.
        third.waitForConnected(5000);
        third.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        third.waitForBytesWritten(1000);
        return !third.waitForReadyRead(10000) && third.readAll().isEmpty();
    });
    EXPECT_TRUE(thirdClosed);

    // Every one of them is gone again, and a scrape is answered.
    const QDeadlineTimer deadline(10000);
    // When the lambda returned, its sockets were destroyed. The server's count falls only as this
    // thread's event loop handles the closes.
    while (m_server->connectionCount() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(m_server->connectionCount(), 0);
    const QByteArray reply =
        served([this] { return exchange(m_port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"); });
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
    EXPECT_EQ(bodyOf(reply), m_text);
}

} // namespace
} // namespace quorvel::test

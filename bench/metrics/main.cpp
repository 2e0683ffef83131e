// The console's /metrics for a fleet of N terminals (2,000 by default): the
// list, its alerts and the round counters are what the console holds; each
// scrape builds the figures from them and writes the text, as the console
// does, and a client on loopback times whole scrapes (connection, request,
// reply) one after another. Prints the size of the reply, the series per
// terminal and the median, 95th percentile and slowest scrape.
//
//   metrics_bench [--terminals N] [--scrapes S]

#include "client/alertengine.h"
#include "client/fleetmetrics.h"
#include "client/metricsserver.h"
#include "client/termlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <future>

using namespace quorvel;

namespace
{

int intArgument(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

// One scrape over a connection of its own: milliseconds, or -1.
double scrape(quint16 port, QByteArray* body)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
    QByteArray reply;
    qint64 length = -1;
    qsizetype headEnd = -1;
    while (socket.waitForReadyRead(5000)) {
        reply += socket.readAll();
        if (headEnd < 0 && (headEnd = reply.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = reply.left(headEnd).toLower();
            const qsizetype at = head.indexOf("content-length:");
            length = head.mid(at + 15, head.indexOf('\n', at) - at - 15).trimmed().toLongLong();
        }
        if (headEnd >= 0 && reply.size() - headEnd - 4 >= length)
            break;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (body)
        *body = reply.mid(headEnd + 4);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = std::max(1, intArgument(arguments, QStringLiteral("--terminals"), 2000));
    const int scrapes = std::max(1, intArgument(arguments, QStringLiteral("--scrapes"), 200));

    // A fleet of many shops: most terminals play, a few are off line, some
    // with alerts.
    TermList list;
    std::vector<TermList::Key> keys;
    for (int i = 0; i < count; ++i) {
        TermItem item;
        item.ID = QStringLiteral("SHOP-%1-%2").arg(i / 20, 3, 10, QLatin1Char('0')).arg(i % 20);
        item.IP = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        keys.push_back(list.append(item));
    }
    QList<TerminalObservation> pass;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const bool online = i % 50 != 0;
        list.setHelloReply(keys[size_t(i)], list.item(keys[size_t(i)])->IP, online,
                           i % 7 == 0 ? QStringLiteral("STB") : QStringLiteral("WKG"));
        pass.append({keys[size_t(i)],
                     list.item(keys[size_t(i)])->ID,
                     list.item(keys[size_t(i)])->IP,
                     online,
                     std::nullopt,
                     now,
                     {}});
    }
    AlertRules rules;
    rules.offlineMinutes = 0;
    AlertEngine alerts;
    alerts.setRules(rules);
    alerts.observe(pass, now);

    FleetMetrics rounds;
    rounds.addRoundRun({}, {count - count / 50, 0, count / 50, 0, 0});
    MetricsServer server([&] {
        FleetMetrics fleet = rounds;
        fleet.takeFleet(list, alerts);
        return fleet.render();
    });
    QString error;
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0}, &error)) {
        std::fprintf(stderr, "metrics_bench: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = server.port();

    auto done = std::async(std::launch::async, [port, scrapes] {
        std::vector<double> times;
        QByteArray body;
        scrape(port, &body); // the first one warms the caches
        for (int i = 0; i < scrapes; ++i)
            times.push_back(scrape(port, nullptr));
        return std::make_pair(times, body);
    });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto [times, body] = done.get();
    if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
        std::fprintf(stderr, "metrics_bench: a scrape failed\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    const qsizetype perTerminal =
        body.count("{terminal=\"SHOP-000-1\","); // the series of one terminal
    std::printf("terminals %d, reply %lld bytes, %lld lines, series per terminal %lld\n", count,
                qint64(body.size()), qint64(body.count('\n')), qint64(perTerminal));
    std::printf("scrapes %d: median %.2f ms, 95th %.2f ms, slowest %.2f ms\n", scrapes,
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
    return 0;
}

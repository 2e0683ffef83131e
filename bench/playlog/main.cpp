// playlog_bench: the terminal's play record at a busy terminal's rate.
//
// 1. Writes a week of records with PlayLogFolder::append, as the players
//    do (one open, one write, one close per record): 8 windows, one entry
//    every 5 s each, 967 680 lines. Prints the CPU time per append and what
//    that rate costs the players as a share of one core.
// 2. Serves the folder with the agent's real command server on loopback and
//    asks it with the console's command client for one day ("LOG,since,
//    until") and for everything since the last day began ("LOG,since"), the
//    way "播放记录" and quorvelctl do. Prints the wall time of each.
//
//   playlog_bench [--days N] [--windows N] [--every SECONDS] [--keep]

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/agent/benchhost.h"
#include "client/commandclient.h"
#include "core/playlogfolder.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "platform/system/statvfsdiskspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace quorvel;

namespace {

// Sums the user and system CPU time this process has used so far. Seconds and microseconds are
// added separately and then joined, so the difference of two calls gives the CPU time spent
// between them.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Looks up an integer option given as "name value".
int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    // Only the first occurrence of name counts. If name is absent or is the last argument, the
    // fallback is returned. A value that is not a number parses to 0, which main then raises to 1
    // with std::max.
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int days = std::max(1, option(args, QStringLiteral("--days"), 7));
    const int windows = std::max(1, option(args, QStringLiteral("--windows"), 8));
    const int every = std::max(1, option(args, QStringLiteral("--every"), 5));

    QTemporaryDir dir;
    // With --keep the temporary folder and its day files stay on disk after the run.
    dir.setAutoRemove(!args.contains(QStringLiteral("--keep")));
    // The trailing slash is kept because besideRepository derives the play log folder from this
    // path.
    const QString repositoryPath = dir.path() + QStringLiteral("/Repositories/");
    QDir().mkpath(repositoryPath);
    const PlayLogFolder folder = PlayLogFolder::besideRepository(repositoryPath);

    // Step 1: the appends, a week back from today's midnight.
    const QDateTime first(QDate::currentDate().addDays(-days), QTime(0, 0));
    // Integer division: the defaults give 7 * 86400 / 5 = 120960 steps, and 8 windows make 967680
    // records; with --every 7 a week is 86400 steps.
    const qint64 steps = qint64(days) * 86400 / every;
    // Records cycle through these five sources. With (step + window) % 5, step 0 gives window 1
    // the second source and window 2 the third, so neighbouring windows differ.
    const QStringList sources{QStringLiteral("新品上市-春季促销.mp4"), QStringLiteral("品牌形象片.mp4"),
                              QStringLiteral("店内导购图.jpg"), QStringLiteral("https://example.com/menu"),
                              QStringLiteral("欢迎光临，本店今日特价商品请见二楼")};
    // The CPU clock and the wall clock both start after setup, so they cover only the append loop.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    qint64 lines = 0;
    for (qint64 step = 0; step < steps; ++step) {
        // Each step's records begin `every` seconds after the previous step's and last exactly
        // that long, so one window's records are back to back.
        const QDateTime begin = first.addSecs(step * every);
        for (int window = 1; window <= windows; ++window) {
            // Window 1 gets 0 in the fifth field and every other window gets 2; the last field is
            // left empty.
            const PlayRecord record{begin,
                                    begin.addSecs(every),
                                    QStringLiteral("商场一楼"),
                                    window,
                                    window == 1 ? 0 : 2,
                                    sources[(step + window) % sources.size()],
                                    QString::fromLatin1(PlayRecord::Played),
                                    {}};
            QString error;
            // The first failing append ends the run with exit code 1, and nothing is measured.
            if (!folder.append(record, &error)) {
                std::fprintf(stderr, "append: %s\n", qPrintable(error));
                return 1;
            }
            ++lines;
        }
    }
    const double cpu = cpuSeconds() - cpuBefore;
    // Divides by the records actually written. That count equals steps * windows, since any
    // failure returns early.
    const double perAppend = cpu / double(lines);
    qint64 bytes = 0;
    // Sums the size of every file in the play log folder, whatever day it belongs to.
    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("wrote %lld records in %d day files (%.1f MB) in %.1f s wall, %.1f s CPU\n",
                (long long)lines, days, double(bytes) / 1e6, double(wall.elapsed()) / 1000.0, cpu);
    // The share of one core is the CPU time per append times the appends per second. For example,
    // 20 us for 8 windows every 5 s gives 100 * 20e-6 * 8 / 5 = 0.0032 %.
    std::printf("one append: %.1f us CPU; %d windows at one entry every %d s: %.4f %% of a core\n",
                perAppend * 1e6, windows, every, 100.0 * perAppend * windows / every);

    // Step 2: the agent answers over loopback.
    StatvfsDiskSpace disk;
    Repository repository(repositoryPath, QString(), disk);
    RecordingSystemClock clock; // a benchmark never sets the machine's clock
    RecordingPowerControl power;
    SystemOperations system(clock, power);
    TCmdExecutor commands;
    // The command executor is switched off; the benchmark only sends LOG requests.
    commands.setEnabled(false);
    bench::BenchHost host;
    CommandServer server(repository, system, commands, host);
    // Port 0 lets the system pick a free loopback port, which is read back with server.port(). An
    // empty string means the server is listening.
    const QString error = server.listen(QStringLiteral("127.0.0.1"), 0);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "agent: %s\n", qPrintable(error));
        return 1;
    }
    ClientOptions options;
    options.port = server.port();
    // A long reply timeout lets a full day's reply, which holds hundreds of thousands of lines at
    // the defaults, finish without the client giving up.
    options.replyTimeoutMs = 60000;
    const CommandClient client(options);

    // Times GetPlayLog end to end: connecting, the agent reading its files, the transfer, and the
    // client turning the reply into records.
    auto ask = [&](const char* what, const PlayRecord::Range& range) {
        QList<PlayRecord> records;
        QElapsedTimer timer;
        timer.start();
        const CommandResult result = client.GetPlayLog(QStringLiteral("127.0.0.1"), range, records);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("LOG %-38s %s: %lld records in %.3f s\n", what,
                    result.succeeded() ? "LOK" : "failed", (long long)records.size(), seconds);
    };
    // The day in the middle of the written range, for example the fourth day when --days is 7. It
    // is a full day with no partial edges.
    const QDate middle = first.date().addDays(days / 2);
    // The agent alone: the whole reply's bytes, read as they come.
    auto raw = [&](const QDate& day) {
        // Bypasses the command client, so the time covers only the agent producing the reply and
        // the bytes crossing loopback, with no parsing.
        QTcpSocket socket;
        QElapsedTimer timer;
        timer.start();
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        // If no connection is made within 5 s, nothing is printed for this measurement.
        if (!socket.waitForConnected(5000))
            return;
        socket.write(PlayRecord::requestLine({QDateTime(day, QTime(0, 0)),
                                              QDateTime(day.addDays(1), QTime(0, 0))}) +
                     "\r\n");
        QByteArray reply;
        // Reads until the reply ends with the "\r\n.\r\n" terminator, or until 30 s pass without
        // new data. A stalled reply is still printed with the bytes received so far.
        while (!reply.endsWith("\r\n.\r\n") && socket.waitForReadyRead(30000))
            reply += socket.readAll();
        std::printf("LOG one day, the agent's reply as bytes     %.1f MB in %.3f s\n",
                    double(reply.size()) / 1e6, double(timer.nsecsElapsed()) / 1e9);
    };
    raw(middle);
    {
        QElapsedTimer timer;
        timer.start();
        // Times the folder read for one day directly, as the agent would do it, without the
        // network.
        const qsizetype found = folder.linesSince(QDateTime(middle, QTime(0, 0)),
                                                  QDateTime(middle.addDays(1), QTime(0, 0)))
                                    .size();
        std::printf("the agent reading one day's file:            %lld lines in %.3f s\n",
                    (long long)found, double(timer.nsecsElapsed()) / 1e9);
        // The same lines are read a second time without timing them, so the measurement below
        // covers only decoding and parsing.
        const QList<QByteArray> dayLines = folder.linesSince(QDateTime(middle, QTime(0, 0)),
                                                             QDateTime(middle.addDays(1), QTime(0, 0)));
        timer.restart();
        // The lines are decoded as GB18030 before parsing. One decoder is kept for all lines.
        QStringDecoder decoder("GB18030");
        qsizetype parsed = 0;
        for (const QByteArray& line : dayLines)
            parsed += PlayRecord::fromText(QString(decoder.decode(line))).has_value();
        std::printf("the console reading those lines as records:  %lld records in %.3f s\n",
                    (long long)parsed, double(timer.nsecsElapsed()) / 1e9);
    }
    ask("one day (since, until)", {QDateTime(middle, QTime(0, 0)),
                                   QDateTime(middle.addDays(1), QTime(0, 0))});
    // A range with an empty end is open: everything from the start of yesterday onward, sent as
    // the single-field "LOG,since" request.
    ask("since the last day began (since)", {QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)), {}});
    // Starts at midday of that same day, so about half a day's records come back.
    ask("since noon of the last day", {QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)), {}});
    server.close();
    return 0;
}

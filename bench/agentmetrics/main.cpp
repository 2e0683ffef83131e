// metrics_bench: what the terminal's figures for node_exporter cost.
//
// One pass is what the agent does every 15 s and at every change of state:
// read the new lines of the play record (a busy terminal: one record every
// 5 s on each window), the repository's volume and the clock's offset, make
// the text and replace the file in the textfile folder by a rename. Prints
// the CPU time of a pass, what the agent's pace costs as a share of one core
// (a pass every 15 s, and as many again for changes of state), and how many
// series a terminal has with a template of 1, 4 and 64 windows (the most a
// terminal plays).
//
//   metrics_bench [--passes N] [--windows N]

#include "agent/machinehealth.h"
#include "agent/metricsfile.h"
#include "agent/playlogtally.h"
#include "agent/terminalmetrics.h"
#include "core/playlogfolder.h"
#include "core/playrecord.h"
#include "core/playwindows.h"
#include "platform/system/statvfsdiskspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace quorvel;

namespace
{

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

TerminalMetrics fullTerminal(int windows)
{
    TerminalMetrics metrics;
    metrics.version = machinehealth::agentVersion();
    metrics.templateName = QStringLiteral("大厅");
    metrics.playersExpected = windows;
    metrics.playersRunning = windows;
    for (int window = 1; window <= windows; ++window) {
        metrics.restartsByWindow[window] = 1;
        metrics.skipsByWindow[window] = 1;
    }
    metrics.displayFailed = false;
    metrics.freeBytes = 1;
    metrics.totalBytes = 2;
    metrics.lastUpload = QDateTime::currentDateTime();
    metrics.startTime = QDateTime::currentDateTime();
    metrics.clockOffsetSeconds = 0;
    metrics.brokerConnected = true;
    return metrics;
}

int seriesOf(const QByteArray& text)
{
    int series = 0;
    for (const QByteArray& line : text.split('\n'))
        series += !line.isEmpty() && !line.startsWith('#');
    return series;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int passes = option(args, QStringLiteral("--passes"), 2000);
    const int windows = option(args, QStringLiteral("--windows"), 8);

    QTemporaryDir dir;
    const QString repository = dir.filePath(QStringLiteral("Repositories/"));
    const QString textfile = dir.filePath(QStringLiteral("textfile"));
    QDir().mkpath(repository);
    QDir().mkpath(textfile);
    const PlayLogFolder log = PlayLogFolder::besideRepository(repository);
    StatvfsDiskSpace disk;

    // A day's records already there: the tally reads only what comes new.
    PlayRecord record;
    record.templateName = QStringLiteral("大厅");
    record.source = QStringLiteral("广告/春季新品.mp4");
    record.how = QString::fromLatin1(PlayRecord::Played);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < 24 * 720; ++i) {
        record.window = 1 + i % windows;
        record.begin = start;
        record.end = start;
        log.append(record);
    }

    PlayLogTally tally(log.path(), start.date());
    MetricsFile file(textfile, [](const QString& where, const QString& reason) {
        std::fprintf(stderr, "metrics_bench: %s: %s\n", qPrintable(where), qPrintable(reason));
    });
    // 15 s of a busy terminal between passes: a record every 5 s a window.
    const int newLinesPerPass = 3 * windows;
    double writingCpu = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < newLinesPerPass; ++i) {
            record.window = 1 + i % windows;
            record.how = QString::fromLatin1(i % 7 == 0 ? PlayRecord::Skipped : PlayRecord::Played);
            log.append(record);
        }
        const double before = cpuSeconds();
        TerminalMetrics metrics;
        metrics.version = machinehealth::agentVersion();
        metrics.templateName = record.templateName;
        metrics.playersExpected = windows;
        metrics.playersRunning = windows;
        tally.update(QDate::currentDate());
        metrics.playRecords = tally.records();
        metrics.skipsByWindow = tally.skipsByWindow();
        if (const std::optional<DiskFigures> figures = disk.query(repository)) {
            metrics.freeBytes = figures->availableBytes;
            metrics.totalBytes = figures->totalBytes;
        }
        metrics.clockOffsetSeconds = machinehealth::synchronisedClockOffsetSeconds();
        metrics.startTime = start;
        if (!file.write(metrics.toText()))
            return 1;
        writingCpu += cpuSeconds() - before;
    }
    const double perPass = writingCpu / passes;
    // Every 15 s, and at most as many again for changes of state.
    const double passesPerSecond = 2.0 / 15.0;
    std::printf("metrics pass (%d windows, %d new records a pass): %.1f us CPU\n", windows,
                newLinesPerPass, perPass * 1e6);
    std::printf("share of one core at a pass every 7.5 s: %.4f %%\n",
                perPass * passesPerSecond * 100.0);
    std::printf("records counted: %llu (expected %d)\n", (unsigned long long)tally.records(),
                passes * newLinesPerPass);
    for (const int count : {1, 4, MaxPlayWindows})
        std::printf("series per terminal, %d windows: %d\n", count,
                    seriesOf(fullTerminal(count).toText()));
    return 0;
}

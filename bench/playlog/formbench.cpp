// playlogform_bench: the console's "播放记录" window fetching a hundred
// terminals' day. A hundred real agent servers on 127.0.0.2 and up (one port),
// each with a day of records; the window asks them all, and a timer that
// should tick every 10 ms measures how long the window's thread was kept
// from its events at the worst.
//
//   playlogform_bench [--terminals N] [--windows N] [--every SECONDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "bench/agent/benchhost.h"
#include "console/terminals/playlogmodel.h"
#include "console/terminals/tplaylogform.h"
#include "core/playlogfolder.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "platform/system/statvfsdiskspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace quorvel;

namespace {

// Returns the number after the flag, or the fallback when the flag is absent or comes last; text
// that is not a number gives 0, which the callers then clamp.
int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// VmHWM is the peak resident memory in kilobytes; -1 when the file or the line cannot be read.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The command server is built on references to the other three members; members are destroyed in
// reverse order, so the server goes before the objects it uses.
struct Agent {
    std::unique_ptr<Repository> repository;
    std::unique_ptr<SystemOperations> system;
    std::unique_ptr<TCmdExecutor> commands;
    std::unique_ptr<CommandServer> server;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int terminals = std::clamp(option(args, QStringLiteral("--terminals"), 100), 1, 250);
    const int windows = std::max(1, option(args, QStringLiteral("--windows"), 4));
    const int every = std::max(1, option(args, QStringLiteral("--every"), 30));

    QTemporaryDir dir;
    StatvfsDiskSpace disk;
    RecordingSystemClock clock; // a benchmark never sets the machine's clock
    RecordingPowerControl power;
    bench::BenchHost host;
    const QDate today = QDate::currentDate();
    const QStringList sources{QStringLiteral("新品上市-春季促销.mp4"), QStringLiteral("品牌形象片.mp4"),
                              QStringLiteral("店内导购图.jpg"),
                              QStringLiteral("欢迎光临，本店今日特价商品请见二楼")};

    // One day's file per terminal, written whole: the setup is not measured.
    QByteArray day;
    // The integer division drops any remainder: every = 7 gives 12342 steps, covering 86394 s of
    // the day.
    for (qint64 step = 0; step < 86400 / every; ++step) {
        const QDateTime begin(today, QTime(0, 0).addSecs(int(step * every)));
        // Sources rotate by step plus window, so neighbouring windows in one step name different
        // items; with every = 30 and 4 windows a day holds 2880 x 4 = 11520 records.
        for (int window = 1; window <= windows; ++window)
            day += PlayRecord{begin,
                              begin.addSecs(every),
                              QStringLiteral("商场一楼"),
                              window,
                              2,
                              sources[(step + window) % sources.size()],
                              QString::fromLatin1(PlayRecord::Played),
                              {}}
                       .toLine() +
                   '\n';
    }

    std::vector<Agent> agents(static_cast<size_t>(terminals));
    std::vector<TermItem> items;
    // The first server listens with port 0; the port it reports is then given to every later
    // server, so one client port reaches each terminal by address alone.
    quint16 port = 0;
    for (int i = 0; i < terminals; ++i) {
        const QString repositoryPath = dir.path() + QStringLiteral("/t%1/Repositories/").arg(i);
        QDir().mkpath(repositoryPath);
        const PlayLogFolder folder = PlayLogFolder::besideRepository(repositoryPath);
        QDir().mkpath(folder.path());
        QFile file(folder.dayFile(today));
        // A day file that cannot be written whole ends the run with status 1 and no message.
        if (!file.open(QIODevice::WriteOnly) || file.write(day) != day.size())
            return 1;
        Agent& agent = agents[size_t(i)];
        agent.repository = std::make_unique<Repository>(repositoryPath, QString(), disk);
        agent.system = std::make_unique<SystemOperations>(clock, power);
        agent.commands = std::make_unique<TCmdExecutor>();
        agent.commands->setEnabled(false);
        agent.server = std::make_unique<CommandServer>(*agent.repository, *agent.system,
                                                       *agent.commands, host);
        const QString address = QStringLiteral("127.0.0.%1").arg(i + 2);
        const QString error = agent.server->listen(address, port);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(address), qPrintable(error));
            return 1;
        }
        port = agent.server->port();
        TermItem item;
        // For example, i = 0 gives T001 at 127.0.0.2.
        item.ID = QStringLiteral("T%1").arg(i + 1, 3, 10, QChar(u'0'));
        item.IP = address;
        item.Online = true;
        items.push_back(item);
    }
    std::printf("%d terminals, %lld records each (%.1f MB a day)\n", terminals,
                (long long)(86400 / every) * windows, double(day.size()) / 1e6);

    ClientOptions options;
    options.port = port;
    QElapsedTimer wall;
    wall.start();
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Each tick keeps the longest time since the previous tick; with PLAYLOG_BENCH_GAPS set, gaps
    // over 300 ms are also printed as they happen.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = wall.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        if (now - lastTick > 300 && qEnvironmentVariableIsSet("PLAYLOG_BENCH_GAPS"))
            std::fprintf(stderr, "gap of %lld ms ending at %lld ms\n", (long long)(now - lastTick),
                         (long long)now);
        lastTick = now;
    });
    ticker.start();
    TPlayLogForm form(CommandClient(options), items);
    // The time to build the form is taken before it is shown.
    const qint64 opened = wall.elapsed();
    form.show();
    // The baseline is reset after the form is built and shown, so the worst gap counts only from
    // here on.
    lastTick = wall.elapsed();
    worstGap = 0;
    QObject::connect(&form, &TPlayLogForm::fetched, &application, &QCoreApplication::quit);
    // The loop is entered only while a fetch is under way, because the quit connection is made
    // after the form is built and a fetch already over would leave exec waiting.
    if (form.isFetching())
        application.exec();
    std::printf("window open in %.3f s; all %d rows in %.2f s; the window's thread was "
                "held at most %lld ms at a time; peak memory %.0f MB\n",
                double(opened) / 1000.0, form.model()->rowCount(),
                double(wall.elapsed()) / 1000.0, (long long)worstGap,
                double(peakKilobytes()) / 1024.0);
    // Only the first line of the status text is printed.
    std::printf("%s\n", qPrintable(form.statusText().section(u'\n', 0, 0)));
    return 0;
}

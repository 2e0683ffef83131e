// playback_bench: the CPU share of the terminal player "browser" playing one
// scrolling caption window of 1920 x 120 at Speed 50 for 20 s, on a virtual
// X server of its own (1920 x 1080). Prints the player's share of one core,
// and the X server's beside it (the server puts the frames on its screen),
// then how long the player takes to end on SIGTERM.
//
//   playback_bench [--seconds N] [--speed S] [--browser PATH]

#include "core/textcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// User plus system CPU time of a process, in seconds; -1 when it is gone.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

QString argument(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int seconds = argument(args, "--seconds", "20").toInt();
    const int speed = argument(args, "--speed", "50").toInt();
    const QString browser =
        argument(args, "--browser", QStringLiteral(QUORVEL_PLAYER_PROGRAM));

    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Repositories"));
    if (!QFile::copy(browser, dir.filePath("browser"))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(browser));
        return 1;
    }
    QFile ini(dir.filePath("tarrow.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Repositories]\r\npath=Repositories/\r\n");
    ini.close();
    const QString caption = QStringLiteral("欢迎光临！本店今日全场八折，营业时间至晚上十点。Quorvel 数字标牌 ").repeated(4);
    QFile templ(dir.filePath("Repositories/bench.mb"));
    templ.open(QIODevice::WriteOnly);
    templ.write(quorvel::toGb18030(
        QStringLiteral("[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=0\r\nEffect=0\r\n"
                       "Speed=%1\r\nRectangle=0,0,1920,120\r\nFont=\"楷体_GB2312\"/[]/48/65535\r\n"
                       "BgColor=8388608\r\nLoop=1\r\nSource_0=[T]%2\r\n")
            .arg(speed)
            .arg(caption)));
    templ.close();

    QProcess xvfb;
    xvfb.start(QStandardPaths::findExecutable("Xvfb"),
               {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(20000))
        number += xvfb.readAllStandardOutput();
    const QString display = ":" + QString::fromLatin1(number.trimmed());

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(dir.filePath("browser"), {"0", "1", "bench.mb"});
    if (!player.waitForStarted(10000)) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    QThread::sleep(3); // start-up and font loading are not the steady state

    const double playerStart = cpuSeconds(player.processId());
    const double serverStart = cpuSeconds(xvfb.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(seconds);
    const double elapsed = wall.elapsed() / 1000.0;
    const double playerCpu = cpuSeconds(player.processId()) - playerStart;
    const double serverCpu = cpuSeconds(xvfb.processId()) - serverStart;
    const bool playerAlive = player.state() == QProcess::Running;

    QElapsedTimer ending;
    ending.start();
    player.terminate();
    player.waitForFinished(5000);
    const qint64 endMs = ending.elapsed();
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    if (!playerAlive || playerStart < 0) {
        std::fprintf(stderr, "the player ended before the measurement was done\n");
        return 1;
    }
    std::printf("scrolling caption 1920 x 120, Speed %d, %.1f s measured\n", speed, elapsed);
    std::printf("  player (browser) CPU: %.2f s = %.1f %% of one core\n", playerCpu,
                100.0 * playerCpu / elapsed);
    std::printf("  X server (Xvfb)  CPU: %.2f s = %.1f %% of one core\n", serverCpu,
                100.0 * serverCpu / elapsed);
    std::printf("  SIGTERM to exit: %lld ms\n", static_cast<long long>(endMs));
    return 0;
}

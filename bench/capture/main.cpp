// capture_bench [ROUNDS]: how long a console waits for a terminal's screen.
//
// Starts an X server of its own (1920 x 1080), the real agent in a folder of
// its own with the real player showing a caption over part of the screen
// (the rest is the agent's background picture), and asks for the screen
// ROUNDS times (default 20) at full size and as many times 480 pixels wide,
// one connection each, as the console does. Prints the time from sending
// "CAP" to the picture's last byte, the picture's size, and the agent's CPU
// time (user + system) per picture. The goal is under 250 ms at full size.

#include "client/clientoptions.h"
#include "client/termscreenshot.h"
#include "core/textcodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace
{

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command name in parentheses: utime is field 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

struct Figures {
    bool ok = false;
    std::vector<double> ms;
    qint64 bytes = 0;
    double agentCpuMs = 0;
};

Figures measure(const ClientOptions& options, qint64 agentPid, int width, int rounds)
{
    Figures figures;
    const double cpuBefore = cpuSeconds(agentPid);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const TermScreenshot shot =
            TermScreenshot::take(options, QStringLiteral("127.0.0.1"), width);
        figures.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!shot.taken()) {
            std::fprintf(stderr, "no picture: %s\n", qPrintable(shot.message()));
            return figures;
        }
        figures.bytes = shot.jpeg.size();
    }
    figures.agentCpuMs = (cpuSeconds(agentPid) - cpuBefore) * 1000.0 / rounds;
    figures.ok = true;
    return figures;
}

void print(const char* what, Figures figures)
{
    std::sort(figures.ms.begin(), figures.ms.end());
    const double mean =
        std::accumulate(figures.ms.begin(), figures.ms.end(), 0.0) / double(figures.ms.size());
    std::printf("  %-10s  %4zu rounds  min %6.1f ms  median %6.1f ms  mean %6.1f ms  max %6.1f ms"
                "  picture %7lld bytes  agent CPU %5.1f ms per picture\n",
                what, figures.ms.size(), figures.ms.front(), figures.ms[figures.ms.size() / 2],
                mean, figures.ms.back(), static_cast<long long>(figures.bytes), figures.agentCpuMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Repositories"));
    if (!QFile::copy(QUORVEL_AGENT_PROGRAM, dir.filePath("tarrow")) ||
        !QFile::copy(QUORVEL_PLAYER_PROGRAM, dir.filePath("browser"))) {
        std::fprintf(stderr, "cannot copy the agent and the player\n");
        return 1;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QFile ini(dir.filePath("tarrow.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[Repositories]\r\npath=Repositories/\r\n[Server]\r\nPort=%1\r\n"
                             "Bind=127.0.0.1\r\n[System]\r\nShutdown=true\r\nReboot=true\r\n"
                             "SetClock=true\r\n")
                  .arg(port)
                  .toUtf8());
    ini.close();
    QFile templ(dir.filePath("Repositories/bench.mb"));
    templ.open(QIODevice::WriteOnly);
    templ.write(toGb18030(QStringLiteral(
        "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=0\r\nEffect=2\r\nSpeed=50\r\n"
        "Rectangle=0,0,1920,360\r\nFont=\"黑体\"/[]/72/65535\r\nBgColor=8388608\r\nLoop=1\r\n"
        "Source_0=[T]欢迎光临！本店今日全场八折，营业时间至晚上十点。\r\n")));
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

    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(dir.filePath("tarrow"), {});
    if (!agent.waitForStarted(10000)) {
        std::fprintf(stderr, "the agent did not start\n");
        return 1;
    }

    ClientOptions options;
    options.port = port;
    QDeadlineTimer serving(20000);
    bool up = false;
    while (!serving.hasExpired() && !up) {
        up = TermScreenshot::take(options, QStringLiteral("127.0.0.1"), 16).taken();
        if (!up)
            QThread::msleep(200);
    }
    if (!up) {
        std::fprintf(stderr, "the agent does not serve screenshots on port %u\n", unsigned(port));
        return 1;
    }
    // Play the caption, then let start-up and font loading settle.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(1000)) {
            socket.write("PLY,bench\r\n");
            socket.waitForBytesWritten(1000);
            socket.waitForReadyRead(5000);
        }
    }
    QThread::sleep(4);

    // One round of each first: the first grab loads the JPEG plugin.
    measure(options, agent.processId(), 0, 1);
    measure(options, agent.processId(), 480, 1);
    const Figures full = measure(options, agent.processId(), 0, rounds);
    const Figures small = measure(options, agent.processId(), 480, rounds);

    agent.terminate();
    agent.waitForFinished(10000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    if (!full.ok || !small.ok)
        return 1;
    std::printf("screenshot of a 1920 x 1080 screen on loopback, CAP to last byte:\n");
    print("full size", full);
    print("width 480", small);
    return 0;
}

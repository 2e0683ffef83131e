// wall_bench: run by hand, for example
//     build/bench/wall/wall_bench                 # 10 minutes of samples
//     build/bench/wall/wall_bench --seconds 120   # shorter
// It needs Xvfb and ffmpeg. Two agents, each in a folder of its own and on an
// X server of its own (both on this machine, so they share one clock), get a
// template of a sync group with one video window, a tile of a 2 x 1 wall:
// agent A's the left column, B's the right. The clip (barcodeclip.h) is
// 25 fps, 10 s, two tiles wide; each half shows the frame number as a bar
// code over a field of its own colour, so each screen's frame number is read
// from the half it shows, and a screen showing the wrong half is counted.
//
// Three runs:
//  1. in step: "PLA" with one instant 3 s ahead to both; then a sampler
//     grabs both screens right after each other (the order alternating)
//     every 200 ms and reads the frame numbers: the offsets' histogram,
//     their 95th percentile and maximum, black frames (the coloured field
//     dark, as a loop that reopened the clip would show), and jumps of
//     either screen after the first 5 s (a seek: the frame number moving
//     by more than 5 frames against the time between two samples), and
//     reads whose field was not the screen's own half;
//  2. a stall: agent A's player is stopped (SIGSTOP) for 300 ms and let go;
//     how long until the offset is back within one frame for 2 s on end;
//  3. the round 1.5 s apart: the same instant, 2 s ahead when sent to A,
//     reaches B 1.5 s later; the offsets of the first 5 s.
// libmpv draws with the "x11" output here (QUORVEL_MPV_VO=x11 unless set),
// as a GPU output on a virtual X server only costs CPU.
#include "bench/wall/barcodeclip.h"
#include "core/wire.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace
{

using namespace quorvel;
constexpr int ClipFrames = wallclip::Frames;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Screen {
    QProcess server;
    int display = 0;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    ~Screen()
    {
        if (connection)
            xcb_disconnect(connection);
        server.terminate();
        server.waitForFinished(5000);
    }

    bool start(int from)
    {
        for (display = from; display < from + 50; ++display)
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                break;
        server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(display), "-screen", "0",
                                              "640x480x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(5000))
            return false;
        const QByteArray name = ":" + QByteArray::number(display);
        for (int i = 0; i < 100; ++i) {
            QThread::msleep(100);
            connection = xcb_connect(name.constData(), nullptr);
            if (!xcb_connection_has_error(connection))
                break;
            xcb_disconnect(connection);
            connection = nullptr;
        }
        if (!connection)
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        return true;
    }

    using Read = wallclip::Reading;
    Read grab(const QElapsedTimer& clock) const
    {
        return wallclip::readTile(connection, root,
                                  [&clock] { return clock.nsecsElapsed() / 1000; });
    }
};

struct Terminal {
    QString dir;
    quint16 port = 0;
    QProcess agent;

    ~Terminal()
    {
        agent.terminate();
        agent.waitForFinished(20000);
    }
};

QByteArray request(const Terminal& terminal, const QByteArray& line)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, terminal.port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write(line + "\r\n");
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply.left(reply.indexOf('\r'));
}

bool setUp(Terminal& terminal, const QString& dir, const QString& clip, int display, int column)
{
    terminal.dir = dir + "/";
    const QString repository = terminal.dir + "Repositories/";
    QDir().mkpath(repository);
    if (!QFile::copy(QUORVEL_AGENT_PROGRAM, terminal.dir + "tarrow") ||
        !QFile::copy(QUORVEL_PLAYER_PROGRAM, terminal.dir + "browser") ||
        !QFile::copy(QFileInfo(QUORVEL_PLAYER_PROGRAM).absolutePath() + "/browser-full",
                     terminal.dir + "browser-full") ||
        !QFile::copy(clip, repository + "frames.avi"))
        return false;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        terminal.port = probe.serverPort();
    }
    writeFile(terminal.dir + "tarrow.ini",
              QStringLiteral("[Repositories]\r\npath=Repositories/\r\n[Server]\r\nPort=%1\r\n"
                             "Bind=127.0.0.1\r\n[System]\r\nShutdown=true\r\nReboot=true\r\n"
                             "SetClock=true\r\n")
                  .arg(terminal.port)
                  .toUtf8());
    writeFile(repository + "wall.mb",
              QStringLiteral("[Common]\r\nWidth=640\r\nHeight=480\r\nWindows Number=1\r\n"
                             "Sync Group=bench\r\n[Window1]\r\nMode=2\r\nRectangle=0,0,%1,%2\r\n"
                             "Loop=1\r\nWall Columns=2\r\nWall Rows=1\r\nWall Column=%3\r\n"
                             "Wall Row=1\r\nSource_0=[F]frames.avi\r\n")
                  .arg(wallclip::TileWidth)
                  .arg(wallclip::TileHeight)
                  .arg(column)
                  .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QStringLiteral(":%1").arg(display));
    if (!environment.contains("QUORVEL_MPV_VO"))
        environment.insert("QUORVEL_MPV_VO", "x11");
    terminal.agent.setProcessEnvironment(environment);
    terminal.agent.setWorkingDirectory(QDir::rootPath());
    terminal.agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminal.agent.start(terminal.dir + "tarrow");
    QElapsedTimer up;
    up.start();
    while (request(terminal, "HLO").isEmpty() && up.elapsed() < 30000)
        QThread::msleep(200);
    return !request(terminal, "HLO").isEmpty();
}

struct Sample {
    double seconds = 0; // since the start instant
    Screen::Read a, b;
    int offset = 0;
};

Sample sampleBoth(const Screen& a, const Screen& b, const QElapsedTimer& clock, qint64 startMs,
                  bool aFirst)
{
    Sample sample;
    sample.seconds = double(QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0;
    if (aFirst) {
        sample.a = a.grab(clock);
        sample.b = b.grab(clock);
    } else {
        sample.b = b.grab(clock);
        sample.a = a.grab(clock);
    }
    sample.offset = wallclip::offsetOf(sample.a.frame, sample.b.frame);
    return sample;
}

// Jumps of one screen between two samples: the frame moved by more than 5
// frames against the time that passed.
bool jumped(const Screen::Read& before, const Screen::Read& after)
{
    const double expected = double(after.atUs - before.atUs) / 40000.0;
    const int moved = (after.frame - before.frame + ClipFrames) % ClipFrames;
    double off = std::abs(moved - expected);
    off = std::min(off, std::abs(off - ClipFrames));
    return off > 5;
}

double percentile(std::vector<int> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(std::ceil(p * double(values.size())) - 1))];
}

std::vector<qint64> childrenOf(qint64 parent)
{
    std::vector<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            found.push_back(pid);
    }
    return found;
}

qint64 playAt(const Terminal& terminal, qint64 startMs)
{
    const QByteArray reply = request(terminal, quorvel::wire::formatPlayAt(startMs, "wall"));
    if (reply != "POK")
        std::fprintf(stderr, "PLA refused: \"%s\"\n", reply.constData());
    return startMs;
}

void printHistogram(const std::vector<int>& offsets)
{
    std::map<int, int> counts;
    for (const int offset : offsets)
        ++counts[offset];
    for (const auto& [offset, count] : counts)
        std::printf("    %+3d frames %6d  %5.1f %%\n", offset, count,
                    100.0 * count / double(offsets.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int seconds = 600;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(10, atoi(argv[i + 1]));

    QTemporaryDir temporary;
    const QString clip = temporary.filePath("frames.avi");
    {
        QString error;
        if (!wallclip::makeClip(clip, &error)) {
            std::fprintf(stderr, "ffmpeg could not make the clip: %s\n", qPrintable(error));
            return 1;
        }
    }
    Screen screenA, screenB;
    if (!screenA.start(91) || !screenB.start(screenA.display + 1)) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    Terminal a, b;
    QDir(temporary.path()).mkpath("a");
    QDir(temporary.path()).mkpath("b");
    if (!setUp(a, temporary.filePath("a"), clip, screenA.display, 1) ||
        !setUp(b, temporary.filePath("b"), clip, screenB.display, 2)) {
        std::fprintf(stderr, "the agents could not be started\n");
        return 1;
    }
    QThread::msleep(1000);
    QElapsedTimer clock;
    clock.start();

    // 1. In step for `seconds`.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 3000;
    playAt(a, start);
    playAt(b, start);
    while (QDateTime::currentMSecsSinceEpoch() < start + 500)
        QThread::msleep(20);
    std::vector<int> offsets;
    int unread = 0, black = 0, jumpsAfter5s = 0, wrongHalf = 0;
    std::optional<Sample> last;
    bool aFirst = true;
    while (QDateTime::currentMSecsSinceEpoch() < start + seconds * 1000LL) {
        const Sample sample = sampleBoth(screenA, screenB, clock, start, aFirst);
        aFirst = !aFirst;
        if (sample.a.black || sample.b.black)
            ++black;
        else if (sample.a.half != wallclip::Half::Left || sample.b.half != wallclip::Half::Right)
            ++wrongHalf;
        if (sample.a.frame < 0 || sample.b.frame < 0) {
            ++unread;
        } else {
            offsets.push_back(sample.offset);
            if (last && sample.seconds > 5 &&
                (jumped(last->a, sample.a) || jumped(last->b, sample.b)))
                ++jumpsAfter5s;
            last = sample;
        }
        QThread::msleep(200);
    }
    std::vector<int> magnitudes;
    for (const int offset : offsets)
        magnitudes.push_back(std::abs(offset));
    std::printf("In step, %d s, %zu samples (%d unread)\n", seconds, offsets.size(), unread);
    printHistogram(offsets);
    std::printf("  |offset| 95th percentile %.0f frames, maximum %.0f frames\n",
                percentile(magnitudes, 0.95), percentile(magnitudes, 1.0));
    std::printf("  black frames seen %d, jumps (seeks) after 5 s %d, samples not showing each "
                "screen's own half %d\n",
                black, jumpsAfter5s, wrongHalf);

    // 2. A 300 ms stall of A's player.
    std::vector<qint64> players = childrenOf(a.agent.processId());
    if (players.empty()) {
        std::printf("Stall: no player process of agent A found\n");
    } else {
        for (const qint64 pid : players)
            ::kill(pid_t(pid), SIGSTOP);
        QThread::msleep(300);
        for (const qint64 pid : players)
            ::kill(pid_t(pid), SIGCONT);
        QElapsedTimer since;
        since.start();
        const Sample first = sampleBoth(screenA, screenB, clock, start, true);
        double backAfter = -1;
        qint64 withinSinceMs = -1;
        int worst = std::abs(first.offset);
        while (since.elapsed() < 180000) {
            const Sample sample = sampleBoth(screenA, screenB, clock, start, aFirst);
            aFirst = !aFirst;
            worst = std::max(worst, std::abs(sample.offset));
            if (std::abs(sample.offset) <= 1) {
                if (withinSinceMs < 0)
                    withinSinceMs = since.elapsed();
                if (since.elapsed() - withinSinceMs >= 2000) {
                    backAfter = withinSinceMs / 1000.0;
                    break;
                }
            } else {
                withinSinceMs = -1;
            }
            QThread::msleep(100);
        }
        std::printf("Stall of 300 ms: offset right after %+d frames, worst %d; back within one "
                    "frame (for 2 s on end) after %s\n",
                    first.offset, worst,
                    backAfter < 0 ? "more than 180 s"
                                  : qPrintable(QStringLiteral("%1 s").arg(backAfter, 0, 'f', 1)));
    }

    // 3. The round 1.5 s apart on the wire.
    request(a, "STP");
    request(b, "STP");
    QThread::msleep(3000);
    const qint64 roundStart = QDateTime::currentMSecsSinceEpoch() + 2000;
    playAt(a, roundStart);
    QThread::msleep(1500);
    playAt(b, roundStart);
    std::vector<int> early;
    int earlyUnread = 0;
    while (QDateTime::currentMSecsSinceEpoch() < roundStart)
        QThread::msleep(10);
    while (QDateTime::currentMSecsSinceEpoch() < roundStart + 5000) {
        const Sample sample = sampleBoth(screenA, screenB, clock, roundStart, aFirst);
        aFirst = !aFirst;
        if (sample.a.frame < 0 || sample.b.frame < 0 || sample.a.black || sample.b.black)
            ++earlyUnread;
        else
            early.push_back(sample.offset);
        QThread::msleep(100);
    }
    std::vector<int> earlyMagnitudes;
    for (const int offset : early)
        earlyMagnitudes.push_back(std::abs(offset));
    std::printf("Round 1.5 s apart (lead 2 s): first 5 s, %zu samples (%d without a picture "
                "on both)\n",
                early.size(), earlyUnread);
    printHistogram(early);
    std::printf("  |offset| maximum %.0f frames\n", percentile(earlyMagnitudes, 1.0));
    return 0;
}

// playstart_bench: run by hand under an X server, for example
//     xvfb-run -a -s "-screen 0 1024x768x24" build/bench/playstart/playstart_bench [runs]
// It copies the built agent and player into a folder of its own (as an
// install lays them out), starts the agent there on a free loopback port and
// measures, for a one-window text template and a six-window template (two
// text windows, a clock, a video, a picture and a web page):
//  - by hand: the players started directly, until every window is on the
//    screen (mapped): the floor a play cannot beat;
//  - PLY: from sending "PLY" until every window is on the screen;
//  - switch: from "PLY" of a second template of the same layout while the
//    first plays, until every new window is on the screen and none of the
//    old ones is left;
//  - STP: from sending "STP" until no player window is left.
// Medians of the runs (default 5), side by side with their ratio to the
// start by hand. libmpv picks its video output as on a new user's PC
// (QUORVEL_MPV_VO as the caller set it).
#include "platform/windows/x11windowsystem.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvel;

namespace {

constexpr int WaitLimitMs = 60000;

struct Terminal {
    QString dir; // ends in "/"
    quint16 port = 0;
    QProcess agent;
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

// Where the mapped player windows "sgPlayer1" … "sgPlayer<count>" are.
QList<QRect> playerWindows(X11WindowSystem& windows, int count)
{
    QList<QRect> found;
    for (const WindowInfo& window : windows.topLevelWindows())
        for (int number = 1; number <= count; ++number)
            if (window.title == QStringLiteral("sgPlayer%1").arg(number))
                found.append(window.geometry);
    return found;
}

// Exactly the windows at `rects` are on the screen.
bool showsExactly(X11WindowSystem& windows, const QList<QRect>& rects)
{
    QList<QRect> now = playerWindows(windows, int(rects.size()));
    if (now.size() != rects.size())
        return false;
    for (const QRect& r : rects)
        if (!now.removeOne(r))
            return false;
    return true;
}

// Polls until `done` holds; the milliseconds since `clock` started, or -1.
template <typename Done> double waitFor(const QElapsedTimer& clock, Done done)
{
    while (!done()) {
        if (clock.elapsed() > WaitLimitMs)
            return -1;
        QThread::usleep(2000);
    }
    return clock.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray textWindow(int number, const QString& rect, const QString& text)
{
    return QStringLiteral("[Window%1]\r\nMode=0\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\n"
                          "Rectangle=%2\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                          "Font=\"宋体\"/[]/28/65535\r\nLoop=1\r\nBgColor=8388608\r\n"
                          "Source_0=[T]%3\r\n")
        .arg(number)
        .arg(rect, text)
        .toUtf8();
}

// "left,top,right,bottom" of a template.
QString rectangle(const QRect& r)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right() + 1)
        .arg(r.bottom() + 1);
}

QByteArray oneWindowTemplate(const QList<QRect>& rects)
{
    return "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n" +
           textWindow(1, rectangle(rects[0]), "欢迎光临");
}

QByteArray sixWindowTemplate(const QList<QRect>& rects, bool withVideo)
{
    QByteArray text = "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=6\r\n";
    text += textWindow(1, rectangle(rects[0]), "欢迎光临");
    text += QStringLiteral("[Window2]\r\nMode=3\r\nEffect=1\r\nRandomEeffect=0\r\nSpeed=50\r\nRectangle=%1\r\n"
                           "Font=\"黑体\"/[]/28/65535\r\nLoop=1\r\nBgColor=0\r\n"
                           "Source_0=YYYY-MM-DD hh:mm:ss\r\nSource_1=\r\n")
                .arg(rectangle(rects[1]))
                .toUtf8();
    text += QStringLiteral("[Window3]\r\nMode=2\r\nRectangle=%1\r\nLoop=1\r\nSource_0=[F]%2\r\n")
                .arg(rectangle(rects[2]), withVideo ? "clip.mp4" : "picture.png")
                .toUtf8();
    text += QStringLiteral("[Window4]\r\nMode=7\r\nRectangle=%1\r\nLoop=1\r\n"
                           "Source_0=[F]picture.png\r\n")
                .arg(rectangle(rects[3]))
                .toUtf8();
    text += QStringLiteral("[Window5]\r\nMode=5\r\nRectangle=%1\r\nSource_0=[F]page.html\r\n")
                .arg(rectangle(rects[4]))
                .toUtf8();
    text += textWindow(6, rectangle(rects[5]), "今日通知");
    return text;
}

// The second template of a pair has every window 2 pixels in from the
// first's: the windows of a switch are told apart by where they are (X
// hands the same window numbers out again).
QList<QRect> inset(QList<QRect> rects)
{
    for (QRect& r : rects)
        r.adjust(2, 2, -2, -2);
    return rects;
}

bool makeClip(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=10",
                            "-c:v", "mpeg4", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

struct Figures {
    std::vector<double> byHand, play, change, stop;
};

// The players of `templateName` started directly, as the agent would.
double startByHand(Terminal& terminal, X11WindowSystem& windows, const QString& templateName,
                   const QList<int>& modes)
{
    std::vector<std::unique_ptr<QProcess>> players;
    QElapsedTimer clock;
    clock.start();
    for (int number = 1; number <= modes.size(); ++number) {
        auto player = std::make_unique<QProcess>();
        player->setWorkingDirectory(terminal.dir);
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start(terminal.dir + "browser",
                      {QString::number(modes[number - 1]), QString::number(number), templateName});
        players.push_back(std::move(player));
    }
    const int count = int(modes.size());
    const double ms =
        waitFor(clock, [&] { return int(playerWindows(windows, count).size()) == count; });
    for (auto& player : players) {
        player->terminate();
        player->waitForFinished(10000);
    }
    waitFor(clock, [&] { return playerWindows(windows, count).empty(); });
    return ms;
}

void measure(Terminal& terminal, X11WindowSystem& windows, const QString& first,
             const QString& second, const QList<int>& modes, const QList<QRect>& rects, int runs,
             Figures& figures)
{
    const int count = int(modes.size());
    const QList<QRect> secondRects = inset(rects);
    for (int run = 0; run < runs; ++run) {
        figures.byHand.push_back(startByHand(terminal, windows, first + ".mb", modes));
        QThread::msleep(300);

        QElapsedTimer clock;
        clock.start();
        if (request(terminal, "PLY," + first.toUtf8()) != "POK") {
            std::fprintf(stderr, "the agent refused PLY,%s\n", qPrintable(first));
            return;
        }
        figures.play.push_back(waitFor(clock, [&] { return showsExactly(windows, rects); }));
        QThread::msleep(1000);

        clock.restart();
        request(terminal, "PLY," + second.toUtf8());
        figures.change.push_back(
            waitFor(clock, [&] { return showsExactly(windows, secondRects); }));
        QThread::msleep(1000);

        clock.restart();
        request(terminal, "STP");
        figures.stop.push_back(
            waitFor(clock, [&] { return playerWindows(windows, count).empty(); }));
        QThread::msleep(500);
    }
}

void print(const char* name, const Figures& figures)
{
    const double hand = median(figures.byHand);
    auto row = [hand](const char* what, const std::vector<double>& values, bool ratio) {
        const double m = median(values);
        if (ratio && hand > 0 && m >= 0)
            std::printf("  %-10s %8.0f ms   %5.2f x by hand\n", what, m, m / hand);
        else
            std::printf("  %-10s %8.0f ms\n", what, m);
    };
    std::printf("%s (medians of %zu runs)\n", name, figures.byHand.size());
    row("by hand", figures.byHand, false);
    row("PLY", figures.play, true);
    row("switch", figures.change, true);
    row("STP", figures.stop, false);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    X11WindowSystem windows;
    QString reason;
    if (!windows.isAvailable(&reason)) {
        std::fprintf(stderr, "playstart_bench needs an X server: %s\n", qPrintable(reason));
        return 1;
    }

    QTemporaryDir temporary;
    Terminal terminal;
    terminal.dir = temporary.path() + "/";
    const QString repository = terminal.dir + "Repositories/";
    QDir().mkpath(repository);
    if (!QFile::copy(QUORVEL_AGENT_PROGRAM, terminal.dir + "tarrow") ||
        !QFile::copy(QUORVEL_PLAYER_PROGRAM, terminal.dir + "browser") ||
        !QFile::copy(QFileInfo(QUORVEL_PLAYER_PROGRAM).absolutePath() + "/browser-full",
                     terminal.dir + "browser-full")) {
        std::fprintf(stderr, "cannot copy the programs\n");
        return 1;
    }
    // Flash clips and the analog clock look for Ruffle beside the player.
    const QString ruffle = QFileInfo(QUORVEL_PLAYER_PROGRAM).absolutePath() + "/ruffle";
    if (QFileInfo(ruffle).isDir())
        QFile::link(ruffle, terminal.dir + "ruffle");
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

    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    picture.save(repository + "picture.png");
    writeFile(repository + "page.html",
              "<html><body style='background:#208040;color:white'><h1>page</h1></body></html>");
    const bool withVideo = makeClip(repository + "clip.mp4");
    if (!withVideo)
        std::fprintf(stderr, "no ffmpeg: the video window plays a picture\n");
    const QList<QRect> one = {QRect(0, 0, 1024, 200)};
    const QList<QRect> six = {QRect(0, 0, 512, 256),   QRect(512, 0, 512, 256),
                              QRect(0, 256, 512, 256), QRect(512, 256, 512, 256),
                              QRect(0, 512, 512, 256), QRect(512, 512, 512, 256)};
    writeFile(repository + "one-a.mb", oneWindowTemplate(one));
    writeFile(repository + "one-b.mb", oneWindowTemplate(inset(one)));
    writeFile(repository + "six-a.mb", sixWindowTemplate(six, withVideo));
    writeFile(repository + "six-b.mb", sixWindowTemplate(inset(six), withVideo));

    terminal.agent.setWorkingDirectory(QDir::rootPath());
    terminal.agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminal.agent.start(terminal.dir + "tarrow");
    QElapsedTimer up;
    up.start();
    while (request(terminal, "HLO").isEmpty() && up.elapsed() < 30000)
        QThread::msleep(100);
    if (request(terminal, "HLO").isEmpty()) {
        std::fprintf(stderr, "the agent does not answer\n");
        return 1;
    }
    QThread::msleep(1000); // the agent's window settles

    Figures oneFigures, sixFigures;
    measure(terminal, windows, "one-a", "one-b", {0}, one, runs, oneFigures);
    measure(terminal, windows, "six-a", "six-b", {0, 3, 2, 7, 5, 0}, six, runs, sixFigures);
    print("One text window", oneFigures);
    print("Six windows: text, clock, video, picture, web page, text", sixFigures);

    terminal.agent.terminate();
    terminal.agent.waitForFinished(20000);
    return 0;
}

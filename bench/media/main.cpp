// media_bench: run by hand under an X server, for example
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/media/media_bench
// It prints:
//  - the gap between two clips on the terminal player (gapless, libmpv's own
//    queue) and in the preview (which waits 500 ms after each clip by
//    design): each clip is one colour, 2 s long; a thread reads the middle
//    pixel of the window about every millisecond; the gap is the time from
//    where the first clip's last frame ends (its first frame on screen plus
//    2 s) to the next clip's first frame on screen, and "dark" is how long
//    the window showed neither clip in between (a black frame). Goal for the
//    terminal: under 100 ms.
//  - the CPU share of a 1280 x 720, 25 frames a second clip playing in a
//    window of that size for 20 s: this process (decoding and drawing) and,
//    when it can be found, the X server.
// libmpv draws with QUORVEL_MPV_VO (default here "x11", the software output a
// virtual X server has); sound goes nowhere.
#include "bench/media/screensampler.h"
#include "console/preview/tplaymovieform.h"
#include "playback/media/mpvplayer.h"
#include "playback/media/terminalmediaplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

constexpr double ClipSeconds = 2.0;
constexpr int Transitions = 8;

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAll().constData());
        return false;
    }
    return true;
}

bool makeClip(const QString& path, const QString& colour)
{
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("color=c=%1:s=320x240:r=25:d=%2").arg(colour).arg(ClipSeconds),
                   "-c:v", "mpeg4", "-q:v", "2", path});
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

WINDOW_REC videoWindow(const QString& dir, QStringList files, WindowRect rect)
{
    WINDOW_REC rec;
    rec.Mode = pmVideo;
    rec.Rect = rect;
    for (QString& file : files)
        file = QStringLiteral("[F]") + QDir(dir).filePath(file);
    rec.Sources = files;
    rec.Loop = true;
    return rec;
}

// A frameless window at the rectangle with the terminal player in it.
std::unique_ptr<QWidget> terminalWindow(const WINDOW_REC& rec, const QString& dir,
                                        TerminalMediaPlayer** player)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(rec.Rect.Left, rec.Rect.Top, rec.Rect.width(), rec.Rect.height());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    PlayerContext context;
    context.files = SourceFiles(dir);
    context.emptyPassRetryMs = 5000;
    *player = new TerminalMediaPlayer(context, 10, window.get());
    (*player)->LoadSettings(rec);
    layout->addWidget(*player);
    return window;
}

struct GapFigures {
    std::vector<double> gapsMs;
    std::vector<double> darkMs;
};

GapFigures measureGaps(const std::vector<ScreenSampler::Change>& changes)
{
    using Shade = ScreenSampler::Shade;
    GapFigures figures;
    // Colour segments: each starts at the first sample of a clip's colour.
    double clipStart = -1;
    Shade clipShade = Shade::Other;
    double darkSince = -1;
    double dark = 0;
    for (const auto& change : changes) {
        const bool colour = change.shade == Shade::Red || change.shade == Shade::Blue;
        if (!colour) {
            if (darkSince < 0)
                darkSince = change.seconds;
            continue;
        }
        if (darkSince >= 0) {
            if (clipStart >= 0)
                dark += change.seconds - darkSince;
            darkSince = -1;
        }
        if (change.shade == clipShade)
            continue;
        if (clipStart >= 0) {
            figures.gapsMs.push_back((change.seconds - clipStart - ClipSeconds) * 1000);
            figures.darkMs.push_back(dark * 1000);
        }
        clipStart = change.seconds;
        clipShade = change.shade;
        dark = 0;
    }
    return figures;
}

void printGaps(const char* name, const GapFigures& figures, const ScreenSampler& sampler)
{
    std::printf("%s: %zu changes of clip, screen read every %.2f ms\n", name,
                figures.gapsMs.size(), sampler.meanIntervalMs());
    if (figures.gapsMs.empty()) {
        std::printf("  no change of clip seen\n");
        return;
    }
    double sum = 0, worst = -1e9, darkSum = 0, darkWorst = 0;
    for (size_t i = 0; i < figures.gapsMs.size(); ++i) {
        std::printf("  clip %zu -> %zu: gap %7.1f ms, dark %6.1f ms\n", i + 1, i + 2,
                    figures.gapsMs[i], figures.darkMs[i]);
        sum += figures.gapsMs[i];
        worst = std::max(worst, figures.gapsMs[i]);
        darkSum += figures.darkMs[i];
        darkWorst = std::max(darkWorst, figures.darkMs[i]);
    }
    const double n = double(figures.gapsMs.size());
    std::printf("  gap mean %.1f ms, worst %.1f ms; dark mean %.1f ms, worst %.1f ms\n", sum / n,
                worst, darkSum / n, darkWorst);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The X server of our display, when it is an Xvfb on this machine.
qint64 findXServer()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString number = display.mid(display.indexOf(u':')).section(u'.', 0, 0);
    if (number.size() < 2)
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = file.readAll().split('\0');
        if (!words.isEmpty() && words.first().endsWith("Xvfb") &&
            words.contains(number.toUtf8()))
            return pid;
    }
    return 0;
}

double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime, fields 14 and 15 of the whole line.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void measureCpu(const QString& dir, const QString& clip, const char* output)
{
    qputenv("QUORVEL_MPV_VO", output);
    TerminalMediaPlayer* player = nullptr;
    const auto window =
        terminalWindow(videoWindow(dir, {clip}, {0, 0, 1280, 720}), dir, &player);
    window->show();
    player->start();
    runFor(3000); // opened and running
    const qint64 server = findXServer();
    const double serverBefore = server ? processCpuSeconds(server) : -1;
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(20000);
    const double seconds = double(wall.elapsed()) / 1000;
    const double used = processCpuSeconds() - before;
    std::printf("1280 x 720 window, vo=%s, %.0f s: player %.1f %% of one core", output, seconds,
                100 * used / seconds);
    if (server && serverBefore >= 0)
        std::printf(", X server %.1f %%", 100 * (processCpuSeconds(server) - serverBefore) / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_MPV_VO"))
        qputenv("QUORVEL_MPV_VO", "x11");
    qputenv("QUORVEL_MPV_AO", "null");
    const QByteArray videoOutput = qgetenv("QUORVEL_MPV_VO");
    QApplication application(argc, argv);

    QTemporaryDir dir;
    std::printf("making clips with ffmpeg...\n");
    std::fflush(stdout);
    const QString hd = QStringLiteral("hd.mp4");
    if (!makeClip(dir.filePath(QStringLiteral("red.avi")), QStringLiteral("red")) ||
        !makeClip(dir.filePath(QStringLiteral("blue.avi")), QStringLiteral("blue")) ||
        !ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=20", "-c:v", "libx264",
                 "-preset", "veryfast", "-pix_fmt", "yuv420p", dir.filePath(hd)}))
        return 1;

    const WindowRect rect{100, 100, 420, 340};
    const int seconds = int((Transitions + 1) * ClipSeconds * 1000) + 2000;
    {
        TerminalMediaPlayer* player = nullptr;
        const auto window = terminalWindow(
            videoWindow(dir.path(), {"red.avi", "blue.avi"}, rect), dir.path(), &player);
        window->show();
        ScreenSampler sampler(260, 220);
        QString error;
        if (!sampler.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        player->start();
        runFor(seconds);
        sampler.stop();
        printGaps("terminal player (gapless)", measureGaps(sampler.changes()), sampler);
    }
    runFor(500);
    {
        auto* form = new TPlaymovieForm(videoWindow(dir.path(), {"red.avi", "blue.avi"}, rect),
                                        dir.path(), 10);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        const QPoint middle = form->mapToGlobal(QPoint(160, 120));
        ScreenSampler sampler(middle.x(), middle.y());
        QString error;
        sampler.start(&error);
        form->PlayNext();
        runFor(seconds + Transitions * 600);
        sampler.stop();
        printGaps("preview (waits 500 ms by design)", measureGaps(sampler.changes()), sampler);
        delete form;
    }
    std::fflush(stdout);
    measureCpu(dir.path(), hd, videoOutput.constData());
    std::fflush(stdout);
    measureCpu(dir.path(), hd, "null");
    return 0;
}

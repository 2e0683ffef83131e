// playweb_bench: run by hand under an X server (xvfb-run -a ./playweb_bench).
// Prints how long the players take from being given a file to showing it:
// Ruffle's first clip (page, WebAssembly and clip) and a following clip;
// LibreOffice's conversion of a presentation with a fresh office profile,
// with the profile made, and from the cache.
#include "playback/web/flashview.h"
#include "playback/web/slideshowconverter.h"
#include "playback/web/webengine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace
{

// Polls done until it holds, returning false once more than timeoutMs have passed. Between polls
// it runs pending events for up to 10 ms and then sleeps 5 ms, so asynchronous callbacks and web
// page loads can move on while the caller waits.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Builds an uncompressed SWF file in memory, with the given number of frames.
QByteArray swf(int frames)
{
    // Header, a 320 x 240 frame, 10 frames a second, green background, frames, End.
    QByteArray body;
    // The frame rectangle, 15-bit fields: 0, 6400, 0, 4800 twips.
    const quint8 rect[] = {0x78, 0x00, 0x03, 0x20, 0x00, 0x00, 0x09, 0x60, 0x00};
    body.append(reinterpret_cast<const char*>(rect), sizeof rect);
    // The frame count is stored as 16 bits, low byte first; for 100 frames that is 100 then 0.
    body.append(char(0)).append(char(10)).append(char(frames & 0xff)).append(char(frames >> 8));
    body.append(char(0x43)).append(char(0x02)).append(char(0)).append(char(255)).append(char(0));
    // Two bytes per frame, appended once for each frame.
    for (int i = 0; i < frames; ++i)
        body.append(char(0x40)).append(char(0));
    body.append(char(0)).append(char(0));
    // The length in the header counts the whole file, including the 8 header bytes. For 100 frames
    // the body is 9 + 4 + 5 + 200 + 2 = 220 bytes, so the length is 228.
    const quint32 length = quint32(8 + body.size());
    QByteArray head("FWS");
    head.append(char(8));
    // The length is written low byte first, into bytes 4 to 7 of the header.
    for (int i = 0; i < 4; ++i)
        head.append(char((length >> (8 * i)) & 0xff));
    return head + body;
}

// A flat OpenDocument presentation with two pages, whose text boxes read "One" and "Two". It is a
// single XML file, so the office suite needs no zip package.
const char Presentation[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body>"
    "<office:presentation><draw:page draw:name=\"a\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
    "svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box><text:p>One</text:p></draw:text-box>"
    "</draw:frame></draw:page><draw:page draw:name=\"b\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
    "svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box><text:p>Two</text:p></draw:text-box>"
    "</draw:frame></draw:page></office:presentation></office:body></office:document>\n";

// Any error is ignored. If the file cannot be opened, nothing is written, and the step that reads
// the file later will show the failure.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Converts one file and returns the milliseconds until the completion callback fires, or -1. The
// callback stores its second argument as the error and treats an empty one as success.
qint64 convertMs(const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    QString error;
    quorvel::SlideShowConverter::instance()->convert(file, qApp,
                                                     [&](const QString&, const QString& why) {
                                                         error = why;
                                                         done = true;
                                                     });
    // The wait runs the event loop, so the callback can arrive, for up to 300 s. Both a timeout
    // and a non-empty error give -1.
    if (!waitFor([&] { return done; }, 300000) || !error.isEmpty()) {
        std::printf("  conversion failed: %s\n", qPrintable(error));
        return -1;
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    // A QUORVEL_RUFFLE_DIR already set by the caller is kept; otherwise the benchmark's built-in
    // Ruffle folder is used.
    if (qEnvironmentVariableIsEmpty("QUORVEL_RUFFLE_DIR"))
        qputenv("QUORVEL_RUFFLE_DIR", QUORVEL_BENCH_RUFFLE_DIR);
    // Called before the QApplication is created.
    quorvel::prepareWebEngine();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Two clips with identical content but different files, so the second load is a new file in a
    // view that is already running.
    write(dir.filePath("a.swf"), swf(100));
    write(dir.filePath("b.swf"), swf(100));

    std::printf("Flash (Ruffle in Qt WebEngine)\n");
    QString why;
    if (!quorvel::FlashView::isRuffleInstalled(&why)) {
        std::printf("  skipped: %s\n", qPrintable(why));
    } else {
        quorvel::FlashView view;
        view.resize(320, 240);
        view.show();
        // One view is reused for both clips. The first time includes loading the page and
        // WebAssembly; the second measures only a further clip.
        for (const char* name : {"a.swf", "b.swf"}) {
            QElapsedTimer timer;
            timer.start();
            view.loadMovie(dir.filePath(QString::fromLatin1(name)), false);
            view.play();
            // A clip that never reaches Playing within 120 s is still printed, with its time and
            // "(did not play)".
            const bool ok =
                waitFor([&] { return view.state() == quorvel::FlashView::State::Playing; }, 120000);
            std::printf("  %-34s %6lld ms%s\n",
                        name[0] == 'a' ? "first clip (page, WebAssembly, clip)" : "next clip",
                        static_cast<long long>(timer.elapsed()), ok ? "" : " (did not play)");
        }
    }

    std::printf("Slide show (LibreOffice to PDF)\n");
    // Without an office program the slide show part is skipped, and the run still exits with 0.
    if (quorvel::SlideShowConverter::officeProgram().isEmpty()) {
        std::printf("  skipped: LibreOffice is not installed\n");
        return 0;
    }
    // The cache folder starts empty inside the temporary folder, so the first two conversions
    // cannot be cache hits.
    quorvel::SlideShowConverter::instance()->setCacheFolder(dir.filePath("cache"));
    write(dir.filePath("one.fodp"), Presentation);
    // Replacing "One" with "Uno" changes the content, so two.fodp cannot reuse one.fodp's cached
    // result.
    write(dir.filePath("two.fodp"), QByteArray(Presentation).replace("One", "Uno"));
    std::printf("  %-34s %6lld ms\n", "fresh office profile",
                static_cast<long long>(convertMs(dir.filePath("one.fodp"))));
    std::printf("  %-34s %6lld ms\n", "profile made",
                static_cast<long long>(convertMs(dir.filePath("two.fodp"))));
    // The order matters. This third run converts one.fodp again after it was converted first,
    // which is what makes it a cache measurement.
    std::printf("  %-34s %6lld ms\n", "from the cache",
                static_cast<long long>(convertMs(dir.filePath("one.fodp"))));
    return 0;
}

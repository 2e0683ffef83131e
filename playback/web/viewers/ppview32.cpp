// PPVIEW32.EXE "FILE": shows a slide show (a presentation or a ".lst" list of
// them) page after page at QUORVEL_WINDOW_GEOMETRY and exits after the last
// page: status 0 when something was shown, 1 when nothing could be, 2 for a
// bad command line. QUORVEL_SLIDE_SECONDS sets the time per page (10).
#include "playback/web/slideshowview.h"
#include "playback/web/viewerwindow.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString error;
    const QString file = quorvel::viewerFile(app.arguments(), &error);
    if (file.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "PPVIEW32: no such file: %s\n", qPrintable(file));
        return 1;
    }
    quorvel::SlideShowView view;
    quorvel::setUpViewerWindow(&view, file);
    bool ok = false;
    const double seconds = qEnvironmentVariable("QUORVEL_SLIDE_SECONDS").toDouble(&ok);
    view.setPageMilliseconds(ok && seconds > 0 ? int(seconds * 1000) : 10000);
    int pages = 0;
    QObject::connect(&view, &quorvel::SlideShowView::pageShown, [&pages] { ++pages; });
    QObject::connect(&view, &quorvel::SlideShowView::presentationFailed,
                     [](const QString& presentation, const QString& reason) {
                         std::fprintf(stderr, "PPVIEW32: %s: %s\n", qPrintable(presentation),
                                      qPrintable(reason));
                     });
    QObject::connect(&view, &quorvel::SlideShowView::finished, &app,
                     [&app, &pages] { app.exit(pages > 0 ? 0 : 1); });
    view.show();
    view.play(file);
    return app.exec();
}

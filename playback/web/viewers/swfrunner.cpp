// swfrunner.EXE "FILE": plays a Flash clip once at QUORVEL_WINDOW_GEOMETRY
// and exits when it stops: status 0 after the clip, 1 when it cannot be
// played (no Ruffle, a clip Ruffle refuses), 2 for a bad command line.
#include "playback/web/flashview.h"
#include "playback/web/viewerwindow.h"
#include "playback/web/webengine.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    quorvel::prepareWebEngine();
    QApplication app(argc, argv);
    QString error;
    const QString file = quorvel::viewerFile(app.arguments(), &error);
    if (file.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    quorvel::FlashView view;
    quorvel::setUpViewerWindow(&view, file);
    if (!view.loadMovie(file, false, &error)) {
        std::fprintf(stderr, "swfrunner: %s: %s\n", qPrintable(file), qPrintable(error));
        return 1;
    }
    QObject::connect(&view, &quorvel::FlashView::movieStopped, &app, [&app] { app.exit(0); });
    QObject::connect(&view, &quorvel::FlashView::movieFailed, &app, [&app, &file] {
        std::fprintf(stderr, "swfrunner: %s: Ruffle could not play it\n", qPrintable(file));
        app.exit(1);
    });
    view.show();
    view.play();
    return app.exec();
}

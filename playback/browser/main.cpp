// The terminal's per-window player: browser MODE NUMBER TEMPLATE, started by
// the agent once for every play window of the template it plays.

#include "playback/browser/terminalplayer.h"
#include "playback/web/webengine.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    // Refusals come before the display is opened.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QString error;
    auto play = quorvel::playback::prepareTerminalPlay(programDir, arguments, &error);
    if (!play) {
        quorvel::playback::printPlayerError(error);
        return 2;
    }
    // Web pages and Flash clips play in Qt WebEngine, set up before the
    // application object exists.
    quorvel::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("browser"));
    return quorvel::playback::runTerminalPlayer(application, std::move(*play));
}

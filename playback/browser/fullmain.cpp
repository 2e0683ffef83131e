// browser-full: the terminal's per-window player with every play mode,
// browser-full MODE NUMBER TEMPLATE. "browser" hands the modes it does not
// play itself over to this program, in the same process.

#include "core/version.h"
#include "playback/browser/playerfactory.h"
#include "playback/browser/playrecordwiring.h"
#include "playback/browser/terminalplayer.h"
#include "playback/web/flashdial.h"
#include "playback/web/webengine.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    using namespace quorvel::playback;
    // Refusals come before the display is opened.
    QString programDir;
    auto play = prepareOwnTerminalPlay(argc, argv, &programDir);
    if (!play)
        return 2;
    // Web pages and Flash clips play in Qt WebEngine, set up before the
    // application object exists.
    quorvel::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("browser"));
    QApplication::setApplicationVersion(quorvel::packageVersion());
    quorvel::installFlashDials();
    installPlayerLanguage(programDir, *play);
    std::unique_ptr<Player> player = createPlayer(play->request.mode, play->context);
    if (!player) {
        printPlayerError(QStringLiteral("window %1: play mode %2 is not played by this program")
                             .arg(play->request.windowNumber)
                             .arg(int(play->request.mode)));
        return 2;
    }
    return runTerminalPlayer(application, std::move(*play), std::move(player), &recordPlaying);
}

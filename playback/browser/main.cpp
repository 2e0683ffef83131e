// The terminal's per-window player: browser MODE NUMBER TEMPLATE, started by
// the agent once for every play window of the template it plays.
//
// Text windows and the digital clocks and count-downs, the windows a
// terminal starts most and wants on the screen first, are played here, by a
// program that loads Qt Widgets and little else. Every other mode needs Qt
// WebEngine or libmpv, whose libraries alone take longer to load than such a
// window takes to show: for those this program becomes "browser-full" beside
// it (the same process, so the agent still knows and stops it).

#include "core/version.h"
#include "playback/browser/playrecordwiring.h"
#include "playback/browser/terminalplayer.h"
#include "playback/clockplayer.h"
#include "playback/textplayer.h"

#include <QApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

using namespace quorvel::playback;

// The clock's Effect 0 is the analog dial, which plays a Flash clip.
bool playsHere(const TerminalPlay& play)
{
    return play.request.mode == quorvel::pmText ||
           (play.request.mode == quorvel::pmClock && play.window.Effect != 0);
}

} // namespace

int main(int argc, char* argv[])
{
    // Refusals come before the display is opened.
    QString programDir;
    auto play = prepareOwnTerminalPlay(argc, argv, &programDir);
    if (!play)
        return 2;
    if (!playsHere(*play)) {
        const QByteArray full = QFile::encodeName(programDir + QStringLiteral("/browser-full"));
        ::execv(full.constData(), argv);
        printPlayerError(
            QStringLiteral("cannot start %1: %2")
                .arg(QString::fromLocal8Bit(full), QString::fromLocal8Bit(std::strerror(errno))));
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("browser"));
    QApplication::setApplicationVersion(quorvel::packageVersion());
    installPlayerLanguage(programDir, *play);
    std::unique_ptr<Player> player;
    if (play->request.mode == quorvel::pmText)
        player = std::make_unique<TextPlayer>(play->context);
    else
        player = std::make_unique<ClockPlayer>(play->context);
    return runTerminalPlayer(application, std::move(*play), std::move(player),
                             [](Player& p, const quorvel::WINDOW_REC& rec, PlayRecorder& recorder) {
                                 recordLeanPlaying(p, rec, recorder);
                             });
}

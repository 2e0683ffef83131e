#include "playback/browser/playerfactory.h"

#include "playback/clockplayer.h"
#include "playback/media/playersettings.h"
#include "playback/media/terminalmediaplayer.h"
#include "playback/textplayer.h"

#include <QCoreApplication>
#include <QDir>

namespace quorvel::playback {

bool canPlay(PlayMode mode)
{
    switch (mode) {
    case pmText:
    case pmClock:
    case pmVideo:
    case pmUniversal:
        return true;
    case pmCustom:
    case pmFlash:
    case pmHtml:
    case pmPpt:
        return false;
    }
    return false;
}

std::unique_ptr<Player> createPlayer(PlayMode mode, const PlayerContext& context, QWidget* parent)
{
    switch (mode) {
    case pmText:
        return std::make_unique<TextPlayer>(context, parent);
    case pmClock:
        return std::make_unique<ClockPlayer>(context, parent);
    case pmVideo:
    case pmUniversal:
        // [Player] PictureSeconds of the agent's tarrow.ini, beside this program.
        return std::make_unique<TerminalMediaPlayer>(
            context,
            readPictureSeconds(QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("tarrow.ini"))),
            parent);
    case pmCustom:
    case pmFlash:
    case pmHtml:
    case pmPpt:
        return nullptr;
    }
    return nullptr;
}

} // namespace quorvel::playback

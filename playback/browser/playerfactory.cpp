#include "playback/browser/playerfactory.h"

#include "playback/clockplayer.h"
#include "playback/textplayer.h"

namespace quorvel::playback {

bool canPlay(PlayMode mode)
{
    switch (mode) {
    case pmText:
    case pmClock:
        return true;
    case pmCustom:
    case pmVideo:
    case pmFlash:
    case pmHtml:
    case pmPpt:
    case pmUniversal:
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
    case pmCustom:
    case pmVideo:
    case pmFlash:
    case pmHtml:
    case pmPpt:
    case pmUniversal:
        return nullptr;
    }
    return nullptr;
}

} // namespace quorvel::playback

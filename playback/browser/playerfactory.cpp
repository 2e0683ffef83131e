#include "playback/browser/playerfactory.h"

#include "playback/clockplayer.h"
#include "playback/textplayer.h"

namespace quorvel::playback {
namespace {

template <typename P> std::unique_ptr<Player> make(const PlayerContext& context, QWidget* parent)
{
    return std::make_unique<P>(context, parent);
}

} // namespace

PlayerFactory playerFactoryFor(PlayMode mode)
{
    switch (mode) {
    case pmText:
        return &make<TextPlayer>;
    case pmClock:
        return &make<ClockPlayer>;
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

std::unique_ptr<Player> createPlayer(PlayMode mode, const PlayerContext& context, QWidget* parent)
{
    const PlayerFactory factory = playerFactoryFor(mode);
    return factory ? factory(context, parent) : nullptr;
}

} // namespace quorvel::playback

#pragma once

#include "console/model/playmode.h"
#include "playback/player.h"

#include <memory>

namespace quorvel::playback {

// The one place where the terminal player maps a play mode to the widget
// that plays it. nullptr for a mode this program does not play.
// Whether createPlayer() has a player for `mode`; needs no display.
bool canPlay(PlayMode mode);

std::unique_ptr<Player> createPlayer(PlayMode mode, const PlayerContext& context,
                                     QWidget* parent = nullptr);

} // namespace quorvel::playback

#pragma once

#include "model/playmode.h"
#include "playback/player.h"

#include <memory>

namespace quorvel::playback {

using PlayerFactory = std::unique_ptr<Player> (*)(const PlayerContext& context, QWidget* parent);

// The one place where the terminal player maps a play mode to the widget
// that plays it; nullptr for a mode this program does not play. Needs no
// display, so a start can be refused before one is opened.
PlayerFactory playerFactoryFor(PlayMode mode);

inline bool canPlay(PlayMode mode) { return playerFactoryFor(mode) != nullptr; }

// The player for `mode`, or nullptr.
std::unique_ptr<Player> createPlayer(PlayMode mode, const PlayerContext& context,
                                     QWidget* parent = nullptr);

} // namespace quorvel::playback

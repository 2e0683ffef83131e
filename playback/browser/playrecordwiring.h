#pragma once

#include "model/windowrec.h"
#include "playback/player.h"

namespace quorvel::playback {

class PlayRecorder;

// The player of kind P that `player` is or holds, or nullptr.
template <typename P> P* findPlayer(Player& player)
{
    if (auto* own = qobject_cast<P*>(&player))
        return own;
    return player.findChild<P*>();
}

// Reports what `player` (made by createPlayer for the window `rec`) shows
// to `recorder`, which must outlive it: each entry's start, its end, and
// what is passed over. Every play mode; lives with the full player.
void recordPlaying(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder);

// The same for the text and clock players alone, which the lean player
// plays; false when `player` is neither.
bool recordLeanPlaying(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder);

} // namespace quorvel::playback

#pragma once

#include "model/windowrec.h"

namespace quorvel::playback {

class Player;
class PlayRecorder;

// Reports what `player` (made by createPlayer for the window `rec`) shows
// to `recorder`, which must outlive it: each entry's start, its end, and
// what is passed over.
void recordPlaying(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder);

} // namespace quorvel::playback

#pragma once

#include <QString>
#include <optional>

namespace quorvel {

struct WindowRect;

// One screen of a video wall: the wall is a grid of Columns × Rows screens
// of the same size, one clip spread over all of them, and this window shows
// the tile at Column, Row (both from 1, counted from the top left). Bezel is
// the width in the screens' pixels of the frames between two screens: the
// part of the clip that falls behind them is not shown, so a line crossing
// the wall stays straight.
struct WallTile {
    static constexpr int MaxGrid = 16;

    int Columns = 1;
    int Rows = 1;
    int Column = 1;
    int Row = 1;
    int Bezel = 0;

    friend bool operator==(const WallTile&, const WallTile&) = default;
};

// Why `tile` cannot be played in a window of `rect`'s size, in words for the
// operator; nothing when it can. A bezel is checked against the tile's width
// where the wall has more than one column, and its height where it has more
// than one row.
std::optional<QString> wallTileProblem(const WallTile& tile, const WindowRect& rect);

} // namespace quorvel

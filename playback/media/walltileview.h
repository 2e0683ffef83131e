#pragma once

#include "model/walltile.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <optional>

namespace quorvel::playback {

struct MpvProperty {
    QByteArray name;
    QByteArray value;
    friend bool operator==(const MpvProperty&, const MpvProperty&) = default;
};

// libmpv's own properties that make a player of `window`'s size (in device
// pixels) show its tile of a video wall: the clip is spread over the whole
// wall, Columns × window width + (Columns − 1) × Bezel wide and likewise
// high, and the window shows the rectangle of it that its screen covers; the
// part behind the bezels is not shown. libmpv scales and cuts on its own
// output (GPU or X11), so nothing is decoded or filtered here.
//
// Aspect: the window's own setting decides, for the wall as a whole. Not
// keeping it (the default), the clip is stretched to the wall, whatever its
// proportions; that needs nothing of the clip, so every frame of every entry
// is placed right from the first. Keeping it, the clip is as large as fits
// on the wall in its own proportions, centred, with bars of the background
// colour on the outer tiles; that needs the clip's display aspect
// (`clipAspect`, width / height), which libmpv tells once an entry is
// decoded: until then (0) the clip is taken to have the wall's proportions,
// so the first frames of an entry of other proportions may be placed as if
// stretched.
//
// Without a wall the properties are libmpv's defaults with `keepAspect`, so
// a player that stops being a tile shows the whole clip again.
QList<MpvProperty> wallTileProperties(const std::optional<WallTile>& wall, QSize window,
                                      bool keepAspect, double clipAspect);

} // namespace quorvel::playback

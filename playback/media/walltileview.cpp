#include "playback/media/walltileview.h"

#include <algorithm>

namespace quorvel::playback {
namespace {

QByteArray number(double value) { return QByteArray::number(value, 'g', 12); }

struct SizeF {
    double width;
    double height;
};

// The largest size of `aspect` that fits into `area`.
SizeF fit(double aspect, SizeF area)
{
    if (aspect * area.height <= area.width)
        return {aspect * area.height, area.height};
    return {area.width, area.width / aspect};
}

// libmpv places the clip's near edge at (window − clip) × (align + 1) / 2 +
// pan × clip, with align in −1..1 and pan in −3..3 only. A clip smaller than
// the window (a wall that keeps the aspect of a narrow clip) may lie farther
// than three of its own sizes from the window's edge and still be seen: it
// is placed by align then, and pan only does what align cannot.
struct Placement {
    double align;
    double pan;
};

Placement place(double offset, double clip, double window)
{
    constexpr double PanLimit = 3;
    double share = 0; // (align + 1) / 2
    if (clip < window && offset > 0)
        share = std::min(offset / (window - clip), 1.0);
    // Beyond the limit the clip lies wholly outside the window either way.
    const double pan = std::clamp((offset - (window - clip) * share) / clip, -PanLimit, PanLimit);
    return {share * 2 - 1, pan};
}

} // namespace

QList<MpvProperty> wallTileProperties(const std::optional<WallTile>& wall, QSize window,
                                      bool keepAspect, double clipAspect)
{
    if (!wall)
        return {{"keepaspect", keepAspect ? "yes" : "no"}, {"video-aspect-override", "-1"},
                {"video-zoom", "0"},          {"video-scale-x", "1"},
                {"video-scale-y", "1"},       {"video-align-x", "0"},
                {"video-align-y", "0"},       {"video-pan-x", "0"},
                {"video-pan-y", "0"}};

    const double width = std::max(1, window.width());
    const double height = std::max(1, window.height());
    const double bezel = wall->Bezel;
    const SizeF wallSize{wall->Columns * width + (wall->Columns - 1) * bezel,
                         wall->Rows * height + (wall->Rows - 1) * bezel};

    // libmpv with keepaspect fits the clip into the window at the aspect it
    // believes the clip has, then multiplies that size by video-scale-x/y and
    // places it by video-align-x/y and video-pan-x/y (see place()). Stretched, the clip is told to have the
    // window's aspect, so it fits the window exactly whatever its own.
    QByteArray aspectOverride = "-1";
    SizeF inWindow{width, height};
    SizeF onWall = wallSize;
    if (keepAspect) {
        const double aspect = clipAspect > 0 ? clipAspect : wallSize.width / wallSize.height;
        inWindow = fit(aspect, {width, height});
        onWall = fit(aspect, wallSize);
    } else {
        aspectOverride = number(width / height);
    }
    const double clipLeft = (wallSize.width - onWall.width) / 2;
    const double clipTop = (wallSize.height - onWall.height) / 2;
    const double tileLeft = (wall->Column - 1) * (width + bezel);
    const double tileTop = (wall->Row - 1) * (height + bezel);
    const Placement x = place(clipLeft - tileLeft, onWall.width, width);
    const Placement y = place(clipTop - tileTop, onWall.height, height);

    return {{"keepaspect", "yes"},
            {"video-aspect-override", aspectOverride},
            {"video-zoom", "0"},
            {"video-scale-x", number(onWall.width / inWindow.width)},
            {"video-scale-y", number(onWall.height / inWindow.height)},
            {"video-align-x", number(x.align)},
            {"video-align-y", number(y.align)},
            {"video-pan-x", number(x.pan)},
            {"video-pan-y", number(y.pan)}};
}

} // namespace quorvel::playback

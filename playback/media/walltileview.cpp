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
    // places it at video-pan-x/y (in parts of that size) from the edge that
    // video-align-x/y = -1 names. Stretched, the clip is told to have the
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

    return {{"keepaspect", "yes"},
            {"video-aspect-override", aspectOverride},
            {"video-zoom", "0"},
            {"video-scale-x", number(onWall.width / inWindow.width)},
            {"video-scale-y", number(onWall.height / inWindow.height)},
            {"video-align-x", "-1"},
            {"video-align-y", "-1"},
            {"video-pan-x", number((clipLeft - tileLeft) / onWall.width)},
            {"video-pan-y", number((clipTop - tileTop) / onWall.height)}};
}

} // namespace quorvel::playback

#pragma once

#include "model/fontspec.h"
#include "model/playmode.h"
#include "model/walltile.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace quorvel {

class ProfileFile;

// Right and Bottom are exclusive: Right = Left + width.
struct WindowRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    // Without overflow for any values (a record not read from a file is not
    // bounded).
    int width() const { return span(Left, Right); }
    int height() const { return span(Top, Bottom); }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;

private:
    static int span(int from, int to)
    {
        return int(std::clamp<qint64>(qint64(to) - from, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    }
};

// The settings of one play window. What each field means depends on Mode;
// the properties dialog resets the fields a mode does not use.
struct WINDOW_REC {
    WindowRect Rect;
    PlayMode Mode = pmText;
    int Effect = 0;
    bool RandomEffect = false; // stored under the key "RandomEeffect"
    int Speed = 50;
    int HorizMargin = 0;
    int VertMargin = 0;
    ColoredFont Font;
    ColorValue BgColor = clBlack;
    QStringList Sources;
    bool Loop = false;
    // Videos and pictures keep their proportions inside the window, with
    // bars of BgColor, instead of being stretched to fill it. Stored under
    // "KeepAspect" only when set, so a template that never chose it stays
    // as it was and reads back stretched.
    bool KeepAspect = false;
    // Video and universal windows: the tile of a video wall this window
    // shows; none plays the whole clip. Stored under the "Wall " keys only
    // when set, so an older player reads the file and plays the whole clip.
    std::optional<WallTile> Wall;
};

using WindowRecPtr = std::unique_ptr<WINDOW_REC>;

// A record with the allocation defaults (RandomEffect and Loop false, unlike
// a record read from a section without those keys).
WindowRecPtr NewWindowRec();
// Frees the record with its font and sources; `rec` is empty afterwards.
void FreeWindowRec(WindowRecPtr& rec);

// Writes [Window<windowNumber>] from `rec`, with "Rectangle" taken from
// `screenRect` (where the panel lies on the template's screen now), not from
// rec->Rect. Nothing is written when there is no record.
void WriteWindowSection(ProfileFile& ini, int windowNumber, const WindowRect& screenRect,
                        const WINDOW_REC* rec);

// Reads [Window<windowNumber>] into `rec`, a missing section or key giving its
// reading default; the sources are appended up to the first empty one. The
// rectangle's values and the margins are bounded to ±MaxTemplateCoordinate,
// so that nothing computed from them overflows.
// Throws ConvertError for a "Font", "Rectangle" or "Mode" that cannot be
// converted, and for wall keys that are not integers or that make a wall
// wallTileProblem() refuses; `rec` may then be partly filled and should be dropped.
void ReadWindowSection(WINDOW_REC& rec, const ProfileFile& ini, int windowNumber);

// The "Rectangle" value of a window or panel: four integers as comma text,
// each bounded to ±MaxTemplateCoordinate.
WindowRect parseRectangle(const QString& text);
QString windowSectionName(int windowNumber);

} // namespace quorvel

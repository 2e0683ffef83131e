#pragma once

#include "core/profilefile.h"

namespace quorvel
{

// The play windows a template may have. Every player is a client of the X
// server, and a web or video player or a custom program brings one or two
// more; a server takes 256 clients unless told otherwise, the desktop's own
// among them. A template with more windows is refused where it is uploaded
// and not played.
inline constexpr int MaxPlayWindows = 64;

// The bounds of every coordinate, size and margin read from a template, in
// pixels: an X server places windows within 16-bit coordinates, and sums and
// differences of such values never overflow.
inline constexpr int MaxTemplateCoordinate = 32767;

// "Windows Number" of [Common]; 0 when absent.
inline int templateWindowCount(const ProfileFile& model)
{
    return model.readInteger(u"Common", u"Windows Number", 0);
}

} // namespace quorvel

#pragma once

#include <QIcon>
#include <QPixmap>

namespace quorvel {

// The designer's pictures are drawn here rather than shipped as files, so
// they stay sharp at any size and follow the layouts they stand for.

// The small picture of every row of the template chooser: a screen split in
// windows.
QIcon templateListIcon();

// A picture of split pattern `pattern` (0 to 4): a monitor whose screen is
// divided into that pattern's play windows, each with its number, in
// creation order.
QPixmap patternPicture(int pattern, const QSize& size);

} // namespace quorvel

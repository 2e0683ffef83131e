#pragma once

#include "console/model/windowrec.h"

#include <QString>

class QWidget;

namespace quorvel {

// The look every preview form shares: a black form with a single fixed
// border and only the close button, its outer top-left corner at the
// window's Left and Top in screen pixels and its client area exactly the
// window's size, so the frame lies above and to the left of the region.
// Closing destroys the form.
void placePreviewForm(QWidget& form, const WindowRect& rect, bool alwaysOnTop);

// [Player] PictureSeconds of the terminal settings beside the console
// (Terminal/tarrow.ini in the console's folder).
int consolePictureSeconds();
// The console's folder of viewers, Terminal/Xlators.
QString consoleViewersDir();

} // namespace quorvel

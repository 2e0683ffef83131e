#pragma once

#include "model/windowrec.h"

#include <QString>

class QWidget;

namespace quorvel {

// Puts a preview form's outer top-left corner at the window's Left and Top
// in screen pixels and makes its client area exactly the window's size.
void placeOverRegion(QWidget& form, const WindowRect& rect);

// [Player] PictureSeconds of the terminal settings beside the console
// (Terminal/tarrow.ini in the console's folder): how long the previews show
// a picture.
int consolePictureSeconds();
// The console's folder of viewers, Terminal/Xlators.
QString consoleViewersDir();

} // namespace quorvel

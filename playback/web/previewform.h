#pragma once

#include "model/windowrec.h"

#include <QString>

class QLabel;
class QWidget;

namespace quorvel
{

// What the preview forms of these players share: a fixed single border with
// only the close button, a black form, and deletion on close. Kept apart so
// that it can give way to the console's common preview form.
void setUpPreviewForm(QWidget* form, const QString& caption, bool alwaysOnTop);

// The form's outer left and top edges at the window's Left and Top, in
// screen pixels, and its client area as large as the window.
void placePreviewForm(QWidget* form, const WindowRect& rect);

// `Label1`: white 8-point text on black, filling the form.
QLabel* addMessageLabel(QWidget* form);

} // namespace quorvel

#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// Opens a non-modal window of the console (screens, play records) inside
// the console's window area, beside `beside` (the terminal list), never over
// the menu bar; where the operator put it last time and at the size it had
// when it was restored from the settings file `settingsPath` (section
// "WindowPlaces", the window's object name as key), as long as that place
// is still on a screen. Call before show(); the window's place is written
// back whenever it is hidden or closed.
void placeToolWindow(QWidget* window, QWidget* beside, const QString& settingsPath);

} // namespace quorvel

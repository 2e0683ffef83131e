#pragma once

class QString;
class QWidget;

namespace quorvel
{

// Lets analog clocks (playback::ClockPlayer) play their Flash dial clips:
// call once at a program's start, after the application object exists.
// A clock then shows its clip in a FlashView, looping; where Ruffle is not
// installed, or the clip cannot be loaded, it draws its own dial, and a
// clip Ruffle refuses later gives way to the drawn dial too.
void installFlashDials();

// The widget installFlashDials() gives a clock: a FlashView playing `clip`
// without end, or nullptr when it cannot be tried. The view deletes itself
// when Ruffle refuses the clip.
QWidget* makeFlashDial(const QString& clip, QWidget* parent);

} // namespace quorvel

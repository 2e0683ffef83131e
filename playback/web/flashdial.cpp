/*
 * Supplies analog clocks with a looping FlashView for their dial clip, returning nullptr whenever
 * the clip cannot be tried now.
 */
#include "playback/web/flashdial.h"

#include "playback/clockplayer.h"
#include "playback/web/flashview.h"

namespace quorvel
{

QWidget* makeFlashDial(const QString& clip, QWidget* parent)
{
    if (!FlashView::isRuffleInstalled())
        return nullptr;
    auto* view = new FlashView(parent);
    if (!view->loadMovie(clip, true)) {
        delete view;
        return nullptr;
    }
    // A later refusal by Ruffle deletes the view itself.
    QObject::connect(view, &FlashView::movieFailed, view, &QObject::deleteLater);
    view->play();
    return view;
}

void installFlashDials()
{
    playback::ClockPlayer::setFlashClipFactory(&makeFlashDial);
}

} // namespace quorvel

#pragma once

#include "model/windowrec.h"
#include "playback/player.h"

#include <QWidget>

namespace quorvel {

// What every preview form has in common: a top-level window of its own
// (owned by no designer window), a single fixed border with only the close
// button, black, with the window's rectangle as its client area: the outer
// left and top edges lie at the rectangle's Left and Top in screen pixels,
// so the client area starts a frame lower and further right than the window
// on a terminal. Closing destroys the form and its player.
class PreviewForm : public QWidget {
    Q_OBJECT
public:
    // `caption` is the form's title ("PlaytxtForm"); `alwaysOnTop` is off
    // only for the universal mode's form.
    PreviewForm(const QString& objectName, const QString& caption, bool alwaysOnTop = true);

    playback::Player* player() const { return m_player; }

protected:
    // Copies the window's settings into `player`, which fills the client
    // area, and places the form.
    void loadPlayer(playback::Player* player, const WINDOW_REC& rec);

    // The context of a player in the console: files in `repositoryPath`, the
    // machine's clock, no retries.
    static playback::PlayerContext previewContext(const QString& repositoryPath);

private:
    playback::Player* m_player = nullptr;
};

} // namespace quorvel

#pragma once

#include "playback/playbackclock.h"
#include "playback/sourcefiles.h"

#include <QWidget>
#include <functional>

namespace quorvel {
struct WINDOW_REC;
}

namespace quorvel::playback {

// What a player needs besides the window's settings: where its files are,
// the clock it goes by, and the few ways the terminal player differs from a
// preview in the console.
struct PlayerContext {
    SourceFiles files;
    PlaybackClock* clock = &PlaybackClock::system();
    // After a pass over the sources that gave nothing to play, try again
    // after this many milliseconds (the terminal: files uploaded later
    // appear). Negative: stop, as a preview does.
    int emptyPassRetryMs = -1;
    // A count-down to a time of day counts to that time of the current day,
    // moving on at midnight (the terminal, which runs for days). Otherwise
    // "today" is the day the clock started (a preview).
    bool countdownFollowsDay = false;
    // A play in step with the other terminals of its sync group: the agreed
    // start, in milliseconds since the epoch (UTC); 0 for none. Videos keep
    // their position where (now - start) says, captions and slide shows
    // move by it.
    qint64 syncStartMs = 0;
};

// One play window's content: a widget that fills the client area of the
// window that shows it (a preview form in the console, a frameless window
// on a terminal). The window calls LoadSettings once, shows itself, then
// start(). Players never show a message: what they cannot play they report
// through failed(), and each program shows that its own way.
class Player : public QWidget {
    Q_OBJECT
public:
    explicit Player(PlayerContext context, QWidget* parent = nullptr);

    // Copies what the player needs of `rec` (later changes of the record do
    // not reach it) and sizes the player to the window's rectangle.
    virtual void LoadSettings(const WINDOW_REC& rec) = 0;
    // Starts playing: the first step of the walk, or the clock.
    virtual void start() = 0;

    const PlayerContext& context() const { return m_context; }

signals:
    // A source that could not be played, in words for a person.
    void failed(const QString& message);

protected:
    PlayerContext m_context;
};

// A drawing surface that paints itself with a function of its owner: the
// players draw their frame into it from their state, on the widget's own
// back buffer, so a step never flickers.
class PaintArea : public QWidget {
public:
    using PaintFunction = std::function<void(QPainter&)>;
    PaintArea(const QString& objectName, QWidget* parent);
    void setPaintFunction(PaintFunction paint) { m_paint = std::move(paint); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintFunction m_paint;
};

} // namespace quorvel::playback

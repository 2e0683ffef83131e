#pragma once

#include "model/windowrec.h"
#include "playback/clocktext.h"
#include "playback/player.h"

#include <QImage>
#include <QTimer>
#include <functional>

namespace quorvel::playback {

// Clocks (mode 3), by Effect: 0 an analog clock, 1 a digital clock drawn
// from a date-time pattern, 2 a count-down board. The digital clock and the
// count-down draw their text centred once a second, in the window font, over
// the background colour or, with RandomEffect, over the background picture
// at its natural size from the top-left corner; every second clears the
// area first. The analog clock plays a Flash dial clip where a Flash player
// has been registered: the window's own clip (first item), or with
// RandomEffect ("默认") the repository's "_clock.swf". Without the file, or
// without a Flash player, or once the Flash player gives the clip up (its
// widget is deleted), the clock draws its own dial, with a smoothly moving
// second hand.
class ClockPlayer : public Player {
    Q_OBJECT
public:
    // Makes a widget that plays a Flash clip (the path of an existing file)
    // without end, or nullptr when it cannot. The widget may delete itself
    // when the clip turns out not to play.
    using FlashClipFactory = std::function<QWidget*(const QString& clipPath, QWidget* parent)>;
    // The Flash player's library registers itself here.
    static void setFlashClipFactory(FlashClipFactory factory);

    explicit ClockPlayer(PlayerContext context, QWidget* parent = nullptr);
    ~ClockPlayer() override;

    void LoadSettings(const WINDOW_REC& rec) override;
    void start() override { StartClock(); }

    // Starts the clock. False when the background picture or the count-down
    // target cannot be read: failed() has said why, the area shows the
    // background colour and no clock runs.
    bool StartClock();
    // Splits ClockFormat as a count-down text; false (and failed()) for a
    // target that is no time or date.
    bool ParseCountdown();
    // The once-a-second step of the digital clock and the count-down.
    void Timer2Timer();

    // The separators of the date-time patterns; the system's by default.
    void setSeparators(const DateTimeSeparators& separators) { m_separators = separators; }

    // What the last step drew; empty before the first.
    const QString& shownText() const { return m_text; }
    const QString& clockFormat() const { return ClockFormat; }
    int countdownUnit() const { return CountdownUnit; }
    const QDateTime& countdownTarget() const { return CountdownTarget; }
    bool drawsDial() const { return m_dial; }
    QWidget* flashClip() const { return m_clip; }

    PaintArea* Image1 = nullptr;
    QTimer* Timer2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFrame(QPainter& painter);
    void paintDial(QPainter& painter);
    // The analog clock's clip, empty when there is no such file.
    QString analogClipPath() const;
    void startDial();
    void fail(const QString& message);

    // The window's settings.
    WindowRect Rect;
    int Effect = 0;
    bool RandomEffect = false;
    ColoredFont Font;
    ColorValue BgColor = clBlack;
    QStringList Sources;

    QDateTime CountdownTarget;
    int CountdownUnit = cuSeconds;
    QString ClockFormat;

    Countdown m_countdown;
    DateTimeSeparators m_separators = DateTimeSeparators::system();
    QFont m_font;
    QColor m_textColor;
    QColor m_background;
    QImage m_picture;
    bool m_usePicture = false;
    bool m_started = false;
    bool m_dial = false;
    QString m_text;
    QTimer* m_dialTimer = nullptr;
    QWidget* m_clip = nullptr;
};

} // namespace quorvel::playback

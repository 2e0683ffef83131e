#pragma once

#include "model/windowrec.h"
#include "playback/player.h"
#include "playback/playlistwalk.h"

#include <QStaticText>
#include <QTimer>
#include <memory>

namespace quorvel::playback {

// Text captions (mode 0): typed text and text files, page by page, with one
// of four effects: 0 one line scrolling left, 1 all lines scrolling up,
// 2 one still line, 3 (and any other value) still lines. Scrolling pages
// move on when they have gone by, still pages after a hold time; then the
// next page of the walk.
//
// Speed S (clamped into 1..1000) gives the tick T = 1000 div S ms and the
// hold 1000 T. The sideways scroll moves one pixel per full T that has
// passed by the clock, so late ticks catch up; the upward scroll moves one
// pixel per tick.
//
// The margins around the drawing area `Image1` show the window's black,
// the area itself the window's background colour. A page starts with "★";
// its own line breaks stay and long lines wrap at the drawing area's width
// less an edit box's frame and scroll bar, breaking between words or, in
// CJK text, between characters.
//
// In a play in step (the context's syncStartMs) every page lasts a time
// fixed by its layout: a sideways pass (area width + line width + 1) T, an
// upward pass (area height + lines x pitch + 1) T, a still page its hold.
// The page on show and its scroll offset are then a function of the time
// since the agreed start by the context's clock, so the terminals of a
// wall, whose clocks agree, show the same pixel; a terminal that joins late
// passes over the pages gone by.
class TextPlayer : public Player {
    Q_OBJECT
public:
    explicit TextPlayer(PlayerContext context, QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec) override;
    void start() override;

    // One step of the walk: the next page, or nothing when the walk has
    // ended (or, on a terminal, a retry a while after an empty pass).
    void PlayNext();

    // The tick handlers of Timer1, chosen by Effect, and the hold's end.
    void ScrollLeft();
    void ScrollUp();
    void ShowStatic();
    void Timer2Timer();
    // A play in step: how long the page on show lasts, and when it began
    // (milliseconds since the agreed start).
    bool inStep() const { return m_inStep; }
    qint64 pageDurationMs() const;
    qint64 pageStartMs() const { return m_pageStartMs; }

    // The state of the page on show, for those who watch the player.
    int tickInterval() const { return m_tick; }
    int speed() const { return Speed; }
    int pitch() const { return Pitch; }
    int offsetX() const { return OffsetX; }
    int offsetY() const { return OffsetY; }
    int lineWidth() const { return LineWidth; }
    const QString& lineText() const { return LineText; }
    quint32 lastTick() const { return LastTick; }
    // The page laid out into lines ("★" first).
    const QStringList& lines() const { return m_lines; }
    // Pages shown so far (a page that repeats counts again).
    int pagesStarted() const { return m_pagesStarted; }
    const PlaylistWalk& walk() const { return m_walk; }
    bool retryPending() const { return m_retry.isActive(); }
    // Where lines wrap: the drawing area's width less an edit box's frame
    // and vertical scroll bar.
    int wrapWidth() const;

    // Lays `page` out as the drawing area would: its own line breaks (one
    // at the very end dropped), long lines wrapped at `width` pixels.
    static QStringList layOutPage(const QString& page, const QFont& font, int width);

signals:
    // A page begins its pass: `source` is the text file's bare name, or the
    // start of a typed text.
    void pageStarted(const QString& source);
    // The page on show (if any) has gone by.
    void pageEnded();

public:
    PaintArea* Image1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Frame { Nothing, Line, Lines };

    void playPage(const QString& page);
    void placeDrawingArea();
    void paintFrame(QPainter& painter);
    void showFrame(Frame frame, int x = 0, int y = 0);
    qint64 sinceStartMs() const;
    // The tick of a play in step: the page and its offset by the clock.
    void stepByClock();

    // The window's settings.
    WindowRect Rect;
    int Effect = 0;
    int Speed = 50;
    int HorizMargin = 0;
    int VertMargin = 0;
    ColoredFont Font;
    ColorValue BgColor = clBlack;
    QStringList Sources;
    bool Loop = false;

    PlaylistWalk m_walk;
    // What each page of the walk's current item came from, in page order;
    // filled by the walk's rule as it expands an item.
    std::shared_ptr<QStringList> m_pageSources = std::make_shared<QStringList>();

    int Pitch = 0;
    int OffsetY = 0;
    int OffsetX = 0;
    int LineWidth = 0;
    QString LineText;
    quint32 LastTick = 0;

    int m_tick = 20;
    void (TextPlayer::*m_tickHandler)() = &TextPlayer::ShowStatic;
    QStringList m_lines;
    QStaticText m_lineStatic;
    QList<QStaticText> m_lineStatics;
    QFont m_font;
    QColor m_textColor;
    QColor m_background;
    Frame m_frame = Frame::Nothing;
    int m_frameX = 0;
    int m_frameY = 0;
    int m_pagesStarted = 0;
    QTimer m_retry;
    bool m_inStep = false;
    bool m_pageShown = false;
    bool m_pageFresh = false; // laid out, not yet drawn
    qint64 m_pageStartMs = 0;
};

} // namespace quorvel::playback

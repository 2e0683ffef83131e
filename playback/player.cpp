#include "playback/player.h"

#include <QPainter>

namespace quorvel::playback {

Player::Player(PlayerContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    if (!m_context.clock)
        m_context.clock = &PlaybackClock::system();
    // The form's colour: margins and anything not drawn yet are black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

PaintArea::PaintArea(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    // Every paint covers the whole area: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_paint)
        m_paint(painter);
    else
        painter.fillRect(rect(), Qt::black);
}

} // namespace quorvel::playback

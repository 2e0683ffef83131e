/*
 * A thin bar, placed by an alignment layout between a panel and the rest of its container, whose
 * dragging resizes the panel on its near side. A press records the global mouse position and shows
 * a hatched line. Each move repositions that line at the size sizeAfterDrag would give, scaled by
 * the zoom. On release the line is deleted and dragBy applies the same calculation, sets the
 * extent and emits resized.
 */
#include "console/designer/tsplitterbar.h"

#include "console/designer/alignlayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quorvel {
namespace {

// The hatched line that follows the mouse while a splitter is dragged.
class DragLine : public QWidget {
public:
    explicit DragLine(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("DragLine"));
        // Mouse events pass through the line to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // White under a black Dense4 pattern gives a half-tone checker that shows on any
        // background.
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

TSplitterBar::TSplitterBar(QWidget* container, PanelAlign align)
    : QWidget(container)
    , m_align(align)
{
    resize(Thickness, Thickness);
    setCursor(vertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
    // Still something to take hold of on a template shown at a quarter.
    AlignLayout::setMinimumShownThickness(this, Thickness);
}

bool TSplitterBar::vertical() const
{
    return m_align == PanelAlign::Left || m_align == PanelAlign::Right;
}

int TSplitterBar::sizeAfterDrag(int delta) const
{
    AlignLayout* layout = AlignLayout::of(parentWidget());
    QWidget* nearSide = layout ? layout->nearSideOf(this) : nullptr;
    if (!nearSide)
        return -1;
    const int current = extentOf(nearSide);
    // Moving away from the edge grows the near side.
    const bool fromStart = m_align == PanelAlign::Top || m_align == PanelAlign::Left;
    // For a Right-aligned bar with a current size of 200, a drag of +50 to the right gives 150.
    int wanted = current + (fromStart ? delta : -delta);
    // What the near side and the free rest share.
    const int room = current + layout->freeExtent(m_align);
    // The rest keeps MinSize where there is room, and below MinSize the panel closes: with room
    // 300, a wish of 290 becomes 270 and a wish of 20 becomes 0.
    wanted = std::min(wanted, std::max(0, room - MinSize));
    if (wanted < MinSize)
        wanted = 0;
    return wanted;
}

void TSplitterBar::dragBy(int delta)
{
    const int size = sizeAfterDrag(delta);
    if (size < 0)
        return;
    AlignLayout* layout = AlignLayout::of(parentWidget());
    QWidget* nearSide = layout->nearSideOf(this);
    // A drag that changes nothing emits no resized signal.
    if (size == extentOf(nearSide))
        return;
    layout->setExtent(nearSide, size);
    emit resized();
}

void TSplitterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    // Light on the side facing up or left, dark on the other: a raised bar.
    if (vertical()) {
        painter.fillRect(0, 0, 1, height(), colours.color(QPalette::Light));
        painter.fillRect(width() - 1, 0, 1, height(), colours.color(QPalette::Dark));
    } else {
        painter.fillRect(0, 0, width(), 1, colours.color(QPalette::Light));
        painter.fillRect(0, height() - 1, width(), 1, colours.color(QPalette::Dark));
    }
}

int TSplitterBar::dragDelta(const QPointF& globalPos) const
{
    // The mouse moves over the template as shown; the drag is in the
    // template's own pixels.
    const QPointF moved = (globalPos - m_pressedAt) / AlignLayout::zoomOf(this);
    // At zoom 0.25, a 10-pixel mouse move is 40 template pixels.
    return int(std::lround(vertical() ? moved.x() : moved.y()));
}

int TSplitterBar::extentOf(const QWidget* side) const
{
    const QRect logical = AlignLayout::logicalGeometry(side);
    return vertical() ? logical.width() : logical.height();
}

void TSplitterBar::showLine(int delta)
{
    const int size = sizeAfterDrag(delta);
    if (size < 0)
        return;
    AlignLayout* layout = AlignLayout::of(parentWidget());
    QWidget* nearSide = layout->nearSideOf(this);
    const int current = extentOf(nearSide);
    const bool fromStart = m_align == PanelAlign::Top || m_align == PanelAlign::Left;
    // The line's offset in screen pixels follows the clamped size, not the raw mouse position, so
    // it stops where the panel will stop.
    const int shift = int(std::lround((fromStart ? size - current : current - size) *
                                      AlignLayout::zoomOf(this)));
    if (!m_line)
        m_line = new DragLine(parentWidget());
    QRect where = geometry();
    if (vertical())
        where.translate(shift, 0);
    else
        where.translate(0, shift);
    m_line->setGeometry(where);
    m_line->raise();
    m_line->show();
}

void TSplitterBar::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are taken here without starting a drag.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_pressedAt = event->globalPosition();
    m_dragging = true;
    showLine(0);
}

void TSplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        showLine(dragDelta(event->globalPosition()));
}

void TSplitterBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a left-button press, or of another button, ends nothing.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    delete m_line;
    dragBy(dragDelta(event->globalPosition()));
}

} // namespace quorvel

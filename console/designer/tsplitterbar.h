#pragma once

#include "model/templatelayout.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

// A splitter between two panels of a template: 2 pixels thick, bevelled.
// Sizes and drags are in the template's pixels, whatever the zoom it is
// shown at.
// Dragging it resizes the panel on its near side (the one between it and the
// edge it is aligned to); a hatched line shows where it goes and the sizes
// change on release. The resized panel keeps at least MinSize pixels, and a
// drag below that closes it; the panels beyond keep MinSize too where there
// is room.
class TSplitterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 2;
    static constexpr int MinSize = 30;

    TSplitterBar(QWidget* container, PanelAlign align);

    PanelAlign align() const { return m_align; }
    // The near-side size a drag of `delta` pixels would give, after the
    // limits; -1 when there is no panel to resize.
    int sizeAfterDrag(int delta) const;
    // Does what a drag by `delta` and release does.
    void dragBy(int delta);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool vertical() const; // splits left and right
    int dragDelta(const QPointF& globalPos) const;
    // The near side's size across the splitter, in template pixels.
    int extentOf(const QWidget* side) const;
    void showLine(int delta);

    PanelAlign m_align;
    QPointF m_pressedAt;
    bool m_dragging = false;
    QPointer<QWidget> m_line;
};

} // namespace quorvel

#pragma once

#include "model/templatelayout.h"

#include <QLayout>
#include <QList>

namespace quorvel {

// Lays out a container's panels and splitters by alignment, as templates
// store it: the top-aligned ones stack down from the top edge, then the
// bottom-aligned ones up from the bottom, the left-aligned ones rightwards
// from the left, the right-aligned ones leftwards from the right, each in
// the order they were added and each across the whole space still free; the
// client-aligned ones fill what is left. Top and bottom ones keep their
// height, left and right ones their width; unaligned ones keep their whole
// rectangle.
//
// Geometry is applied at once and down the whole tree of nested containers,
// shown or not, so a template's rectangles can be read straight after any
// change.
//
// Everything here is in the template's own pixels. A template window may be
// shown at a zoom (the screen widget's setShownZoom): the layout then places
// each widget at its scaled rectangle, keeps its template rectangle beside it
// (logicalGeometry), and scales edges from the screen's corner, so the parts
// of a container still tile it without gaps at any zoom.
class AlignLayout : public QLayout {
public:
    explicit AlignLayout(QWidget* container);
    ~AlignLayout() override;

    // Adds `widget` last, or before position `index`, with `align`; the
    // widget's current size gives the extent it keeps.
    void addAligned(QWidget* widget, PanelAlign align);
    void insertAligned(int index, QWidget* widget, PanelAlign align);

    PanelAlign alignOf(const QWidget* widget) const;
    void setAlignOf(QWidget* widget, PanelAlign align);
    // What `widget` keeps of `rect` under its alignment (the height of a
    // top-aligned one, …), as when a template gives it a rectangle.
    void setKeptGeometry(QWidget* widget, const QRect& rect);
    // The height of a top or bottom, the width of a left or right one.
    void setExtent(QWidget* widget, int extent);
    int extent(const QWidget* widget) const;

    // The widget before `widget` among those with its alignment, nearer the
    // edge they stack from; nullptr when it is the first.
    QWidget* nearSideOf(const QWidget* widget) const;
    // The space the client-aligned widgets get, across `align`'s direction.
    int freeExtent(PanelAlign align) const;
    QWidget* widgetAt(int index) const;

    // Applies the alignment to the container now.
    void realign();

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

    static AlignLayout* of(const QWidget* container);

    // The widget's rectangle in template pixels, in its container: where the
    // layout placed it, or its geometry when no layout placed it yet. For
    // the screen widget, its whole screen at (0, 0).
    static QRect logicalGeometry(const QWidget* widget);
    static void setLogicalGeometry(QWidget* widget, const QRect& rect);
    // Makes `screen` the top of a layout tree shown at `zoom` (1 for one
    // pixel per pixel).
    static void setShownZoom(QWidget* screen, double zoom);
    // The zoom of the tree `widget` lies in; 1 outside any.
    static double zoomOf(const QWidget* widget);
    // Keeps a thin widget (a splitter) at least `pixels` thick on screen at
    // small zooms, laid over its neighbours.
    static void setMinimumShownThickness(QWidget* widget, int pixels);

private:
    struct Entry {
        QLayoutItem* item = nullptr;
        PanelAlign align = PanelAlign::None;
        int extent = 0;
        QRect free; // the rectangle of an unaligned widget
    };
    int indexOfWidget(const QWidget* widget) const;
    Entry makeEntry(QWidget* widget, PanelAlign align) const;
    QRect place(const QRect& space, bool apply) const;
    // The container's own space in template pixels.
    QRect logicalSpace() const;
    // Where a child whose template rectangle is `logical` is shown.
    QRect shownRect(const QWidget* widget, const QRect& logical, bool thinAcross) const;

    QList<Entry> m_entries;
};

} // namespace quorvel

/*
 * Entries pair each layout item with an alignment, a kept extent and, for unaligned widgets, a
 * free rectangle. Every change to them ends in realign(), which runs place() over the container's
 * template-pixel space. When applying, place() stores each result as a widget property, sets the
 * zoomed geometry from shownRect() and recurses into nested AlignLayouts. Template rectangles, the
 * zoom and the minimum thickness all live as widget properties, so the static helpers can read
 * them without the layout.
 */
#include "console/designer/alignlayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Top and bottom are carved before left and right, so side panels span only the height left
// between them; Client comes last and takes the remainder.
constexpr PanelAlign placingOrder[] = {PanelAlign::Top, PanelAlign::Bottom, PanelAlign::Left,
                                       PanelAlign::Right, PanelAlign::Client};

bool keepsHeight(PanelAlign align) { return align == PanelAlign::Top || align == PanelAlign::Bottom; }
bool keepsWidth(PanelAlign align) { return align == PanelAlign::Left || align == PanelAlign::Right; }

const char* const LogicalRectProperty = "quorvelLogicalRect";
const char* const ZoomProperty = "quorvelShownZoom";
const char* const ThicknessProperty = "quorvelMinShownThickness";

// Rounds to nearest, halves away from zero: at zoom 0.5 a value of 5 gives 3.
int scaled(int value, double zoom) { return int(std::lround(value * zoom)); }

// The top-left corner of `container` on the template's screen, in template
// pixels.
QPoint screenOrigin(const QWidget* container)
{
    QPoint origin;
    // Sums template positions up to, but not including, the widget carrying the zoom property, so
    // the screen itself counts as (0, 0).
    for (const QWidget* each = container; each && !each->property(ZoomProperty).isValid();
         each = each->parentWidget())
        origin += AlignLayout::logicalGeometry(each).topLeft();
    return origin;
}

} // namespace

QRect AlignLayout::logicalGeometry(const QWidget* widget)
{
    if (!widget)
        return {};
    const QVariant stored = widget->property(LogicalRectProperty);
    // Uses the widget's actual geometry until a template rectangle has been stored on it.
    return stored.isValid() ? stored.toRect() : widget->geometry();
}

void AlignLayout::setLogicalGeometry(QWidget* widget, const QRect& rect)
{
    widget->setProperty(LogicalRectProperty, rect);
}

void AlignLayout::setShownZoom(QWidget* screen, double zoom)
{
    screen->setProperty(ZoomProperty, zoom);
}

double AlignLayout::zoomOf(const QWidget* widget)
{
    // The widget itself or its nearest ancestor with a zoom decides.
    for (const QWidget* each = widget; each; each = each->parentWidget()) {
        const QVariant zoom = each->property(ZoomProperty);
        if (zoom.isValid())
            return zoom.toDouble();
    }
    return 1.0;
}

void AlignLayout::setMinimumShownThickness(QWidget* widget, int pixels)
{
    widget->setProperty(ThicknessProperty, pixels);
}

QRect AlignLayout::logicalSpace() const
{
    const QWidget* container = parentWidget();
    if (!container)
        return {};
    QRect space = logicalGeometry(container);
    // Children are placed in the container's own coordinates, so only its template size matters
    // here.
    space.moveTo(0, 0);
    return space;
}

QRect AlignLayout::shownRect(const QWidget* widget, const QRect& logical, bool thinAcross) const
{
    const QWidget* container = parentWidget();
    const double zoom = zoomOf(container);
    if (zoom == 1.0)
        return logical;
    // Edges are scaled where they lie on the screen, so that neighbours meet
    // and nested panels end where their containers do.
    const QPoint origin = screenOrigin(container);
    // Absolute edges are scaled, not sizes. At zoom 0.5 with origin 0, neighbours at left 0 and
    // left 5, each 5 wide, become 0..3 and 3..5 and meet exactly. Scaling the widths alone would
    // give 3 and 3, overrunning the container's scaled 5.
    const int left = scaled(origin.x() + logical.left(), zoom);
    const int top = scaled(origin.y() + logical.top(), zoom);
    const int right = scaled(origin.x() + logical.left() + logical.width(), zoom);
    const int bottom = scaled(origin.y() + logical.top() + logical.height(), zoom);
    // Subtracting the scaled origin turns screen positions back into coordinates within the
    // container, which setGeometry expects.
    QRect shown(left - scaled(origin.x(), zoom), top - scaled(origin.y(), zoom), right - left,
                bottom - top);
    // The property is zero when unset, so ordinary widgets are never thickened.
    const int thickness = widget->property(ThicknessProperty).toInt();
    // Left and right aligned widgets grow in width, all others in height, centred on the scaled
    // position: width 2 with thickness 6 moves left by 2 and becomes 6 wide.
    if (thinAcross && shown.width() < thickness) {
        shown.moveLeft(shown.left() - (thickness - shown.width()) / 2);
        shown.setWidth(thickness);
    } else if (!thinAcross && shown.height() < thickness) {
        shown.moveTop(shown.top() - (thickness - shown.height()) / 2);
        shown.setHeight(thickness);
    }
    return shown;
}

AlignLayout::AlignLayout(QWidget* container)
    : QLayout(container)
{
    // No margins or spacing, so the container is shared out exactly as the template's arithmetic
    // says.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The container's size is the template's business, never the layout's.
    setSizeConstraint(QLayout::SetNoConstraint);
}

AlignLayout::~AlignLayout()
{
    // The layout owns its items; deleting a QWidgetItem leaves its widget to the container.
    for (const Entry& entry : std::as_const(m_entries))
        delete entry.item;
}

AlignLayout* AlignLayout::of(const QWidget* container)
{
    return container ? dynamic_cast<AlignLayout*>(container->layout()) : nullptr;
}

AlignLayout::Entry AlignLayout::makeEntry(QWidget* widget, PanelAlign align) const
{
    Entry entry;
    // Takes the widget's current template rectangle: an unaligned widget stays where it is, and an
    // aligned one keeps the height or width its alignment uses.
    entry.item = new QWidgetItem(widget);
    entry.align = align;
    const QRect logical = logicalGeometry(widget);
    entry.extent = keepsHeight(align) ? logical.height() : logical.width();
    entry.free = logical;
    return entry;
}

void AlignLayout::addAligned(QWidget* widget, PanelAlign align)
{
    insertAligned(int(m_entries.size()), widget, align);
}

void AlignLayout::insertAligned(int index, QWidget* widget, PanelAlign align)
{
    addChildWidget(widget);
    // Out-of-range indexes are clamped, so -1 inserts first and any large index appends.
    m_entries.insert(std::clamp(index, 0, int(m_entries.size())), makeEntry(widget, align));
    realign();
}

// Items added through QLayout's own interface get alignment None and an empty free rectangle,
// which is where place() puts their widgets when applying.
void AlignLayout::addItem(QLayoutItem* item)
{
    Entry entry;
    entry.item = item;
    m_entries.append(entry);
}

int AlignLayout::count() const { return int(m_entries.size()); }

QLayoutItem* AlignLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

QWidget* AlignLayout::widgetAt(int index) const
{
    QLayoutItem* item = itemAt(index);
    return item ? item->widget() : nullptr;
}

int AlignLayout::indexOfWidget(const QWidget* widget) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].item->widget() == widget)
            return i;
    return -1;
}

PanelAlign AlignLayout::alignOf(const QWidget* widget) const
{
    const int i = indexOfWidget(widget);
    return i < 0 ? PanelAlign::None : m_entries[i].align;
}

void AlignLayout::setAlignOf(QWidget* widget, PanelAlign align)
{
    const int i = indexOfWidget(widget);
    if (i < 0)
        return;
    // Re-reads the current template rectangle, so the kept extent switches between height and
    // width with the new alignment.
    const QRect logical = logicalGeometry(widget);
    m_entries[i].align = align;
    m_entries[i].extent = keepsHeight(align) ? logical.height() : logical.width();
    m_entries[i].free = logical;
    realign();
}

void AlignLayout::setKeptGeometry(QWidget* widget, const QRect& rect)
{
    const int i = indexOfWidget(widget);
    if (i < 0)
        return;
    Entry& entry = m_entries[i];
    // Client and unaligned entries leave their extent as it was; only free takes the whole
    // rectangle.
    if (keepsHeight(entry.align))
        entry.extent = std::max(0, rect.height());
    else if (keepsWidth(entry.align))
        entry.extent = std::max(0, rect.width());
    entry.free = rect;
    realign();
}

void AlignLayout::setExtent(QWidget* widget, int extent)
{
    const int i = indexOfWidget(widget);
    if (i < 0)
        return;
    m_entries[i].extent = std::max(0, extent);
    realign();
}

int AlignLayout::extent(const QWidget* widget) const
{
    const int i = indexOfWidget(widget);
    return i < 0 ? 0 : m_entries[i].extent;
}

QWidget* AlignLayout::nearSideOf(const QWidget* widget) const
{
    const int i = indexOfWidget(widget);
    if (i < 0)
        return nullptr;
    const PanelAlign align = m_entries[i].align;
    // Only entries with the same alignment are searched backwards; place() stacks them in list
    // order, so the earlier one lies nearer the edge.
    for (int j = i - 1; j >= 0; --j)
        if (m_entries[j].align == align && m_entries[j].item->widget())
            return m_entries[j].item->widget();
    return nullptr;
}

int AlignLayout::freeExtent(PanelAlign align) const
{
    const QWidget* container = parentWidget();
    if (!container)
        return 0;
    // A dry run of place(): the space it returns is what Client widgets would receive.
    const QRect free = place(logicalSpace(), false);
    return keepsHeight(align) ? free.height() : free.width();
}

QRect AlignLayout::place(const QRect& space, bool apply) const
{
    // Right and bottom edges exclusive, as template rectangles are.
    int left = space.left();
    int top = space.top();
    int right = space.left() + space.width();
    int bottom = space.top() + space.height();
    QList<std::pair<QWidget*, QRect>> placed;
    for (PanelAlign align : placingOrder) {
        for (const Entry& entry : m_entries) {
            QWidget* widget = entry.item->widget();
            if (entry.align != align || !widget)
                continue;
            // Width and height are recomputed for each entry because earlier ones shrink the free
            // space.
            const int width = std::max(0, right - left);
            const int height = std::max(0, bottom - top);
            QRect r;
            switch (align) {
            case PanelAlign::Top: {
                // Overflowing panels are cut to what remains. In a space 100 high, top extents 30
                // and 90 give 0..30 and then only 70, leaving 0 for everything after.
                const int h = std::min(entry.extent, height);
                r = QRect(left, top, width, h);
                top += h;
                break;
            }
            case PanelAlign::Bottom: {
                const int h = std::min(entry.extent, height);
                r = QRect(left, bottom - h, width, h);
                bottom -= h;
                break;
            }
            case PanelAlign::Left: {
                const int w = std::min(entry.extent, width);
                r = QRect(left, top, w, height);
                left += w;
                break;
            }
            case PanelAlign::Right: {
                const int w = std::min(entry.extent, width);
                r = QRect(right - w, top, w, height);
                right -= w;
                break;
            }
            // Client widgets do not shrink the space, so several of them all cover the same
            // remainder.
            case PanelAlign::Client:
                r = QRect(left, top, width, height);
                break;
            case PanelAlign::None:
                break;
            }
            placed.append({widget, r});
        }
    }
    if (apply) {
        // Unaligned widgets are placed last, at their free rectangle, untouched by the carving.
        for (const Entry& entry : m_entries)
            if (entry.align == PanelAlign::None && entry.item->widget())
                placed.append({entry.item->widget(), entry.free});
        bool thickened = false;
        for (const auto& [widget, r] : placed) {
            setLogicalGeometry(widget, r);
            const QRect shown = shownRect(widget, r, keepsWidth(alignOf(widget)));
            widget->setGeometry(shown);
            if (widget->property(ThicknessProperty).toInt() > 0 && shown.size() != r.size())
                thickened = true;
            // A hidden widget hears of its new size only when shown: its
            // own panels are placed now.
            if (AlignLayout* inner = of(widget))
                inner->realign();
        }
        // Splitters kept thicker than their scaled size lie over their
        // neighbours, not under them.
        if (thickened)
            for (const auto& [widget, r] : placed)
                if (widget->property(ThicknessProperty).toInt() > 0)
                    widget->raise();
    }
    // The remaining free space, clamped so it is never negative.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void AlignLayout::setGeometry(const QRect& rect)
{
    // The rectangle Qt passes is only recorded; placement follows the container's stored template
    // size.
    QLayout::setGeometry(rect);
    // What the container is shown at follows from its template rectangle.
    place(logicalSpace(), true);
}

void AlignLayout::realign()
{
    if (QWidget* container = parentWidget())
        setGeometry(container->rect());
}

QSize AlignLayout::sizeHint() const
{
    const QWidget* container = parentWidget();
    // Reports the container's current size and a zero minimum, so the layout never asks the
    // container to resize.
    return container ? container->size() : QSize();
}

QSize AlignLayout::minimumSize() const { return QSize(0, 0); }

Qt::Orientations AlignLayout::expandingDirections() const { return {}; }

} // namespace quorvel

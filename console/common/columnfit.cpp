#include "console/common/columnfit.h"

#include "console/common/plaintext.h"

#include <QStyle>
#include <QTreeWidget>

namespace quorvel
{

int cellWidth(const QTreeWidget& view, const QTreeWidgetItem& item, int column)
{
    const QString text = item.text(column);
    if (text.isEmpty())
        return 0;
    const QFontMetrics metrics(item.font(column).resolve(view.font()));
    // The margin the style keeps on either side of an item's text, and a
    // little for the grid line.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int width = metrics.horizontalAdvance(text) + 2 * margin + 4;
    if (!item.icon(column).isNull())
        width += view.iconSize().isValid() ? view.iconSize().width() + margin
                                           : view.style()->pixelMetric(QStyle::PM_SmallIconSize) +
                                                 margin;
    return width;
}

void fitCell(QTreeWidget& view, QTreeWidgetItem& item, int column)
{
    const QString tip = plaintext::toolTip(item.text(column));
    if (item.toolTip(column) != tip)
        item.setToolTip(column, tip);
    const int needed = cellWidth(view, item, column);
    if (needed > view.columnWidth(column))
        view.setColumnWidth(column, needed);
}

void keepColumnsFitted(QTreeWidget& view, const QList<int>& columns)
{
    QObject::connect(&view, &QTreeWidget::itemChanged, &view,
                     [&view, columns](QTreeWidgetItem* item, int column) {
                         // A change of any of the item's data comes with
                         // column 0; the texts of the others may have changed.
                         for (int fitted : columns)
                             if (fitted == column || column == 0)
                                 fitCell(view, *item, fitted);
                     });
    // Rows added as a whole come without a change signal.
    QObject::connect(view.model(), &QAbstractItemModel::rowsInserted, &view,
                     [&view, columns](const QModelIndex& parent, int first, int last) {
                         if (parent.isValid())
                             return;
                         for (int row = first; row <= last; ++row)
                             if (QTreeWidgetItem* item = view.topLevelItem(row))
                                 for (int fitted : columns)
                                     fitCell(view, *item, fitted);
                     });
}

} // namespace quorvel

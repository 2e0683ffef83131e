#pragma once

#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel
{

// Texts in a list are never cut where nobody can read them: a column grows
// to the widest text it is given (never narrower; the operator may still
// narrow it by hand), and every such cell carries its whole text as its
// tooltip, for a column narrowed by hand or a list wider than its window.

// The pixels a cell needs to show `item`'s text of `column` whole.
int cellWidth(const QTreeWidget& view, const QTreeWidgetItem& item, int column);

// Fits `column` to `item` now: the column grows when the text needs it, the
// cell's tooltip is its text.
void fitCell(QTreeWidget& view, QTreeWidgetItem& item, int column);

// Fits `columns` of `view` whenever a text of theirs changes, whoever sets it.
void keepColumnsFitted(QTreeWidget& view, const QList<int>& columns);

} // namespace quorvel

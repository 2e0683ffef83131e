/*
 * Lists the template files of a folder in a single-selection tree, one row per file, with name,
 * size, window count and a hidden path column. The rows are read from each file's Common section,
 * sorted by locale-aware name, and the first row starts selected. The accessors read the first
 * selected row, and reject clears the selection so both return empty strings after cancelling.
 * Double-clicking a row accepts the dialog.
 */
#include "console/designer/tselectform.h"

#include "model/consolesettings.h"
#include "console/designer/designerpictures.h"
#include "model/utils.h"
#include "core/profilefile.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel {
namespace {

enum Column { NameColumn, SizeColumn, WindowsColumn, PathColumn };

struct TemplateRow {
    QString name;
    QString size;
    QString windows;
    QString path;
};

// Reads one template's profile; a missing Width or Height gives 800×600 and a missing window count
// gives 0.
TemplateRow readRow(const QString& path)
{
    const ProfileFile ini(path);
    TemplateRow row;
    const QString fileName = QFileInfo(path).fileName();
    // Drops the last three characters, e.g. "lobby.mb" becomes "lobby"; only *.mb files are
    // listed, so the cut always removes the extension.
    row.name = fileName.left(fileName.size() - 3); // without ".mb"
    row.size = QStringLiteral("%1×%2")
                   .arg(ini.readInteger(u"Common", u"Width", 800))
                   .arg(ini.readInteger(u"Common", u"Height", 600));
    row.windows = QString::number(ini.readInteger(u"Common", u"Windows Number", 0));
    row.path = path;
    return row;
}

} // namespace

TSelectForm::TSelectForm(const QString& modelsDir, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(tr("打开模板..."));
    // A title bar and close button only, without the other title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    MbList = new QTreeWidget(this);
    MbList->setObjectName(QStringLiteral("MbList"));
    MbList->setRootIsDecorated(false);
    MbList->setUniformRowHeights(true);
    MbList->setSelectionMode(QAbstractItemView::SingleSelection);
    MbList->setHeaderLabels({tr("模板名称"), tr("尺寸"), tr("窗口数"), QString()});
    MbList->header()->setStretchLastSection(false);
    MbList->setColumnWidth(NameColumn, 130);
    MbList->setColumnWidth(SizeColumn, 120);
    MbList->setColumnWidth(WindowsColumn, 90);
    // The full path rides along in a column nobody sees.
    MbList->setColumnWidth(PathColumn, 0);
    MbList->setColumnHidden(PathColumn, true);
    // The minimum width is the three visible column widths plus 24 pixels.
    MbList->setMinimumSize(130 + 120 + 90 + 24, 240);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel goes through the overridden reject so the selection is cleared, while OK uses the
    // base accept.
    connect(buttons, &QDialogButtonBox::rejected, this, &TSelectForm::reject);
    connect(MbList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MbList);
    layout->addWidget(buttons);

    fillList(modelsDir);

    // Centred on the primary screen by its size hint, since the dialog has not been laid out yet.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), sizeHint());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TSelectForm::fillList(const QString& modelsDir)
{
    std::vector<TemplateRow> rows;
    // The trailing separator keeps the folder name from running into the "*.mb" pattern.
    for (const QString& path : ListFiles(withTrailingSeparator(modelsDir) + QStringLiteral("*.mb"),
                                         QString()))
        rows.push_back(readRow(path));
    // Listed by name, whatever order the folder keeps them in.
    std::sort(rows.begin(), rows.end(), [](const TemplateRow& a, const TemplateRow& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });

    const QIcon icon = templateListIcon();
    for (const TemplateRow& row : rows) {
        auto* item = new QTreeWidgetItem(MbList, {row.name, row.size, row.windows, row.path});
        item->setIcon(NameColumn, icon);
    }
    // An empty folder gives no first item and no selection, so both accessors return empty strings
    // even after OK.
    if (QTreeWidgetItem* first = MbList->topLevelItem(0))
        MbList->setCurrentItem(first);
}

QString TSelectForm::selectedName() const
{
    const QList<QTreeWidgetItem*> items = MbList->selectedItems();
    // Only the first selected item counts, and single selection allows at most one.
    return items.isEmpty() ? QString() : items.first()->text(NameColumn);
}

QString TSelectForm::selectedPath() const
{
    const QList<QTreeWidgetItem*> items = MbList->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text(PathColumn);
}

void TSelectForm::reject()
{
    MbList->clearSelection();
    // The current item is cleared as well, so no row stays marked after cancelling.
    MbList->setCurrentItem(nullptr);
    QDialog::reject();
}

} // namespace quorvel

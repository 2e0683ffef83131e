/*
 * Shows the repository's schedule files as an icon list, each item captioned with its file name
 * minus extension and carrying its full path. Add and edit open a TScheDefForm and reread the list
 * only when that dialog is accepted. Delete asks first and rereads only after the file is gone.
 * Every reread and selection change runs ScheListClick, which keeps edit, delete and pick enabled
 * only while a row is selected. In pick mode a double-click accepts the dialog instead of editing.
 */
#include "console/schedule/tschedullistform.h"

#include "console/common/prompts.h"
#include "console/schedule/tschedefform.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Item data role holding each file's path as found on disk; pathOf reads it back so deletion
// reaches the listed file.
constexpr int PathRole = Qt::UserRole;

// Image 0 of the list: a sheet with a clock, 32 by 32 pixels.
QIcon scheduleIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 70, 70), 1));
    painter.setBrush(QColor(250, 250, 245));
    // Half-pixel offsets put the 1-pixel outline on pixel centres so it stays sharp.
    painter.drawRect(QRectF(4.5, 2.5, 20, 26));
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    // Ruled lines at y = 8, 12, 16 and 20: four lines across the sheet.
    for (int y = 8; y <= 20; y += 4)
        painter.drawLine(QPointF(8, y + 0.5), QPointF(20, y + 0.5));
    painter.setPen(QPen(QColor(20, 80, 160), 1.5));
    painter.setBrush(QColor(210, 230, 255));
    // The clock face, radius 8 around (22, 22), overlaps the sheet's lower right and reaches x =
    // 30 of the 32-pixel width.
    painter.drawEllipse(QPointF(22, 22), 8, 8);
    painter.drawLine(QPointF(22, 22), QPointF(22, 16.5));
    painter.drawLine(QPointF(22, 22), QPointF(26, 22));
    return QIcon(pixmap);
}

} // namespace

TSchedulListForm::TSchedulListForm(const QString& repositoryPath, const QString& modelsDir, QWidget* parent)
    : QDialog(parent)
    , m_repositoryPath(repositoryPath)
    , m_modelsDir(modelsDir)
{
    setObjectName(QStringLiteral("SchedulListForm"));
    setWindowTitle(tr("播放计划"));

    auto* label1 = new QLabel(tr("已有播放计划列表："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ScheList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(32, 32));
    m_list->setGridSize(QSize(96, 64));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(320, 220);
    label1->setBuddy(m_list);

    // Without auto-default, a focused button does not become the default one; only pick mode sets
    // a default.
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_add = button(tr("添加"), "Button1");
    m_edit = button(tr("编辑"), "Button3");
    m_delete = button(tr("删除"), "Button4");
    m_close = button(tr("关闭"), "Button2");
    m_pick = button(tr("确定"), "Button5");
    m_pick->hide();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    // "确定" stands where "删除" stands; only one of them shows.
    buttons->addWidget(m_delete);
    buttons->addWidget(m_pick);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_list, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &TSchedulListForm::ScheListClick);
    // In pick mode a double-click confirms the clicked row; otherwise it opens the editor as the
    // edit button does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_pickMode)
            accept();
        else
            Button3Click();
    });
    connect(m_add, &QPushButton::clicked, this, &TSchedulListForm::Button1Click);
    connect(m_edit, &QPushButton::clicked, this, &TSchedulListForm::Button3Click);
    connect(m_delete, &QPushButton::clicked, this, &TSchedulListForm::Button4Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pick, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TSchedulListForm::FormCreate()
{
    RefreshList();
    // When screen() is null the dialog keeps its default position. adjustSize runs first so that
    // rect() has the laid-out size used for centring.
    if (const QScreen* screen = this->screen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TSchedulListForm::setPickMode(bool pick)
{
    m_pickMode = pick;
    m_add->setVisible(!pick);
    m_edit->setVisible(!pick);
    m_delete->setVisible(!pick);
    m_pick->setVisible(pick);
    m_pick->setDefault(pick);
    ScheListClick();
}

QString TSchedulListForm::selectedName() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // With single selection there is at most one item, and its caption is the name without ".sch".
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QString TSchedulListForm::pathOf(const QString& name) const
{
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->text() == name)
            return m_list->item(row)->data(PathRole).toString();
    // A name not in the list falls back to the repository path + name + ".sch". For example,
    // "Plan" gives <repository>Plan.sch; the parts are joined directly, so the repository path
    // must end with a separator.
    return m_repositoryPath + name + QStringLiteral(".sch");
}

void TSchedulListForm::RefreshList()
{
    m_list->clear();
    // Drawn once, at the first refresh, and shared by every item of every instance.
    static const QIcon icon = scheduleIcon();
    // Hidden schedules are schedules too.
    const QFileInfoList files = QDir(m_repositoryPath)
                                    .entryInfoList({QStringLiteral("*.sch")},
                                                   QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString fileName = file.fileName();
        // Drops the four characters of the extension: "Morning.sch" is listed as "Morning".
        auto* item = new QListWidgetItem(icon, fileName.left(fileName.size() - 4), m_list);
        item->setData(PathRole, file.filePath());
    }
    // clear() left nothing selected, so the buttons are set for an empty selection.
    ScheListClick();
}

void TSchedulListForm::ScheListClick()
{
    const bool selected = !m_list->selectedItems().isEmpty();
    m_edit->setEnabled(selected);
    m_delete->setEnabled(m_edit->isEnabled());
    m_pick->setEnabled(selected);
}

void TSchedulListForm::Button1Click()
{
    TScheDefForm form(m_repositoryPath, m_modelsDir, this);
    // A cancelled editor leaves the list as it was.
    if (form.exec() == QDialog::Accepted)
        RefreshList();
}

void TSchedulListForm::Button3Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    TScheDefForm form(m_repositoryPath, m_modelsDir, this);
    form.LoadSchedule(name);
    if (form.exec() == QDialog::Accepted)
        RefreshList();
}

void TSchedulListForm::Button4Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    if (!prompts::askYesNo(this, windowTitle(),
                           tr("将要删除播放计划\"%1\"。请确认是否继续？").arg(name)))
        return;
    // A failed removal leaves the list unchanged and shows no message.
    if (QFile::remove(pathOf(name)))
        RefreshList();
}

} // namespace quorvel

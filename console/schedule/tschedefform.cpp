#include "console/schedule/tschedefform.h"

#include "console/common/prompts.h"
#include "console/schedule/tedittaskform.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QPushButton* makeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TScheDefForm::TScheDefForm(const QString& repositoryPath, const QString& modelsDir, QWidget* parent)
    : QDialog(parent)
    , m_repositoryPath(repositoryPath)
    , m_modelsDir(modelsDir)
{
    setObjectName(QStringLiteral("ScheDefForm"));
    setWindowTitle(QStringLiteral("播放计划编制"));
    setSizeGripEnabled(true);

    auto* label3 = new QLabel(QStringLiteral("播放计划名称:"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit1"));
    label3->setBuddy(m_name);
    m_nameProblem = new QLabel(this);
    m_nameProblem->setObjectName(QStringLiteral("NameProblem"));
    QPalette warning = m_nameProblem->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    m_nameProblem->setPalette(warning);
    m_nameProblem->hide();

    auto* group = new QGroupBox(QStringLiteral("播放计划内容"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    m_list = new QTreeWidget(group);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("任务"), QStringLiteral("模板")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 120);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionsMovable(false);

    m_add = makeButton(QStringLiteral("添加..."), "BitBtn1", group);
    m_add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_edit = makeButton(QStringLiteral("编辑..."), "BitBtn4", group);
    m_edit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_delete = makeButton(QStringLiteral("删除"), "BitBtn2", group);
    m_delete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    m_delete->setEnabled(false);
    m_clear = makeButton(QStringLiteral("清空"), "BitBtn3", group);
    m_clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    auto* groupButtons = new QVBoxLayout;
    groupButtons->addWidget(m_add);
    groupButtons->addWidget(m_edit);
    groupButtons->addWidget(m_delete);
    groupButtons->addWidget(m_clear);
    groupButtons->addStretch();
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(m_list, 1);
    groupLayout->addLayout(groupButtons);

    m_ok = makeButton(QStringLiteral("确定"), "ButtonOK", this);
    m_ok->setDefault(true);
    m_cancel = makeButton(QStringLiteral("取消"), "Button2", this);
    m_apply = makeButton(QStringLiteral("应用"), "Button1", this);
    m_apply->setEnabled(false);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label3);
    nameRow->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(m_nameProblem);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(460, 340);

    connect(m_name, &QLineEdit::textChanged, this, &TScheDefForm::Edit1Change);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TScheDefForm::ListView1Click);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TScheDefForm::BitBtn4Click);
    connect(m_add, &QPushButton::clicked, this, &TScheDefForm::BitBtn1Click);
    connect(m_edit, &QPushButton::clicked, this, &TScheDefForm::BitBtn4Click);
    connect(m_delete, &QPushButton::clicked, this, &TScheDefForm::BitBtn2Click);
    connect(m_clear, &QPushButton::clicked, this, &TScheDefForm::BitBtn3Click);
    connect(m_apply, &QPushButton::clicked, this, &TScheDefForm::Button1Click);
    connect(m_ok, &QPushButton::clicked, this, &TScheDefForm::ButtonOKClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TScheDefForm::LoadSchedule(const QString& name)
{
    m_loadedName = name;
    m_loadedPath = m_repositoryPath + name + QStringLiteral(".sch");
    // A schedule listed from a file named "X.SCH" is read and written there.
    if (!QFileInfo::exists(m_loadedPath)) {
        const QStringList found = QDir(m_repositoryPath)
                                      .entryList({name + QStringLiteral(".sch")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
        if (!found.isEmpty())
            m_loadedPath = m_repositoryPath + found.first();
    }
    m_name->setText(name);
    m_list->clear();
    QString error;
    const std::vector<ScheduleTask> loaded = loadScheduleFile(m_loadedPath, &error);
    if (!error.isEmpty())
        prompts::error(this, windowTitle(), error);
    for (const ScheduleTask& task : loaded) {
        auto* item = new QTreeWidgetItem(m_list);
        showTask(item, task);
    }
    Edit1Change();
    m_apply->setEnabled(false);
}

QString TScheDefForm::filePathFor(const QString& name) const
{
    if (!m_loadedPath.isEmpty() && name == m_loadedName)
        return m_loadedPath;
    return m_repositoryPath + name + QStringLiteral(".sch");
}

std::vector<ScheduleTask> TScheDefForm::tasks() const
{
    std::vector<ScheduleTask> tasks;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        tasks.push_back(taskOf(m_list->topLevelItem(row)));
    return tasks;
}

ScheduleTask TScheDefForm::taskOf(const QTreeWidgetItem* item)
{
    return ScheduleTask{item->text(0), item->data(1, Qt::UserRole).toString(), item->text(2)};
}

void TScheDefForm::showTask(QTreeWidgetItem* item, const ScheduleTask& task)
{
    item->setText(0, task.time);
    item->setText(1, taskText(task.cmd));
    item->setData(1, Qt::UserRole, task.cmd);
    item->setText(2, task.module);
}

void TScheDefForm::insertTask(const ScheduleTask& task)
{
    const std::size_t position = timeOrderPosition(tasks(), task.time);
    auto* item = new QTreeWidgetItem;
    showTask(item, task);
    m_list->insertTopLevelItem(int(position), item);
    m_list->setCurrentItem(item);
}

void TScheDefForm::Edit1Change()
{
    // A schedule already stored under its name keeps it, hidden ones too.
    const bool stored = !m_loadedName.isEmpty() && m_name->text() == m_loadedName;
    const QString problem = stored ? QString() : scheduleNameProblem(m_name->text());
    // An empty name needs no note: the empty field says it.
    m_nameProblem->setText(problem);
    m_nameProblem->setVisible(!problem.isEmpty() && !m_name->text().isEmpty());
    m_apply->setEnabled(problem.isEmpty() && m_list->topLevelItemCount() > 0);
}

void TScheDefForm::BitBtn1Click()
{
    TEditTaskForm form(m_modelsDir, this);
    if (form.exec() != QDialog::Accepted)
        return;
    insertTask(form.task());
    Edit1Change();
}

void TScheDefForm::BitBtn4Click()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1)
        return;
    QTreeWidgetItem* item = selected.first();
    TEditTaskForm form(m_modelsDir, this);
    form.setTask(taskOf(item));
    if (form.exec() != QDialog::Accepted)
        return;
    // The edited task moves to its time's place among the others.
    delete m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(item));
    insertTask(form.task());
    Edit1Change();
}

void TScheDefForm::ListView1Click()
{
    m_delete->setEnabled(!m_list->selectedItems().isEmpty());
}

void TScheDefForm::BitBtn2Click()
{
    qDeleteAll(m_list->selectedItems());
    ListView1Click();
    Edit1Change();
}

void TScheDefForm::BitBtn3Click()
{
    m_list->clear();
    ListView1Click();
    Edit1Change();
}

bool TScheDefForm::Button1Click()
{
    if (!m_apply->isEnabled())
        return true;
    const QString name = m_name->text();
    const QString path = filePathFor(name);
    QString error;
    if (!saveScheduleFile(path, tasks(), &error)) {
        prompts::error(this, windowTitle(), error);
        return false;
    }
    m_loadedName = name;
    m_loadedPath = path;
    m_apply->setEnabled(false);
    return true;
}

void TScheDefForm::ButtonOKClick()
{
    // A schedule that could not be written keeps the dialog open, so the
    // operator can choose another name or cancel.
    if (Button1Click())
        accept();
}

} // namespace quorvel

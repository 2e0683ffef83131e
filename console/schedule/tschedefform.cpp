/*
 * Runs the dialog that edits one schedule: its name, its task list and per-weekday screen on and
 * off times. LoadSchedule fills the form from the file. Each list row shows texts and keeps the
 * raw task values in item data, and tasks() rebuilds the vector from the rows in their order.
 * Every change ends in Edit1Change, which checks the name and screen times and turns Apply on or
 * off. Button1Click saves and records the name and path in m_loadedName and m_loadedPath, which
 * filePathFor and Edit1Change read; OK saves the same way and closes only on success.
 */
#include "console/schedule/tschedefform.h"

#include "console/common/prompts.h"
#include "console/common/timefield.h"
#include "console/schedule/tedittaskform.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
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

// Buttons do not take the default on focus, so Enter reaches OK.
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
    setWindowTitle(tr("播放计划编制"));
    setSizeGripEnabled(true);

    auto* label3 = new QLabel(tr("播放计划名称:"), this);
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

    auto* group = new QGroupBox(tr("播放计划内容"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    m_list = new QTreeWidget(group);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setHeaderLabels({tr("时间"), tr("任务"), tr("模板"), tr("日期")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 120);
    m_list->setColumnWidth(3, 160);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionsMovable(false);

    m_add = makeButton(tr("添加..."), "BitBtn1", group);
    m_add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_edit = makeButton(tr("编辑..."), "BitBtn4", group);
    m_edit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_delete = makeButton(tr("删除"), "BitBtn2", group);
    m_delete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    // Delete waits for a selected row; ListView1Click keeps it in step.
    m_delete->setEnabled(false);
    m_clear = makeButton(tr("清空"), "BitBtn3", group);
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

    m_ok = makeButton(tr("确定"), "ButtonOK", this);
    m_ok->setDefault(true);
    m_cancel = makeButton(tr("取消"), "Button2", this);
    m_apply = makeButton(tr("应用"), "Button1", this);
    // Apply stays off until Edit1Change finds a valid name, valid screen times and some content.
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
    layout->addWidget(makeScreenTable());
    layout->addLayout(buttons);
    resize(620, 560);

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
    // m_repositoryPath is joined without a separator, so it must end with one.
    m_loadedPath = m_repositoryPath + name + QStringLiteral(".sch");
    // A schedule listed from a file named "X.SCH" is read and written there.
    if (!QFileInfo::exists(m_loadedPath)) {
        // QDir matches name filters without regard to case by default, so a file stored as "X.SCH"
        // is found; hidden and system files are included.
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
    // A read error is shown but loading goes on, with an empty task list.
    if (!error.isEmpty())
        prompts::error(this, windowTitle(), error);
    for (const ScheduleTask& task : loaded) {
        auto* item = new QTreeWidgetItem(m_list);
        showTask(item, task);
    }
    showScreenTimes(loadScreenTimes(m_loadedPath));
    // Edit1Change may enable Apply for a valid file; turning it off afterwards means nothing is
    // applied until the operator changes something.
    Edit1Change();
    m_apply->setEnabled(false);
}

// The loaded name keeps the path found on disk, whatever its case; any other name gets
// "<name>.sch" in the repository folder.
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

// Rebuilds a task from a row: the CMD comes from column 1's item data, and the weekday mask and
// both dates from column 3's. The time and template are the shown texts. A date never set reads
// back invalid, meaning no date.
ScheduleTask TScheDefForm::taskOf(const QTreeWidgetItem* item)
{
    TaskDays days;
    days.weekdays = quint8(item->data(3, Qt::UserRole).toUInt());
    days.first = item->data(3, Qt::UserRole + 1).toDate();
    days.last = item->data(3, Qt::UserRole + 2).toDate();
    return ScheduleTask{item->text(0), item->data(1, Qt::UserRole).toString(), item->text(2), days};
}

// The days text uses the current year at the time it is shown, while the raw values stay in item
// data so taskOf can rebuild the task exactly.
void TScheDefForm::showTask(QTreeWidgetItem* item, const ScheduleTask& task)
{
    item->setText(0, task.time);
    item->setText(1, taskText(task.cmd));
    item->setData(1, Qt::UserRole, task.cmd);
    item->setText(2, task.module);
    item->setText(3, taskDaysText(task.days, QDate::currentDate().year()));
    item->setData(3, Qt::UserRole, uint(task.days.weekdays));
    item->setData(3, Qt::UserRole + 1, task.days.first);
    item->setData(3, Qt::UserRole + 2, task.days.last);
}

QGroupBox* TScheDefForm::makeScreenTable()
{
    m_screen = new QGroupBox(tr("按时间开关屏幕"), this);
    m_screen->setObjectName(QStringLiteral("GroupBox2"));
    m_screen->setCheckable(true);
    // Unchecked by default, so a schedule uses no screen times until the group is ticked.
    m_screen->setChecked(false);
    m_screen->setToolTip(tr("不勾选时，播放计划不开关屏幕。关屏时停止播放、屏幕变黑并进入休眠。"));
    auto* grid = new QGridLayout(m_screen);
    grid->addWidget(new QLabel(tr("开屏"), m_screen), 0, 1);
    grid->addWidget(new QLabel(tr("关屏"), m_screen), 0, 2);
    const QStringList days{tr("周一"), tr("周二"), tr("周三"), tr("周四"),
                           tr("周五"), tr("周六"), tr("周日")};
    for (int day = 1; day <= 7; ++day) {
        auto* box = new QCheckBox(days[day - 1], m_screen);
        box->setObjectName(QStringLiteral("ScreenDay%1").arg(day));
        // Each day starts on, from 08:00 to 22:00.
        box->setChecked(true);
        box->setToolTip(tr("不勾选：这一天屏幕全天关闭"));
        auto* on = new TimeField(QTime(8, 0), m_screen);
        on->setObjectName(QStringLiteral("ScreenOn%1").arg(day));
        auto* off = new TimeField(QTime(22, 0), m_screen);
        off->setObjectName(QStringLiteral("ScreenOff%1").arg(day));
        off->setToolTip(tr("00:00 表示到午夜"));
        connect(box, &QCheckBox::toggled, on, &QWidget::setEnabled);
        connect(box, &QCheckBox::toggled, off, &QWidget::setEnabled);
        // Linked after the initial state is set, so building the table calls no handler.
        connect(box, &QCheckBox::toggled, this, &TScheDefForm::Edit1Change);
        connect(on, &QTimeEdit::timeChanged, this, &TScheDefForm::Edit1Change);
        connect(off, &QTimeEdit::timeChanged, this, &TScheDefForm::Edit1Change);
        grid->addWidget(box, day, 0);
        grid->addWidget(on, day, 1);
        grid->addWidget(off, day, 2);
        m_screenDays << box;
        m_screenOn << on;
        m_screenOff << off;
    }
    m_screenProblem = new QLabel(m_screen);
    m_screenProblem->setObjectName(QStringLiteral("ScreenProblem"));
    QPalette warning = m_screenProblem->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    m_screenProblem->setPalette(warning);
    m_screenProblem->hide();
    // Row 0 holds the headings and rows 1–7 the days, so the problem line takes row 8 across all
    // three columns.
    grid->addWidget(m_screenProblem, 8, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    connect(m_screen, &QGroupBox::toggled, this, &TScheDefForm::Edit1Change);
    return m_screen;
}

void TScheDefForm::showScreenTimes(const ScreenTimes& times)
{
    m_screen->setChecked(times.used);
    for (int day = 0; day < 7; ++day) {
        const ScreenTimes::Day& d = times.days[day];
        // Unused screen times leave every day ticked with its current times; when they are used, a
        // dark day is unticked and keeps the times its fields already hold.
        m_screenDays[day]->setChecked(!times.used || !d.dark());
        if (times.used && !d.dark()) {
            m_screenOn[day]->setTime(QTime::fromString(d.on, QStringLiteral("HH:mm")));
            // "24:00" is shown as 00:00, since QTime cannot hold 24:00; screenTimes turns it back.
            m_screenOff[day]->setTime(d.off == QLatin1String("24:00")
                                          ? QTime(0, 0)
                                          : QTime::fromString(d.off, QStringLiteral("HH:mm")));
        }
    }
}

ScreenTimes TScheDefForm::screenTimes() const
{
    ScreenTimes times;
    times.used = m_screen->isChecked();
    // Unused times keep all days default-constructed, without reading the fields.
    if (!times.used)
        return times;
    for (int day = 0; day < 7; ++day) {
        if (!m_screenDays[day]->isChecked())
            continue;
        const QString off = m_screenOff[day]->time().toString(QStringLiteral("HH:mm"));
        // An off time of 00:00 is written as "24:00": 08:00 to 00:00 becomes {"08:00", "24:00"}.
        times.days[day] = {m_screenOn[day]->time().toString(QStringLiteral("HH:mm")),
                           off == QLatin1String("00:00") ? QStringLiteral("24:00") : off};
    }
    return times;
}

QString TScheDefForm::screenProblem() const
{
    if (!m_screen->isChecked())
        return {};
    const ScreenTimes times = screenTimes();
    // The first lit day whose value ScreenTimes::parseDay rejects is named by its box text; later
    // days are not checked.
    for (int day = 0; day < 7; ++day)
        if (!times.days[day].dark() && !ScreenTimes::parseDay(ScreenTimes::dayValue(times.days[day])))
            return tr("%1的关屏时间必须晚于开屏时间。").arg(m_screenDays[day]->text());
    return {};
}

void TScheDefForm::insertTask(const ScheduleTask& task)
{
    // The position comes from the rows as they stand, which insertTask keeps in time order.
    const std::size_t position = timeOrderPosition(tasks(), task.time);
    auto* item = new QTreeWidgetItem;
    showTask(item, task);
    m_list->insertTopLevelItem(int(position), item);
    // Selecting the new row fires itemSelectionChanged, which turns Delete on.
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
    const QString screen = m_screen ? screenProblem() : QString();
    if (m_screenProblem) {
        m_screenProblem->setText(screen);
        m_screenProblem->setVisible(!screen.isEmpty());
    }
    // Screen times alone make a schedule too: a screen dark at night.
    const bool content = m_list->topLevelItemCount() > 0 || (m_screen && m_screen->isChecked());
    // Apply follows validity, not changes: a valid form that matches the file turns it on as well.
    m_apply->setEnabled(problem.isEmpty() && screen.isEmpty() && content);
}

// Adds a task only when the edit dialog is accepted.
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
    // Editing needs exactly one selected row; double-clicking is wired here as well.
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
    // Deleting an item removes it from the tree; Delete and Apply are then recomputed.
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
    // When Apply is off, nothing is written and true is returned, so OK closes without saving.
    if (!m_apply->isEnabled())
        return true;
    const QString name = m_name->text();
    const QString path = filePathFor(name);
    QString error;
    if (!saveScheduleFile(path, tasks(), screenTimes(), &error)) {
        prompts::error(this, windowTitle(), error);
        return false;
    }
    // The saved name becomes the loaded one, so Edit1Change skips its name checks and later saves
    // go to the same path.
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

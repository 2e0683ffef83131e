/*
 * Builds and runs the dialog that edits one schedule task. Every input, from the task choice and
 * template field to each weekday box and date field, is wired to ComboBox1Click. That handler
 * reads the whole form back through task(), shows any days problem and turns OK on or off. A
 * caller presets the fields with setTask, runs the dialog and reads the result with task();
 * Button1Click fills the template field from a chooser.
 */
#include "console/schedule/tedittaskform.h"

#include "console/common/timefield.h"
#include "console/designer/tselectform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

TEditTaskForm::TEditTaskForm(const QString& modelsDir, QWidget* parent)
    : QDialog(parent)
    , m_modelsDir(modelsDir)
{
    setObjectName(QStringLiteral("EditTaskForm"));
    setWindowTitle(tr("编辑任务"));

    auto* label1 = new QLabel(tr("时间"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_time = new TimeField(QTime(12, 0), this);
    m_time->setObjectName(QStringLiteral("DateTimePicker1"));
    label1->setBuddy(m_time);

    auto* label2 = new QLabel(tr("任务"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_task = new QComboBox(this);
    m_task->setObjectName(QStringLiteral("ComboBox1"));
    // The items follow TaskNames, so the first is play; setTask may append more, which is why
    // task() maps the text, not the index, to a CMD.
    m_task->addItems(TaskNames());
    label2->setBuddy(m_task);

    auto* label3 = new QLabel(tr("模板"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    m_module = new QLineEdit(this);
    m_module->setObjectName(QStringLiteral("EditModule"));
    label3->setBuddy(m_module);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    m_choose->setObjectName(QStringLiteral("Button1"));
    // Without auto-default, Enter goes to the default OK button even while this button has focus.
    m_choose->setAutoDefault(false);
    m_choose->setFixedWidth(m_choose->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    m_ok = new QPushButton(tr("确定"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_time, 0, 1, 1, 2);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(m_task, 1, 1, 1, 2);
    grid->addWidget(label3, 2, 0);
    grid->addWidget(m_module, 2, 1);
    grid->addWidget(m_choose, 2, 2);
    auto* daysGroup = new QGroupBox(tr("执行日"), this);
    daysGroup->setObjectName(QStringLiteral("DaysGroup"));
    auto* weekdayRow = new QHBoxLayout;
    for (int day = 1; day <= 7; ++day) {
        auto* box = new QCheckBox(weekdayShortName(day), daysGroup);
        box->setObjectName(QStringLiteral("Weekday%1").arg(day));
        // Checked before the toggle is connected: an early toggle would run ComboBox1Click, whose
        // task() call reads the date boxes that do not exist yet.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &TEditTaskForm::ComboBox1Click);
        weekdayRow->addWidget(box);
        m_weekdays << box;
    }
    weekdayRow->addStretch();
    // Makes one optional-date row: a box and a date field that starts at today and stays disabled
    // until the box is ticked; both pointers are handed back to the members.
    const auto dateRow = [this, daysGroup](const QString& text, const char* boxName,
                                           const char* editName, QCheckBox** box, QDateEdit** edit) {
        *box = new QCheckBox(text, daysGroup);
        (*box)->setObjectName(QString::fromLatin1(boxName));
        *edit = new QDateEdit(QDate::currentDate(), daysGroup);
        (*edit)->setObjectName(QString::fromLatin1(editName));
        (*edit)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        (*edit)->setCalendarPopup(true);
        (*edit)->setEnabled(false);
        // task() reads a date only while its box is ticked, so a disabled field's date is ignored.
        connect(*box, &QCheckBox::toggled, *edit, &QWidget::setEnabled);
        connect(*box, &QCheckBox::toggled, this, &TEditTaskForm::ComboBox1Click);
        // A date change revalidates at once, so a last date before the first is flagged as soon as
        // it is picked.
        connect(*edit, &QDateEdit::dateChanged, this, &TEditTaskForm::ComboBox1Click);
        auto* row = new QHBoxLayout;
        row->addWidget(*box);
        row->addWidget(*edit);
        row->addStretch();
        return row;
    };
    auto* daysLayout = new QVBoxLayout(daysGroup);
    daysLayout->addLayout(weekdayRow);
    daysLayout->addLayout(dateRow(tr("从"), "FromBox", "FromDate", &m_fromBox, &m_from));
    daysLayout->addLayout(dateRow(tr("至"), "UntilBox", "UntilDate", &m_untilBox, &m_until));
    auto* datedNote = new QLabel(tr("有日期的任务优先：在它的日期内，只执行有日期的任务，"
                                    "其他任务暂停（例如节假日计划）。"),
                                 daysGroup);
    datedNote->setObjectName(QStringLiteral("DatedNote"));
    datedNote->setWordWrap(true);
    daysLayout->addWidget(datedNote);
    m_daysProblem = new QLabel(daysGroup);
    m_daysProblem->setObjectName(QStringLiteral("DaysProblem"));
    QPalette warning = m_daysProblem->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    m_daysProblem->setPalette(warning);
    m_daysProblem->hide();
    daysLayout->addWidget(m_daysProblem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(daysGroup);
    layout->addLayout(buttons);
    // The dialog keeps the size of its contents, growing and shrinking as the problem label is
    // shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected only now, after every field exists, since the handler reads all of them.
    connect(m_task, &QComboBox::currentIndexChanged, this, &TEditTaskForm::ComboBox1Click);
    connect(m_module, &QLineEdit::textChanged, this, &TEditTaskForm::ComboBox1Click);
    connect(m_choose, &QPushButton::clicked, this, &TEditTaskForm::Button1Click);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TEditTaskForm::FormCreate()
{
    // The combo already sits at index 0 after addItems, so this emits no change; hence the direct
    // call below.
    m_task->setCurrentIndex(0);
    // A play task without a template would play nothing: OK waits for one
    // from the start.
    ComboBox1Click();
}

void TEditTaskForm::setTask(const ScheduleTask& task)
{
    const QTime time = QTime::fromString(task.time, QStringLiteral("HH:mm"));
    // A time not in "HH:mm" form, such as "0930", falls back to its first two and last two
    // characters: 09:30.
    m_time->setTime(time.isValid() ? time : QTime(task.time.left(2).toInt(), task.time.right(2).toInt()));
    const QString text = taskText(task.cmd);
    int index = m_task->findText(text);
    if (index < 0) {
        // A task this console has no name for stays what it was, unless
        // the operator picks another.
        m_task->addItem(text);
        index = m_task->count() - 1;
    }
    m_task->setCurrentIndex(index);
    m_module->setText(task.module);
    for (int day = 1; day <= 7; ++day)
        m_weekdays[day - 1]->setChecked(task.days.onWeekday(day));
    // An unticked date keeps today's date and, through the toggled link, stays disabled.
    m_fromBox->setChecked(task.days.first.isValid());
    if (task.days.first.isValid())
        m_from->setDate(task.days.first);
    m_untilBox->setChecked(task.days.last.isValid());
    if (task.days.last.isValid())
        m_until->setDate(task.days.last);
    // Called at the end because signals fired above saw a half-filled form, and fields left
    // unchanged fire nothing.
    ComboBox1Click();
}

ScheduleTask TEditTaskForm::task() const
{
    TaskDays days;
    // Cleared first so only ticked boxes set bits, bit day − 1: Monday and Wednesday give 1 + 4 =
    // 5.
    days.weekdays = 0;
    for (int day = 1; day <= 7; ++day)
        if (m_weekdays[day - 1]->isChecked())
            days.weekdays |= quint8(1u << (day - 1));
    if (m_fromBox->isChecked())
        days.first = m_from->date();
    if (m_untilBox->isChecked())
        days.last = m_until->date();
    // Zero-padded "HH:mm" keeps string order equal to time order for timeOrderPosition.
    return ScheduleTask{m_time->time().toString(QStringLiteral("HH:mm")), taskCmd(m_task->currentText()),
                        m_module->text(), days};
}

void TEditTaskForm::ComboBox1Click()
{
    const bool play = m_task->currentText() == TaskNames().at(0);
    const TaskDays days = task().days;
    QString problem;
    // An empty weekday set is checked first; after that, equal first and last dates pass and only
    // a last date strictly earlier is refused.
    if (days.weekdays == 0)
        problem = tr("请至少选择一个星期几。");
    else if (days.first.isValid() && days.last.isValid() && days.last < days.first)
        problem = tr("结束日期不能早于开始日期。");
    m_daysProblem->setText(problem);
    m_daysProblem->setVisible(!problem.isEmpty());
    // OK needs a template only for play: a shut-down task with an empty template field is accepted
    // if its days are valid.
    m_ok->setEnabled((!play || !m_module->text().isEmpty()) && problem.isEmpty());
}

void TEditTaskForm::Button1Click()
{
    TSelectForm chooser(m_modelsDir, this);
    // A cancelled chooser or an empty pick leaves the field as it was; a new name triggers
    // validation through textChanged.
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QString name = chooser.selectedName();
    if (!name.isEmpty())
        m_module->setText(name);
}

} // namespace quorvel

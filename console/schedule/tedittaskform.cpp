#include "console/schedule/tedittaskform.h"

#include "console/designer/tselectform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace quorvel {

TEditTaskForm::TEditTaskForm(const QString& modelsDir, QWidget* parent)
    : QDialog(parent)
    , m_modelsDir(modelsDir)
{
    setObjectName(QStringLiteral("EditTaskForm"));
    setWindowTitle(QStringLiteral("编辑任务"));

    auto* label1 = new QLabel(QStringLiteral("时间"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_time = new QTimeEdit(QTime(12, 0), this);
    m_time->setObjectName(QStringLiteral("DateTimePicker1"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    label1->setBuddy(m_time);

    auto* label2 = new QLabel(QStringLiteral("任务"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_task = new QComboBox(this);
    m_task->setObjectName(QStringLiteral("ComboBox1"));
    m_task->addItems(TaskNames());
    label2->setBuddy(m_task);

    auto* label3 = new QLabel(QStringLiteral("模板"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    m_module = new QLineEdit(this);
    m_module->setObjectName(QStringLiteral("EditModule"));
    label3->setBuddy(m_module);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    m_choose->setObjectName(QStringLiteral("Button1"));
    m_choose->setAutoDefault(false);
    m_choose->setFixedWidth(m_choose->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_task, &QComboBox::currentIndexChanged, this, &TEditTaskForm::ComboBox1Click);
    connect(m_module, &QLineEdit::textChanged, this, &TEditTaskForm::ComboBox1Click);
    connect(m_choose, &QPushButton::clicked, this, &TEditTaskForm::Button1Click);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TEditTaskForm::FormCreate()
{
    m_task->setCurrentIndex(0);
    // A play task without a template would play nothing: OK waits for one
    // from the start.
    ComboBox1Click();
}

void TEditTaskForm::setTask(const ScheduleTask& task)
{
    const QTime time = QTime::fromString(task.time, QStringLiteral("HH:mm"));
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
    ComboBox1Click();
}

ScheduleTask TEditTaskForm::task() const
{
    return ScheduleTask{m_time->time().toString(QStringLiteral("HH:mm")), taskCmd(m_task->currentText()),
                        m_module->text()};
}

void TEditTaskForm::ComboBox1Click()
{
    const bool play = m_task->currentText() == TaskNames().at(0);
    m_ok->setEnabled(!play || !m_module->text().isEmpty());
}

void TEditTaskForm::Button1Click()
{
    TSelectForm chooser(m_modelsDir, this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QString name = chooser.selectedName();
    if (!name.isEmpty())
        m_module->setText(name);
}

} // namespace quorvel

#pragma once

#include "console/schedule/schedulefile.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace quorvel {

// "编辑任务": the time, what happens then, the template to play, and the
// days: weekdays (all by default) and an optional first and last date.
class TEditTaskForm : public QDialog {
    Q_OBJECT
public:
    // `modelsDir` is the console's template folder, for the template chooser.
    explicit TEditTaskForm(const QString& modelsDir, QWidget* parent = nullptr);

    // Presets the dialog from a task of the list.
    void setTask(const ScheduleTask& task);
    ScheduleTask task() const;

    void FormCreate();
    void ComboBox1Click();
    void Button1Click();

private:
    QString m_modelsDir;
    QTimeEdit* m_time = nullptr;
    QComboBox* m_task = nullptr;
    QLineEdit* m_module = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_ok = nullptr;
    // Monday first.
    QList<QCheckBox*> m_weekdays;
    QCheckBox* m_fromBox = nullptr;
    QDateEdit* m_from = nullptr;
    QCheckBox* m_untilBox = nullptr;
    QDateEdit* m_until = nullptr;
    QLabel* m_daysProblem = nullptr;
};

} // namespace quorvel

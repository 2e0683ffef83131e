#pragma once

#include "console/schedule/schedulefile.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace quorvel {

// "编辑任务": the time, what happens then, and the template to play.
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
};

} // namespace quorvel

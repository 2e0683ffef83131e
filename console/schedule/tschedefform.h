#pragma once

#include "console/schedule/schedulefile.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

// "播放计划编制": one schedule, its name and its tasks, kept in time order.
class TScheDefForm : public QDialog {
    Q_OBJECT
public:
    // `repositoryPath` holds the schedule files; `modelsDir` the templates.
    TScheDefForm(const QString& repositoryPath, const QString& modelsDir, QWidget* parent = nullptr);

    void LoadSchedule(const QString& name);
    // The tasks as listed, top to bottom.
    std::vector<ScheduleTask> tasks() const;
    // The screen times as the table shows them.
    ScreenTimes screenTimes() const;

    void Edit1Change();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void ListView1Click();
    // Writes the schedule file; false (with the error shown) when it could
    // not be written.
    bool Button1Click();
    void ButtonOKClick();

private:
    QString filePathFor(const QString& name) const;
    void insertTask(const ScheduleTask& task);
    static ScheduleTask taskOf(const QTreeWidgetItem* item);
    static void showTask(QTreeWidgetItem* item, const ScheduleTask& task);
    QGroupBox* makeScreenTable();
    void showScreenTimes(const ScreenTimes& times);
    // Why the screen times cannot be written; empty when they can.
    QString screenProblem() const;

    QString m_repositoryPath;
    QString m_modelsDir;
    // The file the schedule was loaded from: its name may differ in the
    // letter case of ".sch" from what a new name would give.
    QString m_loadedName;
    QString m_loadedPath;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameProblem = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    // "屏幕开关时间": checkable; per weekday, Monday first, whether the
    // screen comes on that day and when it goes on and off (off at 00:00:
    // at midnight).
    QGroupBox* m_screen = nullptr;
    QList<QCheckBox*> m_screenDays;
    QList<QTimeEdit*> m_screenOn;
    QList<QTimeEdit*> m_screenOff;
    QLabel* m_screenProblem = nullptr;
};

} // namespace quorvel

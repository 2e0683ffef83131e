#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel {

// "播放计划": the stored schedules, with add, edit and delete; in pick mode
// the operator chooses one of them with "确定".
class TSchedulListForm : public QDialog {
    Q_OBJECT
public:
    // `repositoryPath` holds the schedule files; `modelsDir` the templates.
    TSchedulListForm(const QString& repositoryPath, const QString& modelsDir, QWidget* parent = nullptr);

    // Hides add, edit and delete and shows "确定" in the place of delete.
    void setPickMode(bool pick);
    // The caption of the selected row: a schedule name, or empty.
    QString selectedName() const;

    void FormCreate();
    void RefreshList();
    void ScheListClick();
    void Button1Click();
    void Button3Click();
    void Button4Click();

private:
    QString pathOf(const QString& name) const;

    QString m_repositoryPath;
    QString m_modelsDir;
    bool m_pickMode = false;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_pick = nullptr;
};

} // namespace quorvel

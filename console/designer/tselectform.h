#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;

namespace quorvel {

// The template chooser ("打开模板..."): every template file of the models
// folder with its screen size and window count. The designer opens and
// deletes templates through it; the schedule editor and the terminal
// commands use it to pick a template by name.
//
//     TSelectForm chooser(modelsDir, this);
//     if (chooser.exec() == QDialog::Accepted && !chooser.selectedPath().isEmpty())
//         use(chooser.selectedName());
class TSelectForm : public QDialog {
    Q_OBJECT
public:
    // Lists the "*.mb" files of `modelsDir` at once; the first row starts
    // selected.
    explicit TSelectForm(const QString& modelsDir, QWidget* parent = nullptr);

    // The chosen template's name (the file name without ".mb") and its file.
    // Both are empty when no row is selected, which is always so after
    // "取消" or the close box.
    QString selectedName() const;
    QString selectedPath() const;

    QTreeWidget* list() const { return MbList; }

public slots:
    void reject() override;

private:
    void fillList(const QString& modelsDir);

    QTreeWidget* MbList = nullptr;
};

} // namespace quorvel

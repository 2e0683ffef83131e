#pragma once

#include "model/consolesettings.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace quorvel {

// The new-template dialog ("选择屏幕分割模式"): a split pattern chosen from
// five pictures, the template's name and its screen size.
class TOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionForm(const ConsoleSettings& settings, QWidget* parent = nullptr);

    // The chosen pattern 0 to 4, or -1 (always so after "取消" or the close
    // box).
    int pattern() const;
    QString templateName() const;
    // Valid after the dialog closed with OK.
    int screenWidth() const;
    int screenHeight() const;

    QListWidget* patternList() const { return ListView1; }

public slots:
    void accept() override;
    void reject() override;

private:
    void RadioButtonClick(QRadioButton* button);
    bool sizeField(QLineEdit* edit, int* value);

    ConsoleSettings m_settings;
    QListWidget* ListView1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QRadioButton* m_custom = nullptr;
};

} // namespace quorvel

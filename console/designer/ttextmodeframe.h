#pragma once

#include "console/designer/tmyframe.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorvel {

class ColorBox;
class SourceListBox;

// The settings of a text window: how the captions move, their font, margins,
// background and speed, and the list of typed texts and text files.
class TTextmodeFrame : public TMyFrame {
    Q_OBJECT
public:
    // The players move nothing at a speed of 0 and nothing visibly above 1000.
    static constexpr int MinSpeed = 1;
    static constexpr int MaxSpeed = 1000;
    static constexpr int MaxMargin = 99999;

    explicit TTextmodeFrame(QWidget* parent = nullptr);

    void LoadFrom(const WINDOW_REC* rec) override;
    void SaveTo(WINDOW_REC* rec) override;
    bool InputComplete() override;

private:
    void Button1Click();
    void Button4Click();
    void Button2Click();

    QComboBox* ComboBox1;
    QLineEdit* Edit2;
    QPushButton* Button3;
    QSpinBox* Edit3;
    QSpinBox* Edit4;
    ColorBox* StaticText1;
    QPushButton* Button5;
    SourceListBox* ListBox1;
    QPushButton* Button1;
    QPushButton* Button4;
    QPushButton* Button2;
    QCheckBox* CheckBox1;
    QSpinBox* Edit1;
};

} // namespace quorvel

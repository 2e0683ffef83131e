#pragma once

#include "console/designer/tmyframe.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class ColorBox;

// The settings of a clock window: an analog clock with a Flash dial or the
// built-in one, or a digital clock or count-down board with a display
// format, a font, a background colour and perhaps a background picture.
class TTimeModeFrame : public TMyFrame {
    Q_OBJECT
public:
    enum ClockKind { AnalogClock = 0, DigitalClock = 1, CountDown = 2 };

    explicit TTimeModeFrame(QWidget* parent = nullptr);

    void LoadFrom(const WINDOW_REC* rec) override;
    void SaveTo(WINDOW_REC* rec) override;
    bool InputComplete() override;

    static QStringList clockFormats();
    static QStringList timerFormats();

private:
    void ComboBox1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void Button1Click();
    void Button2Click();
    // The format box of the chosen kind: CbbTimer for the count-down board,
    // CbbClock otherwise.
    QComboBox* formatBox() const;

    QComboBox* ComboBox1;
    QGroupBox* GroupBox1;
    QComboBox* ComboBox2;
    QPushButton* Button1;
    QCheckBox* CheckBox2;
    QGroupBox* GroupBox2;
    QComboBox* CbbClock;
    QComboBox* CbbTimer;
    QLineEdit* Edit2;
    QPushButton* Button3;
    ColorBox* StaticText1;
    QPushButton* Button4;
    QCheckBox* CheckBox1;
    QLineEdit* Edit3;
    QPushButton* Button2;
    QFileDialog* OpenDialog1;
    QFileDialog* OpenPictureDialog1;
};

} // namespace quorvel

#pragma once

#include "model/fontspec.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace quorvel {

class ColorBox;

// The font dialog of the settings frames: face, size, the four styles of a
// font spec and the colour. The face is free text, offered from the faces
// templates use and the installed families, so a face such as "楷体_GB2312"
// that this machine lacks is kept as it is, and bold stays bold whatever
// styles the installed face offers.
class FontColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontColorDialog(QWidget* parent = nullptr);

    void setCurrentFont(const ColoredFont& font);
    ColoredFont currentFont() const;

private:
    void updateSample();

    ColoredFont m_font;
    QComboBox* cbbFace;
    QSpinBox* SizeEdit;
    QCheckBox* BoldBox;
    QCheckBox* ItalicBox;
    QCheckBox* UnderlineBox;
    QCheckBox* StrikeOutBox;
    ColorBox* ColorSample;
    QLabel* Sample;
};

} // namespace quorvel

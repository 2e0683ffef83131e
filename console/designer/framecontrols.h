#pragma once

class QFileDialog;
class QLayout;

#include "model/colorvalue.h"

#include <QLabel>
#include <QListWidget>
#include <QStringList>

class QLineEdit;

namespace quorvel {

// A list of source items as a frame keeps them: each row holds the item
// exactly as stored, tag and line breaks included, shows it on one line, and
// gives its full text as the hint under the mouse pointer, so that long
// paths and typed text can be read.
class SourceListBox : public QListWidget {
public:
    // Line breaks of typed text are shown as this mark in the row.
    static constexpr QChar LineBreakMark = QChar(0x21B5);
    // Rows keep the stored item under this role.
    static constexpr int ItemRole = Qt::UserRole;

    explicit SourceListBox(QWidget* parent = nullptr);

    void appendItem(const QString& item);
    void appendItems(const QStringList& items);
    QStringList items() const;

    bool hasSelection() const;
    // The stored item of the selected row; empty without a selection.
    QString selectedItem() const;
    void replaceSelected(const QString& item);
    void removeSelected();

private:
    static void showItem(QListWidgetItem* row, const QString& item);
};

// The sunken box that shows a background colour and keeps its value.
class ColorBox : public QLabel {
public:
    explicit ColorBox(QWidget* parent = nullptr);
    ColorValue color() const { return m_color; }
    void setColor(ColorValue color);

private:
    ColorValue m_color = clBlack;
};

// A file filter written as pairs of a description and patterns, all joined
// by "|" ("文本文件|*.txt|所有文件|*.*"), as name filters for QFileDialog
// ("文本文件 (*.txt)", "所有文件 (*)").
QStringList nameFiltersFromPipeFilter(const QString& filter);

// Puts a font spec into a read-only font field, its text in the font's colour.
// A spec that does not parse is shown as it stands.
// With a sample attached (attachFontSample), the sample shows the font.
void showFontSpec(QLineEdit* field, const QString& spec);

// Shows, in place of the font field in `layout`, a sample of the font (its
// face and size written in it, in its style and colour); the field keeps
// the spec, hidden. Returns the sample, named "FontSample".
QLabel* attachFontSample(QLineEdit* field, QLayout* layout);

// The font "..." of a frame: opens the font dialog on the field's spec and,
// on OK, puts the chosen font back as a spec. A spec that does not parse is
// reported to the operator with the conversion error, and the dialog is not
// opened.
void chooseFontSpec(QLineEdit* field, QWidget* parent);

// Readies one of the console's file dialogs: in Qt's own dialog the
// "modified" column shows the console's (Chinese) short date and time and is
// as wide as its texts. Does nothing to a dialog of the desktop's.
void prepareFileDialog(QFileDialog* dialog);

// The colour "..." of a frame: on OK the box takes the chosen colour.
void chooseBoxColor(ColorBox* box, QWidget* parent);

// Typed text as the source entry dialog's text box holds it, and back:
// an item's text ends every line with CR LF, the box separates lines with LF.
QString itemTextToBoxText(const QString& itemText);
QString boxTextToItemText(const QString& boxText);

} // namespace quorvel

#include "console/designer/framecontrols.h"

#include "console/common/prompts.h"
#include "console/designer/fontcolordialog.h"
#include "model/converterror.h"
#include "model/fontspec.h"

#include <QColorDialog>
#include <QLineEdit>

namespace quorvel {

SourceListBox::SourceListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
}

void SourceListBox::showItem(QListWidgetItem* row, const QString& item)
{
    QString shown = item;
    shown.replace(QStringLiteral("\r\n"), QString(LineBreakMark));
    shown.replace(u'\r', LineBreakMark);
    shown.replace(u'\n', LineBreakMark);
    row->setText(shown);
    row->setData(ItemRole, item);
    row->setToolTip(item);
}

void SourceListBox::appendItem(const QString& item)
{
    auto* row = new QListWidgetItem;
    showItem(row, item);
    addItem(row);
}

void SourceListBox::appendItems(const QStringList& items)
{
    for (const QString& item : items)
        appendItem(item);
}

QStringList SourceListBox::items() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result.append(item(i)->data(ItemRole).toString());
    return result;
}

bool SourceListBox::hasSelection() const
{
    return currentRow() >= 0 && currentItem() && currentItem()->isSelected();
}

QString SourceListBox::selectedItem() const
{
    return hasSelection() ? currentItem()->data(ItemRole).toString() : QString();
}

void SourceListBox::replaceSelected(const QString& item)
{
    if (hasSelection())
        showItem(currentItem(), item);
}

void SourceListBox::removeSelected()
{
    if (hasSelection())
        delete takeItem(currentRow());
}

ColorBox::ColorBox(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setMinimumSize(40, 20);
    setColor(clBlack);
}

void ColorBox::setColor(ColorValue color)
{
    m_color = color;
    QPalette boxPalette = palette();
    boxPalette.setColor(QPalette::Window, colorFromValue(color));
    setPalette(boxPalette);
}

QStringList nameFiltersFromPipeFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            // "*.*" means every file on Windows, also names without a dot.
            const QString trimmed = pattern.trimmed();
            patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
        }
        result.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
    }
    return result;
}

void showFontSpec(QLineEdit* field, const QString& spec)
{
    field->setText(spec);
    ColoredFont font;
    const QPalette standard;
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Text, standard.color(QPalette::Text));
    fieldPalette.setColor(QPalette::Base, standard.color(QPalette::Base));
    try {
        SpecToFont(spec, font);
        const QColor textColor = colorFromValue(font.color);
        fieldPalette.setColor(QPalette::Text, textColor);
        // White text on the white field would hide the spec: such a colour
        // is shown on the opposite ground.
        const QColor base = standard.color(QPalette::Base);
        if (qAbs(textColor.lightness() - base.lightness()) < 64)
            fieldPalette.setColor(QPalette::Base, base.lightness() > 127 ? Qt::black : Qt::white);
    } catch (const ConvertError&) {
        // Shown as it stands, in the standard colours.
    }
    field->setPalette(fieldPalette);
}

void chooseFontSpec(QLineEdit* field, QWidget* parent)
{
    ColoredFont font;
    try {
        SpecToFont(field->text(), font);
    } catch (const ConvertError& error) {
        prompts::error(parent, parent->window()->windowTitle(), error.message());
        return;
    }
    FontColorDialog dialog(parent);
    dialog.setCurrentFont(font);
    if (dialog.exec() == QDialog::Accepted)
        showFontSpec(field, FontToSpec(dialog.currentFont()));
}

void chooseBoxColor(ColorBox* box, QWidget* parent)
{
    QColorDialog dialog(colorFromValue(box->color()), parent);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (dialog.exec() == QDialog::Accepted)
        box->setColor(colorValueOf(dialog.selectedColor()));
}

QString itemTextToBoxText(const QString& itemText)
{
    QString text = itemText;
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString boxTextToItemText(const QString& boxText)
{
    QStringList lines = boxText.split(u'\n');
    // The box's last line counts only when something is on it.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace quorvel

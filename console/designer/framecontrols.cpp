/*
 * Widgets and helpers shared by the settings frames: a list box that keeps stored source items
 * while showing each on one line, a box that shows a colour value, file dialog setup, and the font
 * field with its optional sample. A font field holds the spec text. showFontSpec colours the field
 * and, through the "fontSample" property that attachFontSample sets, redraws the sample, so a
 * sample follows the spec only after it has been attached. chooseFontSpec and chooseBoxColor run
 * their pickers and write back only on OK. The last two functions convert typed text between an
 * item's CR LF lines and a text box's LF lines.
 */
#include "console/designer/framecontrols.h"

#include "console/common/localetext.h"
#include "console/common/prompts.h"
#include "console/designer/fontcolordialog.h"
#include "model/converterror.h"
#include "model/fontspec.h"

#include <QColorDialog>
#include <QCompleter>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>

namespace quorvel {

SourceListBox::SourceListBox(QWidget* parent) : QListWidget(parent)
{
    // Single selection keeps selectedItem, replaceSelected and removeSelected to one row.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
}

void SourceListBox::showItem(QListWidgetItem* row, const QString& item)
{
    QString shown = item;
    // CR LF is replaced before lone CR and LF, so the pair becomes one mark rather than two:
    // "a\r\nb" shows as "a", the mark, "b".
    shown.replace(QStringLiteral("\r\n"), QString(LineBreakMark));
    shown.replace(u'\r', LineBreakMark);
    shown.replace(u'\n', LineBreakMark);
    row->setText(shown);
    // The row's text is only for display; items() and selectedItem() read this role, so the stored
    // item comes back unchanged, line breaks included.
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
    // A row can be current without being selected, so the selection flag is checked as well; an
    // empty list gives row -1.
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
    // takeItem hands the row over to the caller, and deleting it frees it.
    if (hasSelection())
        delete takeItem(currentRow());
}

ColorBox::ColorBox(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without auto-fill the label would not paint the Window colour that setColor puts in its
    // palette.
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
    // Parts are read in pairs, description then patterns, and a trailing description without
    // patterns is dropped: "A|*.jpg; *.bmp|B" gives only "A (*.jpg *.bmp)", and an empty filter
    // gives an empty list.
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

namespace {

// Large faces are shown at this size at most, so the dialog keeps its shape.
constexpr int LargestSamplePoints = 20;

// Finds the sample that attachFontSample stored in the field's property; null when none was
// attached.
QLabel* fontSampleOf(const QLineEdit* field)
{
    return qobject_cast<QLabel*>(field->property("fontSample").value<QObject*>());
}

} // namespace

namespace {

// The file dialog's model writes dates its own way ("13 Dec 2026"); the
// console writes them in one way everywhere.
class ConsoleDateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // ready() gives this delegate only to the date column, so every index drawn here is a
    // modification time; indexes of other models keep Qt's text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        if (model)
            option->text = consoleDateText(model->lastModified(index));
    }

public:
    static QString consoleDateText(const QDateTime& time)
    {
        return localetext::dateTimeText(time);
    }
};

// Qt builds its dialog's widgets when it is first shown.
class FileDialogReadier : public QObject {
public:
    // Parented to the dialog, so it is destroyed with it.
    explicit FileDialogReadier(QFileDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each show readies the dialog again; ready skips what it has already done.
        if (watched == m_dialog && event->type() == QEvent::Show)
            ready();
        // A name typed and confirmed with Enter leaves the name box's
        // completion list to open once the folder is read, after the dialog
        // has gone: a popup that takes the next click, on whatever window
        // lies below ("确定" of the source entry dialog), and is then gone.
        if (watched == m_dialog && event->type() == QEvent::Hide) {
            for (QCompleter* completer : m_dialog->findChildren<QCompleter*>())
                if (completer->popup() && completer->popup()->isVisible())
                    completer->popup()->hide();
        }
        // Reached for the completer popups that ready() also watches: a popup that shows while the
        // dialog is hidden is hidden again, posted so that it runs after this Show event has been
        // handled.
        if (watched != m_dialog && event->type() == QEvent::Show && !m_dialog->isVisible())
            QMetaObject::invokeMethod(static_cast<QWidget*>(watched), &QWidget::hide,
                                      Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void ready()
    {
        // Only Qt's own dialog has this tree view, so a desktop dialog is left as it is.
        if (auto* view = m_dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            // Column 3 is the modified column of the dialog's tree view.
            constexpr int DateColumn = 3;
            // Checked so that repeated shows do not replace the delegate.
            if (!view->itemDelegateForColumn(DateColumn))
                view->setItemDelegateForColumn(DateColumn, new ConsoleDateDelegate(view));
            view->header()->setSectionResizeMode(DateColumn, QHeaderView::ResizeToContents);
        }
        for (QCompleter* completer : m_dialog->findChildren<QCompleter*>()) {
            QAbstractItemView* popup = completer->popup();
            // The property marks popups already watched, so the filter is installed once per popup
            // however often the dialog is shown.
            if (popup && !popup->property("quorvelWatched").toBool()) {
                popup->setProperty("quorvelWatched", true);
                popup->installEventFilter(this);
            }
        }
    }

    QFileDialog* m_dialog;
};

} // namespace

void prepareFileDialog(QFileDialog* dialog)
{
    dialog->installEventFilter(new FileDialogReadier(dialog));
}

QLabel* attachFontSample(QLineEdit* field, QLayout* layout)
{
    auto* sample = new QLabel(field->parentWidget());
    sample->setObjectName(QStringLiteral("FontSample"));
    sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sample->setAutoFillBackground(true);
    sample->setMinimumHeight(field->sizeHint().height());
    sample->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // replaceWidget returns the layout item that held the field; deleting it frees that item, not
    // the field, which stays as the hidden holder of the spec.
    delete layout->replaceWidget(field, sample);
    field->hide();
    // showFontSpec finds the sample through this property.
    field->setProperty("fontSample", QVariant::fromValue(static_cast<QObject*>(sample)));
    // Fills the new sample from the spec the field already holds.
    showFontSpec(field, field->text());
    return sample;
}

void showFontSpec(QLineEdit* field, const QString& spec)
{
    field->setText(spec);
    if (QLabel* sample = fontSampleOf(field)) {
        // The standard colours are set first, so a spec that fails to parse does not keep the
        // colours of the spec shown before it.
        const QPalette standard;
        QPalette samplePalette = sample->palette();
        samplePalette.setColor(QPalette::WindowText, standard.color(QPalette::Text));
        samplePalette.setColor(QPalette::Window, standard.color(QPalette::Base));
        sample->setToolTip(spec);
        try {
            ColoredFont font;
            SpecToFont(spec, font);
            QFont shown = font.font;
            // The text reports the face's real size while the font drawn is capped: a 36-point
            // spec is drawn at 20 points and reads "… 36磅".
            const int points = shown.pointSize();
            if (points > LargestSamplePoints)
                shown.setPointSize(LargestSamplePoints);
            sample->setFont(shown);
            sample->setText(QCoreApplication::translate("FontSample", "%1 %2磅")
                                .arg(font.font.family(), QString::number(points)));
            const QColor textColor = colorFromValue(font.color);
            samplePalette.setColor(QPalette::WindowText, textColor);
            const QColor base = standard.color(QPalette::Base);
            // Text too close in lightness to the standard base gets the opposite ground: white
            // text (lightness 255) on a white base (255) differs by 0, which is under 64, and a
            // base above 127 turns the ground black.
            if (qAbs(textColor.lightness() - base.lightness()) < 64)
                samplePalette.setColor(QPalette::Window,
                                       base.lightness() > 127 ? Qt::black : Qt::white);
        } catch (const ConvertError&) {
            // A spec that does not parse shows as raw text in the default font and the standard
            // colours.
            sample->setFont(QFont());
            sample->setText(spec);
        }
        sample->setPalette(samplePalette);
    }
    // The field is coloured apart from the sample, parsing the spec again; the sample part above
    // runs only when a sample is attached.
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
        // The spec is parsed before the dialog opens, so the dialog always starts from a valid
        // font.
        SpecToFont(field->text(), font);
    } catch (const ConvertError& error) {
        // parent must be non-null: the title of its window heads the message.
        prompts::error(parent, parent->window()->windowTitle(), error.message());
        return;
    }
    FontColorDialog dialog(parent);
    dialog.setCurrentFont(font);
    // On cancel the field keeps its spec; on OK the new spec goes through showFontSpec, so field
    // and sample change together.
    if (dialog.exec() == QDialog::Accepted)
        showFontSpec(field, FontToSpec(dialog.currentFont()));
}

void chooseBoxColor(ColorBox* box, QWidget* parent)
{
    // The box's value becomes a QColor for the dialog and turns back into a colour value on OK;
    // cancel leaves the box unchanged.
    QColorDialog dialog(colorFromValue(box->color()), parent);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (dialog.exec() == QDialog::Accepted)
        box->setColor(colorValueOf(dialog.selectedColor()));
}

QString itemTextToBoxText(const QString& itemText)
{
    QString text = itemText;
    // Only one final CR LF is dropped, so "a\r\nb\r\n" becomes "a\nb"; a lone CR is left as it is.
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
    // Every kept line, the last included, ends in CR LF: "a\nb\n" and "a\nb" both give
    // "a\r\nb\r\n", and an empty box gives an empty text.
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace quorvel

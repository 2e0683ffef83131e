/*
 * Shows a modal dialog that collects one source item as typed text, a file or folder path, or an
 * address. The three radio buttons choose the kind, and UpdateEnabled enables only the input for
 * the chosen kind. The owning frame first calls the setters to set the filter, the enabled kinds,
 * the selected kind and the current values. When OK is pressed, done() reads the chosen input,
 * tags it through makeSourceItem and stores it for SourceText(). An empty or whitespace-only entry
 * keeps the dialog open.
 */
#include "console/designer/tfilesform.h"

#include "console/designer/framecontrols.h"
#include "model/sourceitem.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel {

TFilesForm::TFilesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FilesForm"));
    setWindowTitle(tr("选择文件"));

    RadioButton1 = new QRadioButton(tr("文本"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Text the box starts with. It is kept only when the caller never calls setText and the Text
    // kind is chosen.
    Memo1->setPlainText(tr("欢迎光临！"));
    Memo1->setMinimumSize(360, 110);

    RadioButton2 = new QRadioButton(tr("文件/目录"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    Button3 = new QPushButton(QStringLiteral("..."), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // The "..." button sits beside the path. It is enabled together with EditFile, so it can only
    // be used while the File kind is checked.
    Button3->setFixedWidth(28);

    RadioButton3 = new QRadioButton(tr("URL："), this);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    EditURL = new QLineEdit(this);
    EditURL->setObjectName(QStringLiteral("EditURL"));

    // The chooser is kept as a member so that setFileFilter and nameFilters can work on it before
    // Button3Click shows it.
    OpenDialog1 = new QFileDialog(this);

    prepareFileDialog(OpenDialog1);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    auto* grid = new QGridLayout;
    grid->addWidget(RadioButton1, 0, 0, Qt::AlignTop);
    // The text box and the address line span columns 1 and 2, which lines them up with the path
    // plus its browse button in the middle row.
    grid->addWidget(Memo1, 0, 1, 1, 2);
    grid->addWidget(RadioButton2, 1, 0);
    grid->addWidget(EditFile, 1, 1);
    grid->addWidget(Button3, 1, 2);
    grid->addWidget(RadioButton3, 2, 0);
    grid->addWidget(EditURL, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    // OK and Cancel both go through done(), where an empty OK is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // All three buttons share this dialog as their parent, so Qt makes them auto-exclusive.
    // Checking one unchecks the other, and both toggles rerun UpdateEnabled.
    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3})
        connect(button, &QRadioButton::toggled, this, &TFilesForm::UpdateEnabled);
    connect(Button3, &QPushButton::clicked, this, &TFilesForm::Button3Click);

    // File is the kind checked on opening. Its toggle enables the path and the browse button.
    RadioButton2->setChecked(true);
    UpdateEnabled();
}

QRadioButton* TFilesForm::kindButton(Kind kind) const
{
    // Maps a kind to its radio button. The return after the switch only covers a value outside the
    // enum, and it falls back to the File button.
    switch (kind) {
    case Kind::Text:
        return RadioButton1;
    case Kind::File:
        return RadioButton2;
    case Kind::Url:
        return RadioButton3;
    }
    return RadioButton2;
}

void TFilesForm::setFileFilter(const QString& filter)
{
    // An empty filter clears the name filters instead of parsing an empty pipe string.
    OpenDialog1->setNameFilters(filter.isEmpty() ? QStringList{}
                                                 : nameFiltersFromPipeFilter(filter));
}

QStringList TFilesForm::nameFilters() const { return OpenDialog1->nameFilters(); }

void TFilesForm::setKindEnabled(Kind kind, bool enabled) { kindButton(kind)->setEnabled(enabled); }

void TFilesForm::selectKind(Kind kind)
{
    // UpdateEnabled is called directly as well, because checking an already checked button emits
    // no toggled signal.
    kindButton(kind)->setChecked(true);
    UpdateEnabled();
}

TFilesForm::Kind TFilesForm::selectedKind() const
{
    // When neither the Text nor the URL button is checked, File is reported, which matches the
    // constructor's default.
    if (RadioButton1->isChecked())
        return Kind::Text;
    if (RadioButton3->isChecked())
        return Kind::Url;
    return Kind::File;
}

// Takes the text as the item stores it and converts it for the box. done() converts it back with
// boxTextToItemText.
void TFilesForm::setText(const QString& itemText) { Memo1->setPlainText(itemTextToBoxText(itemText)); }

void TFilesForm::setFile(const QString& path) { EditFile->setText(path); }

void TFilesForm::setUrl(const QString& address) { EditURL->setText(address); }

void TFilesForm::UpdateEnabled()
{
    Memo1->setEnabled(RadioButton1->isChecked());
    EditFile->setEnabled(RadioButton2->isChecked());
    Button3->setEnabled(RadioButton2->isChecked());
    EditURL->setEnabled(RadioButton3->isChecked());
}

void TFilesForm::Button3Click()
{
    // Only an accepted choice with at least one file replaces the path, and it is shown with the
    // platform's separators.
    if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
        EditFile->setText(QDir::toNativeSeparators(OpenDialog1->selectedFiles().constFirst()));
}

void TFilesForm::done(int result)
{
    // Cancel closes without checking anything and leaves m_sourceText as it was.
    if (result == QDialog::Rejected) {
        QDialog::done(result);
        return;
    }
    QString entry;
    SourceTag tag = SourceTag::File;
    switch (selectedKind()) {
    case Kind::Text:
        entry = boxTextToItemText(Memo1->toPlainText());
        tag = SourceTag::Text;
        break;
    case Kind::File:
        entry = EditFile->text();
        tag = SourceTag::File;
        break;
    case Kind::Url:
        entry = EditURL->text();
        tag = SourceTag::Url;
        break;
    }
    // A blank entry rejects OK, and the dialog stays open. For example, "   " in the path field
    // returns here and focuses the path.
    if (entry.trimmed().isEmpty()) {
        if (selectedKind() == Kind::File)
            EditFile->setFocus();
        return;
    }
    // The item is built only here, so SourceText() changes only on an accepted, non-blank entry.
    m_sourceText = makeSourceItem(tag, entry);
    QDialog::done(result);
}

} // namespace quorvel

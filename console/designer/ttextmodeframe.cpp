/*
 * Builds the text window's settings frame: effect, font, margins, background colour, loop, speed
 * and a list of text sources edited through the file-and-text dialog. LoadFrom and SaveTo copy the
 * same fields between the widgets and a WINDOW_REC, with Font passing through the text shown in
 * Edit2. The properties dialog calls LoadFrom only for a record already in text mode, and calls
 * SaveTo on OK after InputComplete confirms that the list is not empty. Both do nothing for a null
 * record.
 */
#include "console/designer/ttextmodeframe.h"

#include "console/designer/framecontrols.h"
#include "console/designer/tfilesform.h"
#include "model/fontspec.h"
#include "model/sourceitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// A small fixed-width "..." button, used for both the font picker and the colour picker.
QPushButton* ellipsisButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(28);
    return button;
}

} // namespace

TTextmodeFrame::TTextmodeFrame(QWidget* parent) : TMyFrame(parent)
{
    setObjectName(QStringLiteral("TextmodeFrame"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({tr("单行横滚"), tr("多行竖滚"), tr("单行静止"), tr("多行静止")});
    // A fresh frame starts at the first effect, with looping on and speed 50, until a record is
    // loaded.
    ComboBox1->setCurrentIndex(0);

    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    // The font field is read-only, so only its button changes it; it starts with the dialog font's
    // description.
    showFontSpec(Edit2, DialogFontSpec);
    Button3 = ellipsisButton("Button3", this);

    Edit3 = new QSpinBox(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // The margins run from 0 to MaxMargin.
    Edit3->setRange(0, MaxMargin);
    Edit4 = new QSpinBox(this);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setRange(0, MaxMargin);

    StaticText1 = new ColorBox(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    Button5 = ellipsisButton("Button5", this);

    auto* group = new QGroupBox(tr("文本来源"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    ListBox1 = new SourceListBox(group);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button1 = new QPushButton(tr("添加..."), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(tr("编辑..."), group);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button2 = new QPushButton(tr("去除[&R]"), group);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(Button1);
    buttonColumn->addWidget(Button4);
    buttonColumn->addWidget(Button2);
    buttonColumn->addStretch();
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(ListBox1, 1);
    groupLayout->addLayout(buttonColumn);

    CheckBox1 = new QCheckBox(tr("循环播放"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(MinSpeed, MaxSpeed);
    Edit1->setValue(50);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(Edit2, 1);
    fontRow->addWidget(Button3);
    attachFontSample(Edit2, fontRow);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(StaticText1, 1);
    colorRow->addWidget(Button5);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("效果："), this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(tr("字体："), this), 0, 2);
    grid->addLayout(fontRow, 0, 3);
    grid->addWidget(new QLabel(tr("上下边距："), this), 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(new QLabel(tr("左右边距："), this), 1, 2);
    grid->addWidget(Edit4, 1, 3);
    grid->addWidget(new QLabel(tr("背景色："), this), 2, 0);
    grid->addLayout(colorRow, 2, 1);
    // The value columns take the spare width, and the font column takes twice as much as the
    // first.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(CheckBox1);
    bottomRow->addStretch();
    bottomRow->addWidget(new QLabel(tr("速度："), this));
    bottomRow->addWidget(Edit1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(group, 1);
    layout->addLayout(bottomRow);

    connect(Button1, &QPushButton::clicked, this, &TTextmodeFrame::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TTextmodeFrame::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TTextmodeFrame::Button2Click);
    connect(Button3, &QPushButton::clicked, this, [this] { chooseFontSpec(Edit2, this); });
    connect(Button5, &QPushButton::clicked, this, [this] { chooseBoxColor(StaticText1, this); });
}

void TTextmodeFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec)
        return;
    // A hand-edited template may hold an effect this list does not have.
    ComboBox1->setCurrentIndex(rec->Effect >= 0 && rec->Effect < ComboBox1->count() ? rec->Effect
                                                                                    : 0);
    // Spin boxes clamp stored values outside their range, e.g. a Speed of 0 shows as 1 and is
    // saved back as 1.
    Edit1->setValue(rec->Speed);
    showFontSpec(Edit2, FontToSpec(rec->Font));
    Edit3->setValue(rec->VertMargin);
    Edit4->setValue(rec->HorizMargin);
    // The list is appended to, and a newly built frame's list starts empty.
    ListBox1->appendItems(rec->Sources);
    CheckBox1->setChecked(rec->Loop);
    StaticText1->setColor(rec->BgColor);
}

void TTextmodeFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    // The effect is stored as its index, so effect numbers follow the combo box's order.
    rec->Effect = ComboBox1->currentIndex();
    rec->Speed = Edit1->value();
    // The font is rebuilt from the text shown in Edit2, the same form that FontToSpec wrote on
    // load.
    SpecToFont(Edit2->text(), rec->Font);
    rec->VertMargin = Edit3->value();
    rec->HorizMargin = Edit4->value();
    // Replaces the whole source list with what is listed now.
    rec->Sources = ListBox1->items();
    rec->Loop = CheckBox1->isChecked();
    rec->BgColor = StaticText1->color();
}

// An empty source list keeps the properties dialog open on OK.
bool TTextmodeFrame::InputComplete() { return ListBox1->count() > 0; }

void TTextmodeFrame::Button1Click()
{
    TFilesForm dialog(this);
    dialog.setFileFilter(tr("文本文件|*.txt|所有文件|*.*"));
    // URLs are turned off, so a text window takes typed text or files only.
    dialog.setKindEnabled(TFilesForm::Kind::Url, false);
    dialog.selectKind(TFilesForm::Kind::Text);
    if (dialog.exec() == QDialog::Accepted)
        ListBox1->appendItem(dialog.SourceText());
}

void TTextmodeFrame::Button4Click()
{
    // Editing needs a selected item; with none, the button does nothing.
    if (!ListBox1->hasSelection())
        return;
    const QString item = ListBox1->selectedItem();
    TFilesForm dialog(this);
    dialog.setKindEnabled(TFilesForm::Kind::Url, false);
    // The code treats the first three characters as the kind prefix: an item starting with TextTag
    // is typed text and anything else is a file, and mid(3) strips the prefix before the dialog
    // shows it.
    if (item.startsWith(TextTag)) {
        dialog.setText(item.mid(3));
        dialog.selectKind(TFilesForm::Kind::Text);
    } else {
        dialog.setFile(item.mid(3));
        dialog.selectKind(TFilesForm::Kind::File);
    }
    if (dialog.exec() == QDialog::Accepted)
        ListBox1->replaceSelected(dialog.SourceText());
}

void TTextmodeFrame::Button2Click() { ListBox1->removeSelected(); }

} // namespace quorvel

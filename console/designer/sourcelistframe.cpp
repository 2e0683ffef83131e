#include "console/designer/sourcelistframe.h"

#include "console/designer/framecontrols.h"
#include "console/designer/tfilesform.h"
#include "model/sourceitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {

SourceListFrame::SourceListFrame(const Setup& setup, QWidget* parent)
    : TMyFrame(parent), m_setup(setup)
{
    GroupBox1 = new QGroupBox(setup.groupCaption, this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    ListBox1 = new SourceListBox(GroupBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button1 = new QPushButton(tr("添加..."), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(tr("编辑..."), GroupBox1);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button2 = new QPushButton(tr("去除[&R]"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(Button1);
    buttonColumn->addWidget(Button4);
    buttonColumn->addWidget(Button2);
    buttonColumn->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ListBox1, 1);
    listRow->addLayout(buttonColumn);
    m_groupExtras = new QVBoxLayout;
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addLayout(listRow, 1);
    groupLayout->addLayout(m_groupExtras);

    CheckBox1 = new QCheckBox(tr("循环播放"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(setup.loopEnabled);

    Label2 = new QLabel(tr("速度："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setEnabled(false);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1, 100);
    Edit1->setValue(50);
    Edit1->setEnabled(false);
    const bool speedShown = setup.speed != SpeedBox::Absent;
    Label2->setVisible(speedShown);
    Edit1->setVisible(speedShown);

    m_bottomExtras = new QHBoxLayout;
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(CheckBox1);
    bottomRow->addLayout(m_bottomExtras);
    bottomRow->addStretch();
    bottomRow->addWidget(Label2);
    bottomRow->addWidget(Edit1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1, 1);
    if (setup.aspectChoice) {
        auto* aspectLabel = new QLabel(tr("画面："), this);
        cbbAspect = new QComboBox(this);
        cbbAspect->setObjectName(QStringLiteral("cbbAspect"));
        cbbAspect->addItem(tr("拉伸填满"));
        cbbAspect->addItem(tr("保持比例"));
        aspectLabel->setBuddy(cbbAspect);
        auto* colorLabel = new QLabel(tr("背景色："), this);
        BgColorBox = new ColorBox(this);
        BgColorBox->setObjectName(QStringLiteral("BgColorBox"));
        BgColorButton = new QPushButton(QStringLiteral("..."), this);
        BgColorButton->setObjectName(QStringLiteral("BgColorButton"));
        BgColorButton->setFixedWidth(28);
        connect(BgColorButton, &QPushButton::clicked, this,
                [this] { chooseBoxColor(BgColorBox, this); });
        auto* aspectRow = new QHBoxLayout;
        aspectRow->addWidget(aspectLabel);
        aspectRow->addWidget(cbbAspect);
        aspectRow->addSpacing(16);
        aspectRow->addWidget(colorLabel);
        aspectRow->addWidget(BgColorBox);
        aspectRow->addWidget(BgColorButton);
        aspectRow->addStretch();
        layout->addLayout(aspectRow);
    }
    layout->addLayout(bottomRow);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button2, &QPushButton::clicked, this, &SourceListFrame::Button2Click);
}

void SourceListFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec)
        return;
    if (m_setup.speed == SpeedBox::Stored)
        Edit1->setValue(rec->Speed);
    ListBox1->appendItems(rec->Sources);
    CheckBox1->setChecked(rec->Loop);
    if (cbbAspect) {
        cbbAspect->setCurrentIndex(rec->KeepAspect ? 1 : 0);
        BgColorBox->setColor(rec->BgColor);
    }
}

void SourceListFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    if (m_setup.speed == SpeedBox::Stored)
        rec->Speed = Edit1->value();
    rec->Sources = ListBox1->items();
    rec->Loop = CheckBox1->isChecked();
    if (cbbAspect) {
        rec->KeepAspect = cbbAspect->currentIndex() == 1;
        rec->BgColor = BgColorBox->color();
    }
}

bool SourceListFrame::InputComplete() { return ListBox1->count() > 0; }

void SourceListFrame::Button1Click()
{
    TFilesForm dialog(this);
    dialog.setFileFilter(m_setup.fileFilter);
    dialog.setKindEnabled(TFilesForm::Kind::Text, false);
    dialog.setKindEnabled(TFilesForm::Kind::Url, m_setup.urlAllowed);
    dialog.selectKind(TFilesForm::Kind::File);
    if (dialog.exec() == QDialog::Accepted)
        ListBox1->appendItem(dialog.SourceText());
}

void SourceListFrame::Button4Click()
{
    if (!ListBox1->hasSelection())
        return;
    const QString item = ListBox1->selectedItem();
    TFilesForm dialog(this);
    dialog.setFileFilter(m_setup.fileFilter);
    dialog.setKindEnabled(TFilesForm::Kind::Text, false);
    dialog.setKindEnabled(TFilesForm::Kind::Url, m_setup.urlAllowed);
    // The body is whatever follows the first three characters, tag or not.
    const QString body = item.mid(3);
    if (!m_setup.urlAllowed || item.startsWith(FileTag)) {
        dialog.setFile(body);
        dialog.selectKind(TFilesForm::Kind::File);
    } else {
        dialog.setUrl(body);
        dialog.selectKind(TFilesForm::Kind::Url);
    }
    if (dialog.exec() == QDialog::Accepted)
        ListBox1->replaceSelected(dialog.SourceText());
}

void SourceListFrame::Button2Click() { ListBox1->removeSelected(); }

} // namespace quorvel

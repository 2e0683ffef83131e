/*
 * Builds the shared source-list frame and moves its values to and from a window record. The
 * constructor creates the aspect row and the wall group only when the setup asks for them.
 * Otherwise their pointers stay null, and LoadFrom, SaveTo and the wall checks test these pointers
 * to learn which parts exist. The wall group re-checks its values on every change and on
 * setWindowSize, writing the reason into its red line, and InputComplete refuses the frame while a
 * reason stands. Adding and editing go through virtual handlers that subclasses may replace.
 */
#include "console/designer/sourcelistframe.h"

#include "console/designer/framecontrols.h"
#include "console/designer/tfilesform.h"
#include "core/playwindows.h"
#include "model/sourceitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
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
    // Checked by default; with loopEnabled off the box only shows the loaded value.
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(setup.loopEnabled);

    Label2 = new QLabel(tr("速度："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The speed box and its label stay disabled in every frame; the setup decides only whether
    // they are shown and whether the value is stored.
    Label2->setEnabled(false);
    Edit1 = new QSpinBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1, 100);
    // 50 stays shown unless LoadFrom reads a stored speed.
    Edit1->setValue(50);
    Edit1->setEnabled(false);
    const bool speedShown = setup.speed != SpeedBox::Absent;
    Label2->setVisible(speedShown);
    Edit1->setVisible(speedShown);

    // Subclasses add their widgets here through bottomExtras(), between the loop box and the
    // stretch.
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
        // Index 0 stretches and index 1 keeps the proportion; LoadFrom and SaveTo map KeepAspect
        // to these indexes.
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
    if (setup.wallChoice)
        makeWallGroup(layout);
    layout->addLayout(bottomRow);

    // The lambdas call the virtual handlers, so overrides in subclasses such as TCustModeFrame
    // take these clicks.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button2, &QPushButton::clicked, this, &SourceListFrame::Button2Click);
}

void SourceListFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec)
        return;
    // With NotStored or Absent the box keeps 50.
    if (m_setup.speed == SpeedBox::Stored)
        Edit1->setValue(rec->Speed);
    // Appends to any rows already in the list.
    ListBox1->appendItems(rec->Sources);
    CheckBox1->setChecked(rec->Loop);
    if (cbbAspect) {
        cbbAspect->setCurrentIndex(rec->KeepAspect ? 1 : 0);
        BgColorBox->setColor(rec->BgColor);
    }
    // Without a stored wall the boxes keep their defaults: a 2 by 2 grid, tile 1,1, bezel 0.
    if (gbWall) {
        gbWall->setChecked(rec->Wall.has_value());
        if (rec->Wall) {
            edWallColumns->setValue(rec->Wall->Columns);
            edWallRows->setValue(rec->Wall->Rows);
            edWallColumn->setValue(rec->Wall->Column);
            edWallRow->setValue(rec->Wall->Row);
            edWallBezel->setValue(rec->Wall->Bezel);
        }
    }
}

void SourceListFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    // With NotStored or Absent the record's Speed is left untouched.
    if (m_setup.speed == SpeedBox::Stored)
        rec->Speed = Edit1->value();
    rec->Sources = ListBox1->items();
    rec->Loop = CheckBox1->isChecked();
    if (cbbAspect) {
        rec->KeepAspect = cbbAspect->currentIndex() == 1;
        rec->BgColor = BgColorBox->color();
    }
    if (gbWall) {
        // An unchecked group clears a stored wall; with no wall group the record's Wall is not
        // touched.
        if (gbWall->isChecked())
            rec->Wall = wallTile();
        else
            rec->Wall.reset();
    }
}

// Needs at least one item and no wall problem; the wall counts only when its group exists and is
// checked.
bool SourceListFrame::InputComplete() { return ListBox1->count() > 0 && !wallProblem(); }

void SourceListFrame::makeWallGroup(QVBoxLayout* layout)
{
    gbWall = new QGroupBox(tr("拼接屏"), this);
    gbWall->setObjectName(QStringLiteral("gbWall"));
    gbWall->setCheckable(true);
    gbWall->setChecked(false);
    // Each box re-checks the wall on every change, so the red line follows the values as they are
    // typed.
    auto spin = [this](const char* name, int minimum, int maximum, int value) {
        auto* box = new QSpinBox(gbWall);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(minimum, maximum);
        box->setValue(value);
        connect(box, &QSpinBox::valueChanged, this, &SourceListFrame::showWallProblem);
        return box;
    };
    // The grid and the tile are bounded by the largest wall; a tile beyond
    // the grid and a bezel wider than the window are told below the boxes.
    edWallColumns = spin("edWallColumns", 1, WallTile::MaxGrid, 2);
    edWallRows = spin("edWallRows", 1, WallTile::MaxGrid, 2);
    edWallColumn = spin("edWallColumn", 1, WallTile::MaxGrid, 1);
    edWallRow = spin("edWallRow", 1, WallTile::MaxGrid, 1);
    edWallBezel = spin("edWallBezel", 0, MaxTemplateCoordinate, 0);
    lblWallProblem = new QLabel(gbWall);
    lblWallProblem->setObjectName(QStringLiteral("lblWallProblem"));
    lblWallProblem->setStyleSheet(QStringLiteral("color: red"));
    lblWallProblem->setWordWrap(true);

    auto* grid = new QGridLayout(gbWall);
    // Labels go to even grid columns and each box to the odd column after its label; three pairs
    // fill columns 0 to 5.
    auto add = [&](int row, int column, const QString& caption, QSpinBox* box) {
        auto* label = new QLabel(caption, gbWall);
        label->setBuddy(box);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(box, row, column * 2 + 1);
    };
    add(0, 0, tr("列数："), edWallColumns);
    add(0, 1, tr("行数："), edWallRows);
    add(0, 2, tr("拼缝（像素）："), edWallBezel);
    add(1, 0, tr("本屏所在列："), edWallColumn);
    add(1, 1, tr("本屏所在行："), edWallRow);
    // The problem line spans all six columns, and column 6 takes the spare width so the boxes keep
    // their size.
    grid->addWidget(lblWallProblem, 2, 0, 1, 6);
    grid->setColumnStretch(6, 1);
    // Turning the group on or off re-checks too, which clears the line when the group goes off.
    connect(gbWall, &QGroupBox::toggled, this, &SourceListFrame::showWallProblem);
    layout->addWidget(gbWall);
}

WallTile SourceListFrame::wallTile() const
{
    return {edWallColumns->value(), edWallRows->value(), edWallColumn->value(), edWallRow->value(),
            edWallBezel->value()};
}

std::optional<QString> SourceListFrame::wallProblem() const
{
    if (!gbWall || !gbWall->isChecked())
        return std::nullopt;
    // Until setWindowSize is called, the window is taken as a square with MaxTemplateCoordinate on
    // each side.
    const QSize size = m_windowSize.value_or(QSize(MaxTemplateCoordinate, MaxTemplateCoordinate));
    return wallTileProblem(wallTile(), WindowRect{0, 0, size.width(), size.height()});
}

void SourceListFrame::showWallProblem()
{
    if (lblWallProblem)
        lblWallProblem->setText(wallProblem().value_or(QString()));
}

void SourceListFrame::setWindowSize(QSize size)
{
    // Kept for later checks and applied at once, so the red line reflects the new size.
    m_windowSize = size;
    showWallProblem();
}

void SourceListFrame::Button1Click()
{
    TFilesForm dialog(this);
    dialog.setFileFilter(m_setup.fileFilter);
    // Typed text is not offered, addresses only where the setup allows them, and the dialog opens
    // on the file choice.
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
    // Without addresses allowed every item is edited as a file; otherwise only items starting with
    // FileTag are, and all others open as addresses.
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

/*
 * Edits the settings of a clock window in a panel whose kind box picks an analog clock, a digital
 * clock or a count-down board. The analog kind enables the dial group, with a dial source, an add
 * button and a default check; the other kinds enable the second group, with a format, a font, a
 * background colour and an optional background picture. LoadFrom fills the widgets from a
 * WINDOW_REC and SaveTo writes them back. Sources holds the dial for the analog kind, or the
 * format and then the picture path for the others. RandomEffect holds the default check or the
 * picture check, again by kind. The change slots keep the enabled and visible widgets in step, and
 * InputComplete checks that the fields the chosen kind needs are filled.
 */
#include "console/designer/ttimemodeframe.h"

#include "console/designer/framecontrols.h"
#include "model/fontspec.h"
#include "model/sourceitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// The fixed 28 px width keeps every "..." button narrow in the grid's third column.
QPushButton* ellipsisButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(28);
    return button;
}

// The box is editable so that a format can be typed, and NoInsert stops typed text from becoming a
// list item. Index -1 and empty text make the box start blank rather than on the first preset, so
// InputComplete fails until a format is chosen or typed.
QComboBox* formatCombo(const char* name, const QStringList& presets, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(presets);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return combo;
}

// Every picture format this machine can read.
QStringList pictureNameFilters()
{
    // Makes one "*.suffix" pattern for each format QImageReader reports and joins them with spaces
    // into one filter; for example "png" and "jpg" give "*.png *.jpg". A catch-all filter follows
    // it.
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(suffix));
    return {TTimeModeFrame::tr("图片文件 (%1)").arg(patterns.join(u' ')),
            TTimeModeFrame::tr("所有文件 (*)")};
}

// Switches which of the two format boxes that share one grid cell is visible.
void showOnly(QComboBox* shown, QComboBox* hidden)
{
    hidden->setVisible(false);
    shown->setVisible(true);
}

} // namespace

QStringList TTimeModeFrame::clockFormats()
{
    // Only the entries with translatable text go through tr(); the purely numeric layouts are
    // literals.
    return {tr("YYYY年MM月DD日 hh:mm:ss"), QStringLiteral("YYYY/MM/DD hh:mm:ss"),
            tr("MM月DD日 hh:mm:ss"), QStringLiteral("hh:mm:ss")};
}

QStringList TTimeModeFrame::timerFormats()
{
    // Each preset carries a %-code and a bracketed target time inside its text; the frame stores
    // the chosen text as it is.
    return {tr("现在离节目播出还有%h小时[22:00:00]"),
            tr("现在离2008北京奥运会还有%D天[2008/08/08]"),
            tr("现在离人类登上火星还有%M月[2018/08/08]")};
}

TTimeModeFrame::TTimeModeFrame(QWidget* parent) : TMyFrame(parent)
{
    setObjectName(QStringLiteral("TimeModeFrame"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The item order must match ClockKind (0, 1, 2), because the index is compared with those
    // values and saved as Effect.
    ComboBox1->addItems({tr("指针式时钟"), tr("数字式时钟"), tr("倒计时牌")});

    GroupBox1 = new QGroupBox(tr("指针式时钟"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    ComboBox2 = new QComboBox(GroupBox1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    Button1 = new QPushButton(tr("添加..."), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    CheckBox2 = new QCheckBox(tr("默认"), GroupBox1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // The default dial is checked at the start, so the source box and the add button start
    // disabled once CheckBox2Click runs at the end of the constructor.
    CheckBox2->setChecked(true);
    auto* dialLayout = new QHBoxLayout(GroupBox1);
    dialLayout->addWidget(new QLabel(tr("来源："), GroupBox1));
    dialLayout->addWidget(ComboBox2, 1);
    dialLayout->addWidget(Button1);
    dialLayout->addWidget(CheckBox2);

    GroupBox2 = new QGroupBox(tr("数字式时钟/倒计时牌"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    CbbClock = formatCombo("CbbClock", clockFormats(), GroupBox2);
    CbbTimer = formatCombo("CbbTimer", timerFormats(), GroupBox2);
    Edit2 = new QLineEdit(GroupBox2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    // The font edit is read-only; it changes only through Button3's chooser and starts from the
    // dialog font's spec.
    showFontSpec(Edit2, DialogFontSpec);
    Button3 = ellipsisButton("Button3", GroupBox2);
    StaticText1 = new ColorBox(GroupBox2);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    Button4 = ellipsisButton("Button4", GroupBox2);
    CheckBox1 = new QCheckBox(tr("背景图片"), GroupBox2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit3 = new QLineEdit(GroupBox2);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Button2 = ellipsisButton("Button2", GroupBox2);

    auto* grid = new QGridLayout(GroupBox2);
    grid->addWidget(new QLabel(tr("格式："), GroupBox2), 0, 0);
    // The two format boxes share one place; the kind shows one of them.
    grid->addWidget(CbbClock, 0, 1, 1, 2);
    // Same cell as CbbClock; ComboBox1Change hides whichever box the kind does not use.
    grid->addWidget(CbbTimer, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("字体："), GroupBox2), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    attachFontSample(Edit2, grid);
    grid->addWidget(Button3, 1, 2);
    grid->addWidget(new QLabel(tr("背景色："), GroupBox2), 2, 0);
    grid->addWidget(StaticText1, 2, 1);
    grid->addWidget(Button4, 2, 2);
    grid->addWidget(CheckBox1, 3, 0);
    grid->addWidget(Edit3, 3, 1);
    grid->addWidget(Button2, 3, 2);
    grid->setColumnStretch(1, 1);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(tr("效果："), this));
    kindRow->addWidget(ComboBox1);
    kindRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kindRow);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addStretch();

    // One dialog picks Flash dial files for ComboBox2 and the other picks background pictures for
    // Edit3; both accept only a single existing file.
    OpenDialog1 = new QFileDialog(this);

    prepareFileDialog(OpenDialog1);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilters(nameFiltersFromPipeFilter(tr("Flash动画文件|*.swf")));
    OpenPictureDialog1 = new QFileDialog(this);
    prepareFileDialog(OpenPictureDialog1);
    OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
    OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenPictureDialog1->setNameFilters(pictureNameFilters());

    // The checks were set before these connections, so the slots are also called by hand below.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TTimeModeFrame::ComboBox1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &TTimeModeFrame::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TTimeModeFrame::CheckBox2Click);
    connect(Button1, &QPushButton::clicked, this, &TTimeModeFrame::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTimeModeFrame::Button2Click);
    connect(Button3, &QPushButton::clicked, this, [this] { chooseFontSpec(Edit2, this); });
    connect(Button4, &QPushButton::clicked, this, [this] { chooseBoxColor(StaticText1, this); });

    // addItems already made index 0 current, so this call emits no change signal; that is why
    // ComboBox1Change is called directly after it.
    ComboBox1->setCurrentIndex(AnalogClock);
    ComboBox1Change();
    CheckBox1Click();
    CheckBox2Click();
}

QComboBox* TTimeModeFrame::formatBox() const
{
    // Any index other than CountDown, including the digital clock, uses CbbClock.
    return ComboBox1->currentIndex() == CountDown ? CbbTimer : CbbClock;
}

void TTimeModeFrame::ComboBox1Change()
{
    // For the analog kind neither format box changes visibility; the whole group is disabled
    // instead.
    const bool analog = ComboBox1->currentIndex() == AnalogClock;
    GroupBox1->setEnabled(analog);
    GroupBox2->setEnabled(!analog);
    if (ComboBox1->currentIndex() == CountDown)
        showOnly(CbbTimer, CbbClock);
    else if (!analog)
        showOnly(CbbClock, CbbTimer);
}

void TTimeModeFrame::CheckBox1Click()
{
    Edit3->setEnabled(CheckBox1->isChecked());
    Button2->setEnabled(CheckBox1->isChecked());
}

void TTimeModeFrame::CheckBox2Click()
{
    ComboBox2->setEnabled(!CheckBox2->isChecked());
    Button1->setEnabled(!CheckBox2->isChecked());
}

void TTimeModeFrame::Button1Click()
{
    // A cancelled dialog or an empty selection leaves the dial list unchanged.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    // Each pick appends a new tagged item, even one already in the list. The path is turned to
    // native separators, so on Windows C:/a/b.swf becomes C:\a\b.swf.
    ComboBox2->addItem(makeSourceItem(
        SourceTag::File, QDir::toNativeSeparators(OpenDialog1->selectedFiles().constFirst())));
    // Selects the new item, because SaveTo stores currentText.
    ComboBox2->setCurrentIndex(ComboBox2->count() - 1);
}

void TTimeModeFrame::Button2Click()
{
    if (OpenPictureDialog1->exec() != QDialog::Accepted ||
        OpenPictureDialog1->selectedFiles().isEmpty())
        return;
    // A new pick replaces any earlier picture path.
    Edit3->setText(makeSourceItem(
        SourceTag::File, QDir::toNativeSeparators(OpenPictureDialog1->selectedFiles().constFirst())));
}

void TTimeModeFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec)
        return;
    // An Effect outside 0..2 (for example 5) falls back to the analog clock.
    const int kind = rec->Effect >= AnalogClock && rec->Effect <= CountDown ? rec->Effect
                                                                             : AnalogClock;
    ComboBox1->setCurrentIndex(kind);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged.
    ComboBox1Change();
    // The font and the colour are stored for every kind, so they are shown
    // for every kind: a later switch to a digital clock starts from them.
    showFontSpec(Edit2, FontToSpec(rec->Font));
    StaticText1->setColor(rec->BgColor);
    // value(0) yields an empty string when Sources is empty, so there is no out-of-range access.
    const QString first = rec->Sources.value(0);
    if (kind == AnalogClock) {
        // A stored dial is shown even while the built-in one is used, so
        // that OK keeps it.
        if (!first.isEmpty()) {
            // Each load appends the stored dial as a new item and selects it.
            ComboBox2->addItem(first);
            ComboBox2->setCurrentIndex(ComboBox2->count() - 1);
        }
        CheckBox2->setChecked(rec->RandomEffect);
        // setChecked emits toggled only on a change, so the enabled state is updated by hand.
        CheckBox2Click();
    } else {
        // formatBox is read after the kind is set, so the timer box is filled for a count-down
        // board; setEditText also accepts text that is not a preset.
        formatBox()->setEditText(first);
        // Likewise a stored picture that is switched off.
        Edit3->setText(rec->Sources.value(1));
        CheckBox1->setChecked(rec->RandomEffect);
        CheckBox1Click();
    }
}

void TTimeModeFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    // Copies the stored font, lets SpecToFont update the copy from the edit's spec text, then
    // writes it back.
    ColoredFont font = rec->Font;
    SpecToFont(Edit2->text(), font);
    rec->Font = font;
    rec->Effect = ComboBox1->currentIndex();
    rec->BgColor = StaticText1->color();
    // Sources is rebuilt from scratch: one entry for the analog kind, otherwise format then
    // picture path, stored even with the picture check off, as LoadFrom expects.
    rec->Sources.clear();
    if (rec->Effect == AnalogClock) {
        // Saved even while the default dial is checked, so a chosen dial survives.
        rec->Sources.append(ComboBox2->currentText());
        rec->RandomEffect = CheckBox2->isChecked();
    } else {
        rec->Sources.append(formatBox()->currentText());
        rec->Sources.append(Edit3->text());
        rec->RandomEffect = CheckBox1->isChecked();
    }
}

bool TTimeModeFrame::InputComplete()
{
    // The analog kind is complete with the default dial or any dial text. The others need a
    // format, and a picture path only when the picture check is on; for example, digital with the
    // picture checked and Edit3 empty gives false.
    if (ComboBox1->currentIndex() == AnalogClock)
        return CheckBox2->isChecked() || !ComboBox2->currentText().isEmpty();
    if (formatBox()->currentText().isEmpty())
        return false;
    return !CheckBox1->isChecked() || !Edit3->text().isEmpty();
}

} // namespace quorvel

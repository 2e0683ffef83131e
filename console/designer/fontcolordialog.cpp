/*
 * Edits a ColoredFont through a face box, a size box, four style boxes and a colour sample.
 * setCurrentFont() spreads the font over the controls, and currentFont() gathers them back on top
 * of the stored copy, so attributes the dialog has no control for pass through unchanged. Every
 * control change calls updateSample(), which renders the label through currentFont().
 */
#include "console/designer/fontcolordialog.h"

#include "console/designer/framecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// The faces that templates name, offered first whether installed or not.
const QStringList TemplateFaces = {
    QStringLiteral("楷体_GB2312"), QStringLiteral("宋体"),   QStringLiteral("黑体"),
    QStringLiteral("仿宋_GB2312"), QStringLiteral("隶书"),   QStringLiteral("幼圆"),
};

} // namespace

FontColorDialog::FontColorDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(tr("字体"));

    cbbFace = new QComboBox(this);
    cbbFace->setObjectName(QStringLiteral("cbbFace"));
    // Editable, so a face that is neither listed nor installed can still be typed; NoInsert keeps
    // such text out of the list.
    cbbFace->setEditable(true);
    cbbFace->setInsertPolicy(QComboBox::NoInsert);
    // Template faces come first, then installed families not already named, so no face appears
    // twice.
    QStringList faces = TemplateFaces;
    for (const QString& family : QFontDatabase::families()) {
        if (!faces.contains(family))
            faces.append(family);
    }
    cbbFace->addItems(faces);
    cbbFace->setMinimumContentsLength(16);

    SizeEdit = new QSpinBox(this);
    SizeEdit->setObjectName(QStringLiteral("SizeEdit"));
    // currentFont() passes this straight to setPointSize, so the range keeps the size positive.
    SizeEdit->setRange(1, 1000);

    BoldBox = new QCheckBox(tr("粗体"), this);
    BoldBox->setObjectName(QStringLiteral("BoldBox"));
    ItalicBox = new QCheckBox(tr("斜体"), this);
    ItalicBox->setObjectName(QStringLiteral("ItalicBox"));
    UnderlineBox = new QCheckBox(tr("下划线"), this);
    UnderlineBox->setObjectName(QStringLiteral("UnderlineBox"));
    StrikeOutBox = new QCheckBox(tr("删除线"), this);
    StrikeOutBox->setObjectName(QStringLiteral("StrikeOutBox"));

    ColorSample = new ColorBox(this);
    ColorSample->setObjectName(QStringLiteral("ColorSample"));
    auto* colorButton = new QPushButton(QStringLiteral("..."), this);
    colorButton->setObjectName(QStringLiteral("ColorButton"));
    colorButton->setFixedWidth(28);
    auto* colorRow = new QHBoxLayout;
    // Stretch factor 1 gives the sample the row's spare width beside the narrow button.
    colorRow->addWidget(ColorSample, 1);
    colorRow->addWidget(colorButton);

    auto* styles = new QHBoxLayout;
    for (QCheckBox* box : {BoldBox, ItalicBox, UnderlineBox, StrikeOutBox})
        styles->addWidget(box);
    styles->addStretch();

    auto* form = new QFormLayout;
    form->addRow(tr("字体："), cbbFace);
    form->addRow(tr("大小："), SizeEdit);
    form->addRow(tr("字形："), styles);
    form->addRow(tr("颜色："), colorRow);

    auto* sampleGroup = new QGroupBox(tr("示例"), this);
    Sample = new QLabel(tr("AaBbYyZz 字幕示例"), sampleGroup);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setMinimumHeight(60);
    auto* sampleLayout = new QVBoxLayout(sampleGroup);
    sampleLayout->addWidget(Sample);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sampleGroup);
    layout->addWidget(buttons);

    connect(cbbFace, &QComboBox::currentTextChanged, this, &FontColorDialog::updateSample);
    connect(SizeEdit, &QSpinBox::valueChanged, this, &FontColorDialog::updateSample);
    for (QCheckBox* box : {BoldBox, ItalicBox, UnderlineBox, StrikeOutBox})
        connect(box, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
    // updateSample reads the colour back from ColorSample, so it runs after the choice.
    connect(colorButton, &QPushButton::clicked, this, [this] {
        chooseBoxColor(ColorSample, this);
        updateSample();
    });

    // Starting from a default ColoredFont fills every control before any caller sets a font.
    setCurrentFont(ColoredFont{});
}

void FontColorDialog::setCurrentFont(const ColoredFont& font)
{
    m_font = font;
    cbbFace->setCurrentText(font.font.family());
    // A font sized in pixels reports pointSize() as -1; it and any other non-positive size start
    // the box at 9.
    const int points = font.font.pointSize() > 0 ? font.font.pointSize() : 9;
    SizeEdit->setValue(points);
    BoldBox->setChecked(font.font.bold());
    ItalicBox->setChecked(font.font.italic());
    UnderlineBox->setChecked(font.font.underline());
    StrikeOutBox->setChecked(font.font.strikeOut());
    ColorSample->setColor(font.color);
    // The setters above fire updateSample only when a value actually changes; this call covers a
    // font that changes none of them.
    updateSample();
}

ColoredFont FontColorDialog::currentFont() const
{
    // Starting from m_font keeps whatever the controls don't cover.
    ColoredFont result = m_font;
    const QString face = cbbFace->currentText().trimmed();
    // A blank or whitespace-only face keeps the stored family instead of clearing it.
    if (!face.isEmpty())
        result.font.setFamily(face);
    // Setting a point size replaces any pixel size the incoming font had.
    result.font.setPointSize(SizeEdit->value());
    result.font.setBold(BoldBox->isChecked());
    result.font.setItalic(ItalicBox->isChecked());
    result.font.setUnderline(UnderlineBox->isChecked());
    result.font.setStrikeOut(StrikeOutBox->isChecked());
    result.color = ColorSample->color();
    return result;
}

void FontColorDialog::updateSample()
{
    const ColoredFont font = currentFont();
    Sample->setFont(font.font);
    QPalette samplePalette = Sample->palette();
    // Applied through the palette's text role, so the sample's text shows in the chosen colour.
    samplePalette.setColor(QPalette::WindowText, colorFromValue(font.color));
    Sample->setPalette(samplePalette);
}

} // namespace quorvel

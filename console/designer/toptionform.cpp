/*
 * A dialog for starting a new template: the operator picks one of five split patterns from a row
 * of pictures, types a name, and chooses the screen size from preset buttons or by typing it. A
 * preset fills the two size fields and disables them, and the custom choice enables them again.
 * Accepting checks the name and both sizes and stays open with a warning at the first failure.
 * Cancelling clears the pattern selection, so pattern() then returns -1. The caller reads
 * pattern(), templateName(), screenWidth() and screenHeight() once the dialog has closed.
 */
#include "console/designer/toptionform.h"

#include "console/common/prompts.h"
#include "console/designer/designerpictures.h"
#include "model/templatenames.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Each pattern picture is drawn at this size. The delegate's cell, the list's grid and the list's
// fixed size are all derived from it.
const QSize pictureSize(112, 96);

// One preset of the screen size box. `number` is the button's id in the group and the suffix of
// its object name, which RadioButtonClick reads back.
struct ScreenChoice {
    int number; // of the radio button "RadioButton<n>"
    const char* caption;
    int width;  // 0: typed by the operator
    int height;
};

// In the order shown: the sizes today's displays have first, then the older
// ones. The older ones keep their buttons' first numbers.
constexpr ScreenChoice screenChoices[] = {
    {5, "1920*1080", 1920, 1080},
    {6, QT_TRANSLATE_NOOP("quorvel::TOptionForm", "1080*1920 竖屏"), 1080, 1920},
    {7, "3840*2160", 3840, 2160},
    {1, "1280*1024", 1280, 1024},
    {2, "1024*768", 1024, 768},
    {3, "800*600", 800, 600},
    {4, QT_TRANSLATE_NOOP("quorvel::TOptionForm", "自定义"), 0, 0},
};
// The number of the entry whose size is typed: the one with width 0 in screenChoices.
constexpr int CustomChoice = 4;

// Draws a pattern's picture in its cell, with the cell behind it in the
// highlight colour when it is the chosen one: the items have no text that
// could show the selection.
class PatternDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A selected cell gets a rounded rectangle inset by 2 pixels, outlined 2 pixels wide in the
    // highlight colour and filled with that colour at alpha 70. The icon is then painted at
    // pictureSize, centred in the item's rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF cell = QRectF(option.rect).adjusted(2, 2, -2, -2);
        if (option.state & QStyle::State_Selected) {
            QColor fill = option.palette.color(QPalette::Highlight);
            painter->setPen(QPen(fill, 2));
            fill.setAlpha(70);
            painter->setBrush(fill);
            painter->drawRoundedRect(cell, 6, 6);
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        QRect picture(QPoint(), pictureSize);
        picture.moveCenter(option.rect.center());
        icon.paint(painter, picture);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // 126 × 106 for a 112 × 96 picture, two pixels smaller each way than the 128 × 108 grid
        // set on the list.
        return pictureSize + QSize(14, 10);
    }
};

} // namespace

TOptionForm::TOptionForm(const ConsoleSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(tr("选择屏幕分割模式"));
    // Title and close button only: no help, minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(false);
    ListView1->setIconSize(pictureSize);
    ListView1->setGridSize(pictureSize + QSize(16, 12));
    ListView1->setItemDelegate(new PatternDelegate(ListView1));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QStringList descriptions = {tr("上下两个窗口"), tr("左右两个窗口"),
                                      tr("上方一个窗口，下方左右两个窗口"),
                                      tr("上下各一个窗口，中间左右两个窗口"), tr("一个窗口")};
    for (int pattern = 0; pattern < 5; ++pattern) {
        // The items have no text. The pattern number rides in UserRole, which pattern() reads
        // back, and the description is only in the tool tip.
        auto* item = new QListWidgetItem(QIcon(patternPicture(pattern, pictureSize)), QString(),
                                         ListView1);
        item->setToolTip(descriptions[pattern]);
        item->setData(Qt::UserRole, pattern);
    }
    // Wrapping and both scroll bars are off, so the list is sized to show all five grid cells in
    // one row: 5 × (112 + 16) = 640 pixels, plus the frame on both sides and 4 spare. The height
    // is one cell of 108 plus the same.
    ListView1->setFixedSize(5 * (pictureSize.width() + 16) + 2 * ListView1->frameWidth() + 4,
                            pictureSize.height() + 12 + 2 * ListView1->frameWidth() + 4);
    // Pattern 0 is chosen until the operator picks another.
    ListView1->setCurrentRow(0);

    auto* nameLabel = new QLabel(tr("模板名称："), this);
    Edit1 = new QLineEdit(untitledName(), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    nameLabel->setBuddy(Edit1);

    auto* sizeBox = new QGroupBox(tr("屏幕大小"), this);
    sizeBox->setObjectName(QStringLiteral("GroupBox1"));
    // 1024 × 768 is only the starting text. The custom button is checked below, so these fields
    // start out editable.
    Edit2 = new QLineEdit(QStringLiteral("1024"), sizeBox);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(QStringLiteral("768"), sizeBox);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    auto* sizeGrid = new QGridLayout(sizeBox);
    sizeGrid->addWidget(new QLabel(tr("横向："), sizeBox), 0, 0);
    sizeGrid->addWidget(Edit2, 0, 1);
    sizeGrid->addWidget(new QLabel(tr("像素"), sizeBox), 0, 2);
    sizeGrid->addWidget(new QLabel(tr("纵向："), sizeBox), 1, 0);
    sizeGrid->addWidget(Edit3, 1, 1);
    sizeGrid->addWidget(new QLabel(tr("像素"), sizeBox), 1, 2);
    auto* choices = new QButtonGroup(this);
    int shown = 0;
    for (const ScreenChoice& choice : screenChoices) {
        auto* radio = new QRadioButton(tr(choice.caption), sizeBox);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(choice.number));
        choices->addButton(radio, choice.number);
        // Two columns of buttons stand right of the fields: entry k goes to row k / 2, column 3 +
        // k % 2. The seven entries fill rows 0 to 3, and the custom one sits alone at row 3,
        // column 3.
        sizeGrid->addWidget(radio, shown / 2, 3 + shown % 2);
        ++shown;
    }
    m_custom = qobject_cast<QRadioButton*>(choices->button(CustomChoice));
    m_custom->setChecked(true);
    connect(choices, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        RadioButtonClick(qobject_cast<QRadioButton*>(button));
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TOptionForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TOptionForm::reject);
    // A double-click on a picture runs the same checks as OK.
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TOptionForm::accept);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(Edit1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(nameRow);
    layout->addWidget(sizeBox);
    layout->addWidget(buttons);
    // The dialog keeps the size its layout asks for, and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The dialog is centred on the primary screen's available area, using its size hint.
        QRect frame(QPoint(), sizeHint());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TOptionForm::RadioButtonClick(QRadioButton* button)
{
    // A preset disables both size fields and writes its width and height into them. The custom
    // choice enables them and leaves whatever text they hold.
    const bool custom = button == m_custom;
    Edit2->setEnabled(custom);
    Edit3->setEnabled(custom);
    if (custom)
        return;
    // The number follows the 11 characters of "RadioButton": "RadioButton5" gives 5, so the fields
    // get 1920 and 1080.
    const int number = button->objectName().mid(11).toInt();
    for (const ScreenChoice& choice : screenChoices) {
        if (choice.number == number) {
            Edit2->setText(QString::number(choice.width));
            Edit3->setText(QString::number(choice.height));
        }
    }
}

int TOptionForm::pattern() const
{
    const QList<QListWidgetItem*> items = ListView1->selectedItems();
    // -1 when no pattern is selected, as after reject().
    return items.isEmpty() ? -1 : items.first()->data(Qt::UserRole).toInt();
}

QString TOptionForm::templateName() const { return Edit1->text(); }

bool TOptionForm::sizeField(QLineEdit* edit, int* value)
{
    // True only for a whole number from 1 to MaxScreenSide after trimming. `value` gets the parsed
    // number, which is 0 when the text is not a number.
    bool ok = false;
    *value = edit->text().trimmed().toInt(&ok);
    return ok && *value > 0 && *value <= MaxScreenSide;
}

// No check is made here. The fields hold valid sizes only once accept() has passed them, and text
// that is not a number gives 0.
int TOptionForm::screenWidth() const { return Edit2->text().trimmed().toInt(); }

int TOptionForm::screenHeight() const { return Edit3->text().trimmed().toInt(); }

void TOptionForm::accept()
{
    // Warns, then puts the cursor into the faulty field with its text selected, and the dialog
    // stays open.
    auto refuse = [this](const QString& text, QLineEdit* field) {
        prompts::warning(this, windowTitle(), text);
        field->setFocus();
        field->selectAll();
    };
    const QString name = Edit1->text();
    // The checks run in order and stop at the first failure: the name rules, then an existing
    // template of that name, then the width, then the height.
    if (const QString refusal = templateNameError(name); !refusal.isEmpty())
        return refuse(refusal, Edit1);
    if (QFileInfo::exists(templatePath(m_settings, name)))
        return refuse(tr("模板\"%1\"已经存在，请另外命名！").arg(name), Edit1);
    for (QLineEdit* field : {Edit2, Edit3}) {
        int value = 0;
        if (!sizeField(field, &value))
            return refuse(tr("\"%1\"不是有效的屏幕尺寸，请输入1到%2之间的整数！")
                              .arg(field->text(), QString::number(MaxScreenSide)),
                          field);
    }
    QDialog::accept();
}

void TOptionForm::reject()
{
    // Clearing both the selection and the current item makes pattern() return -1 after a cancel.
    ListView1->clearSelection();
    ListView1->setCurrentItem(nullptr);
    QDialog::reject();
}

} // namespace quorvel

/*
 * Shows and edits one play window's record through a mode combo box, two read-only size fields and
 * a panel that holds the settings frame of the selected mode. Switching the mode destroys the
 * current frame and builds a new one, which is filled from the record only when the mode is the
 * record's original one. On OK, done() first asks the frame whether its input is complete. It then
 * builds the new record from a copy with the mode-specific fields reset and lets the frame write
 * into it. Only then does it store the result through the caller's pointer, creating a record when
 * there was none, and a ConvertError thrown while saving keeps the dialog open.
 */
#include "console/designer/tpropform.h"

#include "console/common/prompts.h"
#include "console/designer/tanymodeframe.h"
#include "console/designer/tcustmodeframe.h"
#include "console/designer/tflashmodeframe.h"
#include "console/designer/thtmlmodeframe.h"
#include "console/designer/tmoviemodeframe.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tpptmodeframe.h"
#include "console/designer/sourcelistframe.h"
#include "console/designer/ttextmodeframe.h"
#include "console/designer/ttimemodeframe.h"
#include "model/converterror.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// A read-only, borderless number field about six digits wide whose base colour is the window
// colour, so it reads like a label.
QLineEdit* sizeField(const char* name, int value, QWidget* parent)
{
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Base, fieldPalette.color(QPalette::Window));
    field->setPalette(fieldPalette);
    return field;
}

} // namespace

TPropForm::TPropForm(WindowRecPtr& rec, const WindowRect& panelRect, QWidget* parent)
    : QDialog(parent), m_panelRec(rec), m_panelRect(panelRect)
{
    setObjectName(QStringLiteral("PropForm"));
    setWindowTitle(tr("播放窗口属性设置"));

    // The sizes come from the panel rectangle and do not change while the dialog is open; only the
    // frame's fields are edited.
    Edit1 = sizeField("Edit1", panelRect.width(), this);
    Edit2 = sizeField("Edit2", panelRect.height(), this);
    cbbPlayMode = new QComboBox(this);
    cbbPlayMode->setObjectName(QStringLiteral("cbbPlayMode"));
    cbbPlayMode->addItems(playModeDisplayNames());

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(new QLabel(tr("窗口尺寸："), this));
    topRow->addWidget(Edit1);
    topRow->addWidget(new QLabel(QStringLiteral("×"), this));
    topRow->addWidget(Edit2);
    topRow->addSpacing(24);
    topRow->addWidget(new QLabel(tr("播放模式："), this));
    topRow->addWidget(cbbPlayMode);
    topRow->addStretch();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // As wide as the mode's frame asks for.
    Panel1->setMinimumHeight(TMyFrame::FrameHeight + 1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(Panel1->frameWidth(), Panel1->frameWidth(),
                                    Panel1->frameWidth(), Panel1->frameWidth());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(Panel1, 1);
    layout->addWidget(buttons);

    connect(cbbPlayMode, &QComboBox::currentIndexChanged, this, &TPropForm::cbbPlayModeChange);

    // Builds the first frame; SetWindowRec blocks the combo box signal connected above and calls
    // cbbPlayModeChange itself, so no second frame is built here.
    SetWindowRec(rec.get());
}

TPropForm::~TPropForm() = default;

TMyFrame* TPropForm::CreateModeFrame(PlayMode mode, QWidget* parent)
{
    switch (mode) {
    case pmText:
        return new TTextmodeFrame(parent);
    case pmCustom:
        return new TCustModeFrame(parent);
    case pmVideo:
        return new TMoviemodeFrame(parent);
    case pmClock:
        return new TTimeModeFrame(parent);
    case pmFlash:
        return new TFlashModeFrame(parent);
    case pmHtml:
        return new THtmlModeFrame(parent);
    case pmPpt:
        return new TPptModeFrame(parent);
    case pmUniversal:
        return new TAnymodeFrame(parent);
    }
    // Reached only for a mode the switch does not list, which then gets a text frame.
    return new TTextmodeFrame(parent);
}

void TPropForm::SetWindowRec(const WINDOW_REC* rec)
{
    EditedRec = rec;
    // With no record the dialog starts in text mode; OrigMode later decides which frame is filled
    // from the record.
    OrigMode = rec ? rec->Mode : pmText;
    {
        const QSignalBlocker blocker(cbbPlayMode);
        // The combo box rows follow the PlayMode values, so the mode itself serves as the index.
        cbbPlayMode->setCurrentIndex(OrigMode);
    }
    cbbPlayModeChange();
}

void TPropForm::cbbPlayModeChange()
{
    // What was typed into the frame shown goes with it.
    delete ModeFrame;
    ModeFrame = nullptr;
    // An index with no PlayMode value falls back to text mode.
    const PlayMode mode = playModeFromValue(cbbPlayMode->currentIndex()).value_or(pmText);
    ModeFrame = CreateModeFrame(mode, Panel1);
    // Only source-list frames are told the window size, e.g. 1024×768 taken from the panel
    // rectangle.
    if (auto* listFrame = qobject_cast<SourceListFrame*>(ModeFrame))
        listFrame->setWindowSize({m_panelRect.width(), m_panelRect.height()});
    // Switching away and back to the original mode reloads the record's values, since the earlier
    // frame was destroyed.
    if (mode == OrigMode)
        ModeFrame->LoadFrom(EditedRec);
    Panel1->layout()->addWidget(ModeFrame);
    ModeFrame->show();
}

std::optional<WINDOW_REC> TPropForm::preparedRecord()
{
    // Starting from a copy keeps Font and Sources; a window without a record starts from a default
    // one.
    WINDOW_REC prepared = m_panelRec ? *m_panelRec : WINDOW_REC{};
    prepared.Effect = 0;
    prepared.RandomEffect = false;
    prepared.Speed = 50;
    prepared.HorizMargin = 0;
    prepared.VertMargin = 0;
    prepared.BgColor = clBlack;
    prepared.Loop = false;
    prepared.KeepAspect = false;
    prepared.Wall.reset();
    prepared.Rect = m_panelRect;
    prepared.Mode = playModeFromValue(cbbPlayMode->currentIndex()).value_or(pmText);
    try {
        // The frame may throw ConvertError; its message is shown and nothing is stored.
        ModeFrame->SaveTo(&prepared);
    } catch (const ConvertError& error) {
        prompts::error(this, windowTitle(), error.message());
        return std::nullopt;
    }
    return prepared;
}

void TPropForm::done(int result)
{
    // Cancel and the close box leave the record exactly as it was.
    if (result == QDialog::Rejected) {
        QDialog::done(result);
        return;
    }
    // Incomplete input, such as a text frame with an empty list, keeps the dialog open.
    if (!ModeFrame->InputComplete())
        return;
    std::optional<WINDOW_REC> prepared = preparedRecord();
    if (!prepared)
        return;
    // The record is created only now, so a cancelled or failed dialog never gives the panel a
    // record.
    if (!m_panelRec)
        m_panelRec = NewWindowRec();
    *m_panelRec = std::move(*prepared);
    QDialog::done(result);
}

void TPropForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the desktop rather than on the template window.
    if (const QScreen* desktop = screen()) {
        QRect placed = frameGeometry();
        placed.moveCenter(desktop->availableGeometry().center());
        move(placed.topLeft());
    }
}

} // namespace quorvel

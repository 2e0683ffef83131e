/*
 * Adapts the source-list frame to custom windows. Command lines are typed into an input box, not
 * the source entry dialog, and are stored with the Command tag. A red note sits below the list,
 * and a second box on the bottom row is kept in the record's RandomEffect.
 */
#include "console/designer/tcustmodeframe.h"

#include "console/common/prompts.h"
#include "console/designer/framecontrols.h"
#include "model/sourceitem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

// No file filter and no addresses, the loop box disabled and no speed box; aspect and wall stay
// off by default.
TCustModeFrame::TCustModeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              tr("用户自定义的可执行程序(EXE/BAT等)"),
              QString(),
              false,
              false,
              SpeedBox::Absent,
          },
          parent)
{
    setObjectName(QStringLiteral("CustModeFrame"));
    setMinimumHeight(FrameHeight + 1);

    Label1 = new QLabel(tr("*注意此处的文件路径必须是终端机上的有效路径"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont noteFont = Label1->font();
    noteFont.setBold(true);
    Label1->setFont(noteFont);
    QPalette notePalette = Label1->palette();
    notePalette.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(notePalette);
    groupExtras()->addWidget(Label1);

    CheckBox2 = new QCheckBox(tr("限定在区域内运行"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    bottomExtras()->addWidget(CheckBox2);
}

void TCustModeFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec)
        return;
    // The base loads list, loop and speed first; then the extra box is set.
    SourceListFrame::LoadFrom(rec);
    CheckBox2->setChecked(rec->RandomEffect);
}

void TCustModeFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    SourceListFrame::SaveTo(rec);
    rec->RandomEffect = CheckBox2->isChecked();
}

void TCustModeFrame::Button1Click()
{
    const auto answer =
        prompts::inputText(this, tr("请输入用户自定义可执行程序的路径"), QString(), QString());
    // The command line is kept as typed: blanks at its ends may matter to it.
    if (!answer || answer->trimmed().isEmpty())
        return;
    // The Command tag goes before the text, which is kept exactly as typed.
    ListBox1->appendItem(makeSourceItem(SourceTag::Command, *answer));
}

void TCustModeFrame::Button4Click()
{
    if (!ListBox1->hasSelection())
        return;
    // mid(3) drops the item's first three characters, the tag, so the box opens on the command
    // alone; cancel or blank input leaves the row as it was.
    const auto answer = prompts::inputText(this, tr("请输入用户自定义可执行程序在终端机上的路径"),
                                           QString(), ListBox1->selectedItem().mid(3));
    if (!answer || answer->trimmed().isEmpty())
        return;
    ListBox1->replaceSelected(makeSourceItem(SourceTag::Command, *answer));
}

} // namespace quorvel

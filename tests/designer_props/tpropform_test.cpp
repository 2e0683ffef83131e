/*
 * Tests for TPropForm, the play-window property dialog. It is built on a WindowRecPtr held by the
 * caller and on the window's rectangle. cbbPlayMode picks the play mode, and each change swaps the
 * single TMyFrame subclass shown inside Panel1. Frames add sources through a TFilesForm opened by
 * their Button1, which the tests drive with NextModal. On OK the dialog writes mode, settings and
 * sources into the record, creating it when the pointer is null. It refuses OK while a frame's
 * input is incomplete and leaves the record alone on cancel. The tests also cover defaults, resets
 * on a mode change, clamping, and the wall tile group.
 */
#include "console/designer/tfilesform.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tpropform.h"
#include "model/fontspec.h"
#include "tests/designer_props/modaldriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace quorvel {
namespace {

using test::child;
using test::click;
using test::listItems;
using test::NextModal;

// Edit1 and Edit2 show the width 330−10 and the height 260−20. The wall test's bezel limit of 240
// comes from this height.
const WindowRect PanelRect{10, 20, 330, 260}; // 320 × 240

QComboBox* modeBox(const TPropForm& dialog) { return child<QComboBox>(&dialog, "cbbPlayMode"); }

// Adds a file item through the frame's "添加...".
void addFile(QWidget* frame, const QString& path)
{
    // The handler runs on the next TFilesForm the frame opens, and accepts it with a file item.
    // Because ASSERT_TRUE sits in a void helper, a failure ends only the helper, not the calling
    // test.
    NextModal<TFilesForm> add([&](TFilesForm* dialog) {
        dialog->selectKind(TFilesForm::Kind::File);
        dialog->setFile(path);
        dialog->accept();
    });
    click(frame, "Button1");
    ASSERT_TRUE(add.seen());
}

TEST(TPropForm, WindowWithoutSettingsGetsATextRecordOnlyOnceASourceIsGiven)
{
    WindowRecPtr rec;
    TPropForm dialog(rec, PanelRect);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("播放窗口属性设置"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "Edit1")->text(), QStringLiteral("320"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "Edit2")->text(), QStringLiteral("240"));
    EXPECT_TRUE(child<QLineEdit>(&dialog, "Edit1")->isReadOnly());
    EXPECT_EQ(modeBox(dialog)->count(), PlayModeCount);
    // Index 7 is the last of the PlayModeCount entries, as the eight class names of
    // EveryModeShowsItsOwnFrame show.
    EXPECT_EQ(modeBox(dialog)->itemText(7), QStringLiteral("万能模式"));
    EXPECT_EQ(modeBox(dialog)->currentIndex(), pmText);
    TMyFrame* frame = dialog.modeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->metaObject()->className(), "quorvel::TTextmodeFrame");
    EXPECT_EQ(frame->parentWidget(), child<QFrame>(&dialog, "Panel1"));
    EXPECT_EQ(child<QLineEdit>(frame, "Edit2")->text(), DialogFontSpec);

    click(&dialog, "btnOK");
    // The new window has no source yet, so OK is refused and the null pointer stays null.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rec, nullptr);

    // The file dialog is accepted directly, without its own OK button. Still, the frame lists the
    // text item, which then becomes the only entry of Sources.
    NextModal<TFilesForm> add([](TFilesForm* files) {
        files->setText(QStringLiteral("今日特价\r\n"));
        files->accept();
    });
    click(frame, "Button1");
    ASSERT_TRUE(add.seen());
    click(&dialog, "btnOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK with a null pointer creates the record. Every field checked below is the default a new
    // text window gets, with Rect taken from PanelRect.
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Mode, pmText);
    EXPECT_EQ(rec->Effect, 0);
    EXPECT_EQ(rec->Speed, 50);
    EXPECT_TRUE(rec->Loop);
    EXPECT_FALSE(rec->RandomEffect);
    EXPECT_EQ(rec->Font.font.family(), QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(rec->Font.font.pointSize(), 14);
    EXPECT_EQ(rec->Font.color, 255);
    EXPECT_EQ(rec->Rect, PanelRect);
    EXPECT_EQ(rec->Sources, QStringList{QStringLiteral("[T]今日特价\r\n")});
}

TEST(TPropForm, SwitchingAwayAndBackShowsTheStoredSettingsAgain)
{
    // The record is stored as a video window with two sources and Loop off, so the frame must show
    // exactly these settings each time it is rebuilt.
    WindowRecPtr rec = NewWindowRec();
    rec->Mode = pmVideo;
    rec->Sources = {QStringLiteral("[F]/srv/a.avi"), QStringLiteral("[U]http://example.com/b")};
    rec->Loop = false;
    TPropForm dialog(rec, PanelRect);
    dialog.show();
    EXPECT_EQ(modeBox(dialog)->currentIndex(), pmVideo);
    EXPECT_EQ(listItems(dialog.modeFrame()), rec->Sources);

    addFile(dialog.modeFrame(), QStringLiteral("/srv/typed.avi"));
    modeBox(dialog)->setCurrentIndex(pmText);
    EXPECT_STREQ(dialog.modeFrame()->metaObject()->className(), "quorvel::TTextmodeFrame");
    // The text frame does not take over the video window's sources, because the stored mode
    // differs.
    EXPECT_TRUE(listItems(dialog.modeFrame()).isEmpty());
    modeBox(dialog)->setCurrentIndex(pmVideo);
    EXPECT_EQ(listItems(dialog.modeFrame()), rec->Sources);
    EXPECT_FALSE(child<QCheckBox>(dialog.modeFrame(), "CheckBox1")->isChecked());
    // Only one frame lives in the frame area.
    EXPECT_EQ(child<QFrame>(&dialog, "Panel1")->findChildren<TMyFrame*>().size(), 1);
}

TEST(TPropForm, EveryModeShowsItsOwnFrame)
{
    // The names are indexed by play mode, so the array order follows the order of the combo's
    // items.
    const char* classes[PlayModeCount] = {
        "quorvel::TTextmodeFrame",  "quorvel::TCustModeFrame", "quorvel::TMoviemodeFrame",
        "quorvel::TTimeModeFrame",  "quorvel::TFlashModeFrame", "quorvel::THtmlModeFrame",
        "quorvel::TPptModeFrame",   "quorvel::TAnymodeFrame",
    };
    WindowRecPtr rec;
    TPropForm dialog(rec, PanelRect);
    // Going downward from the last mode makes the first switch leave the default text frame. Every
    // step then replaces a live frame.
    for (int mode = PlayModeCount - 1; mode >= 0; --mode) {
        modeBox(dialog)->setCurrentIndex(mode);
        EXPECT_STREQ(dialog.modeFrame()->metaObject()->className(), classes[mode]);
        // In the font of the rest of the dialog.
        EXPECT_EQ(dialog.modeFrame()->font(), modeBox(dialog)->font()) << mode;
    }
}

TEST(TPropForm, CancelLeavesTheWindowAsItWas)
{
    WindowRecPtr none;
    {
        TPropForm dialog(none, PanelRect);
        dialog.show();
        modeBox(dialog)->setCurrentIndex(pmHtml);
        click(&dialog, "btnCancel");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(none, nullptr);

    WindowRecPtr rec = NewWindowRec();
    rec->Mode = pmPpt;
    rec->Sources = {QStringLiteral("[F]/srv/a.ppt")};
    rec->Speed = 33;
    TPropForm dialog(rec, PanelRect);
    dialog.show();
    // The file added here must not reach rec->Sources after reject.
    addFile(dialog.modeFrame(), QStringLiteral("/srv/b.ppt"));
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rec->Mode, pmPpt);
    EXPECT_EQ(rec->Speed, 33);
    EXPECT_EQ(rec->Sources, QStringList{QStringLiteral("[F]/srv/a.ppt")});
}

TEST(TPropForm, OkResetsWhatTheNewModeDoesNotKeep)
{
    // Every field is set away from the defaults, so each check after OK shows that the switch to
    // flash reset it. The only exceptions are Loop, which follows CheckBox1, and Font.
    WindowRecPtr rec = NewWindowRec();
    rec->Mode = pmText;
    rec->Effect = 3;
    rec->RandomEffect = true;
    rec->Speed = 400;
    rec->HorizMargin = 8;
    rec->VertMargin = 9;
    rec->BgColor = 0x00FF00;
    rec->Loop = true;
    SpecToFont(QStringLiteral("\"黑体\"/[粗体]/20/0"), rec->Font);
    rec->Sources = {QStringLiteral("[T]旧\r\n")};
    rec->Rect = {0, 0, 1, 1};

    TPropForm dialog(rec, PanelRect);
    dialog.show();
    modeBox(dialog)->setCurrentIndex(pmFlash);
    addFile(dialog.modeFrame(), QStringLiteral("/srv/a.swf"));
    // Loop is taken from the flash frame's CheckBox1, not kept from the text record, so unchecking
    // it makes rec->Loop false.
    child<QCheckBox>(dialog.modeFrame(), "CheckBox1")->setChecked(false);
    click(&dialog, "btnOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(rec->Mode, pmFlash);
    EXPECT_EQ(rec->Effect, 0);
    EXPECT_FALSE(rec->RandomEffect);
    EXPECT_EQ(rec->Speed, 50);
    EXPECT_EQ(rec->HorizMargin, 0);
    EXPECT_EQ(rec->VertMargin, 0);
    EXPECT_EQ(rec->BgColor, clBlack);
    EXPECT_FALSE(rec->Loop);
    EXPECT_EQ(rec->Rect, PanelRect);
    EXPECT_EQ(rec->Sources, QStringList{QStringLiteral("[F]/srv/a.swf")});
    // The font is never reset.
    EXPECT_EQ(FontToSpec(rec->Font), QStringLiteral("\"黑体\"/[粗体]/20/0"));
}

TEST(TPropForm, ClockKeepsTheDialogOpenUntilItsInputIsComplete)
{
    WindowRecPtr rec = NewWindowRec();
    TPropForm dialog(rec, PanelRect);
    dialog.show();
    modeBox(dialog)->setCurrentIndex(pmClock);
    TMyFrame* frame = dialog.modeFrame();
    // ComboBox1 index 1 is stored as Effect 1. With CbbClock still empty the frame's input is
    // incomplete, so OK keeps the dialog open.
    child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1);
    click(&dialog, "btnOK");
    EXPECT_TRUE(dialog.isVisible()); // no format
    child<QComboBox>(frame, "CbbClock")->setEditText(QStringLiteral("hh:mm:ss"));
    click(&dialog, "btnOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rec->Mode, pmClock);
    EXPECT_EQ(rec->Effect, 1);
    // A clock window stores its format first and an empty second entry in Sources.
    EXPECT_EQ(rec->Sources, (QStringList{QStringLiteral("hh:mm:ss"), QString()}));
    EXPECT_FALSE(rec->RandomEffect);
}

TEST(TPropForm, AnalogClockOnTheBuiltInDialReopensWithItChecked)
{
    WindowRecPtr rec;
    {
        TPropForm dialog(rec, PanelRect);
        dialog.show();
        modeBox(dialog)->setCurrentIndex(pmClock);
        click(&dialog, "btnOK");
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Effect, 0);
    EXPECT_EQ(rec->Sources.size(), 1);
    EXPECT_TRUE(rec->RandomEffect);

    TPropForm reopened(rec, PanelRect);
    EXPECT_EQ(modeBox(reopened)->currentIndex(), pmClock);
    // On reopening, RandomEffect is shown again through CheckBox2 of the clock frame.
    EXPECT_TRUE(child<QCheckBox>(reopened.modeFrame(), "CheckBox2")->isChecked());
}

TEST(TPropForm, TextSpeedBeyondWhatPlayersUseIsNotAccepted)
{
    // Speed 0 and HorizMargin −5 are out of range. The speed spin box clamps to its minimum of 1
    // and later to its maximum of 1000, and OK writes the margin back as 0.
    WindowRecPtr rec = NewWindowRec();
    rec->Speed = 0;
    rec->HorizMargin = -5;
    rec->Sources = {QStringLiteral("[T]x\r\n")};
    TPropForm dialog(rec, PanelRect);
    dialog.show();
    auto* speed = child<QSpinBox>(dialog.modeFrame(), "Edit1");
    EXPECT_EQ(speed->value(), 1);
    speed->setValue(5000);
    EXPECT_EQ(speed->value(), 1000);
    click(&dialog, "btnOK");
    EXPECT_EQ(rec->Speed, 1000);
    EXPECT_EQ(rec->HorizMargin, 0);
}

// The "拼接屏" group of the video and universal frames: shown as stored,
// refusing a tile beyond the grid and a bezel wider than the 320 × 240
// window with a reason on the frame, and dropped when unchecked or when the
// window changes to a mode that has no wall.
TEST(TPropForm, VideoAndUniversalWindowsSetTheirWallTile)
{
    // SCOPED_TRACE adds the mode number to every failure, so a failure names the mode it happened
    // in.
    for (const PlayMode mode : {pmVideo, pmUniversal}) {
        SCOPED_TRACE(int(mode));
        WindowRecPtr rec = NewWindowRec();
        rec->Mode = mode;
        rec->Sources = {QStringLiteral("[F]/srv/wall.mp4")};
        // The final value {3, 2, 3, 2, 240} matches the boxes as they end up. The fields therefore
        // run: columns, rows, column, row, bezel.
        rec->Wall = WallTile{2, 2, 2, 1, 10};
        {
            TPropForm dialog(rec, PanelRect);
            dialog.show();
            TMyFrame* frame = dialog.modeFrame();
            auto* group = child<QGroupBox>(frame, "gbWall");
            EXPECT_TRUE(group->isChecked());
            EXPECT_EQ(child<QSpinBox>(frame, "edWallColumns")->value(), 2);
            EXPECT_EQ(child<QSpinBox>(frame, "edWallColumn")->value(), 2);
            EXPECT_EQ(child<QSpinBox>(frame, "edWallBezel")->value(), 10);
            auto* problem = child<QLabel>(frame, "lblWallProblem");
            EXPECT_TRUE(problem->text().isEmpty());

            struct Step {
                const char* box;
                int value;
                bool refused;
            };
            // A refused value stays in its box. Column 3 is refused against 2 columns, but raising
            // edWallColumns to 3 clears the problem without touching edWallColumn. So the check
            // reruns on every box change.
            const Step steps[] = {
                {"edWallColumn", 3, true},  // beyond two columns
                {"edWallColumns", 3, false},
                {"edWallRow", 3, true},     // beyond two rows
                {"edWallRow", 2, false},
                {"edWallBezel", 241, true}, // higher than the window
                {"edWallBezel", 240, false},
            };
            for (const Step& step : steps) {
                SCOPED_TRACE(step.box);
                child<QSpinBox>(frame, step.box)->setValue(step.value);
                EXPECT_EQ(!problem->text().isEmpty(), step.refused) << problem->text().toStdString();
                // InputComplete follows the problem label, and OK relies on it to refuse an
                // incomplete frame.
                EXPECT_EQ(frame->InputComplete(), !step.refused);
            }
            click(&dialog, "btnOK");
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(rec->Wall, (WallTile{3, 2, 3, 2, 240}));
        }
        {
            TPropForm dialog(rec, PanelRect);
            dialog.show();
            child<QGroupBox>(dialog.modeFrame(), "gbWall")->setChecked(false);
            click(&dialog, "btnOK");
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            // Unchecking gbWall leaves rec->Wall testing false after OK.
            EXPECT_FALSE(rec->Wall);
        }
        // A tile is stored again so the last block can show that a switch to flash, a mode without
        // a wall, drops it on OK.
        rec->Wall = WallTile{2, 1, 1, 1, 0};
        {
            TPropForm dialog(rec, PanelRect);
            dialog.show();
            modeBox(dialog)->setCurrentIndex(pmFlash);
            addFile(dialog.modeFrame(), QStringLiteral("/srv/a.swf"));
            click(&dialog, "btnOK");
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(rec->Wall);
        }
    }
}

} // namespace
} // namespace quorvel

/*
 * Drives the window properties dialog the way a user would, in each of eight play modes, then
 * writes the resulting window records into a template file and reads them back, expecting every
 * compared field unchanged. setThroughDialog opens a TPropForm on a record, switches the mode
 * combo, lets a callback fill the mode frame and presses OK. addItem answers the add-source form
 * that a frame's Button1 opens. saveAndReopen does the write-then-read through ProfileFile, and
 * expectSameRecord compares the fields field by field. Two further tests reopen a two-line text
 * and a digital clock without a picture, and press OK on them again.
 */
#include "console/designer/tfilesform.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tpropform.h"
#include "model/fontspec.h"
#include "core/profilefile.h"
#include "tests/designer_props/modaldriver.h"
#include "tests/terminals/promptscript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <functional>

namespace quorvel {
namespace {

using test::child;
using test::click;
using test::NextModal;

// Opens the properties of a window, lets `fill` set the frame of `mode`, and
// presses OK, as the template window's "属性" does.
void setThroughDialog(WindowRecPtr& rec, const WindowRect& rect, PlayMode mode,
                      const std::function<void(TMyFrame*)>& fill)
{
    // `rec` is taken by reference because windows[n] starts value-initialised (null) from the
    // map's operator[]. The later non-null check relies on the form filling it in on OK.
    TPropForm dialog(rec, rect);
    // The dialog is shown rather than exec()'d, so the test keeps control and drives it through
    // child widgets and clicks.
    dialog.show();
    // The combo index is used directly as the PlayMode value, so the combo's order and the enum
    // must agree.
    child<QComboBox>(&dialog, "cbbPlayMode")->setCurrentIndex(mode);
    // modeFrame() is read after the mode switch, so `fill` receives the frame that belongs to
    // `mode`.
    fill(dialog.modeFrame());
    click(&dialog, "btnOK");
    // An ASSERT in a void helper only returns from the helper, and the calling test goes on. The
    // mode's display name in the message tells which window failed.
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << playModeDisplayName(mode).toStdString();
}

// Presses the frame's add button and answers the TFilesForm it opens. The entry goes into the
// memo, the file box or the address box according to `kind`; then that kind is selected and the
// form is accepted, so the frame appends one source.
void addItem(TMyFrame* frame, TFilesForm::Kind kind, const QString& entry)
{
    // The action runs from NextModal's timer while click() is still inside the frame's handler.
    // Capturing by reference holds because `add`, `kind` and `entry` all outlive that click.
    NextModal<TFilesForm> add([&](TFilesForm* dialog) {
        switch (kind) {
        case TFilesForm::Kind::Text:
            child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(entry);
            break;
        case TFilesForm::Kind::File:
            dialog->setFile(entry);
            break;
        case TFilesForm::Kind::Url:
            dialog->setUrl(entry);
            break;
        }
        dialog->selectKind(kind);
        // accept() is called directly instead of clicking the form's own button.
        dialog->accept();
    });
    click(frame, "Button1");
    // Not seen means the button opened no TFilesForm at all.
    ASSERT_TRUE(add.seen());
}

// Writes the windows' sections into a template file and reads them back from
// the file as the designer does when it opens a template.
std::map<int, WindowRecPtr> saveAndReopen(const std::map<int, WindowRecPtr>& windows)
{
    // The temporary folder and its file are removed when this function returns, so all reading is
    // finished before then. The non-ASCII file name also puts such a path through save and load.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("模板.mb"));
    ProfileFile written;
    written.setPath(path);
    // The window count goes into the Common section ahead of the per-window sections.
    written.writeInteger(u"Common", u"Windows Number", int(windows.size()));
    for (const auto& [number, rec] : windows)
        WriteWindowSection(written, number, rec->Rect, rec.get());
    QString error;
    EXPECT_TRUE(written.save(&error)) << error.toStdString();

    // A fresh ProfileFile loads the saved file, so nothing held in memory by `written` can make
    // the comparison pass.
    const ProfileFile read(path);
    EXPECT_TRUE(read.loadError().isEmpty());
    std::map<int, WindowRecPtr> reopened;
    for (const auto& [number, rec] : windows) {
        // Each record starts from the NewWindowRec defaults. A field that the section does not
        // carry therefore comes back as the default and shows up as a mismatch.
        WindowRecPtr back = NewWindowRec();
        ReadWindowSection(*back, read, number);
        reopened[number] = std::move(back);
    }
    return reopened;
}

// Fonts are compared through FontToSpec, the spec string they are saved as, rather than as font
// objects.
void expectSameRecord(const WINDOW_REC& expected, const WINDOW_REC& actual, int number)
{
    // Every failure below carries the window number.
    SCOPED_TRACE(testing::Message() << "window " << number);
    EXPECT_EQ(actual.Rect, expected.Rect);
    EXPECT_EQ(actual.Mode, expected.Mode);
    EXPECT_EQ(actual.Effect, expected.Effect);
    EXPECT_EQ(actual.RandomEffect, expected.RandomEffect);
    EXPECT_EQ(actual.Speed, expected.Speed);
    EXPECT_EQ(actual.HorizMargin, expected.HorizMargin);
    EXPECT_EQ(actual.VertMargin, expected.VertMargin);
    EXPECT_EQ(FontToSpec(actual.Font), FontToSpec(expected.Font));
    EXPECT_EQ(actual.BgColor, expected.BgColor);
    EXPECT_EQ(actual.Sources, expected.Sources);
    EXPECT_EQ(actual.Loop, expected.Loop);
}

TEST(TemplateRoundTrip, WindowsSetThroughTheDialogInEveryModeComeBackTheSame)
{
    std::map<int, WindowRecPtr> windows;
    // Window n gets its own rectangle: for example, window 3 is {300, 0, 390, 80}. A section read
    // into the wrong window therefore fails the Rect check.
    auto rect = [](int number) { return WindowRect{number * 100, 0, number * 100 + 90, 80}; };

    setThroughDialog(windows[1], rect(1), pmText, [](TMyFrame* frame) {
        child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1);
        child<QSpinBox>(frame, "Edit1")->setValue(120);
        child<QSpinBox>(frame, "Edit3")->setValue(6);
        child<QSpinBox>(frame, "Edit4")->setValue(10);
        child<ColorBox>(frame, "StaticText1")->setColor(0x336699);
        child<QCheckBox>(frame, "CheckBox1")->setChecked(false);
        // The text holds quotes, a backslash and a line break, which the save and reload must keep
        // exactly as they are.
        addItem(frame, TFilesForm::Kind::Text, QStringLiteral("第一行 \"引号\"\n第二行\\路径"));
        addItem(frame, TFilesForm::Kind::File, QStringLiteral("/srv/notes/今日.txt"));
    });
    {
        // PromptScript answers the prompt raised by the custom mode's Button1 with Ok and this
        // command line. It lives only for this window's block.
        test::PromptScript script;
        // The leading space is kept: the stored source is "[C]" followed by this text unchanged.
        script.answer(prompts::Answer::Ok, QStringLiteral(" /opt/show/run.sh --window"));
        setThroughDialog(windows[2], rect(2), pmCustom, [](TMyFrame* frame) {
            click(frame, "Button1");
            child<QCheckBox>(frame, "CheckBox2")->setChecked(false);
        });
    }
    setThroughDialog(windows[3], rect(3), pmVideo, [](TMyFrame* frame) {
        addItem(frame, TFilesForm::Kind::File, QStringLiteral("/srv/media/片头.avi"));
        addItem(frame, TFilesForm::Kind::Url, QStringLiteral("rtsp://camera/live?a=1;b=2"));
    });
    setThroughDialog(windows[4], rect(4), pmClock, [](TMyFrame* frame) {
        child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(2);
        child<QComboBox>(frame, "CbbTimer")->setCurrentIndex(1);
        child<QCheckBox>(frame, "CheckBox1")->setChecked(true);
        child<QLineEdit>(frame, "Edit3")->setText(QStringLiteral("[F]/srv/pictures/背景.jpg"));
        child<ColorBox>(frame, "StaticText1")->setColor(0xFFFFFF);
    });
    setThroughDialog(windows[5], rect(5), pmFlash, [](TMyFrame* frame) {
        addItem(frame, TFilesForm::Kind::File, QStringLiteral("/srv/flash/广告.swf"));
    });
    setThroughDialog(windows[6], rect(6), pmHtml, [](TMyFrame* frame) {
        child<QLineEdit>(frame, "EditUrl")->setText(QStringLiteral("https://example.com/今日?x=1&y=2"));
    });
    setThroughDialog(windows[7], rect(7), pmPpt, [](TMyFrame* frame) {
        addItem(frame, TFilesForm::Kind::File, QStringLiteral("/srv/show/年会.ppt"));
    });
    setThroughDialog(windows[8], rect(8), pmUniversal, [](TMyFrame* frame) {
        addItem(frame, TFilesForm::Kind::Url, QStringLiteral("http://example.com/a.mp4"));
        addItem(frame, TFilesForm::Kind::File, QStringLiteral("/srv/pictures/b.jpg"));
    });

    // Window n is expected to hold mode n-1, so pmText through pmUniversal must take the values 0
    // to 7 in the order used above.
    ASSERT_EQ(windows.size(), 8u);
    for (const auto& [number, rec] : windows) {
        ASSERT_NE(rec, nullptr) << number;
        EXPECT_EQ(rec->Mode, number - 1);
    }
    // The typed \n became \r\n, a final \r\n was added, and "[T]" marks the entry as text.
    EXPECT_EQ(windows[1]->Sources[0], QStringLiteral("[T]第一行 \"引号\"\r\n第二行\\路径\r\n"));
    EXPECT_EQ(windows[2]->Sources, QStringList{QStringLiteral("[C] /opt/show/run.sh --window")});

    // The comparison is against the records as the dialogs left them, not against fixed values.
    const std::map<int, WindowRecPtr> reopened = saveAndReopen(windows);
    for (const auto& [number, rec] : windows)
        expectSameRecord(*rec, *reopened.at(number), number);
}

TEST(TemplateRoundTrip, TypedTwoLineTextSurvivesSaveAndReopenWhole)
{
    std::map<int, WindowRecPtr> windows;
    setThroughDialog(windows[1], {0, 0, 800, 100}, pmText, [](TMyFrame* frame) {
        addItem(frame, TFilesForm::Kind::Text, QStringLiteral("欢迎光临\n本店今日八折"));
    });
    const QString typed = QStringLiteral("[T]欢迎光临\r\n本店今日八折\r\n");
    ASSERT_EQ(windows[1]->Sources, QStringList{typed});

    std::map<int, WindowRecPtr> reopened = saveAndReopen(windows);
    ASSERT_EQ(reopened[1]->Sources, QStringList{typed});

    // The reopened template's window edits the text as two lines.
    TPropForm dialog(reopened[1], {0, 0, 800, 100});
    dialog.show();
    // Button4 edits the selected row, so row 0 is selected first.
    test::selectRow(dialog.modeFrame(), 0);
    QString shown;
    NextModal<TFilesForm> edit([&](TFilesForm* files) {
        shown = child<QPlainTextEdit>(files, "Memo1")->toPlainText();
        files->accept();
    });
    click(dialog.modeFrame(), "Button4");
    ASSERT_TRUE(edit.seen());
    // The memo shows the text without its "[T]" tag, with \n breaks and with no trailing break.
    EXPECT_EQ(shown, QStringLiteral("欢迎光临\n本店今日八折"));
    click(&dialog, "btnOK");
    // Accepting the edit unchanged and pressing OK stores exactly the same source again.
    EXPECT_EQ(reopened[1]->Sources, QStringList{typed});
}

TEST(TemplateRoundTrip, DigitalClockWithoutPictureReopensAndSavesItsFormatAgain)
{
    std::map<int, WindowRecPtr> windows;
    setThroughDialog(windows[1], {0, 0, 200, 50}, pmClock, [](TMyFrame* frame) {
        child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1);
        // Index 3 of CbbClock is "hh:mm:ss", the format expected below.
        child<QComboBox>(frame, "CbbClock")->setCurrentIndex(3);
    });
    // A digital clock stores the format and then the picture; the picture is empty because
    // CheckBox1 was never checked.
    ASSERT_EQ(windows[1]->Sources, (QStringList{QStringLiteral("hh:mm:ss"), QString()}));

    // The empty picture ends the list when read back.
    std::map<int, WindowRecPtr> reopened = saveAndReopen(windows);
    // Only the format comes back, so the frame has to load a list with no picture entry.
    ASSERT_EQ(reopened[1]->Sources, QStringList{QStringLiteral("hh:mm:ss")});

    TPropForm dialog(reopened[1], {0, 0, 200, 50});
    dialog.show();
    EXPECT_EQ(child<QComboBox>(dialog.modeFrame(), "CbbClock")->currentText(),
              QStringLiteral("hh:mm:ss"));
    // With no picture in the list, the picture box reopens unchecked.
    EXPECT_FALSE(child<QCheckBox>(dialog.modeFrame(), "CheckBox1")->isChecked());
    click(&dialog, "btnOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // After OK the frame writes the empty picture again, so the record matches the one made
    // through the dialog before saving.
    EXPECT_EQ(reopened[1]->Sources, (QStringList{QStringLiteral("hh:mm:ss"), QString()}));
}

} // namespace
} // namespace quorvel

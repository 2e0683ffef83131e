/*
 * Tests the designer frames that edit a window's program sources: the five list frames (video,
 * flash, slide show, universal and custom) and the HTML frame with its single address box. A
 * shared table records, for each list frame, its factory, caption, whether its loop box can
 * change, whether its speed box shows, the filters of its file dialog and whether URLs are
 * allowed, and the table-driven tests loop over it. Modal source dialogs are answered by NextModal
 * handlers that are created before the click that opens them, and input boxes by a PromptScript of
 * queued answers. Results are read back from the list, from InputComplete() and from a WINDOW_REC
 * filled by SaveTo().
 */
#include "console/designer/tanymodeframe.h"
#include "console/designer/tcustmodeframe.h"
#include "console/designer/tfilesform.h"
#include "console/designer/tflashmodeframe.h"
#include "console/designer/thtmlmodeframe.h"
#include "console/designer/tmoviemodeframe.h"
#include "console/designer/tpptmodeframe.h"
#include "tests/designer_props/modaldriver.h"
#include "tests/terminals/promptscript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>

namespace quorvel {
namespace {

using test::child;
using test::click;
using test::listItems;
using test::NextModal;
using test::selectRow;

// Describes one list frame for the table-driven tests; each field is the value that a fresh frame
// or its add dialog must show.
struct ListFrameCase {
    // This tags failure messages and picks out the frames that offer the aspect box.
    const char* name;
    // Returns a new frame that the caller owns; the tests hold it in a unique_ptr.
    std::function<TMyFrame*()> create;
    QString groupCaption;
    // Whether CheckBox1 (loop) can be changed by the user.
    bool loopEnabled;
    // Whether the speed box Edit1 is visible inside the frame.
    bool speedShown;
    QStringList nameFilters; // empty: adds through an input box
    // Whether RadioButton3 (URL) is enabled in the add dialog.
    bool urlAllowed;
};

const std::vector<ListFrameCase>& listFrameCases()
{
    // The table is built once, on the first call, and is shared by every test that loops over it.
    static const std::vector<ListFrameCase> cases = {
        {"video", [] { return new TMoviemodeFrame; }, QStringLiteral("影片来源"), true, true,
         {QStringLiteral("视频文件 (*.mpeg *.avi *.wmv *.asf *.mpg *.asx *.mp4 *.m4v *.mkv *.webm "
                         "*.mov)"),
          QStringLiteral("音频文件 (*.mp3 *.wma *.wav *.au *.ogg *.flac *.m4a)"),
          QStringLiteral("所有文件 (*)")},
         true},
        {"flash", [] { return new TFlashModeFrame; }, QStringLiteral("Flash剪辑来源"), true, true,
         {QStringLiteral("Flash 影片 (*.swf)"), QStringLiteral("所有文件 (*)")}, false},
        {"slide show", [] { return new TPptModeFrame; },
         QStringLiteral("Power Point文件(PPT/PPS/POT等)"), false, false,
         {QStringLiteral("Power Point幻灯片文件 (*.ppt *.pps *.pot)"),
          QStringLiteral("播放列表文件 (*.lst)"), QStringLiteral("所有文件 (*)")},
         false},
        {"universal", [] { return new TAnymodeFrame; },
         QStringLiteral("节目来源（可以是视频、图片、Flash或幻灯片文件）"), true, true,
         {QStringLiteral("视频文件 (*.mpeg *.avi *.wmv *.asf *.mpg *.asx)"),
          QStringLiteral("图片文件 (*.jpg *.bmp *.gif)"),
          QStringLiteral("幻灯片文件 (*.ppt *.pps *.pot)"), QStringLiteral("Flash文件 (*.swf)"),
          QStringLiteral("所有文件 (*)")},
         true},
        {"custom", [] { return new TCustModeFrame; },
         QStringLiteral("用户自定义的可执行程序(EXE/BAT等)"), false, false, {}, false},
    };
    return cases;
}

TEST(SourceListFrames, StartEmptyLoopingAtSpeedFiftyAndRefuseAnEmptyList)
{
    for (const ListFrameCase& c : listFrameCases()) {
        // A fresh frame is built for each case so that no state carries over between frame types.
        std::unique_ptr<TMyFrame> frame(c.create());
        EXPECT_EQ(child<QGroupBox>(frame.get(), "GroupBox1")->title(), c.groupCaption) << c.name;
        EXPECT_TRUE(listItems(frame.get()).isEmpty()) << c.name;
        auto* loop = child<QCheckBox>(frame.get(), "CheckBox1");
        EXPECT_TRUE(loop->isChecked()) << c.name;
        EXPECT_EQ(loop->isEnabled(), c.loopEnabled) << c.name;
        auto* speed = child<QSpinBox>(frame.get(), "Edit1");
        EXPECT_EQ(speed->isVisibleTo(frame.get()), c.speedShown) << c.name;
        // The speed box is disabled in every case, even in frames where it is shown.
        EXPECT_FALSE(speed->isEnabled()) << c.name;
        EXPECT_EQ(speed->value(), 50) << c.name;
        EXPECT_EQ(speed->minimum(), 1) << c.name;
        EXPECT_EQ(speed->maximum(), 100) << c.name;
        // A frame whose list is empty must report incomplete input.
        EXPECT_FALSE(frame->InputComplete()) << c.name;
    }
}

TEST(SourceListFrames, AddOffersFilesOfTheModeAndAddressesWhereTheModePlaysThem)
{
    for (const ListFrameCase& c : listFrameCases()) {
        // The custom frame adds through an input box instead of a file dialog; that path is tested
        // separately below.
        if (c.nameFilters.isEmpty())
            continue;
        std::unique_ptr<TMyFrame> frame(c.create());
        // The handler runs when the next TFilesForm goes modal; it checks the dialog's setup, then
        // fills in and accepts a file.
        NextModal<TFilesForm> add([&](TFilesForm* dialog) {
            EXPECT_EQ(dialog->nameFilters(), c.nameFilters) << c.name;
            // RadioButton1 stays disabled in the add dialog for every mode in the table.
            EXPECT_FALSE(child<QRadioButton>(dialog, "RadioButton1")->isEnabled()) << c.name;
            EXPECT_EQ(child<QRadioButton>(dialog, "RadioButton3")->isEnabled(), c.urlAllowed)
                << c.name;
            EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::File) << c.name;
            dialog->setFile(QStringLiteral("/srv/media/one"));
            dialog->accept();
        });
        click(frame.get(), "Button1");
        ASSERT_TRUE(add.seen()) << c.name;
        // An accepted file is stored as "[F]" followed by the path, so "/srv/media/one" becomes
        // "[F]/srv/media/one".
        EXPECT_EQ(listItems(frame.get()), QStringList{QStringLiteral("[F]/srv/media/one")}) << c.name;
        EXPECT_TRUE(frame->InputComplete()) << c.name;

        // Cancel adds nothing.
        NextModal<TFilesForm> cancel([](TFilesForm* dialog) { dialog->reject(); });
        click(frame.get(), "Button1");
        ASSERT_TRUE(cancel.seen()) << c.name;
        // After the cancelled add the list still holds only the one earlier item.
        EXPECT_EQ(listItems(frame.get()).size(), 1) << c.name;
    }
}

TEST(TMoviemodeFrame, NewWindowStoresSpeedLoopAndItemsInOrder)
{
    TMoviemodeFrame frame;
    NextModal<TFilesForm> addFile([](TFilesForm* dialog) {
        dialog->setFile(QStringLiteral("/srv/media/片头.avi"));
        dialog->accept();
    });
    click(&frame, "Button1");
    NextModal<TFilesForm> addUrl([](TFilesForm* dialog) {
        // Clicking RadioButton3 switches the dialog to the URL kind and enables its address box.
        child<QRadioButton>(dialog, "RadioButton3")->click();
        EXPECT_TRUE(child<QLineEdit>(dialog, "EditURL")->isEnabled());
        dialog->setUrl(QStringLiteral("rtsp://camera/live"));
        dialog->accept();
    });
    click(&frame, "Button1");
    ASSERT_TRUE(addFile.seen() && addUrl.seen());

    WINDOW_REC saved;
    // Prefilling Sources shows that SaveTo replaces the list instead of appending to it.
    saved.Sources = {QStringLiteral("[F]/old.avi")};
    frame.SaveTo(&saved);
    // 50 is the speed a new frame starts with, and the loop box starts checked.
    EXPECT_EQ(saved.Speed, 50);
    EXPECT_TRUE(saved.Loop);
    // The items keep the order in which they were added, each with the tag of its kind: "[F]" for
    // a file and "[U]" for a URL.
    EXPECT_EQ(saved.Sources, (QStringList{QStringLiteral("[F]/srv/media/片头.avi"),
                                          QStringLiteral("[U]rtsp://camera/live")}));
}

TEST(TMoviemodeFrame, EditOpensTheKindOfTheItemsTag)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[U]http://example.com/clip.mp4"),
                      QStringLiteral("[F]/srv/media/a.avi")};
    stored.Speed = 70;
    stored.Loop = false;
    TMoviemodeFrame frame;
    // Loading sets the speed box and the loop box from the record, so 70 and unchecked replace the
    // defaults of 50 and checked.
    frame.LoadFrom(&stored);
    EXPECT_EQ(child<QSpinBox>(&frame, "Edit1")->value(), 70);
    EXPECT_FALSE(child<QCheckBox>(&frame, "CheckBox1")->isChecked());

    // Row 0 is the "[U]" item, so Edit (Button4) must open the dialog on the URL kind with the tag
    // stripped from the text.
    selectRow(&frame, 0);
    NextModal<TFilesForm> editUrl([](TFilesForm* dialog) {
        EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::Url);
        EXPECT_TRUE(child<QLineEdit>(dialog, "EditURL")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(dialog, "EditFile")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog, "EditURL")->text(),
                  QStringLiteral("http://example.com/clip.mp4"));
        // The accepted address replaces the item in place and keeps its "[U]" tag.
        dialog->setUrl(QStringLiteral("https://example.com/clip.mp4"));
        dialog->accept();
    });
    click(&frame, "Button4");
    ASSERT_TRUE(editUrl.seen());

    selectRow(&frame, 1);
    NextModal<TFilesForm> editFile([](TFilesForm* dialog) {
        EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::File);
        EXPECT_EQ(child<QLineEdit>(dialog, "EditFile")->text(), QStringLiteral("/srv/media/a.avi"));
        // Rejecting the edit leaves row 1 exactly as it was loaded.
        dialog->reject();
    });
    click(&frame, "Button4");
    ASSERT_TRUE(editFile.seen());

    EXPECT_EQ(listItems(&frame), (QStringList{QStringLiteral("[U]https://example.com/clip.mp4"),
                                              QStringLiteral("[F]/srv/media/a.avi")}));
}

TEST(TFlashModeFrame, EditAlwaysOpensTheFileKindAndSpeedIsNotStored)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[U]http://example.com/a.swf")};
    TFlashModeFrame frame;
    frame.LoadFrom(&stored);
    selectRow(&frame, 0);
    // Flash does not allow URLs, so even a "[U]" item opens on the File kind, with the whole
    // address in the file box.
    NextModal<TFilesForm> edit([](TFilesForm* dialog) {
        EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::File);
        EXPECT_FALSE(child<QRadioButton>(dialog, "RadioButton3")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog, "EditFile")->text(),
                  QStringLiteral("http://example.com/a.swf"));
        dialog->accept();
    });
    click(&frame, "Button4");
    ASSERT_TRUE(edit.seen());
    // Accepting the edit rewrites the item's tag to "[F]" while keeping the address text.
    EXPECT_EQ(listItems(&frame), QStringList{QStringLiteral("[F]http://example.com/a.swf")});

    WINDOW_REC saved;
    // The record is preset to 77 to show that the flash frame's SaveTo leaves Speed untouched.
    saved.Speed = 77;
    frame.SaveTo(&saved);
    EXPECT_EQ(saved.Speed, 77);
}

TEST(TPptModeFrame, ReopenedShowsItsItemsAndItsLoopWhichCannotBeChanged)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[F]/srv/show/a.ppt"), QStringLiteral("[F]/srv/show/b.pps")};
    stored.Loop = false;
    TPptModeFrame frame;
    frame.LoadFrom(&stored);
    // The loaded items are shown unchanged, tags included.
    EXPECT_EQ(listItems(&frame), stored.Sources);
    auto* loop = child<QCheckBox>(&frame, "CheckBox1");
    EXPECT_FALSE(loop->isChecked());
    EXPECT_FALSE(loop->isEnabled());
    loop->click(); // a disabled box ignores the click
    WINDOW_REC saved;
    // The record is preset to true so that the saved false can only come from the loaded value in
    // the disabled box.
    saved.Loop = true;
    frame.SaveTo(&saved);
    EXPECT_FALSE(saved.Loop);
    EXPECT_EQ(saved.Sources, stored.Sources);
}

TEST(SourceListFrames, RemoveTakesOnlyTheSelectedItem)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[F]/a"), QStringLiteral("[F]/b"), QStringLiteral("[F]/c")};
    TAnymodeFrame frame;
    frame.LoadFrom(&stored);
    // Clearing the selection first shows that Remove (Button2) does nothing when no row is
    // selected.
    child<SourceListBox>(&frame, "ListBox1")->clearSelection();
    click(&frame, "Button2");
    EXPECT_EQ(listItems(&frame).size(), 3);
    // Selecting the middle row removes only "[F]/b" and keeps the order of the rest.
    selectRow(&frame, 1);
    click(&frame, "Button2");
    EXPECT_EQ(listItems(&frame), (QStringList{QStringLiteral("[F]/a"), QStringLiteral("[F]/c")}));
}

TEST(TCustModeFrame, AddTakesTheCommandLineAsTypedUnlessItIsBlank)
{
    struct Case {
        prompts::Answer answer;
        QString typed;
        QStringList items;
    };
    // An empty or whitespace-only answer and any cancelled answer add nothing; any other text is
    // kept exactly as typed, spaces included, behind a "[C]" tag, so " D:\\run.bat" becomes "[C]
    // D:\\run.bat".
    const Case cases[] = {
        {prompts::Answer::Ok, QStringLiteral("  "), {}},
        {prompts::Answer::Ok, QString(), {}},
        {prompts::Answer::Cancel, QStringLiteral("D:\\run.bat"), {}},
        {prompts::Answer::Ok, QStringLiteral(" D:\\run.bat"), {QStringLiteral("[C] D:\\run.bat")}},
        {prompts::Answer::Ok, QStringLiteral("/opt/show/run.sh --full "),
         {QStringLiteral("[C]/opt/show/run.sh --full ")}},
    };
    for (const Case& c : cases) {
        // The script answers the next input box with the queued answer and records what was asked.
        test::PromptScript script;
        script.answer(c.answer, c.typed);
        TCustModeFrame frame;
        click(&frame, "Button1");
        // Each Add click asks exactly once, and the ask is an input box.
        ASSERT_EQ(script.asked().size(), 1);
        EXPECT_EQ(script.asked()[0].kind, prompts::Kind::Input);
        EXPECT_EQ(script.asked()[0].title, QStringLiteral("请输入用户自定义可执行程序的路径"));
        // When adding, the prompt has no body text and no starting value.
        EXPECT_TRUE(script.asked()[0].text.isEmpty());
        EXPECT_TRUE(script.asked()[0].initial.isEmpty());
        EXPECT_EQ(listItems(&frame), c.items) << c.typed.toStdString();
    }
}

TEST(TCustModeFrame, EditStartsFromTheCommandLineAndKeepsItOnBlank)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[C]D:\\run.bat")};
    stored.Loop = false;
    stored.RandomEffect = false;
    TCustModeFrame frame;
    frame.LoadFrom(&stored);
    // RandomEffect is loaded into CheckBox2, so false leaves the box unchecked.
    EXPECT_FALSE(child<QCheckBox>(&frame, "CheckBox2")->isChecked());
    // The custom frame keeps its loop box disabled and its speed box hidden, as in the table.
    EXPECT_FALSE(child<QCheckBox>(&frame, "CheckBox1")->isEnabled());
    EXPECT_FALSE(child<QSpinBox>(&frame, "Edit1")->isVisibleTo(&frame));
    EXPECT_EQ(child<QLabel>(&frame, "Label1")->text(),
              QStringLiteral("*注意此处的文件路径必须是终端机上的有效路径"));

    test::PromptScript script;
    // The two queued answers are used in order by the two Edit clicks below.
    script.answer(prompts::Answer::Ok, QStringLiteral(" "));
    script.answer(prompts::Answer::Ok, QStringLiteral("/opt/show/run.sh"));
    selectRow(&frame, 0);
    click(&frame, "Button4");
    // The blank answer " " keeps the stored command line unchanged.
    EXPECT_EQ(listItems(&frame), stored.Sources);
    click(&frame, "Button4");
    EXPECT_EQ(listItems(&frame), QStringList{QStringLiteral("[C]/opt/show/run.sh")});
    ASSERT_EQ(script.asked().size(), 2);
    // The edit prompt has its own title, not the one used when adding.
    EXPECT_EQ(script.asked()[0].title, QStringLiteral("请输入用户自定义可执行程序在终端机上的路径"));
    // The starting value is the stored item with its "[C]" tag stripped.
    EXPECT_EQ(script.asked()[0].initial, QStringLiteral("D:\\run.bat"));

    child<QCheckBox>(&frame, "CheckBox2")->setChecked(true);
    WINDOW_REC saved;
    // SaveTo takes RandomEffect from CheckBox2 and keeps the loop value that was loaded, since
    // that box cannot change.
    frame.SaveTo(&saved);
    EXPECT_TRUE(saved.RandomEffect);
    EXPECT_FALSE(saved.Loop);
    EXPECT_EQ(saved.Sources, QStringList{QStringLiteral("[C]/opt/show/run.sh")});
}

TEST(THtmlModeFrame, AcceptsWebAddressesOverHttpAndHttpsOnly)
{
    struct Case {
        QString address;
        bool accepted;
    };
    const Case cases[] = {
        {QStringLiteral("http://example.com/news"), true},
        {QStringLiteral("https://example.com/news"), true},
        {QStringLiteral("HTTPS://EXAMPLE.COM/"), true},
        {QStringLiteral("Http://example.com"), true},
        {QStringLiteral("http://"), true},
        {QStringLiteral("example.com"), false},
        {QStringLiteral("ftp://example.com/a"), false},
        {QStringLiteral("file:///srv/page.html"), false},
        {QStringLiteral(" http://example.com"), false},
        {QStringLiteral("   "), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        THtmlModeFrame frame;
        child<QLineEdit>(&frame, "EditUrl")->setText(c.address);
        EXPECT_EQ(frame.InputComplete(), c.accepted) << c.address.toStdString();
    }
}

TEST(THtmlModeFrame, StoresTheAddressAsTypedWithoutATag)
{
    THtmlModeFrame frame;
    EXPECT_EQ(child<QLineEdit>(&frame, "EditUrl")->text(), QStringLiteral("http://"));
    WINDOW_REC empty;
    frame.LoadFrom(&empty);
    EXPECT_EQ(child<QLineEdit>(&frame, "EditUrl")->text(), QStringLiteral("http://"));

    WINDOW_REC stored;
    // Only the first source is used; the trailing space in the address must survive as typed.
    stored.Sources = {QStringLiteral("https://example.com/a "), QStringLiteral("ignored")};
    THtmlModeFrame reopened;
    reopened.LoadFrom(&stored);
    EXPECT_EQ(child<QLineEdit>(&reopened, "EditUrl")->text(), QStringLiteral("https://example.com/a "));
    WINDOW_REC saved;
    // The preset "[F]" item shows that SaveTo replaces Sources with just the one untagged address.
    saved.Sources = {QStringLiteral("[F]/old")};
    reopened.SaveTo(&saved);
    EXPECT_EQ(saved.Sources, QStringList{QStringLiteral("https://example.com/a ")});
}

// Video and universal windows choose between stretching and keeping the
// aspect on their background colour; the other list frames have no such box.
TEST(SourceListFrames, VideoAndUniversalKeepTheAspectChoiceAndItsColour)
{
    for (const ListFrameCase& c : listFrameCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMyFrame> frame(c.create());
        auto* aspect = frame->findChild<QComboBox*>(QStringLiteral("cbbAspect"));
        // Only the video and universal frames have the aspect box; for the others the loop moves
        // straight on.
        const bool offered = c.name == std::string("video") || c.name == std::string("universal");
        ASSERT_EQ(aspect != nullptr, offered);
        if (!aspect)
            continue;
        EXPECT_EQ(aspect->currentText(), QStringLiteral("拉伸填满")) << "stretching by default";
        WINDOW_REC stored;
        stored.Sources = {QStringLiteral("[F]a.avi")};
        stored.KeepAspect = true;
        // The colour value is set only to check that it survives LoadFrom and SaveTo unchanged.
        stored.BgColor = 0x123456;
        frame->LoadFrom(&stored);
        EXPECT_EQ(aspect->currentText(), QStringLiteral("保持比例"));
        WINDOW_REC saved;
        frame->SaveTo(&saved);
        EXPECT_TRUE(saved.KeepAspect);
        EXPECT_EQ(saved.BgColor, 0x123456);
        // Index 0 is the default stretching choice, so saving after it writes KeepAspect as false.
        aspect->setCurrentIndex(0);
        // The same record is reused; SaveTo overwrites the KeepAspect that it wrote before.
        frame->SaveTo(&saved);
        EXPECT_FALSE(saved.KeepAspect);
    }
}

// A path confirmed in the file dialog lets its name box's completion list
// open late, once the folder is read: the list stood over the source entry
// dialog after the file dialog had gone and took the next click on "确定".
TEST(SourceListFrames, AFileConfirmedInTheFileDialogIsAddedOnceByTheNextOk)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("片头.avi"));
    QFile clip(path);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();

    TMoviemodeFrame frame;
    // The frame is shown so that a completion popup can become the active popup widget.
    frame.show();
    bool popupLeft = true;
    NextModal<TFilesForm> add([&](TFilesForm* form) {
        // A nested handler answers the file dialog that Button3 opens by choosing the file just
        // created.
        NextModal<QFileDialog> browse([&](QFileDialog* dialog) { test::chooseFile(dialog, path); });
        click(form, "Button3");
        EXPECT_TRUE(browse.seen());
        // The completion the file dialog started comes in after it closed.
        for (QCompleter* completer : form->findChildren<QCompleter*>()) {
            completer->setCompletionPrefix(folder.path() + QStringLiteral("/片"));
            completer->complete();
        }
        // Several rounds of event processing give any popup the chance to appear before the check.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The result is only recorded here and checked after the outer dialog returns, so that a
        // failure here cannot leave the modal loop open.
        popupLeft = QApplication::activePopupWidget() != nullptr;
        click(form, "Button1");
    });
    click(&frame, "Button1");
    EXPECT_TRUE(add.seen());
    EXPECT_FALSE(popupLeft) << "a popup over the dialog takes the next click";
    // Exactly one "[F]" item for the chosen path shows that the OK click was not swallowed by a
    // popup and did not add twice.
    EXPECT_EQ(listItems(&frame), QStringList{QStringLiteral("[F]") + path});
}

} // namespace
} // namespace quorvel

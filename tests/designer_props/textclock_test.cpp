/*
 * Tests the text-mode and clock-mode frames of the window properties dialog on their own, without
 * the properties form. It checks their starting values, the LoadFrom/SaveTo round trip through a
 * WINDOW_REC, which widgets each choice enables or hides, and what the modal dialogs opened by
 * their buttons show and write back. Modal dialogs are answered by NextModal while the button's
 * handler waits in exec(). File dialogs are answered with chooseFile on files made in a temporary
 * folder. Font specs are written as the quoted face, the bracketed styles, the size and the colour
 * value, separated by slashes.
 */
#include "console/designer/fontcolordialog.h"
#include "console/designer/tfilesform.h"
#include "console/designer/ttextmodeframe.h"
#include "console/designer/ttimemodeframe.h"
#include "model/fontspec.h"
#include "tests/designer_props/modaldriver.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>
#include <functional>

namespace quorvel {
namespace {

using test::child;
using test::chooseFile;
using test::click;
using test::listItems;
using test::NextModal;
using test::selectRow;

// Opening for writing creates the file empty, and QFile closes it when it goes out of scope. The
// file only has to exist, so the file dialog can list and accept it.
QString touchFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

TEST(TTextmodeFrame, StartsWithItsInitialValuesAndRefusesAnEmptyList)
{
    TTextmodeFrame frame;
    // The effect box offers four entries and starts on the one shown.
    EXPECT_EQ(child<QComboBox>(&frame, "ComboBox1")->currentText(), QStringLiteral("单行横滚"));
    EXPECT_EQ(child<QComboBox>(&frame, "ComboBox1")->count(), 4);
    EXPECT_EQ(child<QLineEdit>(&frame, "Edit2")->text(), DialogFontSpec);
    EXPECT_EQ(child<ColorBox>(&frame, "StaticText1")->color(), clBlack);
    EXPECT_TRUE(child<QCheckBox>(&frame, "CheckBox1")->isChecked());
    EXPECT_TRUE(listItems(&frame).isEmpty());
    auto* speed = child<QSpinBox>(&frame, "Edit1");
    // Speed starts at 50 within the 1..1000 range.
    EXPECT_EQ(speed->value(), 50);
    EXPECT_EQ(speed->minimum(), 1);
    EXPECT_EQ(speed->maximum(), 1000);
    for (const char* margin : {"Edit3", "Edit4"}) {
        EXPECT_EQ(child<QSpinBox>(&frame, margin)->value(), 0);
        EXPECT_EQ(child<QSpinBox>(&frame, margin)->minimum(), 0);
    }
    // A new frame has an empty source list, which InputComplete refuses.
    EXPECT_FALSE(frame.InputComplete());
}

TEST(TTextmodeFrame, StoresEveryFieldItShowsAndShowsEveryFieldItStores)
{
    // Every value differs from the frame's defaults, so a field that LoadFrom or SaveTo skips
    // shows up as a mismatch.
    WINDOW_REC stored;
    stored.Effect = 3;
    // 999 sits just under the speed box's maximum of 1000, so it must not be clamped.
    stored.Speed = 999;
    // Two styles, size 30 and colour 65280 (0x00FF00), which the sample test below shows as pure
    // green.
    SpecToFont(QStringLiteral("\"黑体\"/[斜体,删除线]/30/65280"), stored.Font);
    stored.VertMargin = 4;
    stored.HorizMargin = 12;
    stored.Sources = {QStringLiteral("[T]今日通知\r\n"), QStringLiteral("[F]/srv/notes")};
    stored.Loop = false;
    stored.BgColor = 0x123456;

    TTextmodeFrame frame;
    frame.LoadFrom(&stored);
    // The loaded list is non-empty, so the input now counts as complete.
    EXPECT_TRUE(frame.InputComplete());
    WINDOW_REC saved;
    frame.SaveTo(&saved);
    EXPECT_EQ(saved.Effect, 3);
    EXPECT_EQ(saved.Speed, 999);
    EXPECT_EQ(FontToSpec(saved.Font), QStringLiteral("\"黑体\"/[斜体,删除线]/30/65280"));
    EXPECT_EQ(saved.VertMargin, 4);
    EXPECT_EQ(saved.HorizMargin, 12);
    EXPECT_EQ(saved.Sources, stored.Sources);
    EXPECT_FALSE(saved.Loop);
    EXPECT_EQ(saved.BgColor, 0x123456);

    // A call without a record does nothing.
    frame.LoadFrom(nullptr);
    // Passing null to SaveTo must not touch the frame either.
    frame.SaveTo(nullptr);
    // The list still holds what the first LoadFrom put there.
    EXPECT_EQ(listItems(&frame), stored.Sources);
}

// The font shows as a sample of itself in its colour, in both frames that
// have one; the spec stays behind it for saving.
TEST(FontSample, ShowsTheFontInItsColourInsteadOfItsSpec)
{
    // Each frame is made through its own factory, so both frame types run the same checks on a
    // fresh instance.
    struct Case {
        const char* name;
        std::function<TMyFrame*()> create;
    };
    const Case cases[] = {
        {"text", [] { return new TTextmodeFrame; }},
        {"clock", [] { return new TTimeModeFrame; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMyFrame> frame(c.create());
        // isVisible() is false for every widget whose window is hidden, so the frame is shown
        // before the sample and the field are checked.
        frame->show();
        WINDOW_REC stored;
        stored.Effect = 1;
        // A clock format with an empty picture, which is the two-item list the clock frame stores.
        stored.Sources = {QStringLiteral("hh:mm:ss"), QString()};
        SpecToFont(QStringLiteral("\"黑体\"/[粗体]/30/65280"), stored.Font);
        frame->LoadFrom(&stored);
        auto* sample = child<QLabel>(frame.get(), "FontSample");
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(sample->isVisible());
        EXPECT_FALSE(child<QLineEdit>(frame.get(), "Edit2")->isVisible());
        EXPECT_FALSE(sample->text().contains(u'/')) << sample->text().toStdString();
        EXPECT_TRUE(sample->text().contains(QStringLiteral("黑体")));
        EXPECT_EQ(sample->font().family(), QStringLiteral("黑体"));
        EXPECT_TRUE(sample->font().bold());
        // The face is stored at size 30, but the sample is drawn at 20 points or less.
        EXPECT_LE(sample->font().pointSize(), 20) << "large faces are shown smaller";
        // 65280 is 0x00FF00, which becomes QColor(0, 255, 0).
        EXPECT_EQ(sample->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        WINDOW_REC saved;
        frame->SaveTo(&saved);
        // The smaller display size does not leak into the saved spec, which keeps size 30.
        EXPECT_EQ(FontToSpec(saved.Font), QStringLiteral("\"黑体\"/[粗体]/30/65280"));
    }
}

TEST(TTextmodeFrame, AddOffersTextAndFilesButNoAddress)
{
    TTextmodeFrame frame;
    QStringList filters;
    bool urlEnabled = true;
    // The results are copied out of the action and checked after click() returns.
    NextModal<TFilesForm> add([&](TFilesForm* dialog) {
        filters = dialog->nameFilters();
        urlEnabled = child<QRadioButton>(dialog, "RadioButton3")->isEnabled();
        // The form opens with the text kind already chosen and its memo enabled.
        EXPECT_TRUE(child<QRadioButton>(dialog, "RadioButton1")->isChecked());
        EXPECT_TRUE(child<QPlainTextEdit>(dialog, "Memo1")->isEnabled());
        child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(QStringLiteral("欢迎\n再见"));
        dialog->accept();
    });
    click(&frame, "Button1");
    ASSERT_TRUE(add.seen());
    // The file choice is limited to text files, with an all-files fallback.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*)")}));
    EXPECT_FALSE(urlEnabled);
    // The typed \n becomes \r\n, a closing \r\n is added, and "[T]" is prefixed.
    EXPECT_EQ(listItems(&frame), QStringList{QStringLiteral("[T]欢迎\r\n再见\r\n")});
}

TEST(TTextmodeFrame, EditOpensTheKindOfTheItem)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[T]第一行\r\n第二行\r\n"), QStringLiteral("[F]/srv/a.txt")};
    TTextmodeFrame frame;
    frame.LoadFrom(&stored);

    // Button4 edits the selected row, and the selection also decides which kind the form opens on.
    selectRow(&frame, 0);
    NextModal<TFilesForm> editText([&](TFilesForm* dialog) {
        EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::Text);
        EXPECT_TRUE(child<QPlainTextEdit>(dialog, "Memo1")->isEnabled());
        EXPECT_EQ(child<QPlainTextEdit>(dialog, "Memo1")->toPlainText(),
                  QStringLiteral("第一行\n第二行"));
        // appendPlainText adds a new line after the existing ones, so the stored item gains a
        // third \r\n-ended line.
        child<QPlainTextEdit>(dialog, "Memo1")->appendPlainText(QStringLiteral("第三行"));
        dialog->accept();
    });
    click(&frame, "Button4");
    ASSERT_TRUE(editText.seen());

    selectRow(&frame, 1);
    NextModal<TFilesForm> editFile([&](TFilesForm* dialog) {
        EXPECT_EQ(dialog->selectedKind(), TFilesForm::Kind::File);
        EXPECT_FALSE(child<QRadioButton>(dialog, "RadioButton3")->isEnabled());
        EXPECT_FALSE(child<QPlainTextEdit>(dialog, "Memo1")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog, "EditFile")->text(), QStringLiteral("/srv/a.txt"));
        // Rejecting leaves the file item unchanged, as the final list check shows.
        dialog->reject();
    });
    click(&frame, "Button4");
    ASSERT_TRUE(editFile.seen());

    EXPECT_EQ(listItems(&frame), (QStringList{QStringLiteral("[T]第一行\r\n第二行\r\n第三行\r\n"),
                                              QStringLiteral("[F]/srv/a.txt")}));
}

TEST(TTextmodeFrame, EditAndRemoveNeedASelection)
{
    WINDOW_REC stored;
    stored.Sources = {QStringLiteral("[F]/srv/a.txt"), QStringLiteral("[F]/srv/b.txt")};
    TTextmodeFrame frame;
    frame.LoadFrom(&stored);
    // With the selection cleared, neither Edit nor Remove has an item to act on.
    child<SourceListBox>(&frame, "ListBox1")->clearSelection();

    // A NextModal on QDialog catches any dialog, so not seen proves that neither button opened
    // one.
    NextModal<QDialog> none([](QDialog* dialog) { dialog->reject(); });
    click(&frame, "Button4");
    // Remove without a selection leaves both items in place.
    click(&frame, "Button2");
    EXPECT_FALSE(none.seen());
    EXPECT_EQ(listItems(&frame), stored.Sources);

    selectRow(&frame, 0);
    // With row 0 selected, Remove takes out only that item.
    click(&frame, "Button2");
    EXPECT_EQ(listItems(&frame), QStringList{QStringLiteral("[F]/srv/b.txt")});
}

TEST(TTextmodeFrame, FontDialogStartsOnTheFieldsFontAndWritesTheChoiceBack)
{
    WINDOW_REC stored;
    // The colour value 16711680 is 0xFF0000.
    SpecToFont(QStringLiteral("\"宋体\"/[粗体]/12/16711680"), stored.Font);
    stored.Sources = {QStringLiteral("[T]x\r\n")};
    TTextmodeFrame frame;
    frame.LoadFrom(&stored);
    auto* field = child<QLineEdit>(&frame, "Edit2");
    ASSERT_EQ(field->text(), QStringLiteral("\"宋体\"/[粗体]/12/16711680"));

    NextModal<FontColorDialog> choose([&](FontColorDialog* dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "cbbFace")->currentText(), QStringLiteral("宋体"));
        EXPECT_TRUE(child<QCheckBox>(dialog, "BoldBox")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(dialog, "ItalicBox")->isChecked());
        EXPECT_EQ(child<QSpinBox>(dialog, "SizeEdit")->value(), 12);
        // 0xFF0000 reads back as pure blue, so these colour values hold red in the low byte and
        // blue in the high byte.
        const QColor blue = colorFromValue(child<ColorBox>(dialog, "ColorSample")->color());
        EXPECT_EQ(blue, QColor(Qt::blue));
        child<QSpinBox>(dialog, "SizeEdit")->setValue(20);
        child<QCheckBox>(dialog, "UnderlineBox")->setChecked(true);
        dialog->accept();
    });
    click(&frame, "Button3");
    ASSERT_TRUE(choose.seen());
    // Underline is added to the style list after bold, the size becomes 20, and the colour is
    // unchanged.
    EXPECT_EQ(field->text(), QStringLiteral("\"宋体\"/[粗体,下划线]/20/16711680"));
    // The field's text is drawn in the font's own colour.
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::blue));

    // Cancel leaves the field alone.
    NextModal<FontColorDialog> cancel([](FontColorDialog* dialog) {
        // This change must be discarded, because the dialog is then rejected.
        child<QSpinBox>(dialog, "SizeEdit")->setValue(40);
        dialog->reject();
    });
    click(&frame, "Button3");
    ASSERT_TRUE(cancel.seen());
    EXPECT_EQ(field->text(), QStringLiteral("\"宋体\"/[粗体,下划线]/20/16711680"));
}

TEST(TTextmodeFrame, ColourDialogSetsTheBackground)
{
    TTextmodeFrame frame;
    NextModal<QColorDialog> choose([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog->accept();
    });
    click(&frame, "Button5");
    ASSERT_TRUE(choose.seen());
    // QColor(0x10, 0x20, 0x30) is stored as 0x302010: red goes in the low byte and blue in the
    // high byte.
    EXPECT_EQ(child<ColorBox>(&frame, "StaticText1")->color(), 0x302010);
}

TEST(TTimeModeFrame, StartsOnTheAnalogClockWithTheBuiltInDial)
{
    TTimeModeFrame frame;
    // Index 0 is the analog clock, which enables GroupBox1 and disables GroupBox2.
    EXPECT_EQ(child<QComboBox>(&frame, "ComboBox1")->currentIndex(), 0);
    EXPECT_TRUE(child<QGroupBox>(&frame, "GroupBox1")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(&frame, "GroupBox2")->isEnabled());
    // The built-in dial starts checked, which leaves ComboBox2 and its browse button disabled.
    EXPECT_TRUE(child<QCheckBox>(&frame, "CheckBox2")->isChecked());
    EXPECT_FALSE(child<QComboBox>(&frame, "ComboBox2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&frame, "Button1")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&frame, "CheckBox1")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(&frame, "Edit3")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&frame, "Edit2")->text(), DialogFontSpec);
    // Both format boxes start with empty text.
    for (const char* name : {"CbbClock", "CbbTimer"})
        EXPECT_TRUE(child<QComboBox>(&frame, name)->currentText().isEmpty()) << name;
    EXPECT_EQ(child<QComboBox>(&frame, "CbbClock")->count(), 4);
    EXPECT_EQ(child<QComboBox>(&frame, "CbbTimer")->itemText(0),
              QStringLiteral("现在离节目播出还有%h小时[22:00:00]"));
    // An analog clock on the built-in dial needs nothing more, so a new frame is already complete.
    EXPECT_TRUE(frame.InputComplete());
}

TEST(TTimeModeFrame, KindDecidesWhichGroupAndFormatBoxAreInUse)
{
    struct Case {
        int kind;
        bool analogGroup;
        bool clockShown;
        bool timerShown;
    };
    // One frame goes through all the cases in order, and the last returns to kind 1 after kind 0.
    // This checks that switching back restores the enabled and shown widgets.
    TTimeModeFrame frame;
    for (const Case& c : {Case{1, false, true, false}, Case{2, false, false, true},
                          Case{0, true, false, true}, Case{1, false, true, false}}) {
        child<QComboBox>(&frame, "ComboBox1")->setCurrentIndex(c.kind);
        EXPECT_EQ(child<QGroupBox>(&frame, "GroupBox1")->isEnabled(), c.analogGroup) << c.kind;
        EXPECT_EQ(child<QGroupBox>(&frame, "GroupBox2")->isEnabled(), !c.analogGroup) << c.kind;
        // isVisibleTo is used because the frame is never shown, and isVisible() would be false for
        // every child.
        EXPECT_EQ(child<QComboBox>(&frame, "CbbClock")->isVisibleTo(&frame), c.clockShown) << c.kind;
        EXPECT_EQ(child<QComboBox>(&frame, "CbbTimer")->isVisibleTo(&frame), c.timerShown) << c.kind;
    }
}

TEST(TTimeModeFrame, DigitalClockWithoutPictureStoresFormatAndEmptyPicture)
{
    TTimeModeFrame frame;
    // Kind 1 is the digital clock, which uses CbbClock.
    child<QComboBox>(&frame, "ComboBox1")->setCurrentIndex(1);
    EXPECT_FALSE(frame.InputComplete()); // no format yet
    child<QComboBox>(&frame, "CbbClock")->setCurrentIndex(3);
    ASSERT_EQ(child<QComboBox>(&frame, "CbbClock")->currentText(), QStringLiteral("hh:mm:ss"));
    EXPECT_TRUE(frame.InputComplete());
    // Checking the picture box enables the path field, and an empty path makes the input
    // incomplete again.
    child<QCheckBox>(&frame, "CheckBox1")->setChecked(true);
    EXPECT_TRUE(child<QLineEdit>(&frame, "Edit3")->isEnabled());
    EXPECT_FALSE(frame.InputComplete()); // a picture without a path
    child<QCheckBox>(&frame, "CheckBox1")->setChecked(false);
    EXPECT_FALSE(child<QLineEdit>(&frame, "Edit3")->isEnabled());

    WINDOW_REC saved;
    // RandomEffect is preset to true, to see SaveTo clear it for this clock.
    saved.RandomEffect = true;
    frame.SaveTo(&saved);
    // Effect stores the clock kind index.
    EXPECT_EQ(saved.Effect, 1);
    // The format comes first, then an empty picture, because the picture box is off.
    EXPECT_EQ(saved.Sources, (QStringList{QStringLiteral("hh:mm:ss"), QString()}));
    // False here, while the analog clock on the built-in dial and the countdown with a picture
    // both store true.
    EXPECT_FALSE(saved.RandomEffect);
    EXPECT_EQ(FontToSpec(saved.Font), DialogFontSpec);
    EXPECT_EQ(saved.BgColor, clBlack);
}

TEST(TTimeModeFrame, AnalogClockOnTheBuiltInDialStoresOneItemAndReopensChecked)
{
    TTimeModeFrame frame;
    WINDOW_REC saved;
    frame.SaveTo(&saved);
    EXPECT_EQ(saved.Effect, 0);
    // The analog clock on the built-in dial stores one empty source.
    EXPECT_EQ(saved.Sources, QStringList{QString()});
    EXPECT_TRUE(saved.RandomEffect);

    TTimeModeFrame reopened;
    reopened.LoadFrom(&saved);
    // The single empty source reopens with the built-in dial checked.
    EXPECT_TRUE(child<QCheckBox>(&reopened, "CheckBox2")->isChecked());
    EXPECT_FALSE(child<QComboBox>(&reopened, "ComboBox2")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>(&reopened, "GroupBox1")->isEnabled());
}

TEST(TTimeModeFrame, FlashDialIsChosenFromSwfFiles)
{
    QTemporaryDir folder;
    const QString dial = touchFile(folder, QStringLiteral("dial.swf"));
    TTimeModeFrame frame;
    // Turning off the built-in dial enables ComboBox2 for a dial file.
    child<QCheckBox>(&frame, "CheckBox2")->setChecked(false);
    EXPECT_TRUE(child<QComboBox>(&frame, "ComboBox2")->isEnabled());
    EXPECT_FALSE(frame.InputComplete()); // neither the built-in dial nor a file

    QStringList filters;
    NextModal<QFileDialog> browse([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        // chooseFile waits for the dialog to list the folder before picking the file.
        chooseFile(dialog, dial);
    });
    click(&frame, "Button1");
    ASSERT_TRUE(browse.seen());
    EXPECT_EQ(filters, QStringList{QStringLiteral("Flash动画文件 (*.swf)")});
    // The chosen path is stored with the "[F]" prefix.
    EXPECT_EQ(child<QComboBox>(&frame, "ComboBox2")->currentText(), QStringLiteral("[F]") + dial);
    EXPECT_TRUE(frame.InputComplete());

    WINDOW_REC saved;
    frame.SaveTo(&saved);
    EXPECT_EQ(saved.Sources, QStringList{QStringLiteral("[F]") + dial});
    // With a dial file, RandomEffect comes out false.
    EXPECT_FALSE(saved.RandomEffect);

    TTimeModeFrame reopened;
    reopened.LoadFrom(&saved);
    EXPECT_FALSE(child<QCheckBox>(&reopened, "CheckBox2")->isChecked());
    EXPECT_TRUE(child<QComboBox>(&reopened, "ComboBox2")->isEnabled());
    EXPECT_EQ(child<QComboBox>(&reopened, "ComboBox2")->currentText(), QStringLiteral("[F]") + dial);
}

TEST(TTimeModeFrame, CountDownWithAPictureComesBackAsStored)
{
    QTemporaryDir folder;
    const QString picture = touchFile(folder, QStringLiteral("back.png"));
    TTimeModeFrame frame;
    child<QComboBox>(&frame, "ComboBox1")->setCurrentIndex(2);
    // setEditText types a format of its own rather than choosing one of the listed entries.
    child<QComboBox>(&frame, "CbbTimer")->setEditText(QStringLiteral("还有%D天[2030/01/01]"));
    child<QCheckBox>(&frame, "CheckBox1")->setChecked(true);

    bool picturesOnly = false;
    NextModal<QFileDialog> browse([&](QFileDialog* dialog) {
        // Only the first name filter is checked for picture files.
        picturesOnly = dialog->nameFilters().value(0).contains(QStringLiteral("*.png"));
        chooseFile(dialog, picture);
    });
    click(&frame, "Button2");
    ASSERT_TRUE(browse.seen());
    EXPECT_TRUE(picturesOnly);
    EXPECT_TRUE(frame.InputComplete());

    WINDOW_REC saved;
    frame.SaveTo(&saved);
    // Effect 2 is the countdown kind chosen above.
    EXPECT_EQ(saved.Effect, 2);
    // The format comes first, then the picture as an "[F]" path.
    EXPECT_EQ(saved.Sources,
              (QStringList{QStringLiteral("还有%D天[2030/01/01]"), QStringLiteral("[F]") + picture}));
    EXPECT_TRUE(saved.RandomEffect);

    TTimeModeFrame reopened;
    reopened.LoadFrom(&saved);
    EXPECT_EQ(child<QComboBox>(&reopened, "CbbTimer")->currentText(),
              QStringLiteral("还有%D天[2030/01/01]"));
    // The reopened frame shows the countdown's box and hides the clock's.
    EXPECT_TRUE(child<QComboBox>(&reopened, "CbbTimer")->isVisibleTo(&reopened));
    EXPECT_FALSE(child<QComboBox>(&reopened, "CbbClock")->isVisibleTo(&reopened));
    EXPECT_TRUE(child<QCheckBox>(&reopened, "CheckBox1")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(&reopened, "Edit3")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&reopened, "Edit3")->text(), QStringLiteral("[F]") + picture);
}

} // namespace
} // namespace quorvel

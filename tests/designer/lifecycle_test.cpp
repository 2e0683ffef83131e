/*
 * Drives the designer through TMainForm: the new-template dialog, save and save-as with name
 * prompts, closing and exiting with unsaved templates, zoom of large templates, the open and
 * delete dialogs, and the overall preview. Message boxes and input prompts are answered through
 * the PromptScript member: answers are queued with answer(), and asked() returns what was asked.
 * Real dialogs are driven through whenDialogShows, which must be set up before the action that
 * runs exec(). Templates are saved as .mb files under the test folder's models/ and read back with
 * ProfileFile.
 */
#include "console/designer/toptionform.h"
#include "console/designer/tselectform.h"
#include "console/shell/tmainform.h"
#include "designerfixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace quorvel::test {
namespace {

using prompts::Answer;
using prompts::Kind;

// Each test gets a main frame shown at 1400 × 1000, since MDI placement and zoom depend on a real
// child area.
class LifecycleTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        frame = std::make_unique<TMainForm>(settings);
        frame->resize(1400, 1000);
        frame->show();
    }
    // Modified flags are cleared before the frame goes, so destroying it raises no close question
    // that has no queued answer.
    void TearDown() override
    {
        // Whatever a test left open closes without questions.
        for (TModelForm* form : templates())
            form->setModified(false);
        frame.reset();
    }

    // Actions are found by the object name "Action" plus a number. The tests use 1 for new, 2 for
    // open, 3 for save, 5 for close and 7 for delete.
    QAction* frameAction(int number) const
    {
        return frame->findChild<QAction*>(QStringLiteral("Action%1").arg(number));
    }
    // Only MDI sub-windows whose widget is a TModelForm count, in the area's window order.
    QList<TModelForm*> templates() const
    {
        QList<TModelForm*> forms;
        for (QMdiSubWindow* window : frame->mdiArea()->subWindowList())
            if (auto* form = qobject_cast<TModelForm*>(window->widget()))
                forms.append(form);
        return forms;
    }
    // Builds a template without the new-template dialog and adds it to the frame as an MDI child.
    TModelForm* addTemplate(int width, int height, int pattern, const QString& name)
    {
        auto* form = new TModelForm(settings);
        form->BuildPattern(width, height, pattern, name);
        frame->addChild(form);
        return form;
    }
    // A button name that does not exist gives a null pointer here, and the test crashes on the
    // click.
    static void click(QWidget* dialog, const char* button)
    {
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    PromptScript prompts;
    std::unique_ptr<TMainForm> frame;
};

TEST_F(LifecycleTest, NewTemplateFromTheDialogThenSaveAsksForAName)
{
    // The handler runs inside the dialog's exec(), started by frameAction(1) below, which is why
    // it is set up first.
    whenDialogShows([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择屏幕分割模式"));
        auto* patterns = dialog->findChild<QListWidget*>(QStringLiteral("ListView1"));
        // Five patterns, shown as icons with no text.
        EXPECT_EQ(patterns->count(), 5);
        for (int i = 0; i < patterns->count(); ++i) {
            EXPECT_FALSE(patterns->item(i)->icon().isNull()) << i;
            EXPECT_TRUE(patterns->item(i)->text().isEmpty()) << i;
        }
        EXPECT_TRUE(patterns->item(0)->isSelected());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* width = dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"));
        auto* height = dialog->findChild<QLineEdit*>(QStringLiteral("Edit3"));
        EXPECT_EQ(name->text(), QStringLiteral("未命名"));
        EXPECT_EQ(width->text(), QStringLiteral("1024"));
        EXPECT_EQ(height->text(), QStringLiteral("768"));
        // RadioButton4 starts checked, with 1024 × 768 shown and the size fields editable.
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("RadioButton4"))->isChecked());
        EXPECT_TRUE(width->isEnabled());

        dialog->findChild<QRadioButton*>(QStringLiteral("RadioButton1"))->click();
        EXPECT_EQ(width->text(), QStringLiteral("1280"));
        EXPECT_EQ(height->text(), QStringLiteral("1024"));
        // Today's screens, portrait included.
        const struct {
            const char* button;
            const char* width;
            const char* height;
        } sizes[] = {{"RadioButton5", "1920", "1080"}, {"RadioButton6", "1080", "1920"},
                     {"RadioButton7", "3840", "2160"}};
        for (const auto& size : sizes) {
            dialog->findChild<QRadioButton*>(QString::fromLatin1(size.button))->click();
            EXPECT_EQ(width->text(), QString::fromLatin1(size.width)) << size.button;
            EXPECT_EQ(height->text(), QString::fromLatin1(size.height)) << size.button;
        }
        // RadioButton3 sets 800 × 600 and makes the size fields read-only.
        dialog->findChild<QRadioButton*>(QStringLiteral("RadioButton3"))->click();
        EXPECT_EQ(width->text(), QStringLiteral("800"));
        EXPECT_EQ(height->text(), QStringLiteral("600"));
        EXPECT_FALSE(width->isEnabled());
        EXPECT_FALSE(height->isEnabled());
        // The fifth pattern is chosen before OK.
        patterns->setCurrentRow(4);
        click(dialog, "Button1");
    });
    frameAction(1)->trigger();

    const QList<TModelForm*> forms = templates();
    ASSERT_EQ(forms.size(), 1);
    TModelForm* form = forms.first();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("未命名"));
    EXPECT_EQ(form->screenSize(), QSize(800, 600));
    // This pattern gives one window at 800 × 600, so the next window number is 2 and panel 1 fills
    // the screen.
    EXPECT_EQ(form->NextWindowNo(), 2);
    EXPECT_EQ(form->panel(1)->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(form->panel(1)->ShowId(), 1);
    EXPECT_TRUE(form->Modified());
    // The MDI window: at the child area's corner, its client area the screen.
    QMdiSubWindow* window = frame->mdiArea()->subWindowList().first();
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(form->size(), QSize(800, 600));
    // The frame shows the template's menu and its save items.
    EXPECT_EQ(frame->menuBarTitles(),
              (QStringList{"文件", "模板", "窗口", "语言 (Language)", "帮助"}));
    EXPECT_TRUE(frameAction(3)->isEnabled());

    // The answer is queued before the trigger so the name prompt can take it.
    prompts.answer(Answer::Ok, QStringLiteral("大厅"));
    frameAction(3)->trigger(); // "保存"
    // Saving an unnamed template asks once for a name, with the template's title as caption. The
    // answer becomes both the window title and the file name under models/.
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::Input);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("请输入新的模板名称："));
    EXPECT_EQ(prompts.asked()[0].initial, QStringLiteral("模板1"));
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("未命名"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("大厅"));
    EXPECT_FALSE(form->Modified());
    const ProfileFile saved(modelPath(QStringLiteral("大厅")));
    EXPECT_EQ(saved.readInteger(u"Common", u"Width", 0), 800);
    // The file records the width 800 and one window.
    EXPECT_EQ(saved.readInteger(u"Common", u"Windows Number", 0), 1);
}

TEST_F(LifecycleTest, NewTemplateDialogClosedOtherwiseCreatesNothing)
{
    // The close box, with a pattern selected, and "取消".
    whenDialogShows([](QWidget* dialog) {
        // A pattern is selected, but closing through the close box must still create nothing.
        dialog->findChild<QListWidget*>(QStringLiteral("ListView1"))->setCurrentRow(2);
        dialog->close();
    });
    frameAction(1)->trigger();
    EXPECT_TRUE(templates().isEmpty());
    // Button2 cancels.
    whenDialogShows([](QWidget* dialog) { click(dialog, "Button2"); });
    frameAction(1)->trigger();
    EXPECT_TRUE(templates().isEmpty());

    TOptionForm dialog(settings);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    dialog.exec();
    // A dialog closed without OK reports pattern -1.
    EXPECT_EQ(dialog.pattern(), -1);
}

TEST_F(LifecycleTest, NewTemplateDialogRefusesNamesAndSizesAndStaysOpen)
{
    // An empty lobby.mb is enough for that name to count as taken.
    QFile existing(modelPath(QStringLiteral("lobby")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    struct Case {
        QString name;
        QString width;
        QString message;
        const char* field;
    };
    const QList<Case> cases = {
        {"lobby", "1024", "模板\"lobby\"已经存在，请另外命名！", "Edit1"},
        {"", "1024", "模板名称不能为空！", "Edit1"},
        {"a/b", "1024", "模板名称不能含有\"/\"或\"\\\"！", "Edit1"},
        {"..", "1024", "模板名称不能以\".\"开头！", "Edit1"},
        {"tab\there", "1024", "模板名称不能含有控制字符！", "Edit1"},
        {"wide", "12a", "\"12a\"不是有效的屏幕尺寸，请输入1到16384之间的整数！", "Edit2"},
        {"wide", "0", "\"0\"不是有效的屏幕尺寸，请输入1到16384之间的整数！", "Edit2"},
        {"wide", "16385", "\"16385\"不是有效的屏幕尺寸，请输入1到16384之间的整数！", "Edit2"},
    };
    for (const Case& c : cases) {
        // Earlier questions are cleared so each case sees exactly one.
        prompts.forget();
        TOptionForm dialog(settings);
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(c.name);
        dialog.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(c.width);
        // OK with bad input shows one warning with the dialog's caption and leaves the dialog open
        // with result 0. Focus goes to the faulty field with all its text selected.
        click(&dialog, "Button1");
        EXPECT_TRUE(dialog.isVisible()) << c.name.toStdString();
        EXPECT_EQ(dialog.result(), 0);
        ASSERT_EQ(prompts.asked().size(), 1) << c.name.toStdString();
        EXPECT_EQ(prompts.asked()[0].text, c.message);
        EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("选择屏幕分割模式"));
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        EXPECT_EQ(dialog.focusWidget(), field);
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

TEST_F(LifecycleTest, SaveAsOntoAnExistingTemplateAnsweredNoWritesNothing)
{
    QFile existing(modelPath(QStringLiteral("old")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("[Common]\r\nWidth=1\r\n");
    existing.close();
    TModelForm* form = addTemplate(800, 600, 0, QStringLiteral("mine"));

    prompts.answer(Answer::Ok, QStringLiteral("old"));
    // The queued answers are the name "old", then No to the overwrite question.
    prompts.answer(Answer::No);
    EXPECT_FALSE(form->SaveModelAs());
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked()[1].kind, Kind::YesNo);
    EXPECT_EQ(prompts.asked()[1].text, QStringLiteral("模板\"old\"已经存在，是否覆盖？"));
    EXPECT_EQ(prompts.asked()[1].title, QStringLiteral("mine"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("mine"));
    EXPECT_TRUE(form->Modified());
    QFile file(modelPath(QStringLiteral("old")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old file is unchanged byte for byte, and the template keeps its title and modified flag.
    EXPECT_EQ(file.readAll(), QByteArray("[Common]\r\nWidth=1\r\n"));

    // A name that is no file name is asked for again; Yes overwrites.
    prompts.forget();
    prompts.answer(Answer::Ok, QStringLiteral("x/y"));
    prompts.answer(Answer::Ok); // the refusal
    prompts.answer(Answer::Ok, QStringLiteral("old"));
    prompts.answer(Answer::Yes);
    EXPECT_TRUE(form->SaveModelAs());
    ASSERT_EQ(prompts.asked().size(), 4);
    // The second question is the warning about the slash, and the next name prompt starts from the
    // refused text.
    EXPECT_EQ(prompts.asked()[1].kind, Kind::Warning);
    EXPECT_EQ(prompts.asked()[2].initial, QStringLiteral("x/y"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("old"));
    EXPECT_FALSE(form->Modified());
    // Yes overwrote the file with this template's width of 800.
    EXPECT_EQ(ProfileFile(modelPath(QStringLiteral("old"))).readInteger(u"Common", u"Width", 0),
              800);
}

TEST_F(LifecycleTest, CloseQueryYesThenCancelInTheNamePromptKeepsTheWindow)
{
    TModelForm* form = addTemplate(800, 600, 1, QStringLiteral("未命名"));
    // Yes to saving, then Cancel in the name prompt that an unnamed template raises.
    prompts.answer(Answer::Yes);
    prompts.answer(Answer::Cancel);
    frameAction(5)->trigger(); // "关闭"
    // Events are processed so any queued close has happened before the checks.
    QApplication::processEvents();
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::YesNoCancel);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("模板\"未命名\"已经修改，是否保存？"));
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("未命名"));
    EXPECT_EQ(prompts.asked()[1].kind, Kind::Input);
    ASSERT_EQ(templates().size(), 1);
    // Cancelling the name prompt cancels the close: the template stays open and modified.
    EXPECT_TRUE(form->Modified());

    // Cancel stays; No closes without saving.
    prompts.answer(Answer::Cancel);
    frameAction(5)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(templates().size(), 1);
    prompts.answer(Answer::No);
    frameAction(5)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(templates().isEmpty());
    // No closes the window and leaves models/ empty.
    EXPECT_TRUE(QDir(settings.programDir + QStringLiteral("models")).isEmpty());
}

TEST_F(LifecycleTest, ExitAsksEveryModifiedTemplateAndAnyCancelStopsIt)
{
    TModelForm* first = addTemplate(400, 300, 0, QStringLiteral("one"));
    TModelForm* second = addTemplate(400, 300, 1, QStringLiteral("two"));
    // The third template is unmodified, so exit asks only about the first two.
    addTemplate(400, 300, 4, QStringLiteral("three"))->setModified(false);

    prompts.answer(Answer::No);
    prompts.answer(Answer::Cancel);
    // No for "one", then Cancel for "two", stops the exit: close returns false and all three stay
    // open.
    EXPECT_FALSE(frame->close());
    QApplication::processEvents();
    EXPECT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(templates().size(), 3);
    EXPECT_TRUE(frame->isVisible());

    // The earlier "No" held for that exit only: closing the window later
    // asks again.
    prompts.forget();
    prompts.answer(Answer::Cancel);
    // Closing one's own window asks again, and Cancel keeps it.
    EXPECT_FALSE(first->parentWidget()->close());
    EXPECT_EQ(prompts.asked().size(), 1);

    // Yes saves, No discards, and the console closes.
    prompts.forget();
    prompts.answer(Answer::Yes);
    prompts.answer(Answer::No);
    // Yes saves "one" under its title and No drops "two", each modified template being asked once.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(prompts.asked().size(), 2) << "each window was asked once";
    EXPECT_TRUE(QFile::exists(modelPath(QStringLiteral("one"))));
    EXPECT_FALSE(QFile::exists(modelPath(QStringLiteral("two"))));
    Q_UNUSED(second);
}

TEST_F(LifecycleTest, SecondWindowMovedInTheFrameStillWritesItsOwnRectangles)
{
    addTemplate(400, 300, 1, QStringLiteral("first"));
    TModelForm* second = addTemplate(400, 300, 1, QStringLiteral("second"));
    QApplication::processEvents();
    // A new sub-window opens at the corner, on top of the first.
    EXPECT_EQ(second->parentWidget()->pos(), QPoint(0, 0)) << "placed at the corner";
    second->parentWidget()->move(300, 250);
    QApplication::processEvents();
    // After the move the form is no longer at the frame's origin. The rectangles below must
    // therefore be measured in the form's own coordinates.
    ASSERT_NE(second->mapTo(frame.get(), QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(second->parentWidget()->pos(), QPoint(300, 250));
    // Each window gets a record before saving.
    second->panel(1)->setWindowRec(NewWindowRec());
    second->panel(2)->setWindowRec(NewWindowRec());
    ASSERT_TRUE(second->SaveModel());
    const ProfileFile saved(modelPath(QStringLiteral("second")));
    // The numbers fit Window entries written as left,top,right,bottom and Panel entries as
    // left,top,width,height. Window2 runs from 201 to 400, while Panel2 starts at 201 and is 199
    // wide.
    EXPECT_EQ(saved.readString(u"Window1", u"Rectangle"), QStringLiteral("0,0,199,300"));
    EXPECT_EQ(saved.readString(u"Window2", u"Rectangle"), QStringLiteral("201,0,400,300"));
    EXPECT_EQ(saved.readString(u"Panel2", u"Rectangle"), QStringLiteral("201,0,199,300"));
}

// A template larger than the child area is seen whole; at 100 % it is
// scrolled. Its size stays the template's.
TEST_F(LifecycleTest, TemplateLargerThanTheChildAreaIsFittedAndMayBeZoomed)
{
    // 1920 × 1080 is larger than the child area of a 1400 × 1000 frame, so the template opens
    // fitted.
    TModelForm* form = addTemplate(1920, 1080, 0, QStringLiteral("big"));
    QApplication::processEvents();
    auto* window = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    const QSize area = frame->mdiArea()->viewport()->size();
    EXPECT_EQ(form->zoom(), TModelForm::Zoom::Fit);
    EXPECT_TRUE(form->zoomAction(TModelForm::Zoom::Fit)->isChecked());
    EXPECT_EQ(form->screenSize(), QSize(1920, 1080));
    EXPECT_LT(form->zoomFactor(), 1.0);
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_LE(window->width(), area.width());
    EXPECT_LE(window->height(), area.height());
    // Whole: one side fills the area, with the screen's proportions kept.
    EXPECT_TRUE(window->width() == area.width() || window->height() == area.height());
    // The shown size keeps the 1920:1080 proportion to within 0.01.
    EXPECT_NEAR(double(form->width()) / form->height(), 1920.0 / 1080.0, 0.01);

    // The frame grows: a fitted template grows with it.
    const QSize before = form->size();
    frame->resize(frame->size() + QSize(200, 200));
    QApplication::processEvents();
    // A fitted template is refitted when the area grows.
    EXPECT_GT(form->width(), before.width());

    form->zoomAction(TModelForm::Zoom::Full)->trigger();
    QApplication::processEvents();
    // Full shows the real size, so the area needs scrolling.
    EXPECT_EQ(form->size(), QSize(1920, 1080));
    EXPECT_GT(frame->mdiArea()->horizontalScrollBar()->maximum(), 0);
    form->zoomAction(TModelForm::Zoom::Quarter)->trigger();
    // Quarter divides each side by 4: 1920 / 4 = 480 and 1080 / 4 = 270.
    EXPECT_EQ(form->size(), QSize(480, 270));

    // One that fits is shown pixel for pixel.
    TModelForm* small = addTemplate(640, 480, 4, QStringLiteral("small"));
    QApplication::processEvents();
    // A template that fits opens at Full.
    EXPECT_EQ(small->zoom(), TModelForm::Zoom::Full);
    EXPECT_EQ(small->size(), QSize(640, 480));
}

TEST_F(LifecycleTest, OpenDialogShowsSizeAndCountAndOpensTheTemplate)
{
    {
        // The inner scope destroys this form before the open dialog lists the file. Pattern 2
        // gives three windows, as the list shows.
        auto made = newForm(1024, 768, 2, QStringLiteral("hall"));
        ASSERT_TRUE(made->SaveModel());
    }
    whenDialogShows([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开模板..."));
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("MbList"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("hall"));
        // The columns are name, size as width×height, and window count.
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1024×768"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("3"));
        click(dialog, "Button1");
    });
    frameAction(2)->trigger();
    ASSERT_EQ(templates().size(), 1);
    EXPECT_EQ(templates()[0]->windowTitle(), QStringLiteral("hall"));
    EXPECT_EQ(templates()[0]->screenSize(), QSize(1024, 768));
    EXPECT_FALSE(templates()[0]->Modified());

    // A file that cannot be read is reported with the frame's caption.
    QFile broken(modelPath(QStringLiteral("broken")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // "Rectangle=a" is not a rectangle, so loading this file fails.
    broken.write("[Common]\r\nPanels Number=1\r\nWindows Number=1\r\n[Panel1]\r\nRectangle=a\r\n");
    broken.close();
    whenDialogShows([](QWidget* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("MbList"));
        list->setCurrentItem(list->findItems(QStringLiteral("broken"), Qt::MatchExactly).value(0));
        click(dialog, "Button1");
    });
    frameAction(2)->trigger();
    // The failed open adds no window and reports one error with the frame's caption.
    EXPECT_EQ(templates().size(), 1);
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::Error);
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("Quorvel [Lumacast]"));
}

TEST_F(LifecycleTest, DeletingAnOpenTemplateThenSavingWritesItAgain)
{
    TModelForm* form = addTemplate(800, 600, 0, QStringLiteral("gone"));
    // Saved first so the delete dialog has a file to list.
    ASSERT_TRUE(form->SaveModel());
    const QString path = modelPath(QStringLiteral("gone"));

    // "No" keeps the file.
    whenDialogShows([](QWidget* dialog) { click(dialog, "Button1"); });
    // Button1 confirms the dialog, and the question that follows gets No.
    prompts.answer(Answer::No);
    frameAction(7)->trigger();
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("是否确定要删除选定的模板？"));
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("Quorvel [Lumacast]"));

    whenDialogShows([](QWidget* dialog) { click(dialog, "Button1"); });
    prompts.answer(Answer::Yes);
    frameAction(7)->trigger();
    // Yes deletes the file while the open template stays.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(templates().size(), 1);
    // Saving again writes the file back at the same path.
    ASSERT_TRUE(form->SaveModel());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(LifecycleTest, OverallPreviewWithoutTheAgentIsReportedAndKeepsModified)
{
    TModelForm* form = addTemplate(800, 600, 3, QStringLiteral("show"));
    // With no Terminal/tarrow program the preview fails, and the error names that path.
    EXPECT_FALSE(form->OverallPreview());
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::Error);
    EXPECT_TRUE(prompts.asked()[0].text.contains(QStringLiteral("Terminal/tarrow")));
    // The copy was written all the same, and is not the template's own file.
    const ProfileFile copy(settings.RepositoryPath + TModelForm::previewCopyName());
    // Pattern 3 gives four windows.
    EXPECT_EQ(copy.readInteger(u"Common", u"Windows Number", 0), 4);
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("show"));
    EXPECT_FALSE(QFile::exists(modelPath(QStringLiteral("show"))));

    // An agent that cannot be started is reported too.
    ASSERT_TRUE(QDir().mkpath(settings.programDir + QStringLiteral("Terminal")));
    QFile agent(settings.programDir + QStringLiteral("Terminal/tarrow"));
    ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
    agent.write("not a program");
    agent.close();
    // Marked executable for the owner, the file still cannot run as a program, which is reported
    // as an error too.
    agent.setPermissions(agent.permissions() | QFileDevice::ExeOwner);
    prompts.forget();
    EXPECT_FALSE(form->OverallPreview());
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::Error);

    // Closing still asks about the unsaved template.
    prompts.forget();
    prompts.answer(Answer::Cancel);
    // Close still asks, and Cancel keeps the template open.
    frameAction(5)->trigger();
    EXPECT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(templates().size(), 1);
}

} // namespace
} // namespace quorvel::test

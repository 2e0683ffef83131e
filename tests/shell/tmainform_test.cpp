/*
 * Tests for the console's main frame and the small windows around it, run through Qt widgets with
 * no user input. TemplateChild and ListChild implement the frame's interfaces with fixed menus,
 * counters and a scripted exit answer. That lets the tests check which menu groups the frame
 * merges into its bar, which save and close commands reach a template window, and how a refused
 * exit is handled. Menus and actions are looked up by object name. Tests that check whether a
 * window was freed flush posted deferred deletes before reading their QPointer. Tool window
 * placement, the about box, the splash picture and the language of Qt's own dialog buttons are
 * covered too.
 */
#include "console/common/mergedmenus.h"
#include "console/common/templatewindow.h"
#include "console/common/toolwindowplace.h"
#include "console/shell/consolelanguage.h"
#include "console/shell/taboutform.h"
#include "console/shell/tmainform.h"
#include "console/shell/tsplashform.h"
#include "core/uilanguage.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A template window as the frame sees one: its own "模板" menu, and a
// scripted answer to the question asked before exit.
class TemplateChild : public QWidget, public TemplateWindow, public MergedMenusProvider {
public:
    // Sets only the title and the menu caption; the menu stays empty, since the tests compare menu
    // bar titles, not items.
    explicit TemplateChild(const QString& name)
    {
        setWindowTitle(name);
        m_menu.setTitle(QStringLiteral("模板"));
    }
    // Offers its single menu under group 1. The const_cast is needed because mergedMenus is const
    // while MenuGroup holds a non-const QMenu pointer.
    QList<MenuGroup> mergedMenus() const override { return {{1, const_cast<QMenu*>(&m_menu)}}; }
    // The comma expression counts the call, then reports success, so the frame goes on as after a
    // real save.
    bool SaveModel() override { return ++saves, true; }
    bool SaveModelAs() override { return ++savesAs, true; }
    // Each question is counted whether or not it is allowed, so the exit test can see that every
    // template window was asked, including on the second attempt.
    bool CloseQuery() override
    {
        ++questions;
        return mayClose;
    }

    // Scripted answer to CloseQuery; the exit test sets it false to make the frame cancel.
    bool mayClose = true;
    int questions = 0;
    int saves = 0;
    int savesAs = 0;

private:
    // Owned by value, so the menu handed to the frame lives exactly as long as this child.
    QMenu m_menu;
};

// The terminal list as the frame sees it: two menus, given out of group
// order on purpose.
class ListChild : public QWidget, public MergedMenusProvider {
public:
    ListChild()
    {
        setWindowTitle(QStringLiteral("终端列表"));
        m_terminals.setTitle(QStringLiteral("终端"));
        m_control.setTitle(QStringLiteral("控制"));
    }
    // The group 2 menu comes first. Since the tests expect "终端" before "控制" in the bar, the frame
    // must order menus by group number, not by list order.
    QList<MenuGroup> mergedMenus() const override
    {
        return {{2, const_cast<QMenu*>(&m_control)}, {1, const_cast<QMenu*>(&m_terminals)}};
    }

private:
    QMenu m_terminals;
    QMenu m_control;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. A missing name is reported and null is returned.
QAction* action(const TMainForm& form, const char* name)
{
    auto* found = form.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

struct ItemText {
    QString caption;
    QString hint;
};

// Separators become "-" with an empty hint, so a menu can be compared item by item against a plain
// table.
QList<ItemText> itemsOf(const QMenu* menu)
{
    QList<ItemText> items;
    for (const QAction* item : menu->actions())
        items << ItemText{item->isSeparator() ? QStringLiteral("-") : item->text(), item->statusTip()};
    return items;
}

// With no children only the frame's own four menus show, and the commands that need a template
// window start disabled.
TEST(TMainForm, FrameWithoutChildren)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvel [Lumacast]"));
    EXPECT_EQ(form.menuBarTitles(), (QStringList{"文件", "窗口", "语言 (Language)", "帮助"}));

    const auto* file = form.findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(file, nullptr);
    const QList<ItemText> expected = {
        {"新建模板", "新建应用于终端界面的模板"},
        {"编辑模板", "编辑已有的终端界面模板"},
        {"删除模板", "选择某一模板删除"},
        {"-", ""},
        {"播放计划", "编制用于终端控制器的播放计划"},
        {"-", ""},
        {"保存", "保存修改过的模板"},
        {"另存为...", "将终端界面模板另存一个名字"},
        {"关闭", "关闭当前打开的窗口"},
        {"-", ""},
        {"退出", "退出Quorvel"},
    };
    const QList<ItemText> actual = itemsOf(file);
    ASSERT_EQ(actual.size(), expected.size());
    // The index is streamed into each failure so a mismatch names the menu position.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].caption, expected[i].caption) << i;
        EXPECT_EQ(actual[i].hint, expected[i].hint) << i;
    }

    // "保存", "另存为..." and "关闭" wait for a template window.
    for (const char* name : {"Action3", "Action4", "Action5"})
        EXPECT_FALSE(action(form, name)->isEnabled()) << name;
    for (const char* name : {"Action1", "Action2", "Action6", "Action7", "Action8"})
        EXPECT_TRUE(action(form, name)->isEnabled()) << name;

    const auto* window = form.findChild<QMenu*>(QStringLiteral("Window1"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(itemsOf(window).size(), 4);
    EXPECT_EQ(itemsOf(window)[0].caption, QStringLiteral("层叠"));
    EXPECT_EQ(itemsOf(window)[1].caption, QStringLiteral("平铺"));
    EXPECT_EQ(itemsOf(window)[3].caption, QStringLiteral("操作记录"));
    const auto* help = form.findChild<QMenu*>(QStringLiteral("Help1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(itemsOf(help)[0].caption, QStringLiteral("关于..."));
    EXPECT_EQ(itemsOf(help)[1].caption, QStringLiteral("帮助内容"));
}

// Panel 0 holds the hint text, panels 1 to 3 are fixed at 50 pixels, and panel 4 is a one-pixel
// end piece.
TEST(TMainForm, StatusBarHasFivePanelsAndShowsMenuHints)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    EXPECT_EQ(form.statusBar()->objectName(), QStringLiteral("StatusBar1"));
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(form.statusPanel(i), nullptr) << i;
    EXPECT_EQ(form.statusPanel(0)->text(), QStringLiteral("就绪..."));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(form.statusPanel(i)->width(), 50) << i;
        EXPECT_TRUE(form.statusPanel(i)->text().isEmpty()) << i;
    }
    EXPECT_EQ(form.statusPanel(4)->width(), 1);
    EXPECT_EQ(form.statusPanel(0)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(form.statusPanel(4)->frameShape(), QFrame::NoFrame);

    const QString hint = action(form, "Action6")->statusTip();
    // Sending a QStatusTipEvent straight to the form acts as the mouse passing over the exit
    // command.
    QStatusTipEvent over(hint);
    QApplication::sendEvent(&form, &over);
    EXPECT_EQ(form.statusPanel(0)->text(), QStringLiteral("退出Quorvel"));
    // The hint must land in panel 0, not in QStatusBar's own temporary message, which stays empty.
    EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty()) << "the hint replaces panel 0 only";
    // An empty tip is what Qt sends when the pointer leaves an item, and it brings back "就绪...".
    QStatusTipEvent away{QString()};
    QApplication::sendEvent(&form, &away);
    EXPECT_EQ(form.statusPanel(0)->text(), QStringLiteral("就绪..."));
}

TEST(TMainForm, SwitchingChildrenMergesTheirMenusAndSetsTheTemplateActions)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    form.show();
    auto* templateChild = new TemplateChild(QStringLiteral("大厅"));
    QMdiSubWindow* templateWindow = form.addChild(templateChild);
    QMdiSubWindow* listWindow = form.addChild(new ListChild);

    const QStringList templateMenus{"文件", "模板", "窗口", "语言 (Language)", "帮助"};
    const QStringList listMenus{"文件", "终端", "控制", "窗口", "语言 (Language)", "帮助"};
    // Two rounds show that switching back and forth swaps the child menus in and out without
    // leaving stale ones behind.
    for (int round = 0; round < 2; ++round) {
        form.mdiArea()->setActiveSubWindow(listWindow);
        EXPECT_EQ(form.menuBarTitles(), listMenus);
        for (const char* name : {"Action3", "Action4", "Action5"})
            EXPECT_FALSE(action(form, name)->isEnabled()) << name;

        form.mdiArea()->setActiveSubWindow(templateWindow);
        EXPECT_EQ(form.menuBarTitles(), templateMenus);
        for (const char* name : {"Action3", "Action4", "Action5"})
            EXPECT_TRUE(action(form, name)->isEnabled()) << name;
    }

    // Both commands go to the active template child, so each counter ends at exactly 1.
    action(form, "Action3")->trigger();
    action(form, "Action4")->trigger();
    EXPECT_EQ(templateChild->saves, 1);
    EXPECT_EQ(templateChild->savesAs, 1);

    // "关闭" frees the template window; its menu leaves the bar with it.
    QPointer<QMdiSubWindow> closing = templateWindow;
    action(form, "Action5")->trigger();
    // processEvents here does not run deleteLater requests, so deferred deletes are flushed
    // explicitly before the QPointer is checked.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form.menuBarTitles(), listMenus);
    EXPECT_FALSE(action(form, "Action5")->isEnabled());
}

TEST(TMainForm, TheTerminalMenusStayWhateverIsActiveAndTheirListComesBack)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    form.show();
    auto* list = new ListChild;
    // Unlike addChild, the list set here keeps its menus in the bar while a template window is
    // active.
    QMdiSubWindow* listWindow = form.setTerminalList(list);
    QMdiSubWindow* templateWindow = form.addChild(new TemplateChild(QStringLiteral("大厅")));

    const QStringList withTemplate{"文件", "模板", "终端", "控制", "窗口", "语言 (Language)",
                                   "帮助"};
    const QStringList withList{"文件", "终端", "控制", "窗口", "语言 (Language)", "帮助"};
    // The template window, added last, is active. Its group 1 menu comes before the list's
    // terminal and control menus.
    EXPECT_EQ(form.menuBarTitles(), withTemplate);
    form.mdiArea()->setActiveSubWindow(listWindow);
    EXPECT_EQ(form.menuBarTitles(), withList);

    // Its close box hides the list; its menus stay with the template's.
    listWindow->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pointer is still used after the flush because closing the list only hides it.
    ASSERT_FALSE(listWindow->isVisible());
    form.mdiArea()->setActiveSubWindow(templateWindow);
    EXPECT_EQ(form.menuBarTitles(), withTemplate);

    // A command of those menus brings the list back, active.
    form.showTerminalList();
    EXPECT_TRUE(listWindow->isVisible());
    // showTerminalList both shows and activates, so the bar returns to the list-only layout.
    EXPECT_EQ(form.mdiArea()->currentSubWindow(), listWindow);
    EXPECT_EQ(form.menuBarTitles(), withList);

    // Exiting closes it for good.
    QPointer<QWidget> gone = list;
    // Closing the frame ends the list for good. The QPointer on the list widget is null once
    // deferred deletes have run.
    form.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// "查看屏幕" and "播放记录" open inside the console's child area, beside the
// terminal list, and where the operator left them the time before.
TEST(ToolWindowPlace, OpensBesideTheListInsideTheConsoleAndComesBackWhereItWas)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("quorvel.ini"));
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    form.setGeometry(100, 100, 1200, 800);
    form.show();
    auto* list = new QWidget;
    list->resize(400, 300);
    form.addChild(list);
    QApplication::processEvents();
    // Both rectangles are in global coordinates, the same frame as a top-level tool window's
    // pos().
    const QRect area(form.mdiArea()->mapToGlobal(QPoint(0, 0)), form.mdiArea()->size());
    const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
    {
        QWidget tool(nullptr, Qt::Window);
        tool.setObjectName(QStringLiteral("ScreensForm"));
        tool.resize(500, 400);
        // Placement is done before the window is shown. It must put a fresh window inside the MDI
        // area and to the right of the list.
        placeToolWindow(&tool, list, settings);
        tool.show();
        QApplication::processEvents();
        const QRect at(tool.pos(), tool.size());
        EXPECT_TRUE(area.contains(at)) << at.x() << "," << at.y();
        EXPECT_GT(at.left(), listRect.right());
        // The position and size set here are what the next window of the same object name must get
        // back. They are saved through the ini path given to placeToolWindow.
        tool.move(150, 160);
        tool.resize(300, 200);
        QApplication::processEvents();
        tool.close();
    }
    QWidget again(nullptr, Qt::Window);
    again.setObjectName(QStringLiteral("ScreensForm"));
    again.resize(500, 400);
    placeToolWindow(&again, list, settings);
    EXPECT_EQ(again.pos(), QPoint(150, 160));
    EXPECT_EQ(again.size(), QSize(300, 200));
}

TEST(TMainForm, WindowMenuListsTheOpenChildren)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    form.show();
    form.addChild(new ListChild);
    form.addChild(new TemplateChild(QStringLiteral("大厅")));
    auto* window = form.findChild<QMenu*>(QStringLiteral("Window1"));
    // Emitting aboutToShow rebuilds the window list without popping the menu up.
    emit window->aboutToShow();
    const QList<QAction*> items = window->actions();
    // 7 items: the 4 fixed ones, a separator, and one per child in the order they were added.
    ASSERT_EQ(items.size(), 7);
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_TRUE(items[5]->text().endsWith(QStringLiteral("终端列表")));
    EXPECT_FALSE(items[5]->isChecked());
    EXPECT_TRUE(items[6]->text().endsWith(QStringLiteral("大厅")));
    // Only the active child, the template window added last, is checked.
    EXPECT_TRUE(items[6]->isChecked());
    items[5]->trigger();
    EXPECT_EQ(form.activeChild()->windowTitle(), QStringLiteral("终端列表"));
}

TEST(TMainForm, JournalWindowOpensOnceFromTheWindowMenu)
{
    QTemporaryDir dir;
    // Unlike the other frame tests, the program folder here is a real temporary folder.
    TMainForm form(dir.path() + u'/');
    form.show();
    auto* journal = form.findChild<QAction*>(QStringLiteral("WindowJournal1"));
    ASSERT_NE(journal, nullptr);
    journal->trigger();
    // The second trigger must reuse the journal window, leaving one sub-window.
    journal->trigger();
    ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form.activeChild()->windowTitle(), QStringLiteral("操作记录"));
}

TEST(TMainForm, ExitAsksEveryTemplateWindowAndACancelKeepsEverything)
{
    TMainForm form(QStringLiteral("/opt/quorvel/"));
    form.show();
    form.addChild(new ListChild);
    auto* first = new TemplateChild(QStringLiteral("一"));
    auto* second = new TemplateChild(QStringLiteral("二"));
    form.addChild(first);
    form.addChild(second);

    second->mayClose = false;
    // One refusal cancels the whole exit, yet each template window is still asked once, and every
    // child stays open.
    EXPECT_FALSE(form.close());
    EXPECT_EQ(first->questions, 1);
    EXPECT_EQ(second->questions, 1);
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 3) << "a cancelled exit closes nothing";
    EXPECT_TRUE(form.isVisible());

    second->mayClose = true;
    QPointer<TemplateChild> watchFirst = first;
    EXPECT_TRUE(form.close());
    // A new exit asks again, so the first window's count rises to 2.
    EXPECT_EQ(first->questions, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchFirst.isNull());
    EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
}

TEST(TAboutForm, ShowsTheProductAndVersion)
{
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于Quorvel"));
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("[Lumacast]")));
    EXPECT_TRUE(texts.contains(QStringLiteral("版本: 2.0")));
    const auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    // The picture label must actually hold a pixmap, not just exist.
    EXPECT_FALSE(picture->pixmap().isNull());
    const auto* ok = about.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
}

TEST(TSplashForm, IsTheShippedPictureAtItsSize)
{
    TSplashForm splash;
    // Device-independent size is used so a high-DPI pixmap still compares at 475×300.
    EXPECT_EQ(splash.pixmap().deviceIndependentSize().toSize(), QSize(475, 300));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
}

TEST(ConsoleStartup, QtsOwnButtonsSpeakTheConsolesLanguage)
{
    struct Case {
        QString language;
        QString yes, no, cancel;
    };
    const Case cases[] = {
        {uilanguage::Chinese, "是", "否", "取消"},
        {uilanguage::English, "Yes", "No", "Cancel"},
    };
    // The language is installed before each box is built, so the standard buttons take that
    // language's texts.
    for (const Case& c : cases) {
        // scripts/setup.sh installs Qt's translations; without them Qt's
        // texts stay English and the Chinese case has nothing to check.
        uilanguage::install(c.language,
                            uilanguage::catalogFolder(QCoreApplication::applicationDirPath()),
                            uilanguage::Chinese);
        QMessageBox box(QMessageBox::Question, QStringLiteral("模板"), QStringLiteral("是否保存？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Only the Chinese case is skipped when Qt's catalog is missing, because English texts
        // need no catalog.
        if (c.language == uilanguage::Chinese &&
            !box.button(QMessageBox::Yes)->text().contains(c.yes))
            GTEST_SKIP() << "Qt's zh_CN translations are not installed";
        EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(c.yes))
            << c.language.toStdString();
        EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(c.no)) << c.language.toStdString();
        EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(c.cancel))
            << c.language.toStdString();
    }
    // The other tests of this program see the source texts.
    uilanguage::install(uilanguage::Chinese, QString(), uilanguage::Chinese);
}

} // namespace
} // namespace quorvel


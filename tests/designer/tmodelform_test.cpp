/*
 * Tests of the template designer form TModelForm. Each test builds a form with the fixture's
 * newForm (screen width, height, starting pattern, title) and drives it through its actions,
 * splitter drags, synthetic mouse events and the properties callback. It then checks panel
 * numbering, geometry, selection and the profile file that SaveModel or SaveTemplate writes. The
 * helpers leaves, splitterOnScreen and expectTiled turn the panel tree into rectangles in the
 * template's own pixels, so the checks hold at any zoom. Action1Execute and Action2Execute split
 * whichever panel is selected, so each test selects a panel before it splits.
 */
#include "console/designer/alignlayout.h"
#include "console/designer/tpropform.h"
#include "console/designer/tsplitterbar.h"
#include "designerfixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>
#include <cmath>

namespace quorvel::test {
namespace {

// Where a widget of the template lies on its screen.
QRect onScreen(const TModelForm& form, const QWidget* widget)
{
    // Maps the widget's top-left corner into form coordinates, so the result is in shown pixels
    // and is scaled by the zoom; leaves and splitterOnScreen give template pixels instead.
    return QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size());
}

// One panel that shows a play window: its panel number, its window number (ShowId) and its
// rectangle on the template's screen.
struct Leaf {
    int panel;
    int window;
    QRect rect;
};

// Returns the window-showing panels in panel-number order, so tests can compare two such lists
// index by index, for example before and after an undo, or before saving and after reopening.
QList<Leaf> leaves(const TModelForm& form)
{
    QList<Leaf> result;
    for (int n = 1; n < form.NextPanelNo(); ++n) {
        const TMyPanel* panel = form.panel(n);
        // A null panel is skipped, and so is a panel whose ShowId is 0, which only holds other
        // panels and their splitter.
        if (panel && panel->ShowId() != 0) {
            const WindowRect r = panel->absRect();
            // WindowRect keeps right and bottom edges and gives its size through width() and
            // height(). For example, the right half of 1920×1080 becomes QRect(961, 0, 959, 1080),
            // ending just before pixel column 1920.
            result.append({n, panel->ShowId(), QRect(r.Left, r.Top, r.width(), r.height())});
        }
    }
    return result;
}

// Where a splitter lies on the template's screen, in the template's pixels.
QRect splitterOnScreen(const TSplitterBar* bar)
{
    // logicalGeometry gives the bar's place in template pixels relative to its parent, which
    // widget geometry does not give at a zoom other than 100 %. For example, splitter 4 at (0,
    // 148) inside panel 2, whose top is at 301, ends up at (0, 449).
    QRect rect = AlignLayout::logicalGeometry(bar);
    // A bar whose parent is not a panel sits directly on the form, so its logical geometry is
    // already in screen coordinates.
    if (const auto* container = qobject_cast<const TMyPanel*>(bar->parentWidget()))
        rect.translate(container->AbsLeft(), container->AbsTop());
    return rect;
}

// The windows and the splitters between them cover the screen, each pixel
// once.
void expectTiled(const TModelForm& form, const char* what)
{
    // Window rectangles first, then every splitter bar. Part indices in failure messages follow
    // that order.
    QList<QRect> parts;
    for (const Leaf& leaf : leaves(form))
        parts.append(leaf.rect);
    for (const TSplitterBar* bar : form.findChildren<TSplitterBar*>())
        parts.append(splitterOnScreen(bar));
    // screenSize is the template's size, not the widget's size, so the same check works when the
    // form is shown at 50 %.
    const QRect screen(QPoint(0, 0), form.screenSize());
    qint64 area = 0;
    QRegion covered;
    // The pairwise check names the two parts that overlap. The area sum and the union together
    // catch gaps and parts that stick out. A part closed to zero size adds nothing to either.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(screen.contains(parts[i])) << what << " part " << i;
        area += qint64(parts[i].width()) * parts[i].height();
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i].intersects(parts[j])) << what << " parts " << i << " " << j;
        covered += parts[i];
    }
    EXPECT_EQ(area, qint64(screen.width()) * screen.height()) << what;
    EXPECT_EQ(covered, QRegion(screen)) << what;
}

// Starting patterns 0 to 4 are checked for their counts, their splitter numbers, the selected
// panel, full tiling, and the number captions of their windows.
TEST_F(DesignerTest, PatternsTileTheScreenAndNumberTheirWindows)
{
    struct Case {
        int pattern;
        int panels;
        int windows;
        QList<int> splitters;
    };
    // Each row gives the pattern, the panels it makes, the windows it shows and its splitter
    // numbers. For example, pattern 2 makes four panels but shows only three windows, because one
    // panel holds two others.
    const Case cases[] = {
        {0, 2, 2, {2}}, {1, 2, 2, {1}}, {2, 4, 3, {2, 3}}, {3, 5, 4, {2, 3, 4}}, {4, 1, 1, {}},
    };
    for (const Case& c : cases) {
        auto form = newForm(1920, 1080, c.pattern, QStringLiteral("p%1").arg(c.pattern));
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(form->screenSize(), QSize(1920, 1080));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("p%1").arg(c.pattern));
        // NextPanelNo and NextWindowNo are one past the highest number in use, so a pattern with 5
        // panels gives 6.
        EXPECT_EQ(form->NextPanelNo(), c.panels + 1);
        EXPECT_EQ(form->NextWindowNo(), c.windows + 1);
        // A new form has never been saved, so it counts as modified. With no splits there is
        // nothing to undo, and action 3 (undo) is disabled.
        EXPECT_TRUE(form->Modified());
        EXPECT_TRUE(form->SplitHistory().isEmpty());
        EXPECT_FALSE(form->action(3)->isEnabled());
        QList<int> splitters;
        for (const TSplitterBar* bar : form->findChildren<TSplitterBar*>())
            splitters.append(bar->objectName().mid(8).toInt());
        // findChildren does not order the bars by number, so the list is sorted before it is
        // compared.
        std::sort(splitters.begin(), splitters.end());
        EXPECT_EQ(splitters, c.splitters);
        // The last panel made is the selected one, and shows the last window.
        ASSERT_NE(form->SelectedPanel(), nullptr);
        EXPECT_EQ(form->SelectedPanel(), form->panel(c.panels));
        EXPECT_TRUE(form->SelectedPanel()->selected());
        EXPECT_EQ(form->SelectedPanel()->ShowId(), c.windows);
        expectTiled(*form, "pattern");
        // A window with no settings yet shows only its number in its caption, with no mode suffix.
        for (const Leaf& leaf : leaves(*form))
            EXPECT_EQ(form->panel(leaf.panel)->numberLabel()->text(),
                      QStringLiteral("窗口%1").arg(leaf.window));
    }

    // Two windows sharing a space get halves of it, both ways; pattern 3
    // keeps its caption strips on top and at the bottom.
    const std::pair<int, QList<QRect>> shapes[] = {
        {0, {QRect(0, 0, 1920, 539), QRect(0, 541, 1920, 539)}},
        {1, {QRect(0, 0, 959, 1080), QRect(961, 0, 959, 1080)}},
        {2, {QRect(0, 0, 1920, 539), QRect(0, 541, 959, 539), QRect(961, 541, 959, 539)}},
        {3,
         {QRect(0, 0, 1920, 41), QRect(0, 1080 - 41, 1920, 41), QRect(0, 43, 959, 1080 - 86),
          QRect(961, 43, 959, 1080 - 86)}},
    };
    // Splitters are 2 pixels thick, and a split shares what is left equally. For example, (1080 −
    // 2) / 2 = 539 rows above the bar and 539 rows from row 541. Pattern 3's middle pair gets 1080
    // − 41 − 41 − 2 − 2 = 994 rows.
    for (const auto& [pattern, expected] : shapes) {
        auto form = newForm(1920, 1080, pattern, QStringLiteral("shape%1").arg(pattern));
        QList<QRect> parts;
        for (const Leaf& leaf : leaves(*form))
            parts << leaf.rect;
        EXPECT_EQ(parts, expected) << pattern;
    }
}

TEST_F(DesignerTest, SplitOfWindowTwoNumbersAsExpectedAndSavesTheCounts)
{
    // Pattern 0 is panel 1 (window 1, upper half) over panel 2 (window 2, lower half). Panel 2 is
    // split here.
    auto form = newForm(800, 600, 0, QStringLiteral("split"));
    form->SelectPanel(form->panel(2));
    form->Action1Execute();

    // The split panel becomes a holder: it loses its window and caption. Its old window 2 moves to
    // the first new child (panel 3), and the second child (panel 4) gets the new window 3 and
    // becomes the selected panel.
    EXPECT_EQ(form->panel(2)->ShowId(), 0);
    EXPECT_TRUE(form->panel(2)->numberLabel()->text().isEmpty());
    EXPECT_EQ(form->panel(3)->ShowId(), 2);
    EXPECT_EQ(form->panel(3)->parentWidget(), form->panel(2));
    EXPECT_EQ(form->panel(4)->ShowId(), 3);
    EXPECT_EQ(form->panel(4)->parentWidget(), form->panel(2));
    ASSERT_NE(form->splitter(4), nullptr);
    EXPECT_EQ(form->splitter(4)->parentWidget(), form->panel(2));
    EXPECT_EQ(form->SelectedPanel(), form->panel(4));
    EXPECT_TRUE(form->action(3)->isEnabled());
    // Top to bottom inside panel 2 (the lower half, 299 high): window 2,
    // the splitter, window 3, in halves.
    EXPECT_EQ(form->panel(3)->geometry(), QRect(0, 0, 800, 148));
    // Panel 2 is 299 high. 299 − 2 = 297 rows are shared as 148 above the bar and 149 below it, so
    // the odd row goes to the second part.
    EXPECT_EQ(form->splitter(4)->geometry(), QRect(0, 148, 800, 2));
    EXPECT_EQ(form->panel(4)->geometry(), QRect(0, 150, 800, 149));
    expectTiled(*form, "split");

    // A successful save clears Modified. The counts include the holder panel: 4 panels but only 3
    // windows. Top-level panels name "ModelForm" as their parent.
    ASSERT_TRUE(form->SaveModel());
    EXPECT_FALSE(form->Modified());
    const ProfileFile saved(modelPath(QStringLiteral("split")));
    EXPECT_EQ(saved.readInteger(u"Common", u"Windows Number", 0), 3);
    EXPECT_EQ(saved.readInteger(u"Common", u"Panels Number", 0), 4);
    EXPECT_EQ(saved.readInteger(u"Common", u"Width", 0), 800);
    EXPECT_EQ(saved.readInteger(u"Common", u"Height", 0), 600);
    EXPECT_EQ(saved.readString(u"Panel3", u"Parent"), QStringLiteral("Panel2"));
    EXPECT_EQ(saved.readString(u"Panel1", u"Parent"), QStringLiteral("ModelForm"));
}

// On a full-HD screen a split gives two halves of the window split, both
// ways, not a first part of a fixed size.
TEST_F(DesignerTest, SplitsAtFullHdGiveHalves)
{
    auto form = newForm(1920, 1080, 4, QStringLiteral("halves"));
    // Pattern 4's only window is selected from the start, so it can be split without a click:
    // (1920 − 2) / 2 = 959 columns each side.
    form->Action2Execute(); // window 1 → window 1 | window 2
    const QList<Leaf> sideBySide = leaves(*form);
    ASSERT_EQ(sideBySide.size(), 2);
    EXPECT_EQ(sideBySide[0].rect, QRect(0, 0, 959, 1080));
    EXPECT_EQ(sideBySide[1].rect, QRect(961, 0, 959, 1080));
    // After the first split the selected panel is the new right-hand one, so this split acts on
    // window 2 and not on window 1.
    form->Action1Execute(); // window 2 → window 2 over window 3
    const QList<Leaf> split = leaves(*form);
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[1].rect, QRect(961, 0, 959, 539));
    EXPECT_EQ(split[2].rect, QRect(961, 541, 959, 539));
    expectTiled(*form, "halves");
}

TEST_F(DesignerTest, SplitterKeysOfVerticalAndHorizontalSplits)
{
    auto form = newForm(1024, 768, 4, QStringLiteral("keys"));
    // In a side-by-side split the splitter belongs to the left part, and splitter(2) bears panel
    // 2's number. In a top-over-bottom split it belongs to the lower part, panel 5. Only the panel
    // that carries the bar writes Has Splitter=1 and a Splitter Align key.
    form->Action2Execute(); // window 1 → panels 2 (left) and 3
    form->Action1Execute(); // window 2 → panels 4 (top) and 5
    ASSERT_TRUE(form->SaveModel());
    const ProfileFile saved(modelPath(QStringLiteral("keys")));
    EXPECT_EQ(saved.readString(u"Panel2", u"Has Splitter"), QStringLiteral("1"));
    EXPECT_EQ(saved.readString(u"Panel2", u"Splitter Align"), QStringLiteral("3"));
    EXPECT_EQ(saved.readString(u"Panel2", u"Align"), QStringLiteral("3"));
    EXPECT_EQ(saved.readString(u"Panel3", u"Has Splitter"), QStringLiteral("0"));
    // A panel without a splitter leaves out the Splitter Align key altogether; it does not write
    // it empty.
    EXPECT_FALSE(saved.valueExists(u"Panel3", u"Splitter Align"));
    EXPECT_EQ(saved.readString(u"Panel4", u"Has Splitter"), QStringLiteral("0"));
    EXPECT_EQ(saved.readString(u"Panel5", u"Has Splitter"), QStringLiteral("1"));
    EXPECT_EQ(saved.readString(u"Panel5", u"Splitter Align"), QStringLiteral("1"));
    EXPECT_EQ(saved.readString(u"Panel5", u"Align"), QStringLiteral("5"));
    // Left to right inside panel 1: window 1, the splitter, the rest.
    EXPECT_EQ(form->panel(2)->geometry(), QRect(0, 0, 511, 768));
    // Panel 1 is 1024 wide: (1024 − 2) / 2 = 511 columns for the left part, with the bar at
    // columns 511 and 512.
    EXPECT_EQ(form->splitter(2)->geometry(), QRect(511, 0, 2, 768));
}

TEST_F(DesignerTest, UndoGivesBackLayoutNumbersAndTheSplitWindowsSettings)
{
    auto form = newForm(1280, 1024, 2);
    // Pattern 2 at this size: panel 1 shows window 1, panel 2 holds panel 3 (window 2) beside
    // panel 4 (window 3). The marked record lets the test follow window 2's settings through the
    // split and the undo by their Speed value.
    form->panel(3)->setWindowRec(markedRecord(11)); // window 2
    form->SelectPanel(form->panel(3));
    const TemplateLayout before = form->currentLayout();
    const QList<Leaf> leavesBefore = leaves(*form);

    // Splitting panel 3 moves its record to the first child, panel 5, and leaves panel 3 with
    // none. Panel 6 gets the new window 4 and is selected, so the Action2Execute below splits
    // window 4.
    form->Action1Execute(); // window 2 → 2 (panel 5) and 4 (panel 6)
    EXPECT_EQ(form->panel(5)->ShowId(), 2);
    ASSERT_NE(form->panel(5)->WindowRec(), nullptr);
    EXPECT_EQ(form->panel(5)->WindowRec()->Speed, 11);
    EXPECT_EQ(form->panel(3)->WindowRec(), nullptr);
    form->panel(6)->setWindowRec(markedRecord(22));
    form->Action2Execute(); // window 4 → 4 (panel 7) and 5 (panel 8)
    form->panel(8)->setWindowRec(markedRecord(33));
    EXPECT_EQ(form->NextWindowNo(), 6);
    EXPECT_EQ(form->NextPanelNo(), 9);
    // Cleared here so the check below proves that undo itself marks the form as modified.
    form->setModified(false);

    // The first undo removes the last split, panels 7 and 8 with window 5 and its record. Panel 6
    // shows window 4 again, with the record it had before that split, and becomes selected.
    form->Action3Execute();
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(form->SelectedPanel(), form->panel(6));
    ASSERT_NE(form->panel(6)->WindowRec(), nullptr);
    EXPECT_EQ(form->panel(6)->WindowRec()->Speed, 22);
    EXPECT_EQ(form->panel(6)->numberLabel()->text(), QStringLiteral("窗口4[视频模式]"));
    EXPECT_TRUE(form->action(3)->isEnabled());
    form->Action3Execute();
    EXPECT_FALSE(form->action(3)->isEnabled());

    // The second undo empties the history. The numbers fall back to 5 and 4, so a later split
    // reuses them, and the objects the split made are deleted, not just hidden.
    EXPECT_EQ(form->currentLayout(), before);
    EXPECT_EQ(form->NextPanelNo(), 5);
    EXPECT_EQ(form->NextWindowNo(), 4);
    EXPECT_EQ(form->panel(5), nullptr);
    EXPECT_EQ(form->splitter(6), nullptr);
    EXPECT_EQ(form->findChildren<TSplitterBar*>().size(), 2);
    const QList<Leaf> leavesAfter = leaves(*form);
    ASSERT_EQ(leavesAfter.size(), leavesBefore.size());
    for (qsizetype i = 0; i < leavesAfter.size(); ++i) {
        EXPECT_EQ(leavesAfter[i].window, leavesBefore[i].window);
        EXPECT_EQ(leavesAfter[i].rect, leavesBefore[i].rect);
    }
    // The split window has its settings back; the new window's are gone.
    EXPECT_EQ(form->SelectedPanel(), form->panel(3));
    ASSERT_NE(form->panel(3)->WindowRec(), nullptr);
    EXPECT_EQ(form->panel(3)->WindowRec()->Speed, 11);
    EXPECT_EQ(form->panel(3)->numberLabel()->text(), QStringLiteral("窗口2[视频模式]"));

    // Nothing left to undo, nothing selected to split: nothing happens.
    form->Action3Execute();
    EXPECT_EQ(form->currentLayout(), before);
}

TEST_F(DesignerTest, SaveAndReopenGiveTheSameTree)
{
    // Pattern 3, then panel 5 (window 4) split again, gives a tree two levels deep for the round
    // trip.
    auto form = newForm(1024, 768, 3, QStringLiteral("round"));
    form->SelectPanel(form->panel(5));
    form->Action1Execute();
    // Window 1 is the 41-pixel top strip; dragging its bar 100 pixels down makes it 141 high.
    form->splitter(2)->dragBy(100); // window 1 grows to 141
    for (const Leaf& leaf : leaves(*form)) {
        WindowRecPtr rec = markedRecord(leaf.window);
        // The record's speed marks its window so it can be recognised after reopening. The
        // rectangle set here is a dummy: the saved Rectangle comes from the panel's place, as the
        // loop below checks.
        rec->Rect = {1, 2, 3, 4}; // written from the panel, not from here
        form->panel(leaf.panel)->setWindowRec(std::move(rec));
    }
    // The spaces around the group name are there to show that the saved or reopened name comes
    // back trimmed.
    form->setSyncGroup(QStringLiteral(" 大厅墙 "));
    EXPECT_TRUE(form->Modified());
    ASSERT_TRUE(form->SaveModel());

    TModelForm reopened(settings);
    QString error;
    ASSERT_TRUE(reopened.LoadTemplate(modelPath(QStringLiteral("round")), &error))
        << error.toStdString();
    EXPECT_EQ(reopened.windowTitle(), QStringLiteral("round"));
    EXPECT_FALSE(reopened.Modified());
    EXPECT_FALSE(reopened.action(3)->isEnabled());
    EXPECT_EQ(reopened.screenSize(), QSize(1024, 768));
    EXPECT_EQ(reopened.syncGroup(), QStringLiteral("大厅墙"));
    EXPECT_EQ(reopened.currentLayout(), form->currentLayout());
    EXPECT_EQ(reopened.NextPanelNo(), form->NextPanelNo());
    EXPECT_EQ(reopened.NextWindowNo(), form->NextWindowNo());
    // After loading, the last panel is the selected one, the same as after newForm.
    EXPECT_EQ(reopened.SelectedPanel(), reopened.panel(reopened.NextPanelNo() - 1));
    const QList<Leaf> original = leaves(*form);
    const QList<Leaf> read = leaves(reopened);
    ASSERT_EQ(read.size(), original.size());
    const ProfileFile saved(modelPath(QStringLiteral("round")));
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].panel, original[i].panel);
        EXPECT_EQ(read[i].window, original[i].window);
        EXPECT_EQ(read[i].rect, original[i].rect);
        const TMyPanel* panel = reopened.panel(read[i].panel);
        ASSERT_NE(panel->WindowRec(), nullptr);
        EXPECT_EQ(panel->WindowRec()->Speed, read[i].window);
        EXPECT_EQ(panel->numberLabel()->text(),
                  QStringLiteral("窗口%1[视频模式]").arg(read[i].window));
        const QRect r = read[i].rect;
        // Saved as left,top,right,bottom, where right is left plus width. For example, window 1 at
        // QRect(0, 0, 1024, 141) is written as "0,0,1024,141".
        EXPECT_EQ(saved.readString(QStringLiteral("Window%1").arg(read[i].window), u"Rectangle"),
                  QStringLiteral("%1,%2,%3,%4")
                      .arg(r.left())
                      .arg(r.top())
                      .arg(r.left() + r.width())
                      .arg(r.top() + r.height()));
    }
    EXPECT_EQ(read[0].rect, QRect(0, 0, 1024, 141));
    expectTiled(reopened, "reopened");
}

TEST_F(DesignerTest, SplitterDragKeepsThirtyPixelsOrCloses)
{
    auto form = newForm(800, 600, 0);
    TSplitterBar* bar = form->splitter(2);
    TMyPanel* top = form->panel(1);
    ASSERT_EQ(top->height(), 299) << "the upper half";
    // 299 − 199 leaves the top panel 100 high. The bar moves with it, and panel 2 fills rows 102
    // to 599: 600 − 102 = 498.
    bar->dragBy(-199);
    EXPECT_EQ(top->height(), 100);
    EXPECT_EQ(bar->geometry().top(), 100);
    EXPECT_EQ(form->panel(2)->geometry(), QRect(0, 102, 800, 498));
    // sizeAfterDrag only predicts the size and moves nothing. 100 − 69 = 31 and 100 − 70 = 30 are
    // kept, but 100 − 71 = 29 falls under the 30-pixel minimum, and the panel closes to 0.
    EXPECT_EQ(bar->sizeAfterDrag(-69), 31);
    EXPECT_EQ(bar->sizeAfterDrag(-70), 30);
    EXPECT_EQ(bar->sizeAfterDrag(-71), 0) << "below 30 pixels the panel closes";
    // The rest keeps 30 pixels too: 600 - 2 - 30.
    EXPECT_EQ(bar->sizeAfterDrag(5000), 568);
    // 100 − 80 = 20 is under 30, so the top panel closes. The form still tiles, because a
    // zero-sized part adds no area.
    bar->dragBy(-80);
    EXPECT_EQ(top->height(), 0);
    EXPECT_EQ(bar->geometry().top(), 0);
    expectTiled(*form, "closed");

    // With the mouse: a hatched line follows it, the sizes change on release.
    form->show();
    form->setModified(false);
    auto send = [&](QEvent::Type type, int dy, Qt::MouseButtons buttons) {
        // The local point stays on the 2-pixel bar; the move shows only in the global position,
        // offset by dy. The form has to be shown first, so that mapToGlobal gives real screen
        // positions.
        const QPointF local(400, 1);
        QMouseEvent event(type, local, bar->mapToGlobal(local) + QPointF(0, dy),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    send(QEvent::MouseMove, 60, Qt::LeftButton);
    const QWidget* line = form->findChild<QWidget*>(QStringLiteral("DragLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // The bar is at row 0, so a 60-pixel move puts the line at row 60. The line is as wide as the
    // bar's panel and as thick as the bar.
    EXPECT_EQ(line->geometry(), QRect(0, 60, 800, 2));
    EXPECT_EQ(top->height(), 0) << "nothing moves before the release";
    send(QEvent::MouseButtonRelease, 60, Qt::NoButton);
    EXPECT_EQ(top->height(), 60);
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("DragLine")), nullptr);
    EXPECT_TRUE(form->Modified());

    // Bottom and left splitters resize the panel below and to the left.
    auto three = newForm(800, 600, 3);
    // Pattern 3 at 800×600: splitter 3 sits on the 41-pixel bottom strip (panel 2). Dragging it up
    // by 50 makes the strip 91 high, and the strip's top becomes 509.
    three->splitter(3)->dragBy(-50);
    EXPECT_EQ(three->panel(2)->height(), 91);
    EXPECT_EQ(three->panel(2)->geometry().top(), 600 - 91);
    // Panel 4 is the left middle window, (800 − 2) / 2 = 399 wide. A drag to the right grows it by
    // the distance dragged.
    three->splitter(4)->dragBy(15);
    EXPECT_EQ(three->panel(4)->width(), 399 + 15);
    expectTiled(*three, "pattern 3 after drags");
}

// The same splits, made and dragged with the mouse at 100 % and at 50 %,
// write the same file: the template's own pixels. At 50 % each part is shown
// at half its size, and the mouse finds the window under it.
TEST_F(DesignerTest, AtHalfSizeSplitsAndDragsWriteTheSameRectangles)
{
    QByteArray written[2];
    WindowRect dialogRect[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto form = newForm(1920, 1080, 0, QStringLiteral("same"));
        // Pass 0 runs at 100 % and pass 1 at 50 %. Everything after this line goes through shown
        // pixels, so both passes should write identical files.
        const double zoom = i == 0 ? 1.0 : 0.5;
        if (i == 1)
            form->setZoom(TModelForm::Zoom::Half);
        ASSERT_EQ(form->zoomFactor(), zoom);
        EXPECT_EQ(form->size(), QSize(1920, 1080) * zoom);
        EXPECT_EQ(form->screenSize(), QSize(1920, 1080));
        form->show();
        auto mouse = [](QWidget* target, QEvent::Type type, QPointF local, QPointF moved = {}) {
            QMouseEvent event(type, local, target->mapToGlobal(local) + moved,
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        // Window 2 is selected by a click where it is shown.
        form->SelectPanel(form->panel(1));
        // (960, 600) is inside window 2, the lower half, in template pixels; it is scaled to where
        // that point is shown. childAt may return a child of the panel, such as its caption, and
        // the press on it must still select panel 2.
        const QPoint shownAt = (QPointF(960, 600) * zoom).toPoint();
        QWidget* hit = form->childAt(shownAt);
        ASSERT_NE(hit, nullptr);
        mouse(hit, QEvent::MouseButtonPress, hit->mapFrom(form.get(), shownAt));
        ASSERT_EQ(form->SelectedPanel(), form->panel(2));
        form->Action2Execute(); // window 2 | window 3
        form->Action1Execute(); // window 3 over window 4
        // Both splitters dragged by the mouse: 200 and 300 template pixels.
        const std::pair<int, QPointF> drags[] = {{2, QPointF(0, 200)}, {3, QPointF(300, 0)}};
        for (const auto& [number, shift] : drags) {
            TSplitterBar* bar = form->splitter(number);
            ASSERT_NE(bar, nullptr);
            const QPointF middle = QRectF(bar->rect()).center();
            mouse(bar, QEvent::MouseButtonPress, middle);
            // The mouse moves by the template distance times the zoom, so at 50 % a 100-pixel move
            // of the mouse stands for 200 template pixels.
            mouse(bar, QEvent::MouseMove, middle, shift * zoom);
            mouse(bar, QEvent::MouseButtonRelease, middle, shift * zoom);
        }
        expectTiled(*form, "after the drags");
        // Shown at the zoom: each window at its scaled rectangle, give or
        // take the pixel that rounding moves an edge.
        for (const Leaf& leaf : leaves(*form)) {
            const QRect shown = onScreen(*form, form->panel(leaf.panel));
            const QRect wanted(leaf.rect.topLeft() * zoom, leaf.rect.size() * zoom);
            const QPoint moved = shown.topLeft() - wanted.topLeft();
            const QSize grown = shown.size() - wanted.size();
            // Rounding at 50 % can shift an edge by a pixel, so the combined horizontal and
            // vertical error of the corner, and of the size, may be up to 2.
            EXPECT_LE(std::abs(moved.x()) + std::abs(moved.y()), 2) << leaf.panel;
            EXPECT_LE(std::abs(grown.width()) + std::abs(grown.height()), 2) << leaf.panel;
        }
        // The properties dialog gets the window in template pixels.
        form->EditWindowProperties(form->panel(4), [&](WINDOW_REC* rec) {
            dialogRect[i] = rec->Rect;
            return false;
        });
        const QString path = folder.filePath(QStringLiteral("zoom%1.mb").arg(i));
        ASSERT_TRUE(form->SaveTemplate(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written[i] = file.readAll();
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(dialogRect[0], dialogRect[1]);
    const ProfileFile saved(folder.filePath(QStringLiteral("zoom0.mb")));
    EXPECT_EQ(saved.readString(u"Common", u"Width"), QStringLiteral("1920"));
    // Splitter 2 dragged 200 down: window 1 is 539 + 200 = 739 high.
    EXPECT_EQ(saved.readString(u"Panel1", u"Rectangle"), QStringLiteral("0,0,1920,739"));
    // Panel 3 is stored relative to its holder, panel 2: 959 + 300 = 1259 wide, and 1080 − 741 =
    // 339 high.
    EXPECT_EQ(saved.readString(u"Panel3", u"Rectangle"), QStringLiteral("0,0,1259,339"));
}

TEST_F(DesignerTest, FileWrittenWithTheOuterSizeFillsTheScreen)
{
    // Written where the window's frame took part of the screen: the client
    // panel covers less than Width × Height.
    QFile file(modelPath(QStringLiteral("old")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The panels reach only to column 790 and row 539, although the file says 800×600.
    file.write("[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=2\r\nPanels Number=2\r\n"
               "[Panel1]\r\nRectangle=0,0,185,539\r\nParent=ModelForm\r\nAlign=3\r\nShowId=1\r\n"
               "Has Splitter=1\r\nSplitter Align=3\r\n"
               "[Panel2]\r\nRectangle=187,0,603,539\r\nParent=ModelForm\r\nAlign=5\r\nShowId=2\r\n"
               "Has Splitter=0\r\n");
    file.close();
    TModelForm form(settings);
    QString error;
    ASSERT_TRUE(form.LoadTemplate(file.fileName(), &error)) << error.toStdString();
    // Loading stretches the layout to the stated size: both panels get the full 600 rows, panel 1
    // keeps its 185 columns, and panel 2 takes the remaining 800 − 187 = 613.
    EXPECT_EQ(form.panel(1)->geometry(), QRect(0, 0, 185, 600));
    EXPECT_EQ(form.panel(2)->geometry(), QRect(187, 0, 613, 600));
    expectTiled(form, "old file");
    // Windows that were never set come back as text windows.
    ASSERT_NE(form.panel(2)->WindowRec(), nullptr);
    // The file has no Window sections, so each window gets a default record in text mode with Loop
    // on.
    EXPECT_EQ(form.panel(2)->WindowRec()->Mode, pmText);
    EXPECT_TRUE(form.panel(2)->WindowRec()->Loop);
}

TEST_F(DesignerTest, BrokenFilesAreRefusedAndChangeNothing)
{
    auto form = newForm(640, 480, 0, QStringLiteral("kept"));
    const TemplateLayout kept = form->currentLayout();
    struct Case {
        const char* content;
        const char* reason;
    };
    // Each case pairs a file with a piece of text its error must contain. An empty reason matches
    // any error, so the bad-font case only needs some message.
    const Case cases[] = {
        {"[Common]\r\nWindows Number=1\r\nPanels Number=1\r\n[Panel1]\r\nRectangle=0,0,x,1\r\n"
         "ShowId=1\r\nAlign=5\r\n",
         "x"},
        {"[Common]\r\nWindows Number=0\r\nPanels Number=0\r\n", "没有任何面板"},
        {"[Common]\r\nWindows Number=1\r\nPanels Number=1\r\n[Panel1]\r\nRectangle=0,0,1,1\r\n"
         "ShowId=1\r\n[Window1]\r\nFont=bad\r\n",
         ""},
        {"[Common]\r\nWidth=20000\r\nWindows Number=1\r\nPanels Number=1\r\n[Panel1]\r\n"
         "ShowId=1\r\nAlign=5\r\n",
         "20000×600"},
    };
    for (const Case& c : cases) {
        QFile file(modelPath(QStringLiteral("broken")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        QString error;
        EXPECT_FALSE(form->LoadTemplate(file.fileName(), &error)) << c.content;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        // A refused file leaves the form as it was: the same layout and the same title.
        EXPECT_EQ(form->currentLayout(), kept);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("kept"));
    }
    QString error;
    EXPECT_FALSE(form->LoadTemplate(modelPath(QStringLiteral("missing")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("不存在")));
}

TEST_F(DesignerTest, MenusCarryEveryActionWithItsTexts)
{
    auto form = newForm(800, 600, 4);
    // The form adds one menu to the main window's menu bar, in group 1.
    const QList<MenuGroup> merged = form->mergedMenus();
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].group, 1);
    EXPECT_EQ(merged[0].menu->title(), QStringLiteral("模板"));

    struct Item {
        const char* caption;
        const char* hint;
    };
    auto itemsOf = [](const QMenu* menu) {
        QList<QPair<QString, QString>> items;
        for (const QAction* a : menu->actions())
            items.append({a->isSeparator() ? QStringLiteral("-") : a->text(), a->statusTip()});
        return items;
    };
    const QList<QPair<QString, QString>> menu = itemsOf(merged[0].menu);
    const QList<QPair<QString, QString>> expected = {
        {"横向拆分", "将模板某一选定的播放窗口横向拆分"},
        {"纵向拆分", "将模板某一选定的播放窗口纵向拆分"},
        {"撤销拆分", "撤销上一次拆分的操作"},
        {"-", ""},
        {"属性", "编辑修改选定模板播放窗口的属性"},
        {"预览", "预览选定模板窗口的播放效果"},
        {"整体预览", "预览模板的整体播放效果"},
        {"-", ""},
        {"同步组...", "播放这个模板的终端在同一时刻开始，逐帧同步播放（拼接屏）"},
        {"-", ""},
        {"显示比例", ""},
    };
    EXPECT_EQ(menu, expected);
    // The popup has the first six entries (split, split, undo, separator, properties, preview) and
    // then the separator and the zoom submenu. It leaves out the overall preview and the
    // sync-group entry with its separator.
    EXPECT_EQ(itemsOf(form->popupMenu()), expected.mid(0, 6) + expected.mid(9));
    QStringList zooms;
    // The zoom choices are the submenu of the last entry in the merged menu.
    for (const QAction* zoom : merged[0].menu->actions().last()->menu()->actions())
        zooms << zoom->text();
    EXPECT_EQ(zooms, (QStringList{"适合窗口", "100%", "50%", "25%"}));
    EXPECT_EQ(form->action(3)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));

    // The popup follows the history when it opens.
    form->Action1Execute();
    form->action(3)->setEnabled(false);
    // Opening the popup sets the undo action's state again from the split history, overriding
    // whatever was set by hand before.
    emit form->popupMenu()->aboutToShow();
    EXPECT_TRUE(form->action(3)->isEnabled());
    form->Action3Execute();
    form->action(3)->setEnabled(true);
    emit form->popupMenu()->aboutToShow();
    EXPECT_FALSE(form->action(3)->isEnabled());
}

TEST_F(DesignerTest, PressingAPanelSelectsIt)
{
    auto form = newForm(800, 600, 1);
    form->show();
    TMyPanel* left = form->panel(1);
    TMyPanel* right = form->panel(2);
    ASSERT_TRUE(right->selected());
    // A right-button press selects the panel too; the panel on the right starts selected because
    // it was made last.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), left->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(left, &press);
    EXPECT_EQ(form->SelectedPanel(), left);
    EXPECT_TRUE(left->selected());
    EXPECT_FALSE(right->selected());
    // The selected panel is drawn in the palette's Highlight colour and the others in its Button
    // colour.
    EXPECT_EQ(left->palette().color(QPalette::Window),
              left->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(right->palette().color(QPalette::Window),
              right->palette().color(QPalette::Active, QPalette::Button));
}

TEST_F(DesignerTest, PreviewFollowsTheSelectedWindowAndOpensItsForm)
{
    auto form = newForm(800, 600, 0);
    TMyPanel* panel = form->panel(2);
    form->SelectPanel(panel);
    // Action 5 is the preview of the selected window. A window with no settings has nothing to
    // show, so it is disabled.
    EXPECT_FALSE(form->action(5)->isEnabled()) << "a window never set has nothing to preview";
    ASSERT_TRUE(form->EditWindowProperties(panel, [](WINDOW_REC* rec) {
        rec->Mode = pmText;
        rec->Sources = {QStringLiteral("[T]预览")};
        return true;
    }));
    // Re-evaluated on selection only.
    EXPECT_FALSE(form->action(5)->isEnabled());
    // Selecting the same panel again is what updates the preview action; editing the properties
    // alone does not.
    form->SelectPanel(panel);
    ASSERT_TRUE(form->action(5)->isEnabled());

    // The preview opens as a new top-level window. Comparing the lists before and after finds it,
    // and the name picks out the text-mode form.
    const QWidgetList before = QApplication::topLevelWidgets();
    form->action(5)->trigger();
    QWidget* preview = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!before.contains(widget) && widget->objectName() == QStringLiteral("PlaytxtForm"))
            preview = widget;
    ASSERT_NE(preview, nullptr);
    // The preview shows the window where it lies on the template's screen.
    EXPECT_EQ(panel->WindowRec()->Rect, panel->absRect());
    EXPECT_EQ(preview->size(), QSize(panel->absRect().width(), panel->absRect().height()));
    preview->close();
}

TEST_F(DesignerTest, PropertiesChangeTheWindowOnlyOnOk)
{
    auto form = newForm(800, 600, 0);
    form->setModified(false);
    TMyPanel* panel = form->panel(2);
    // The callback stands in for the dialog, and returning false is Cancel: a window that had no
    // settings keeps none, and the form stays unmodified.
    EXPECT_FALSE(form->EditWindowProperties(panel, [](WINDOW_REC* rec) {
        rec->Mode = pmClock;
        return false;
    }));
    EXPECT_EQ(panel->WindowRec(), nullptr);
    EXPECT_FALSE(form->Modified());

    WindowRect seen;
    EXPECT_TRUE(form->EditWindowProperties(panel, [&seen](WINDOW_REC* rec) {
        seen = rec->Rect;
        rec->Mode = pmClock;
        return true;
    }));
    // The dialog gets the lower half as left, top, right, bottom: rows 301 to 600 on the 800-wide
    // screen.
    EXPECT_EQ(seen, (WindowRect{0, 301, 800, 600}));
    ASSERT_NE(panel->WindowRec(), nullptr);
    EXPECT_EQ(panel->WindowRec()->Mode, pmClock);
    EXPECT_EQ(panel->numberLabel()->text(), QStringLiteral("窗口2[时钟模式]"));
    EXPECT_TRUE(form->Modified());

    // Cancel after a change in the dialog keeps the settings as they were.
    EXPECT_FALSE(form->EditWindowProperties(panel, [](WINDOW_REC* rec) {
        // The callback changes the copy it is given, but Cancel throws that copy away, so the
        // saved mode stays the clock.
        rec->Mode = pmHtml;
        return false;
    }));
    EXPECT_EQ(panel->WindowRec()->Mode, pmClock);
    // A panel that holds others has no settings to edit.
    form->Action1Execute();
    // Panel 2 was selected, so the split turned it into a holder, and editing a holder is refused.
    EXPECT_FALSE(form->EditWindowProperties(panel, [](WINDOW_REC*) { return true; }));
}

TEST_F(DesignerTest, DoubleClickOnAPlayWindowOpensItsProperties)
{
    auto form = newForm(800, 600, 2);
    TMyPanel* window = form->panel(4); // window 3, beside window 2 under window 1
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->ShowId(), 0);
    auto doubleClick = [](TMyPanel* panel) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5),
                          panel->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    };

    QString shownFor;
    // The hook runs when a dialog opens. It notes which dialog it was and rejects it, so the modal
    // dialog closes and doubleClick returns.
    whenDialogShows([&shownFor](QWidget* dialog) {
        auto* properties = qobject_cast<TPropForm*>(dialog);
        shownFor = properties ? properties->windowTitle() : QStringLiteral("another dialog");
        // Rejecting is the same as Cancel, so the window still has no settings afterwards.
        static_cast<QDialog*>(dialog)->reject();
    });
    doubleClick(window);
    EXPECT_EQ(shownFor, QStringLiteral("播放窗口属性设置"));
    EXPECT_EQ(form->SelectedPanel(), window);
    EXPECT_EQ(window->WindowRec(), nullptr); // cancelled: still without settings

    // A panel that only holds others has no properties: nothing opens.
    TMyPanel* holder = nullptr;
    for (TMyPanel* each : form->findChildren<TMyPanel*>())
        if (each->ShowId() == 0)
            holder = each;
    ASSERT_NE(holder, nullptr);
    // Pattern 2 has one holder, panel 2. Double-clicking it opens no dialog and keeps the earlier
    // selection.
    doubleClick(holder);
    // No modal widget is open, so the double-click opened no dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form->SelectedPanel(), window);
}

} // namespace
} // namespace quorvel::test

/*
 * Designs one screen template: its play windows are TMyPanel widgets nested in AlignLayout
 * containers, with TSplitterBar bars between split parts. Patterns, splits and loads create panels
 * and splitters under "Panel<n>"/"Splitter<n>" names drawn from m_nextPanelNo, and play windows
 * get show ids from m_nextWindowNo. Undo, saving and reloading find parts by those names, so the
 * counters and names must stay in step. Geometry is kept in template pixels and scaled for display
 * by the chosen zoom. Saving walks the panels by number into a TemplateLayout and writes it with
 * each window's settings to a profile file. Overall preview launches the terminal program on a
 * saved copy.
 */
#include "console/designer/tmodelform.h"

#include "console/common/prompts.h"
#include "console/designer/alignlayout.h"
#include "model/templatenames.h"
#include "console/designer/tmypanel.h"
#include "console/designer/tpropform.h"
#include "console/preview/previewwindow.h"
#include "console/designer/tsplitterbar.h"
#include "core/profilefile.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <cmath>

namespace quorvel {
namespace {

// One action's caption and status tip, kept untranslated until createActions passes them through
// tr.
struct ActionText {
    const char* caption;
    const char* hint;
};

// Entry 0 is unused, so action number n reads entry n. The strings are marked for translation
// under the TModelForm context that tr uses.
constexpr ActionText actionTexts[] = {
    {"", ""},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "横向拆分"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "将模板某一选定的播放窗口横向拆分")},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "纵向拆分"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "将模板某一选定的播放窗口纵向拆分")},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "撤销拆分"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "撤销上一次拆分的操作")},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "属性"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "编辑修改选定模板播放窗口的属性")},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "预览"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "预览选定模板窗口的播放效果")},
    {QT_TRANSLATE_NOOP("quorvel::TModelForm", "整体预览"),
     QT_TRANSLATE_NOOP("quorvel::TModelForm", "预览模板的整体播放效果")},
};

QString panelName(int number) { return QStringLiteral("Panel%1").arg(number); }
QString splitterName(int number) { return QStringLiteral("Splitter%1").arg(number); }

// The number in a "Panel<n>" name, 0 for anything else (the screen).
int panelNumber(const QWidget* widget)
{
    if (!qobject_cast<const TMyPanel*>(widget))
        return 0;
    // "Panel" is five characters long, so mid(5) leaves the digits: "Panel12" gives 12. The form
    // itself gives 0, which saved layouts use for "no parent panel".
    return widget->objectName().mid(5).toInt();
}

} // namespace

TModelForm::TModelForm(const ConsoleSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(ScreenName);
    // The form is deleted as soon as a close is accepted.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(untitledName());
    setAutoFillBackground(true);
    AlignLayout::setShownZoom(this, 1.0);
    // The form is its own top container. Panels created with `this` as container go into this
    // layout.
    new AlignLayout(this);
    createActions();
    // The screen size is set after createActions because applyZoom ticks the action for the
    // current zoom in m_zoomActions.
    setScreenSize(800, 600);
}

TModelForm::~TModelForm() = default;

void TModelForm::createActions()
{
    // Numbers 1 to 6 keep m_actions indices, object names "Action<n>" and the Action<n>Execute
    // handlers in step.
    for (int number = 1; number <= 6; ++number) {
        auto* action = new QAction(tr(actionTexts[number].caption), this);
        action->setObjectName(QStringLiteral("Action%1").arg(number));
        action->setStatusTip(tr(actionTexts[number].hint));
        m_actions[number] = action;
    }
    m_actions[3]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Undo starts disabled. updateUndoAction enables it once a split is recorded.
    m_actions[3]->setEnabled(false);
    // "预览" follows the selected window: available when it has settings.
    m_actions[5]->setEnabled(false);

    connect(m_actions[1], &QAction::triggered, this, &TModelForm::Action1Execute);
    connect(m_actions[2], &QAction::triggered, this, &TModelForm::Action2Execute);
    connect(m_actions[3], &QAction::triggered, this, &TModelForm::Action3Execute);
    connect(m_actions[4], &QAction::triggered, this, &TModelForm::Action4Execute);
    connect(m_actions[5], &QAction::triggered, this, &TModelForm::Action5Execute);
    // A lambda is used because the checked flag of triggered does not match OverallPreview's pid
    // pointer.
    connect(m_actions[6], &QAction::triggered, this, [this] { OverallPreview(); });

    m_templateMenu = new QMenu(tr("模板"), this);
    m_templateMenu->setObjectName(QStringLiteral("Template1"));
    m_templateMenu->addAction(m_actions[1]);
    m_templateMenu->addAction(m_actions[2]);
    m_templateMenu->addAction(m_actions[3]);
    m_templateMenu->addSeparator();
    m_templateMenu->addAction(m_actions[4]);
    m_templateMenu->addAction(m_actions[5]);
    m_templateMenu->addAction(m_actions[6]);
    m_templateMenu->addSeparator();
    auto* syncGroupAction = new QAction(tr("同步组..."), this);
    syncGroupAction->setObjectName(QStringLiteral("SyncGroup"));
    syncGroupAction->setStatusTip(tr("播放这个模板的终端在同一时刻开始，逐帧同步播放（拼接屏）"));
    connect(syncGroupAction, &QAction::triggered, this, &TModelForm::editSyncGroup);
    m_templateMenu->addAction(syncGroupAction);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(m_actions[1]);
    PopupMenu1->addAction(m_actions[2]);
    PopupMenu1->addAction(m_actions[3]);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(m_actions[4]);
    PopupMenu1->addAction(m_actions[5]);
    // The popup omits the overall preview and sync group actions. Refreshing undo as it opens
    // keeps it in line with the split history.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TModelForm::updateUndoAction);

    // The zoom, in both menus, after a separator.
    struct ZoomChoice {
        Zoom zoom;
        const char* name;
        const char* caption;
    };
    constexpr ZoomChoice zoomChoices[] = {{Zoom::Fit, "ZoomFit", QT_TR_NOOP("适合窗口")},
                                          {Zoom::Full, "Zoom100", "100%"},
                                          {Zoom::Half, "Zoom50", "50%"},
                                          {Zoom::Quarter, "Zoom25", "25%"}};
    // An action group is exclusive by default, so only one zoom is ticked. One zoomMenu is shared
    // by the template menu and the popup.
    auto* zoomGroup = new QActionGroup(this);
    auto* zoomMenu = new QMenu(tr("显示比例"), this);
    zoomMenu->setObjectName(QStringLiteral("ZoomMenu"));
    for (const ZoomChoice& choice : zoomChoices) {
        auto* action = new QAction(tr(choice.caption), zoomGroup);
        action->setObjectName(QString::fromLatin1(choice.name));
        action->setCheckable(true);
        action->setStatusTip(choice.zoom == Zoom::Fit
                                 ? tr("将整个模板缩放到窗口内显示")
                                 : tr("按%1的比例显示模板").arg(action->text()));
        connect(action, &QAction::triggered, this, [this, zoom = choice.zoom] { setZoom(zoom); });
        zoomMenu->addAction(action);
        // The array is indexed by the Zoom value so that applyZoom and zoomAction can find the
        // action for a zoom directly.
        m_zoomActions[int(choice.zoom)] = action;
    }
    m_zoomActions[int(m_zoom)]->setChecked(true);
    m_templateMenu->addSeparator();
    m_templateMenu->addMenu(zoomMenu);
    PopupMenu1->addSeparator();
    PopupMenu1->addMenu(zoomMenu);
}

QAction* TModelForm::zoomAction(Zoom zoom) const { return m_zoomActions[int(zoom)]; }

QList<MenuGroup> TModelForm::mergedMenus() const { return {{1, m_templateMenu}}; }

QAction* TModelForm::action(int number) const
{
    // Numbers outside 1 to 6, including 0, give nullptr instead of reading past the array.
    return number >= 1 && number <= 6 ? m_actions[number] : nullptr;
}

void TModelForm::setModified(bool modified)
{
    m_modified = modified;
    // A new change forgets an earlier "may close" answer, so the next close asks again.
    if (modified)
        m_closeAnswered = false;
}

void TModelForm::updateUndoAction() { m_actions[3]->setEnabled(!m_splitHistory.isEmpty()); }

// ---------------------------------------------------------------------------
// The screen and its frame

void TModelForm::setScreenSize(int width, int height)
{
    // Each side is clamped to at least 1 pixel, which keeps the ratios in fitFactor finite.
    m_screenSize = QSize(std::max(1, width), std::max(1, height));
    // The logical geometry stays in template pixels. Only the shown size follows the zoom.
    AlignLayout::setLogicalGeometry(this, QRect(QPoint(0, 0), m_screenSize));
    applyZoom();
}

void TModelForm::setZoom(Zoom zoom)
{
    // Once the operator picks a zoom, chooseDefaultZoom no longer overrides it.
    m_zoomChosen = true;
    m_zoom = zoom;
    applyZoom();
}

double TModelForm::fitFactor() const
{
    // Outside an MDI child area there is nothing to fit, so the factor is 1.
    const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
    const QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return 1.0;
    const QMargins margins = frame->contentsMargins();
    const QSize room = area->viewport()->size() -
                       QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (room.width() < 1 || room.height() < 1)
        return 1.0;
    // The smaller ratio fits both sides. A 1920×1080 screen in 960×700 of room gives min(0.5,
    // 0.648) = 0.5.
    return std::min(double(room.width()) / m_screenSize.width(),
                    double(room.height()) / m_screenSize.height());
}

void TModelForm::applyZoom()
{
    double factor = 1.0;
    switch (m_zoom) {
    case Zoom::Fit:
        factor = fitFactor();
        break;
    case Zoom::Full:
        factor = 1.0;
        break;
    case Zoom::Half:
        factor = 0.5;
        break;
    case Zoom::Quarter:
        factor = 0.25;
        break;
    }
    m_zoomFactor = factor;
    AlignLayout::setShownZoom(this, factor);
    // The shown size is the scaled screen, at least 1 pixel. For example, 800×600 at a quarter is
    // 200×150.
    setFixedSize(std::max(1, int(std::lround(m_screenSize.width() * factor))),
                 std::max(1, int(std::lround(m_screenSize.height() * factor))));
    // Panels are placed again for the new factor before the frame is resized around the form.
    if (AlignLayout* layout = AlignLayout::of(this))
        layout->realign();
    fitFrame();
    // The tick is synced here too, because chooseDefaultZoom changes m_zoom without going through
    // a menu action.
    if (QAction* checked = m_zoomActions[int(m_zoom)])
        checked->setChecked(true);
}

void TModelForm::chooseDefaultZoom()
{
    if (m_zoomChosen)
        return;
    // Fit is chosen only when the template is larger than the room. A template that fits is shown
    // at 100% instead of being enlarged.
    const Zoom wanted = fitFactor() < 1.0 ? Zoom::Fit : Zoom::Full;
    // There is nothing to redo when 100% is wanted and already set. A wanted Fit is always
    // reapplied, so it refits to the current room.
    if (wanted == m_zoom && wanted == Zoom::Full)
        return;
    m_zoom = wanted;
    applyZoom();
}

void TModelForm::watchChildArea()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    QWidget* viewport = area ? area->viewport() : nullptr;
    // The filter moves only when the viewport changes, for example after the form is placed in a
    // different child area.
    if (viewport == m_watchedArea)
        return;
    if (m_watchedArea)
        m_watchedArea->removeEventFilter(this);
    m_watchedArea = viewport;
    if (viewport)
        viewport->installEventFilter(this);
    chooseDefaultZoom();
}

bool TModelForm::eventFilter(QObject* watched, QEvent* event)
{
    // The child area grew or shrank (the frame maximised, resized): a
    // fitted template is fitted again, and one not yet chosen for may now
    // fit or not.
    if (watched == m_watchedArea && event->type() == QEvent::Resize) {
        if (!m_zoomChosen)
            chooseDefaultZoom();
        // The small tolerance skips reapplying when the room changed but the factor did not.
        if (m_zoom == Zoom::Fit && std::abs(fitFactor() - m_zoomFactor) > 1e-9)
            applyZoom();
    }
    return QWidget::eventFilter(watched, event);
}

void TModelForm::fitFrame()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame)
        return;
    // A fixed window with a close box only, whose client area is the screen.
    const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Flags are reset only when they differ, since setWindowFlags hides the frame and would make
    // it flicker on each resize.
    if (frame->windowFlags() != flags)
        frame->setWindowFlags(flags);
    const QMargins margins = frame->contentsMargins();
    // The frame is the form's shown size plus its own margins, so its client area is exactly the
    // scaled screen.
    frame->setFixedSize(width() + margins.left() + margins.right(),
                        height() + margins.top() + margins.bottom());
}

bool TModelForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // On entering a sub-window, the frame is sized to the form and moved to the area's corner.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            fitFrame();
            frame->move(0, 0);
        }
        watchChildArea();
        break;
    case QEvent::Show:
        watchChildArea();
        fitFrame();
        // The child area places a window as it is first shown; a template
        // window belongs at its corner, so it goes there right after.
        if (!m_placed) {
            m_placed = true;
            if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
                QTimer::singleShot(0, frame, [frame] { frame->move(0, 0); });
        }
        break;
    // Polish comes before the first show, so the frame already has its fixed size when it appears.
    case QEvent::Polish:
        fitFrame();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TModelForm::clearLayout()
{
    AlignLayout* layout = AlignLayout::of(this);
    // Each pass deletes the first remaining widget, which relies on a deleted widget leaving the
    // layout so that count falls. Nested panels go with their parent.
    while (layout->count() > 0)
        delete layout->widgetAt(0);
    m_selectedPanel = nullptr;
    m_splitHistory.clear();
    // Numbering restarts at 1, so a new pattern or load reuses Panel1, Splitter1 and so on.
    m_nextPanelNo = 1;
    m_nextWindowNo = 1;
    updateUndoAction();
}

TMyPanel* TModelForm::createPanel(QWidget* container, PanelAlign align, int number)
{
    auto* created = new TMyPanel(container);
    created->setObjectName(panelName(number));
    connect(created, &TMyPanel::pressed, this, &TModelForm::SelectPanel);
    // A double click on a play window opens its properties, as "属性" does.
    connect(created, &TMyPanel::doubleClicked, this, [this](TMyPanel* panel) {
        if (panel->ShowId() == 0)
            return;
        SelectPanel(panel);
        Action4Execute();
    });
    AlignLayout* layout = AlignLayout::of(container);
    // A splitter made just before its panel, with the same alignment, lies
    // beyond the panel: between it and the rest of the container.
    int index = layout->count();
    if (auto* last = qobject_cast<TSplitterBar*>(layout->widgetAt(index - 1));
        last && last->objectName() == splitterName(number) && last->align() == align)
        --index;
    layout->insertAligned(index, created, align);
    created->show();
    return created;
}

TSplitterBar* TModelForm::createSplitter(QWidget* container, PanelAlign align, int number)
{
    auto* created = new TSplitterBar(container, align);
    created->setObjectName(splitterName(number));
    // Dragging a bar changes the template, so the form is marked modified.
    connect(created, &TSplitterBar::resized, this, [this] { setModified(true); });
    AlignLayout::of(container)->addAligned(created, align);
    created->show();
    return created;
}

TMyPanel* TModelForm::panel(int number) const
{
    // findChild searches the whole tree, so panel numbers must be unique across all containers,
    // not just within one.
    return findChild<TMyPanel*>(panelName(number));
}

TSplitterBar* TModelForm::splitter(int number) const
{
    return findChild<TSplitterBar*>(splitterName(number));
}

TMyPanel* TModelForm::SelectedPanel() const { return m_selectedPanel; }

void TModelForm::SelectPanel(TMyPanel* selected)
{
    // One walk over the tree rather than a search by name per number.
    for (TMyPanel* each : findChildren<TMyPanel*>())
        if (each->selected())
            each->setSelected(false);
    m_selectedPanel = selected;
    if (selected)
        selected->setSelected(true);
    // Preview needs stored settings, so it is enabled only for a selected panel that has a
    // WindowRec.
    m_actions[5]->setEnabled(selected && selected->WindowRec());
}

// ---------------------------------------------------------------------------
// Patterns, splits and undo

void TModelForm::BuildPattern(int width, int height, int pattern, const QString& name)
{
    // A pattern replaces everything and restarts the counters and the undo history.
    clearLayout();
    setWindowTitle(name);
    setScreenSize(width, height);
    chooseDefaultZoom();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->move(0, 0);

    TMyPanel* last = nullptr;
    auto window = [&](QWidget* container, PanelAlign align) {
        // A play window gets the next show id. A holder keeps show id 0 and only contains split
        // parts.
        last = createPanel(container, align, m_nextPanelNo++);
        last->setShowId(m_nextWindowNo++);
        return last;
    };
    auto holder = [&](QWidget* container, PanelAlign align) {
        last = createPanel(container, align, m_nextPanelNo++);
        return last;
    };
    auto splitterHere = [&](QWidget* container, PanelAlign align) {
        // The splitter is not given its own number. It takes the number of the next panel, as
        // splits do.
        createSplitter(container, align, m_nextPanelNo);
    };
    // Two windows that share a space get half of it each, the splitter
    // between them, as a split does; the caption strips of pattern 3 keep
    // their height.
    auto halve = [](TMyPanel* first, PanelAlign align) {
        QWidget* container = first->parentWidget();
        AlignLayout* layout = AlignLayout::of(container);
        const QRect space = AlignLayout::logicalGeometry(container);
        const int across = align == PanelAlign::Left ? space.width() : space.height();
        // For a 600-pixel-high screen, the first window gets half of 600 minus the bar's
        // thickness, rounded down, and never a negative value.
        layout->setExtent(first, std::max(0, (across - TSplitterBar::Thickness) / 2));
    };

    // Patterns: 0 is two windows stacked, 1 is two side by side, 2 is one above and two below, 3
    // is top and bottom strips around a middle split in two, and any other value is one window.
    switch (pattern) {
    case 0:
        halve(window(this, PanelAlign::Top), PanelAlign::Top);
        splitterHere(this, PanelAlign::Top);
        window(this, PanelAlign::Client);
        break;
    case 1:
        splitterHere(this, PanelAlign::Left);
        halve(window(this, PanelAlign::Left), PanelAlign::Left);
        window(this, PanelAlign::Client);
        break;
    case 2: {
        halve(window(this, PanelAlign::Top), PanelAlign::Top);
        splitterHere(this, PanelAlign::Top);
        TMyPanel* below = holder(this, PanelAlign::Client);
        // The holder must be placed before splitting, so that halve reads its real logical size
        // instead of an empty one.
        AlignLayout::of(this)->realign();
        splitterHere(below, PanelAlign::Left);
        halve(window(below, PanelAlign::Left), PanelAlign::Left);
        window(below, PanelAlign::Client);
        break;
    }
    case 3: {
        window(this, PanelAlign::Top);
        splitterHere(this, PanelAlign::Top);
        window(this, PanelAlign::Bottom);
        splitterHere(this, PanelAlign::Bottom);
        TMyPanel* middle = holder(this, PanelAlign::Client);
        AlignLayout::of(this)->realign();
        splitterHere(middle, PanelAlign::Left);
        halve(window(middle, PanelAlign::Left), PanelAlign::Left);
        window(middle, PanelAlign::Client);
        break;
    }
    default:
        window(this, PanelAlign::Client);
        break;
    }
    // The last created window ends up selected and the template is new, so it counts as modified.
    SelectPanel(last);
    setModified(true);
}

void TModelForm::split(PanelAlign align)
{
    TMyPanel* s = m_selectedPanel;
    // Only play windows can be split. A holder (show id 0) and an empty selection are ignored.
    if (!s || s->ShowId() == 0)
        return;
    const bool vertical = align == PanelAlign::Left;
    TControls entry;
    // Vertically the splitter comes first, named for the left part; across,
    // it follows the upper part and is named for the lower one.
    if (vertical)
        entry.SplitterName = createSplitter(s, align, m_nextPanelNo)->objectName();
    TMyPanel* first = createPanel(s, align, m_nextPanelNo++);
    entry.FirstPanel = first->objectName();
    // The first part inherits the window's settings and show id. The split window becomes a holder
    // with id 0.
    first->setWindowRec(s->takeWindowRec());
    first->setShowId(s->ShowId());
    s->setShowId(0);
    if (!vertical)
        entry.SplitterName = createSplitter(s, align, m_nextPanelNo)->objectName();
    // The second part is a new play window with the next show id and no settings.
    TMyPanel* second = createPanel(s, PanelAlign::Client, m_nextPanelNo++);
    entry.SecondPanel = second->objectName();
    second->setShowId(m_nextWindowNo++);
    // Halves of the window as it is now, the splitter between them: a fixed
    // first part would be a sliver of a large screen.
    const QRect space = AlignLayout::logicalGeometry(s);
    const int across = vertical ? space.width() : space.height();
    AlignLayout* layout = AlignLayout::of(s);
    // For example, a selected window 800 pixels wide split vertically gives the left part half of
    // 800 minus the bar's thickness.
    layout->setExtent(first, std::max(0, (across - TSplitterBar::Thickness) / 2));
    layout->realign();

    SelectPanel(second);
    // The entry records the names created, so undo can find and remove exactly these three
    // widgets.
    m_splitHistory.append(entry);
    updateUndoAction();
    setModified(true);
}

void TModelForm::Action1Execute() { split(PanelAlign::Top); }

void TModelForm::Action2Execute() { split(PanelAlign::Left); }

void TModelForm::Action3Execute()
{
    if (m_splitHistory.isEmpty())
        return;
    // Only the most recent split is undone. Its parts are found by the names stored when it was
    // made.
    const TControls entry = m_splitHistory.last();
    auto* first = findChild<TMyPanel*>(entry.FirstPanel);
    auto* second = findChild<TMyPanel*>(entry.SecondPanel);
    auto* container = first ? qobject_cast<TMyPanel*>(first->parentWidget()) : nullptr;
    // The container of the first part must itself be a panel, which holds for every split. If any
    // part is missing, nothing changes.
    if (!first || !second || !container)
        return;

    // The first part's settings go back to the rejoined window.
    container->setWindowRec(first->takeWindowRec());
    const int a = first->ShowId();
    delete first;
    const int b = second->ShowId();
    delete second; // with any settings given to the new window meanwhile
    delete findChild<TSplitterBar*>(entry.SplitterName);
    m_splitHistory.removeLast();
    // A split used two panel numbers and one window number, so the counters step back by those
    // amounts. This matches only because the undone split was the latest.
    m_nextPanelNo -= 2;
    m_nextWindowNo -= 1;

    // The smaller id is kept. For example, window 2 split into 2 and 5 goes back to 2.
    container->setShowId(std::min(a, b));
    SelectPanel(container);
    updateUndoAction();
    setModified(true);
}

void TModelForm::Action4Execute()
{
    TMyPanel* panel = SelectedPanel();
    if (!panel)
        return;
    const bool hadSettings = panel->WindowRec() != nullptr;
    // The lambda runs the properties dialog on the copy that EditWindowProperties prepares, and
    // its result decides whether the copy is kept.
    EditWindowProperties(panel, [&](WINDOW_REC* rec) {
        // A window never set shows as such: the text frame with its first
        // values.
        WindowRecPtr shown = hadSettings ? std::make_unique<WINDOW_REC>(*rec) : nullptr;
        TPropForm dialog(shown, rec->Rect, this);
        // Cancel, or an OK that leaves no settings, keeps the panel as it was.
        if (dialog.exec() != QDialog::Accepted || !shown)
            return false;
        *rec = *shown;
        return true;
    });
}

void TModelForm::Action5Execute()
{
    TMyPanel* panel = SelectedPanel();
    if (!panel || !panel->WindowRec())
        return;
    // The preview shows the window where it lies on the template's screen.
    panel->WindowRec()->Rect = panel->absRect();
    PreviewWindow(panel->WindowRec(), m_settings.RepositoryPath);
}

bool TModelForm::EditWindowProperties(TMyPanel* target, const PropertiesDialog& runDialog)
{
    // Holders, a missing panel and an empty dialog callback are refused and return false.
    if (!target || target->ShowId() == 0 || !runDialog)
        return false;
    // The dialog works on a copy: the panel's settings change only on OK.
    WindowRecPtr edited = NewWindowRec();
    if (const WINDOW_REC* current = target->WindowRec())
        *edited = *current;
    // The dialog sees the panel's current place on the screen, whatever the rectangle stored
    // before.
    edited->Rect = target->absRect();
    if (!runDialog(edited.get()))
        return false;
    // The copy replaces the old settings only after the dialog accepted.
    target->setWindowRec(std::move(edited));
    target->setShowId(target->ShowId()); // the label shows the mode
    setModified(true);
    return true;
}

// ---------------------------------------------------------------------------
// Files

QHash<QString, QWidget*> TModelForm::namedParts() const
{
    // Names map to widgets so that currentLayout and writeTemplate look each part up once instead
    // of searching the tree per number.
    QHash<QString, QWidget*> parts;
    for (TMyPanel* each : findChildren<TMyPanel*>())
        parts.insert(each->objectName(), each);
    for (TSplitterBar* each : findChildren<TSplitterBar*>())
        parts.insert(each->objectName(), each);
    return parts;
}

void TModelForm::setSyncGroup(const QString& group)
{
    // Surrounding blanks are ignored, and an unchanged group does not mark the template modified.
    const QString trimmed = group.trimmed();
    if (trimmed == m_syncGroup)
        return;
    m_syncGroup = trimmed;
    setModified(true);
}

void TModelForm::editSyncGroup()
{
    const std::optional<QString> typed = prompts::inputText(
        this, windowTitle(),
        tr("同步组名称（同一组的终端在同一时刻开始播放并保持同步；留空表示不同步）："),
        m_syncGroup);
    // A cancelled prompt leaves the group as it was. An empty answer clears it.
    if (typed)
        setSyncGroup(*typed);
}

TemplateLayout TModelForm::currentLayout() const
{
    const QHash<QString, QWidget*> parts = namedParts();
    TemplateLayout layout;
    layout.width = m_screenSize.width();
    layout.height = m_screenSize.height();
    // The window count saved is the highest show id handed out, which restarts the counter when
    // the template is loaded.
    layout.windowsNumber = m_nextWindowNo - 1;
    layout.syncGroup = m_syncGroup;
    // Panels are visited in number order and missing numbers are skipped, so containers come
    // before the panels they hold.
    for (int n = 1; n < m_nextPanelNo; ++n) {
        const auto* each = qobject_cast<const TMyPanel*>(parts.value(panelName(n)));
        if (!each)
            continue;
        // In the template's pixels, whatever the zoom.
        const QRect logical = AlignLayout::logicalGeometry(each);
        PanelLayout entry;
        entry.number = n;
        entry.left = logical.x();
        entry.top = logical.y();
        entry.width = logical.width();
        entry.height = logical.height();
        // The parent is 0 for panels placed directly on the form.
        entry.parent = panelNumber(each->parentWidget());
        entry.align = AlignLayout::of(each->parentWidget())->alignOf(each);
        entry.showId = each->ShowId();
        // A splitter shares its panel's number, so the bar is saved with that panel and recreated
        // before it on load.
        if (const auto* bar = qobject_cast<const TSplitterBar*>(parts.value(splitterName(n)))) {
            entry.hasSplitter = true;
            entry.splitterAlign = bar->align();
        }
        layout.panels.push_back(entry);
    }
    return layout;
}

bool TModelForm::LoadTemplate(const QString& path, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Each failure leaves the current layout untouched and reports why through error when it is
    // given.
    if (!QFileInfo(path).isFile())
        return fail(tr("模板文件\"%1\"不存在。").arg(QDir::toNativeSeparators(path)));
    const ProfileFile ini(path);
    if (!ini.loadError().isEmpty())
        return fail(ini.loadError());
    QString reason;
    std::optional<TemplateContent> content = ReadTemplateContent(ini, &reason);
    if (!content)
        return fail(reason);
    // Sizes over MaxScreenSide are refused before anything is cleared.
    if (content->layout.width > MaxScreenSide || content->layout.height > MaxScreenSide)
        return fail(tr("模板文件有误：屏幕尺寸%1×%2超过%3像素")
                        .arg(content->layout.width)
                        .arg(content->layout.height)
                        .arg(MaxScreenSide));

    clearLayout();
    const QString fileName = QFileInfo(path).fileName();
    // The window title is the file name without its last three characters.
    setWindowTitle(fileName.left(fileName.size() - 3));
    setScreenSize(content->layout.width, content->layout.height);
    chooseDefaultZoom();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->move(0, 0);

    TMyPanel* last = nullptr;
    std::vector<TMyPanel*> created; // panel n at n - 1
    for (const PanelLayout& entry : content->layout.panels) {
        // Containers always come before the panels in them.
        QWidget* container = this;
        if (entry.parent > 0)
            container = created[size_t(entry.parent - 1)];
        if (entry.hasSplitter)
            createSplitter(container, entry.splitterAlign, entry.number);
        last = createPanel(container, entry.align, entry.number);
        created.push_back(last);
        // The saved rectangle is given to the container's layout as geometry to keep.
        AlignLayout::of(container)->setKeptGeometry(
            last, QRect(entry.left, entry.top, entry.width, entry.height));
        if (entry.showId != 0) {
            auto found = content->windows.find(entry.showId);
            // Settings are moved out of the read content to the panel. Show ids with no stored
            // window get no settings.
            if (found != content->windows.end())
                last->setWindowRec(std::move(found->second));
        }
        last->setShowId(entry.showId);
    }
    // The counters continue after the loaded parts, so new splits get unused names and ids.
    m_nextPanelNo = int(content->layout.panels.size()) + 1;
    m_nextWindowNo = content->layout.windowsNumber + 1;
    m_syncGroup = content->layout.syncGroup;
    SelectPanel(last);
    updateUndoAction();
    // A freshly loaded template counts as unchanged, with no undo history.
    setModified(false);
    return true;
}

bool TModelForm::writeTemplate(const QString& path, bool ownFile)
{
    ProfileFile ini;
    ini.setPath(path);
    QString error;
    const QHash<QString, QWidget*> parts = namedParts();
    bool written = WriteTemplateLayout(
        ini, currentLayout(),
        [&parts](ProfileFile& file, const PanelLayout& entry) {
            const auto* each = qobject_cast<const TMyPanel*>(parts.value(panelName(entry.number)));
            // Each entry comes from currentLayout over the same parts, so its panel is found by
            // number.
            WriteWindowSection(file, entry.showId, each->absRect(), each->WindowRec());
        },
        &error);
    if (written) {
        // The folder is created before saving, so a new template folder needs no separate step.
        QDir().mkpath(QFileInfo(path).absolutePath());
        written = ini.save(&error);
    }
    if (!written) {
        prompts::error(this, windowTitle(), tr("模板\"%1\"无法保存：%2").arg(windowTitle(), error));
        return false;
    }
    // Only writing the template's own file clears the modified flag. A preview copy or another
    // path leaves it set.
    if (ownFile)
        setModified(false);
    return true;
}

bool TModelForm::SaveTemplate(const QString& path)
{
    const QString own = templatePath(m_settings, windowTitle());
    const QString target = path.isEmpty() ? own : path;
    // Paths are compared in absolute form to decide whether the target is the template's own file.
    return writeTemplate(target, QFileInfo(target).absoluteFilePath() == QFileInfo(own).absoluteFilePath());
}

bool TModelForm::SaveModel()
{
    // An untitled template has no file name yet, so saving asks for one.
    if (windowTitle() != untitledName())
        return SaveTemplate();
    return SaveModelAs();
}

bool TModelForm::SaveModelAs()
{
    QString typed = tr("模板1");
    // The loop repeats only after a refused name. The typed text is offered again for correction.
    for (;;) {
        const std::optional<QString> name =
            prompts::inputText(this, windowTitle(), tr("请输入新的模板名称："), typed);
        if (!name)
            return false;
        // A name that cannot be a file name is refused and asked for again.
        if (const QString refusal = templateNameError(*name); !refusal.isEmpty()) {
            prompts::warning(this, windowTitle(), refusal);
            typed = *name;
            continue;
        }
        const QString path = templatePath(m_settings, *name);
        // Declining to overwrite ends the save with false instead of asking for another name.
        if (QFileInfo::exists(path) &&
            !prompts::askYesNo(this, windowTitle(),
                               tr("模板\"%1\"已经存在，是否覆盖？").arg(*name)))
            return false;
        if (!writeTemplate(path, true))
            return false;
        // The title changes only after a successful write, so a failed save keeps the old name.
        setWindowTitle(*name);
        return true;
    }
}

bool TModelForm::CloseQuery()
{
    bool mayClose = true;
    if (m_modified) {
        switch (prompts::askYesNoCancel(this, windowTitle(),
                                        tr("模板\"%1\"已经修改，是否保存？").arg(windowTitle()))) {
        case prompts::Answer::Yes:
            // Choosing Yes closes only if the save succeeds. A cancelled name prompt keeps the
            // window open.
            mayClose = SaveModel();
            break;
        case prompts::Answer::No:
            break;
        case prompts::Answer::Cancel:
        // An Ok answer is treated like Cancel.
        case prompts::Answer::Ok:
            mayClose = false;
            break;
        }
    }
    if (mayClose) {
        // The close that asked follows at once; a later one asks again.
        m_closeAnswered = true;
        // The answer is kept only until the event loop runs again, so the closeEvent that follows
        // does not ask twice.
        QTimer::singleShot(0, this, [this] { m_closeAnswered = false; });
    }
    return mayClose;
}

void TModelForm::closeEvent(QCloseEvent* event)
{
    // A close already answered through CloseQuery is accepted without asking again.
    if (m_closeAnswered || CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TModelForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------------------
// Overall preview

bool TModelForm::OverallPreview(qint64* pid)
{
    // The preview copy is written beside the repository with ownFile false, so the template stays
    // modified.
    const QString copy = QFileInfo(m_settings.RepositoryPath + previewCopyName()).absoluteFilePath();
    if (!writeTemplate(copy, false))
        return false;
    const QString agent =
        withTrailingSeparator(m_settings.programDir) + QStringLiteral("Terminal/tarrow");
    const QFileInfo program(agent);
    if (!program.isFile() || !program.isExecutable()) {
        prompts::error(
            this, windowTitle(),
            tr("找不到终端程序\"%1\"，无法整体预览。").arg(QDir::toNativeSeparators(agent)));
        return false;
    }
    QProcess process;
    process.setProgram(agent);
    // The terminal program gets "-d" and the copy's path, and runs from its own folder with no
    // input.
    process.setArguments({QStringLiteral("-d"), copy});
    process.setWorkingDirectory(program.absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    // The program is started detached, so it outlives the form. Its process id goes to pid when a
    // pointer is given.
    if (!process.startDetached(pid)) {
        prompts::error(this, windowTitle(),
                       tr("终端程序\"%1\"无法启动：%2")
                           .arg(QDir::toNativeSeparators(agent), process.errorString()));
        return false;
    }
    return true;
}

} // namespace quorvel

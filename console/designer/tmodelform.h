#pragma once

#include "model/consolesettings.h"
#include "console/common/mergedmenus.h"
#include "console/common/templatewindow.h"
#include "model/templatelayout.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;

namespace quorvel {

class TMyPanel;
class TSplitterBar;

// One undo entry: the panels and the splitter that a split made.
struct TControls {
    QString FirstPanel;   // took over the split window
    QString SecondPanel;  // got the new window
    QString SplitterName; // lies between them
};

// The template window: one template, its screen divided into play windows by
// a tree of panels. The window's client area is the template's screen, shown
// one pixel per pixel or at a zoom ("适合窗口", 100 %, 50 %, 25 %); its
// frame lies outside. Whatever the zoom, sizes, splits, drags and the file
// are in the template's own pixels.
class TModelForm : public QWidget, public TemplateWindow, public MergedMenusProvider {
    Q_OBJECT
public:
    explicit TModelForm(const ConsoleSettings& settings, QWidget* parent = nullptr);
    ~TModelForm() override;

    // "模板", merged into the frame's menu bar as group 1.
    QList<MenuGroup> mergedMenus() const override;

    // "保存": to the template's own file; a template still "未命名" asks for
    // a name first. False when nothing was saved.
    bool SaveModel() override;
    // "另存为...": asks for a name, and whether to overwrite an existing one.
    bool SaveModelAs() override;
    // Asks whether to save a modified template: true when it may close.
    bool CloseQuery() override;

    // A new, unsaved template of `width` × `height` pixels, split by pattern
    // 0 to 4, named `name`.
    void BuildPattern(int width, int height, int pattern, const QString& name);
    // Builds the template of the file at `path`. A file that cannot be read
    // or breaks the layout rules leaves the window as it was and gives the
    // reason in `error`.
    bool LoadTemplate(const QString& path, QString* error);
    // Writes the template to `path`, or to its own file when `path` is empty;
    // only its own file clears Modified. A failed write is reported to the
    // operator and leaves the old file as it was.
    bool SaveTemplate(const QString& path = {});

    void Action1Execute(); // split the selected window horizontally
    void Action2Execute(); // split it vertically
    void Action3Execute(); // undo the last split
    // "整体预览": writes the preview copy into the repository folder and
    // starts the agent on it, by its full path: the agent's own repository
    // need not be the console's. `pid`, when given, receives the agent's
    // process number.
    bool OverallPreview(qint64* pid = nullptr);
    // The preview copy's file name: hidden, so no template of the operator's
    // can have it (names may not start with "."), and an uploaded template
    // in a repository the console shares with its agent is never replaced.
    static QString previewCopyName() { return QStringLiteral(".preview.mb"); }

    // Opens the window properties dialog on `panel`'s settings: `runDialog`
    // shows the dialog (TPropForm) on the record and returns true when it
    // closed with OK, having written the record. A window without settings
    // gets a new record for the dialog, kept only on OK.
    using PropertiesDialog = std::function<bool(WINDOW_REC* rec)>;
    // "属性": the properties dialog of the selected window.
    void Action4Execute();
    // "预览": the preview of the selected window.
    void Action5Execute();
    bool EditWindowProperties(TMyPanel* panel, const PropertiesDialog& runDialog);

    void SelectPanel(TMyPanel* panel);
    TMyPanel* SelectedPanel() const;
    // The panel and splitter named with `number`, or nullptr.
    TMyPanel* panel(int number) const;
    TSplitterBar* splitter(int number) const;

    bool Modified() const { return m_modified; }
    void setModified(bool modified);
    int NextPanelNo() const { return m_nextPanelNo; }
    int NextWindowNo() const { return m_nextWindowNo; }
    const QList<TControls>& SplitHistory() const { return m_splitHistory; }

    // The template's screen in its own pixels; the window's client area
    // shows it at zoomFactor().
    QSize screenSize() const { return m_screenSize; }
    // The template's sync group ("同步组"): the terminals that play it start
    // together and keep it in step. Empty for none.
    QString syncGroup() const { return m_syncGroup; }
    void setSyncGroup(const QString& group);
    // Asks for the sync group in a box (the menu item "同步组...").
    void editSyncGroup();

    // How the screen is shown: fitted into the console's child area, or at a
    // fixed share of its pixels. A new or opened template is fitted when it
    // would not fit at full size, and shown at full size otherwise, until
    // the operator chooses.
    enum class Zoom { Fit, Full, Half, Quarter };
    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);
    // Pixels shown per template pixel.
    double zoomFactor() const { return m_zoomFactor; }
    // The menu item that chooses `zoom` (checked while it is chosen).
    QAction* zoomAction(Zoom zoom) const;
    // The layout as it would be written now.
    TemplateLayout currentLayout() const;

    // Action1 .. Action6; nullptr for other numbers.
    QAction* action(int number) const;
    QMenu* templateMenu() const { return m_templateMenu; }
    QMenu* popupMenu() const { return PopupMenu1; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void setScreenSize(int width, int height);
    void fitFrame();
    // Shows the screen at the zoom chosen, fitting it anew for "适合窗口".
    void applyZoom();
    // The zoom at which the screen fills the child area; 1 outside one.
    double fitFactor() const;
    // Fits a template too large for the child area, until the operator
    // chooses a zoom.
    void chooseDefaultZoom();
    void watchChildArea();
    void clearLayout();
    TMyPanel* createPanel(QWidget* container, PanelAlign align, int number);
    TSplitterBar* createSplitter(QWidget* container, PanelAlign align, int number);
    void split(PanelAlign align);
    void updateUndoAction();
    bool writeTemplate(const QString& path, bool ownFile);
    // Every panel and splitter of the template by name.
    QHash<QString, QWidget*> namedParts() const;

    ConsoleSettings m_settings;
    bool m_modified = false;
    int m_nextPanelNo = 1;
    int m_nextWindowNo = 1;
    QList<TControls> m_splitHistory;
    QPointer<TMyPanel> m_selectedPanel;
    // Set by a close query that said yes, for the close that follows it.
    bool m_closeAnswered = false;
    bool m_placed = false;
    QSize m_screenSize;
    QString m_syncGroup;
    Zoom m_zoom = Zoom::Full;
    bool m_zoomChosen = false;
    double m_zoomFactor = 1.0;
    QPointer<QWidget> m_watchedArea;
    QAction* m_zoomActions[4] = {};

    QAction* m_actions[7] = {};
    QMenu* m_templateMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

} // namespace quorvel

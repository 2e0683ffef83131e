#pragma once

#include "model/consolesettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace quorvel {

class TemplateWindow;

// The console's MDI frame. Its own menus are "文件" (group 0), "窗口" (9),
// "语言 (Language)" and "帮助" (10); the active child's menus are shown
// between them in their groups' order. The hint of the menu item under the mouse shows in the
// first status panel.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The console's folder holds the operator's guide (help/) and the
    // templates; the repository folder takes the overall-preview copy.
    explicit TMainForm(const ConsoleSettings& settings, QWidget* parent = nullptr);
    // With the default repository folder below `programDir`.
    explicit TMainForm(const QString& programDir, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The terminal list: added as a child; its menus ("终端", "控制") stay in
    // the bar whichever child is active, and its close box only hides it,
    // so they always have a list to act on.
    QMdiSubWindow* setTerminalList(QWidget* list);
    // Shows the terminal list (again) and makes it the active child.
    void showTerminalList();

    // Puts `child` into the child area as a window that is freed when it
    // closes, shows and activates it. Returns its MDI window.
    QMdiSubWindow* addChild(QWidget* child);
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The widget of the active MDI window, or nullptr.
    QWidget* activeChild() const;

    // Panel `index` (0 to 4) of StatusBar1.
    QLabel* statusPanel(int index) const;
    // The item texts of the menu bar as shown now, left to right.
    QStringList menuBarTitles() const;

    // The page "帮助内容" opens in a console folder without "Quorvel.chm":
    // the guide in `language`, or the Chinese guide when there is none.
    static QString guideFirstPage(const QString& programDir, const QString& language);

public slots:
    // "保存", "另存为..." and "关闭" are for template windows only.
    void UpdateTemplateActions();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createStatusBar();
    void createLanguageMenu();
    // Keeps `language` in quorvel.ini for the next start.
    void chooseLanguage(const QString& language);
    void rebuildMenuBar();
    void fillWindowMenu();
    TemplateWindow* activeTemplate() const;
    void showAbout();
    void openHelp();

    ConsoleSettings m_settings;
    QMdiArea* m_mdiArea = nullptr;
    QAction* m_actions[9] = {}; // Action1 .. Action8 at their numbers
    QAction* m_cascade = nullptr;
    QAction* m_tile = nullptr;
    QAction* m_journal = nullptr; // "操作记录"
    QAction* m_about = nullptr;
    QAction* m_helpContents = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QLabel* m_panels[5] = {};
    QPointer<QMdiSubWindow> m_terminalList;
    bool m_closing = false;
};

} // namespace quorvel

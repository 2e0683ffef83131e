#include "console/shell/tmainform.h"

#include "console/common/mergedmenus.h"
#include "console/common/prompts.h"
#include "console/common/templatewindow.h"
#include "console/designer/templatecommands.h"
#include "console/designer/tmodelform.h"
#include "console/shell/taboutform.h"
#include "console/terminals/tjournalform.h"
#include "core/profilefile.h"
#include "core/uilanguage.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>
#include <algorithm>

namespace quorvel {
namespace {

QString readyText()
{
    return TMainForm::tr("就绪...");
}

struct ActionText {
    int number;
    const char* caption;
    const char* hint;
};

// The items of "文件", by action number.
constexpr ActionText fileActions[] = {
    {1, QT_TRANSLATE_NOOP("quorvel::TMainForm", "新建模板"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "新建应用于终端界面的模板")},
    {2, QT_TRANSLATE_NOOP("quorvel::TMainForm", "编辑模板"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "编辑已有的终端界面模板")},
    {7, QT_TRANSLATE_NOOP("quorvel::TMainForm", "删除模板"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "选择某一模板删除")},
    {8, QT_TRANSLATE_NOOP("quorvel::TMainForm", "播放计划"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "编制用于终端控制器的播放计划")},
    {3, QT_TRANSLATE_NOOP("quorvel::TMainForm", "保存"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "保存修改过的模板")},
    {4, QT_TRANSLATE_NOOP("quorvel::TMainForm", "另存为..."),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "将终端界面模板另存一个名字")},
    {5, QT_TRANSLATE_NOOP("quorvel::TMainForm", "关闭"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "关闭当前打开的窗口")},
    {6, QT_TRANSLATE_NOOP("quorvel::TMainForm", "退出"),
     QT_TRANSLATE_NOOP("quorvel::TMainForm", "退出Quorvel")},
};

} // namespace

namespace {

ConsoleSettings defaultSettings(const QString& programDir)
{
    ConsoleSettings settings;
    settings.programDir = withTrailingSeparator(programDir);
    settings.settingsPath = settings.programDir + QStringLiteral("quorvel.ini");
    settings.RepositoryPath = settings.programDir + QStringLiteral("Terminal/Repositories/");
    return settings;
}

} // namespace

TMainForm::TMainForm(const QString& programDir, QWidget* parent)
    : TMainForm(defaultSettings(programDir), parent)
{
}

TMainForm::TMainForm(const ConsoleSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvel [Lumacast]"));

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("ClientArea"));
    m_mdiArea->setBackground(palette().color(QPalette::WindowText));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);

    createActions();
    createMenus();
    createStatusBar();

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        rebuildMenuBar();
        UpdateTemplateActions();
    });
    rebuildMenuBar();
    UpdateTemplateActions();
}

TMainForm::~TMainForm()
{
    // The child area and its windows go after this part of the frame: their
    // last activation signals must not reach a half-destroyed frame.
    // Windows closed but not yet deleted are no longer listed by the area,
    // so every window below it is looked for.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow* window : m_mdiArea->findChildren<QMdiSubWindow*>())
        disconnect(window, nullptr, this, nullptr);
}

void TMainForm::createActions()
{
    for (const ActionText& text : fileActions) {
        auto* action = new QAction(tr(text.caption), this);
        action->setObjectName(QStringLiteral("Action%1").arg(text.number));
        action->setStatusTip(tr(text.hint));
        m_actions[text.number] = action;
    }
    connect(m_actions[1], &QAction::triggered, this, [this] {
        if (TModelForm* form = NewTemplate(m_settings, this))
            addChild(form);
    });
    connect(m_actions[2], &QAction::triggered, this, [this] {
        if (TModelForm* form = OpenTemplate(m_settings, this))
            addChild(form);
    });
    connect(m_actions[7], &QAction::triggered, this, [this] { DeleteTemplate(m_settings, this); });

    connect(m_actions[3], &QAction::triggered, this, [this] {
        if (TemplateWindow* window = activeTemplate())
            window->SaveModel();
    });
    connect(m_actions[4], &QAction::triggered, this, [this] {
        if (TemplateWindow* window = activeTemplate())
            window->SaveModelAs();
    });
    connect(m_actions[5], &QAction::triggered, this, [this] {
        if (QMdiSubWindow* window = m_mdiArea->currentSubWindow())
            window->close();
    });
    connect(m_actions[6], &QAction::triggered, this, &QWidget::close);

    m_cascade = new QAction(tr("层叠"), this);
    m_cascade->setObjectName(QStringLiteral("WindowCascade1"));
    connect(m_cascade, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    m_tile = new QAction(tr("平铺"), this);
    m_tile->setObjectName(QStringLiteral("WindowTile1"));
    connect(m_tile, &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);

    m_journal = new QAction(tr("操作记录"), this);
    m_journal->setObjectName(QStringLiteral("WindowJournal1"));
    m_journal->setStatusTip(tr("查看控制台和 quorvelctl 发给终端的每条命令"));
    connect(m_journal, &QAction::triggered, this, [this] {
        // One journal window: a second click brings it forward.
        for (QMdiSubWindow* window : m_mdiArea->subWindowList())
            if (qobject_cast<TJournalForm*>(window->widget())) {
                window->show();
                m_mdiArea->setActiveSubWindow(window);
                return;
            }
        addChild(new TJournalForm(CommandJournal::folderIn(m_settings.dataFolder())));
    });

    m_about = new QAction(tr("关于..."), this);
    m_about->setObjectName(QStringLiteral("HelpAbout1"));
    connect(m_about, &QAction::triggered, this, &TMainForm::showAbout);
    m_helpContents = new QAction(tr("帮助内容"), this);
    m_helpContents->setObjectName(QStringLiteral("HelpContents1"));
    connect(m_helpContents, &QAction::triggered, this, &TMainForm::openHelp);
}

void TMainForm::createMenus()
{
    m_fileMenu = new QMenu(tr("文件"), this);
    m_fileMenu->setObjectName(QStringLiteral("File1"));
    m_fileMenu->addAction(m_actions[1]);
    m_fileMenu->addAction(m_actions[2]);
    m_fileMenu->addAction(m_actions[7]);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actions[8]);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actions[3]);
    m_fileMenu->addAction(m_actions[4]);
    m_fileMenu->addAction(m_actions[5]);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actions[6]);

    m_windowMenu = new QMenu(tr("窗口"), this);
    m_windowMenu->setObjectName(QStringLiteral("Window1"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TMainForm::fillWindowMenu);
    fillWindowMenu();

    createLanguageMenu();

    m_helpMenu = new QMenu(tr("帮助"), this);
    m_helpMenu->setObjectName(QStringLiteral("Help1"));
    m_helpMenu->addAction(m_about);
    m_helpMenu->addAction(m_helpContents);
}

void TMainForm::createLanguageMenu()
{
    // Both names stay untranslated: whoever cannot read the console's
    // language still finds the way back to their own.
    m_languageMenu = new QMenu(QStringLiteral("语言 (Language)"), this);
    m_languageMenu->setObjectName(QStringLiteral("Language1"));
    auto* group = new QActionGroup(m_languageMenu);
    const QString running =
        uilanguage::current().isEmpty() ? uilanguage::Chinese : uilanguage::current();
    const QStringList languages = uilanguage::available(
        uilanguage::catalogFolder(QCoreApplication::applicationDirPath()), uilanguage::Chinese);
    for (const QString& language : languages) {
        QAction* item = m_languageMenu->addAction(uilanguage::displayName(language));
        item->setObjectName(QStringLiteral("Language_%1").arg(language));
        item->setData(language);
        item->setCheckable(true);
        item->setChecked(language == running);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, language] { chooseLanguage(language); });
    }
}

void TMainForm::chooseLanguage(const QString& language)
{
    ProfileFile ini(m_settings.settingsPath);
    ini.writeString(u"Options", u"Language", language);
    QString error;
    if (!ini.save(&error)) {
        prompts::warning(this, windowTitle(),
                         tr("无法保存设置到 %1：%2").arg(m_settings.settingsPath, error));
        return;
    }
    // The windows keep the texts they were made with; the new language
    // comes with the next start. Said in both languages, as the operator
    // may read only the one just chosen.
    prompts::information(
        this, windowTitle(),
        QStringLiteral("界面语言将在下次启动控制台时改变。\n"
                       "The console will use the new language the next time it starts."));
}

void TMainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Bevels are drawn per panel below, not by the style around every item.
    bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        const bool bevelled = i >= 1 && i <= 3;
        panel->setFrameStyle(bevelled ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        m_panels[i] = panel;
    }
    m_panels[0]->setText(readyText());
    m_panels[0]->setMinimumWidth(0);
    bar->addWidget(m_panels[0], 1);
    for (int i = 1; i <= 3; ++i) {
        m_panels[i]->setFixedWidth(50);
        bar->addPermanentWidget(m_panels[i]);
    }
    m_panels[4]->setFixedWidth(1);
    bar->addPermanentWidget(m_panels[4]);
}

QLabel* TMainForm::statusPanel(int index) const
{
    return index >= 0 && index < 5 ? m_panels[index] : nullptr;
}

QStringList TMainForm::menuBarTitles() const
{
    QStringList titles;
    for (const QAction* action : menuBar()->actions())
        if (action->isVisible() && !action->isSeparator())
            titles << action->text();
    return titles;
}

QMdiSubWindow* TMainForm::setTerminalList(QWidget* list)
{
    QMdiSubWindow* window = addChild(list);
    m_terminalList = window;
    window->installEventFilter(this);
    rebuildMenuBar();
    return window;
}

void TMainForm::showTerminalList()
{
    if (!m_terminalList)
        return;
    m_terminalList->show();
    m_mdiArea->setActiveSubWindow(m_terminalList);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The terminal list keeps running (and keeps its menus in the bar) when
    // the operator closes it; it goes when the console does.
    if (watched == m_terminalList && event->type() == QEvent::Close && !m_closing) {
        event->ignore();
        m_terminalList->hide();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::rebuildMenuBar()
{
    QList<MenuGroup> childMenus;
    if (const auto* provider = dynamic_cast<const MergedMenusProvider*>(activeChild()))
        childMenus = provider->mergedMenus();
    // The terminal menus stay whichever window is active: after saving a
    // template the next step is usually to upload it.
    const QWidget* terminalList = m_terminalList ? m_terminalList->widget() : nullptr;
    if (terminalList && terminalList != activeChild())
        if (const auto* provider = dynamic_cast<const MergedMenusProvider*>(terminalList))
            childMenus += provider->mergedMenus();
    // Within a group the child's own order stays.
    std::stable_sort(childMenus.begin(), childMenus.end(),
                     [](const MenuGroup& a, const MenuGroup& b) { return a.group < b.group; });

    QMenuBar* bar = menuBar();
    bar->clear();
    bar->addMenu(m_fileMenu);
    for (const MenuGroup& entry : childMenus)
        if (entry.menu && entry.group > 0 && entry.group < 9)
            bar->addMenu(entry.menu);
    bar->addMenu(m_windowMenu);
    bar->addMenu(m_languageMenu);
    bar->addMenu(m_helpMenu);
}

void TMainForm::fillWindowMenu()
{
    m_windowMenu->clear();
    m_windowMenu->addAction(m_cascade);
    m_windowMenu->addAction(m_tile);
    m_windowMenu->addSeparator();
    m_windowMenu->addAction(m_journal);
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    m_cascade->setEnabled(!windows.isEmpty());
    m_tile->setEnabled(!windows.isEmpty());
    if (windows.isEmpty())
        return;
    m_windowMenu->addSeparator();
    auto* group = new QActionGroup(m_windowMenu);
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        QAction* item = m_windowMenu->addAction(
            QStringLiteral("&%1 %2").arg(number++).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == m_mdiArea->currentSubWindow());
        group->addAction(item);
        connect(item, &QAction::triggered, m_mdiArea, [this, window] {
            window->show();
            m_mdiArea->setActiveSubWindow(window);
        });
    }
}

QMdiSubWindow* TMainForm::addChild(QWidget* child)
{
    QMdiSubWindow* window = m_mdiArea->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The child's menus belong to the frame's bar while it is active; when it
    // goes, the bar must not keep pointing at them.
    connect(window, &QObject::destroyed, this, [this] {
        rebuildMenuBar();
        UpdateTemplateActions();
    });
    window->show();
    m_mdiArea->setActiveSubWindow(window);
    return window;
}

QWidget* TMainForm::activeChild() const
{
    // Unlike the active window, the current one stays while a dialog or
    // another program has the focus, so the menus do not change under it.
    const QMdiSubWindow* window = m_mdiArea->currentSubWindow();
    return window ? window->widget() : nullptr;
}

TemplateWindow* TMainForm::activeTemplate() const
{
    return dynamic_cast<TemplateWindow*>(activeChild());
}

void TMainForm::UpdateTemplateActions()
{
    const bool onTemplate = activeTemplate() != nullptr;
    m_actions[3]->setEnabled(onTemplate);
    m_actions[4]->setEnabled(onTemplate);
    m_actions[5]->setEnabled(onTemplate);
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        m_panels[0]->setText(tip.isEmpty() ? readyText() : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Every template window is asked before anything closes, so a "cancel"
    // in any of them leaves every window of the console as it was.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        if (auto* document = dynamic_cast<TemplateWindow*>(window->widget())) {
            if (!document->CloseQuery()) {
                event->ignore();
                return;
            }
        }
    }
    m_closing = true;
    m_mdiArea->closeAllSubWindows();
    if (!m_mdiArea->subWindowList().isEmpty()) {
        m_closing = false;
        event->ignore();
        return;
    }
    event->accept();
}

void TMainForm::showAbout()
{
    TAboutForm about(this);
    about.exec();
}

QString TMainForm::guideFirstPage(const QString& programDir, const QString& language)
{
    // A language without a guide of its own gets the Chinese one, which
    // every console has.
    const QString folder = withTrailingSeparator(programDir) + QStringLiteral("help/");
    const QString own = folder + language + QStringLiteral("/index.html");
    if (!language.isEmpty() && QFileInfo::exists(own))
        return own;
    return folder + uilanguage::Chinese + QStringLiteral("/index.html");
}

void TMainForm::openHelp()
{
    // A help file of the old kind beside the console comes first, so a site
    // that wrote its own keeps it; otherwise the guide installed with the
    // console opens in the desktop's browser.
    const QString helpFile = m_settings.programDir + QStringLiteral("Quorvel.chm");
    if (QFileInfo::exists(helpFile)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
        return;
    }
    // The console's files may live in the user's data folder when the
    // program's own folder is read-only; the guide is installed beside the
    // program all the same.
    const QString language = uilanguage::current();
    QString guide = guideFirstPage(m_settings.programDir, language);
    if (!QFileInfo::exists(guide)) {
        const QString besideProgram =
            guideFirstPage(QCoreApplication::applicationDirPath(), language);
        if (!QFileInfo::exists(besideProgram)) {
            prompts::warning(this, windowTitle(),
                             tr("找不到帮助文件 %1，请重新安装控制台。").arg(guide));
            return;
        }
        guide = besideProgram;
    }
    // Without a browser the operator still learns where the guide is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        prompts::warning(this, windowTitle(), tr("无法打开浏览器。帮助文件在 %1").arg(guide));
}

} // namespace quorvel

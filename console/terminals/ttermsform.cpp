/*
 * Shows the controlled terminals in a tree widget, one row per entry of m_termList, and builds the
 * command actions and menus that act on the selected rows. Each row's index equals its entry's
 * position in m_termList.keys(), so a selection is turned back into keys by position, and every
 * edit goes to m_termList first, then to the rows through FillListView or fillRow, then to disk
 * through saveTermList. A TCheckStatusThread walks the same list and widget; it hands each
 * finished pass to the AlertCenter and calls back when a row changes or a physical address is
 * learned. The constructor builds the widget, actions, menus, alerts and monitor, then loads the
 * list. The monitor starts only on the first show, and the destructor stops it before the list is
 * saved.
 */
#include "console/terminals/ttermsform.h"
#include "console/terminals/alertcenter.h"
#include "console/terminals/talertsetform.h"
#include "console/terminals/talertsform.h"
#include "console/terminals/troundform.h"
#include "console/terminals/tupgradeform.h"

#include "console/common/toolwindowplace.h"

#include "client/clientoptions.h"
#include "client/terminalstream.h"
#include "client/termlistfile.h"
#include "console/common/columnfit.h"
#include "console/common/localetext.h"
#include "console/common/plaintext.h"
#include "console/common/prompts.h"
#include "console/terminals/gridlinedelegate.h"
#include "console/terminals/pauseguard.h"
#include "console/terminals/taddtermform.h"
#include "console/terminals/tbrokerform.h"
#include "console/terminals/tcontentform.h"
#include "console/terminals/termicons.h"
#include "console/terminals/tplaylogform.h"
#include "console/terminals/tscreensform.h"
#include "core/profilefile.h"

#include <QAction>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

// Column indices in header order: the header labels, the widths array and every loop from IdColumn
// to HealthColumn index by them, so HealthColumn must stay the last one.
enum Column {
    IdColumn,
    IpColumn,
    MacColumn,
    GroupColumn,
    StatusColumn,
    PositionColumn,
    ScreenColumn,
    HealthColumn
};

// The rows of terminals with an alert: one whose condition holds, and one
// that has cleared but is not acknowledged yet.
const QColor ActiveAlertColour(255, 205, 205);
const QColor ClearedAlertColour(255, 240, 200);

// Where a row keeps the key of its terminal in the list.
constexpr int KeyRole = Qt::UserRole + 1;

// The category is the action's group among the commands, not a text shown
// (it stays as written); caption and hint are shown in the console's language.
struct ActionText {
    // Index of the action in m_actions, the suffix of its object name ("Action<number>"), and the
    // value the menu arrays below refer to.
    int number;
    const char* category;
    const char* caption;
    // May be an empty string, as for number 14: createActions then leaves the status tip empty and
    // uses the caption as the tooltip.
    const char* hint;
};

// QT_TRANSLATE_NOOP only marks caption and hint for translation; tr() in createActions looks them
// up at run time, so the context string here must match the one tr() uses in this class. No entry
// has number 3, and no menu refers to it.
constexpr ActionText ActionTexts[] = {
    {1, "终端", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "添加终端"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "加入一个受控的终端并输入终端信息")},
    {2, "终端", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "选择"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "按一定的条件选定下面要操控的终端")},
    {4, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "终端文件管理"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "直接编辑删除选定终端的文件存储")},
    {5, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "上传模板"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "上传播放模板到选定的终端控制器")},
    {6, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "执行播放计划"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "命令终端控制器开始执行播放计划")},
    {7, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "停止播放"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "命令终端控制器停止播放和执行播放计划")},
    {8, "终端", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "移除终端"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "将选定的终端从受控列表里删除")},
    {9, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "开机..."),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "控制选定的终端开机启动")},
    {10, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "关机..."),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "控制选定的终端关机")},
    {11, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "指定播放计划"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "为选定的终端指定播放计划")},
    {12, "终端", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "属性"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "编辑修改选定终端的属性")},
    {13, "终端", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "刷新"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "手动刷新终端状态显示")},
    {14, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "校正时钟"), ""},
    {15, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "按模板播放"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "命令终端控制器按指定的模板播放")},
    {16, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "播放通知"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "播放紧急通知")},
    {17, "控制", QT_TRANSLATE_NOOP("quorvel::TTermsForm", "滚动字幕"),
     QT_TRANSLATE_NOOP("quorvel::TTermsForm", "发送滚动字幕")},
};

// 0 stands for a separator.
constexpr int TerminalMenuItems[] = {1, 8, 2, 0, 13};
// createMenus inserts the screens and play-log actions before 11, and the screen on/off actions
// before 14, so both numbers must stay in this list.
constexpr int ControlMenuItems[] = {5, 4, 11, 0, 15, 6, 7, 0, 14, 9, 10, 0, 16, 17};
// Holds every numbered action of the two menus above, so the context menu offers the same
// commands.
constexpr int PopupMenuItems[] = {1,  8, 12, 0, 2,  0, 5, 4, 11, 0,
                                  14, 9, 10, 0, 15, 6, 7, 0, 16, 17};

// Loads the client options from the settings and attaches the shared journal; FillListView later
// gives that same journal the terminal ids.
ClientOptions journaledOptions(const ConsoleSettings& settings,
                               const std::shared_ptr<CommandJournal>& journal)
{
    ClientOptions options = ClientOptions::load(settings.settingsPath, settings.RepositoryPath);
    options.journal = journal;
    return options;
}

} // namespace

// m_client is built from m_journal, and members are initialised in the order the class declares
// them, so m_journal must be declared before m_client.
TTermsForm::TTermsForm(const ConsoleSettings& settings, PowerTaskList& powerTasks, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_powerTasks(powerTasks),
      m_journal(std::make_shared<CommandJournal>(
          CommandJournal::folderIn(settings.dataFolder()), QStringLiteral("quorvel"),
          CommandJournal::keepDaysIn(settings.settingsPath))),
      m_client(journaledOptions(settings, m_journal))
{
    setObjectName(QStringLiteral("TermsForm"));
    setWindowTitle(caption());
    // Closing the window deletes the form, so the destructor's shutdown runs on close.
    setAttribute(Qt::WA_DeleteOnClose);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    // Sorting stays off because selectedKeys, refreshAlertMarks and Action2Execute map a row to a
    // list entry by its index; sorted rows would act on the wrong terminals.
    ListView1->setSortingEnabled(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setItemDelegate(new GridLineDelegate(ListView1));
    // Right-clicks raise customContextMenuRequested, which is connected below to open PopupMenu1.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setHeaderLabels({tr("终端ID"), tr("IP地址"), tr("物理地址"), tr("组号"), tr("状态"),
                                tr("安装位置"), tr("屏幕"), tr("运行状况")});
    // One width per Column value, in the same order.
    const int widths[] = {70, 140, 140, 60, 100, 150, 90, 160};
    for (int column = IdColumn; column <= HealthColumn; ++column) {
        ListView1->setColumnWidth(column, widths[column]);
        // The ID header keeps the default alignment; the others are centred, as fillRow centres
        // their cells.
        if (column != IdColumn)
            ListView1->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    }
    // The status pass writes these anew; their words are never cut.
    keepColumnsFitted(*ListView1, {StatusColumn, ScreenColumn});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListView1);

    // Menus are built second because they read m_actions and insert the extra actions relative to
    // actions 11 and 14.
    createActions();
    createMenus();

    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TTermsForm::ListView1SelectItem);
    // A click that leaves the selection unchanged raises no itemSelectionChanged, so clicks
    // refresh the actions too.
    connect(ListView1, &QAbstractItemView::clicked, this, &TTermsForm::ListView1Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The enabled states are brought up to date before the menu opens. The position is given
        // relative to the viewport, so it is mapped from there.
        UpdateActions();
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    // Created before the monitor, because the pass callback below calls m_alerts.
    m_alerts = std::make_unique<AlertCenter>(m_settings.settingsPath);
    connect(m_alerts.get(), &AlertCenter::changed, this, &TTermsForm::refreshAlertMarks);
    // The monitor is given m_termList, m_powerTasks, m_client and ListView1, so it must be stopped
    // before any of them goes; the destructor does this with stopAndWait.
    m_statusThread =
        std::make_unique<TCheckStatusThread>(m_termList, m_powerTasks, m_client, ListView1);
    m_statusThread->setPassDone(
        [this](const QList<TerminalObservation>& pass) { m_alerts->takePass(pass); });
    // A selected terminal that comes on line, stops or goes away changes
    // which commands it takes, without a click on the list.
    m_statusThread->setRowUpdated([this] { UpdateActions(); });
    // A terminal listed without its physical address gets it once it has
    // answered on the local network; it is kept at once, as any edit is.
    m_statusThread->setAddressLearned([this](TermList::Key key) {
        // The row is found by the entry's position; the bound check skips the update when the rows
        // and the list differ in length.
        const int row = m_termList.indexOf(key);
        const std::optional<TermItem> item = m_termList.item(key);
        if (item && row >= 0 && row < ListView1->topLevelItemCount())
            fillRow(ListView1->topLevelItem(row), *item);
        // Saved whether or not a row was redrawn, so the learned address reaches the file.
        saveTermList();
    });
    // Starts an optional metrics server; this must happen after m_alerts and m_statusThread exist,
    // because metricsText reads both.
    startMetrics();
    FormCreate();
}

// Reads the listen setting from the profile; an empty value means no server. A value that fails to
// parse, or a server that fails to listen, gives one warning and drops the server, so m_metrics is
// set only for a server that is listening.
void TTermsForm::startMetrics()
{
    const QString key = MetricsServer::listenKey(ProfileFile(m_settings.settingsPath));
    if (key.isEmpty())
        return;
    QString error;
    const std::optional<MetricsServer::Listen> listen = MetricsServer::parseListen(key, &error);
    // The server asks for its text through this callback each time it needs it, so every answer
    // reflects the current list and alerts.
    auto server = std::make_unique<MetricsServer>([this] { return metricsText(); });
    if (!listen || !server->listen(*listen, &error)) {
        qWarning("%s", qPrintable(tr("指标服务未启动（[Metrics] Listen=%1）：%2").arg(key, error)));
        return;
    }
    m_metrics = std::move(server);
}

// Copies m_roundFigures so that takeFleet adds the list's and the alert engine's figures to the
// copy only, then records whether the monitor's broker is connected and renders the result.
QByteArray TTermsForm::metricsText() const
{
    FleetMetrics fleet = m_roundFigures;
    fleet.takeFleet(m_termList, m_alerts->engine());
    fleet.brokerConnected = m_statusThread->brokerConnected();
    return fleet.render();
}

// Used as the window title and as the title of this form's message boxes.
QString TTermsForm::caption()
{
    return tr("终端列表");
}

TTermsForm::~TTermsForm()
{
    // The monitor may be in a pass: it is stopped and waited for before the
    // list it walks is saved and released.
    m_closing = true;
    // Round windows release their terminals from the monitor as they go:
    // they go while it is still there.
    for (TRoundForm* round : findChildren<TRoundForm*>())
        delete round;
    // Upgrade windows are deleted before their rounds are released below.
    for (TUpgradeForm* form : findChildren<TUpgradeForm*>())
        delete form;
    // Upgrade rounds end with the console: their files show them as
    // interrupted at the next start.
    m_upgradeRounds.clear();
    // The rows go first, then the monitor is stopped; the list is saved only after the monitor is
    // stopped.
    ListView1->clear();
    m_statusThread->stopAndWait();
    saveTermList();
}

// Builds one QAction per table entry and stores it at m_actions[number], so m_actions must have
// more than 17 slots. Each action is connected to commandStarting before its own handler; Qt calls
// the slots in the order they were connected.
void TTermsForm::createActions()
{
    for (const ActionText& text : ActionTexts) {
        auto* action = new QAction(tr(text.caption), this);
        action->setObjectName(QStringLiteral("Action%1").arg(text.number));
        action->setProperty("category", QString::fromUtf8(text.category));
        // Checks the first character: an empty hint is not passed to tr().
        const QString hint = *text.hint ? tr(text.hint) : QString();
        action->setStatusTip(hint);
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        m_actions[size_t(text.number)] = action;
        // Before the command's own handler, connected below.
        connect(action, &QAction::triggered, this, &TTermsForm::commandStarting);
    }
    // Each number's handler, connected after commandStarting so it runs second.
    connect(m_actions[1], &QAction::triggered, this, &TTermsForm::Action1Execute);
    connect(m_actions[2], &QAction::triggered, this, &TTermsForm::Action2Execute);
    connect(m_actions[8], &QAction::triggered, this, &TTermsForm::Action8Execute);
    connect(m_actions[12], &QAction::triggered, this, &TTermsForm::Action12Execute);
    connect(m_actions[13], &QAction::triggered, this, &TTermsForm::Action13Execute);
    connect(m_actions[4], &QAction::triggered, this, &TTermsForm::Action4Execute);
    connect(m_actions[5], &QAction::triggered, this, &TTermsForm::Action5Execute);
    connect(m_actions[6], &QAction::triggered, this, &TTermsForm::Action6Execute);
    connect(m_actions[7], &QAction::triggered, this, &TTermsForm::Action7Execute);
    connect(m_actions[9], &QAction::triggered, this, &TTermsForm::Action9Execute);
    connect(m_actions[10], &QAction::triggered, this, &TTermsForm::Action10Execute);
    connect(m_actions[11], &QAction::triggered, this, &TTermsForm::Action11Execute);
    connect(m_actions[14], &QAction::triggered, this, &TTermsForm::Action14Execute);
    connect(m_actions[15], &QAction::triggered, this, &TTermsForm::Action15Execute);
    connect(m_actions[16], &QAction::triggered, this, &TTermsForm::Action16Execute);
    connect(m_actions[17], &QAction::triggered, this, &TTermsForm::Action17Execute);

    // The actions below are not in the table. They live in their own members, so action(number)
    // never returns them, but they carry the same category property.
    m_playLogAction = new QAction(tr("播放记录"), this);
    m_playLogAction->setObjectName(QStringLiteral("ActionPlayLog"));
    m_playLogAction->setProperty("category", QStringLiteral("控制"));
    m_playLogAction->setStatusTip(tr("查看选定终端播放过的内容和时间"));
    m_playLogAction->setToolTip(m_playLogAction->statusTip());
    connect(m_playLogAction, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(m_playLogAction, &QAction::triggered, this, &TTermsForm::showPlayLog);

    m_screenOnAction = new QAction(tr("打开屏幕"), this);
    m_screenOnAction->setObjectName(QStringLiteral("ActionScreenOn"));
    m_screenOnAction->setProperty("category", QStringLiteral("控制"));
    m_screenOnAction->setStatusTip(tr("命令选定的终端打开屏幕"));
    m_screenOnAction->setToolTip(m_screenOnAction->statusTip());
    connect(m_screenOnAction, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(m_screenOnAction, &QAction::triggered, this, [this] { switchScreens(true); });
    m_screenOffAction = new QAction(tr("关闭屏幕"), this);
    m_screenOffAction->setObjectName(QStringLiteral("ActionScreenOff"));
    m_screenOffAction->setProperty("category", QStringLiteral("控制"));
    m_screenOffAction->setStatusTip(tr("命令选定的终端关闭屏幕，直到下一个屏幕时间"));
    m_screenOffAction->setToolTip(m_screenOffAction->statusTip());
    connect(m_screenOffAction, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(m_screenOffAction, &QAction::triggered, this, [this] { switchScreens(false); });

    // The alerts, upgrade and alert-settings actions are connected to their handlers only, without
    // commandStarting.
    m_alertsAction = new QAction(tr("告警"), this);
    m_alertsAction->setObjectName(QStringLiteral("ActionAlerts"));
    m_alertsAction->setProperty("category", QStringLiteral("终端"));
    m_alertsAction->setStatusTip(
        tr("查看终端的告警：离线、频繁重启、空间不足、跳过节目、时钟偏差"));
    m_alertsAction->setToolTip(m_alertsAction->statusTip());
    connect(m_alertsAction, &QAction::triggered, this, &TTermsForm::showAlerts);
    m_upgradeAction = new QAction(tr("升级终端程序…"), this);
    m_upgradeAction->setObjectName(QStringLiteral("ActionUpgrade"));
    m_upgradeAction->setProperty("category", QStringLiteral("终端"));
    m_upgradeAction->setStatusTip(
        tr("分阶段把选定终端的终端程序升级到软件仓库中的某个版本，出现问题即停止"));
    m_upgradeAction->setToolTip(m_upgradeAction->statusTip());
    connect(m_upgradeAction, &QAction::triggered, this, &TTermsForm::showUpgrade);
    m_alertSettingsAction = new QAction(tr("告警设置…"), this);
    m_alertSettingsAction->setObjectName(QStringLiteral("ActionAlertSettings"));
    m_alertSettingsAction->setProperty("category", QStringLiteral("设置"));
    m_alertSettingsAction->setStatusTip(tr("设置告警规则和告警邮件"));
    m_alertSettingsAction->setToolTip(m_alertSettingsAction->statusTip());
    connect(m_alertSettingsAction, &QAction::triggered, this, &TTermsForm::showAlertSettings);
    m_brokerAction = new QAction(tr("代理服务器..."), this);
    m_brokerAction->setObjectName(QStringLiteral("ActionBroker"));
    m_brokerAction->setProperty("category", QStringLiteral("设置"));
    m_brokerAction->setStatusTip(
        tr("设置经代理服务器连接终端（地址 mqtt:终端编号）所用的服务器和账户"));
    m_brokerAction->setToolTip(m_brokerAction->statusTip());
    connect(m_brokerAction, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(m_brokerAction, &QAction::triggered, this, &TTermsForm::editBrokerSettings);
    m_contentAction = new QAction(tr("内容库..."), this);
    m_contentAction->setObjectName(QStringLiteral("ActionContent"));
    m_contentAction->setProperty("category", QStringLiteral("设置"));
    m_contentAction->setStatusTip(tr("设置上传模板时终端下载媒体文件所用的内容库"));
    m_contentAction->setToolTip(m_contentAction->statusTip());
    connect(m_contentAction, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(m_contentAction, &QAction::triggered, this, &TTermsForm::editContentSettings);
}

void TTermsForm::createMenus()
{
    // Adds the actions named by a number array, with 0 as a separator, and refreshes the enabled
    // states whenever the menu is about to show.
    auto fill = [this](QMenu* menu, const auto& items) {
        for (int number : items) {
            if (number == 0)
                menu->addSeparator();
            else
                menu->addAction(m_actions[size_t(number)]);
        }
        connect(menu, &QMenu::aboutToShow, this, &TTermsForm::UpdateActions);
    };
    m_terminalMenu = new QMenu(tr("终端"), this);
    m_terminalMenu->setObjectName(QStringLiteral("TerminalMenu"));
    fill(m_terminalMenu, TerminalMenuItems);
    m_controlMenu = new QMenu(tr("控制"), this);
    m_controlMenu->setObjectName(QStringLiteral("ControlMenu"));
    fill(m_controlMenu, ControlMenuItems);
    // Alerts and upgrade come after action 13, behind a separator of their own.
    m_terminalMenu->addSeparator();
    m_terminalMenu->addAction(m_alertsAction);
    m_terminalMenu->addAction(m_upgradeAction);
    m_settingsMenu = new QMenu(tr("设置"), this);
    m_settingsMenu->setObjectName(QStringLiteral("SettingsMenu"));
    m_settingsMenu->addAction(m_brokerAction);
    m_settingsMenu->addAction(m_contentAction);
    m_settingsMenu->addAction(m_alertSettingsAction);
    // The context menu has no title. It holds the same numbered actions as both menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    fill(PopupMenu1, PopupMenuItems);

    // Created here rather than in createActions, so UpdateActions, which enables it, must not run
    // before createMenus.
    ActionScreens = new QAction(tr("查看屏幕"), this);
    ActionScreens->setObjectName(QStringLiteral("ActionScreens"));
    ActionScreens->setStatusTip(tr("显示选定终端的屏幕截图"));
    ActionScreens->setToolTip(ActionScreens->statusTip());
    ActionScreens->setProperty("category", QStringLiteral("控制"));
    connect(ActionScreens, &QAction::triggered, this, &TTermsForm::commandStarting);
    connect(ActionScreens, &QAction::triggered, this, &TTermsForm::ActionScreensExecute);
    // Beside the file manager, the other looks into a terminal.
    for (QMenu* menu : {m_controlMenu, PopupMenu1}) {
        menu->insertAction(m_actions[11], ActionScreens);
        menu->insertAction(m_actions[11], m_playLogAction);
        // Beside the power commands, the other switch of the display.
        menu->insertAction(m_actions[14], m_screenOnAction);
        menu->insertAction(m_actions[14], m_screenOffAction);
    }
}

// On acceptance the client is rebuilt from its current options with only the broker part replaced,
// so the journal and content settings carry over. The monitor is given the new broker settings as
// well. A cancelled dialog changes nothing.
void TTermsForm::editBrokerSettings()
{
    TBrokerForm dialog(m_settings.settingsPath, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ClientOptions options = m_client.options();
    options.broker = dialog.settings();
    m_client = CommandClient(options);
    m_statusThread->setBrokerSettings(options.broker);
    UpdateActions();
}

// Returns nullptr, and opens nothing, when no row is selected. Each target is a selected
// terminal's ID and IP with an empty third field. The form's callback passes each round to
// keepUpgradeRound, so the round lives until the destructor clears m_upgradeRounds.
TUpgradeForm* TTermsForm::showUpgrade()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return nullptr;
    QList<UpgradeRound::Target> targets;
    for (const TermItem& item : selected)
        targets << UpgradeRound::Target{item.ID, item.IP, {}};
    auto* form = new TUpgradeForm(
        targets, UpgradeRepository::read(ProfileFile(m_settings.settingsPath)),
        UpgradeRound::folderIn(m_settings.dataFolder()), m_client.options(),
        [this](std::shared_ptr<UpgradeRound> round) { keepUpgradeRound(std::move(round)); }, this);
    placeToolWindow(form, this, m_settings.settingsPath);
    form->show();
    return form;
}

// Compares pointers, so the same round offered twice is kept once.
void TTermsForm::keepUpgradeRound(std::shared_ptr<UpgradeRound> round)
{
    if (std::find(m_upgradeRounds.begin(), m_upgradeRounds.end(), round) == m_upgradeRounds.end())
        m_upgradeRounds.push_back(std::move(round));
}

// Runs once after the first show. It skips every round file whose path a kept round already has,
// logs and skips files that fail to load, and opens a window only for rounds in the Interrupted
// state, one window per round.
void TTermsForm::showInterruptedUpgrades()
{
    for (const QString& path :
         UpgradeRound::roundFiles(UpgradeRound::folderIn(m_settings.dataFolder()))) {
        if (std::any_of(m_upgradeRounds.begin(), m_upgradeRounds.end(),
                        [&path](const auto& round) { return round->path() == path; }))
            continue;
        QString error;
        std::unique_ptr<UpgradeRound> round = UpgradeRound::load(path, m_client.options(), &error);
        if (!round) {
            qWarning("quorvel: %s", qPrintable(error));
            continue;
        }
        if (round->state() != UpgradeRound::State::Interrupted)
            continue;
        auto* form = new TUpgradeForm(
            std::shared_ptr<UpgradeRound>(std::move(round)), m_client.options(),
            [this](std::shared_ptr<UpgradeRound> kept) { keepUpgradeRound(std::move(kept)); }, this);
        placeToolWindow(form, this, m_settings.settingsPath);
        form->show();
    }
}

// Like editBrokerSettings, but only the content settings change, and the monitor is not told.
void TTermsForm::editContentSettings()
{
    TContentForm dialog(m_settings.settingsPath, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ClientOptions options = m_client.options();
    options.content = dialog.settings();
    m_client = CommandClient(options);
}

// Does nothing without a selection; otherwise one window for all selected terminals.
void TTermsForm::ActionScreensExecute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    auto* form = new TScreensForm(m_client.options(), selected, this);
    placeToolWindow(form, this, m_settings.settingsPath);
    form->show();
}

// The form's menus, with the group numbers the frame merges them under.
QList<MenuGroup> TTermsForm::mergedMenus() const
{
    return {{1, m_terminalMenu}, {2, m_controlMenu}, {3, m_settingsMenu}};
}

// Returns nullptr for numbers outside m_actions. A number inside the range but not in the table,
// such as 0 or 3, returns whatever that slot holds.
QAction* TTermsForm::action(int number) const
{
    if (number < 0 || size_t(number) >= m_actions.size())
        return nullptr;
    return m_actions[size_t(number)];
}

// Entries are appended in file order, and that order becomes the row order.
void TTermsForm::FormCreate()
{
    const ProfileFile ini(m_settings.settingsPath);
    for (const TermItem& item : TermListFile::load(ini))
        m_termList.append(item);
    // The first statuses, asked of all terminals at once; there are no rows
    // yet to show them in.
    m_statusThread->CheckAll();
    FillListView();
    UpdateActions();
}

void TTermsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_shown makes FormShow run on the first show only, not each time the window is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TTermsForm::FormShow()
{
    // Only inside an MDI subwindow: the window is sized to the area's viewport minus a margin, and
    // FormActivate runs each time the window becomes active.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = window->mdiArea())
            window->resize(area->viewport()->width() - 4, area->viewport()->height() - 24);
        connect(window, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates, Qt::WindowStates now) {
                    if (now.testFlag(Qt::WindowActive))
                        FormActivate();
                });
    }
    // The background monitor starts only here, so no background pass runs before the form is first
    // shown.
    m_statusThread->start(QThread::LowestPriority);
    // Once the list is up: a round the console left in the middle shows
    // where it stopped.
    QTimer::singleShot(0, this, &TTermsForm::showInterruptedUpgrades);
}

void TTermsForm::FormActivate()
{
    // The frame itself keeps its template actions current as children come
    // and go; what is left here is this window's own.
    UpdateActions();
}

void TTermsForm::ListView1Click()
{
    UpdateActions();
}

void TTermsForm::ListView1SelectItem()
{
    UpdateActions();
}

// Writes every column except HealthColumn, which refreshAlertMarks fills. It does not set the key
// role, so an existing row keeps its terminal.
void TTermsForm::fillRow(QTreeWidgetItem* row, const TermItem& item) const
{
    row->setText(IdColumn, item.ID);
    row->setText(IpColumn, item.IP);
    row->setText(MacColumn, item.MAC.withDashes());
    row->setText(GroupColumn, QString::number(item.Group));
    row->setText(StatusColumn, StatusText(item.Status));
    row->setText(PositionColumn, item.Position);
    row->setText(ScreenColumn, ScreenText(item));
    for (int column = IpColumn; column <= HealthColumn; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
    row->setIcon(IdColumn, TermIcons::forOnline(item.Online));
}

// Rebuilds all rows from m_termList, puts back the selection by key, refreshes the journal's
// IP-to-ID map and redraws the alert marks. For example, if keys k2 and k5 were selected and k5
// was removed, only k2's new row is selected again.
void TTermsForm::FillListView()
{
    // The rows are made anew, the selection is not: after an upload the
    // operator goes on with "按模板播放" on the same terminals. Each row
    // knows its terminal, so a row removed meanwhile takes nothing along.
    QSet<TermList::Key> selected;
    for (const QTreeWidgetItem* row : ListView1->selectedItems())
        selected.insert(row->data(IdColumn, KeyRole).value<TermList::Key>());
    ListView1->clear();
    QList<QTreeWidgetItem*> rows;
    const std::vector<TermList::Key> keys = m_termList.keys();
    const std::vector<TermItem> items = m_termList.items();
    // Stops at the shorter of the two vectors.
    for (size_t i = 0; i < items.size() && i < keys.size(); ++i) {
        auto* row = new QTreeWidgetItem;
        fillRow(row, items[i]);
        row->setData(IdColumn, KeyRole, QVariant::fromValue(keys[i]));
        rows.append(row);
    }
    ListView1->addTopLevelItems(rows);
    // The journal names the terminals a command went to by their ids.
    QHash<QString, QString> ids;
    for (const TermItem& item : items)
        ids.insert(item.IP, item.ID);
    m_journal->setTerminalIds(std::move(ids));
    for (QTreeWidgetItem* row : rows)
        if (selected.contains(row->data(IdColumn, KeyRole).value<TermList::Key>()))
            row->setSelected(true);
    // clear() dropped the old backgrounds and health texts, so they are drawn again.
    refreshAlertMarks();
}

// For each row, matched to its key by position: a red background for an active alert, amber for a
// cleared but listed one, and otherwise a default brush that removes any earlier colour. The
// health column names the active rules, and its tooltip lists each alert's detail followed by the
// terminal's reported figures.
void TTermsForm::refreshAlertMarks()
{
    const std::vector<TermList::Key> keys = m_termList.keys();
    const AlertEngine& engine = m_alerts->engine();
    const int rows = ListView1->topLevelItemCount();
    for (int index = 0; index < rows && size_t(index) < keys.size(); ++index) {
        QTreeWidgetItem* row = ListView1->topLevelItem(index);
        const TermList::Key key = keys[size_t(index)];
        const std::optional<TermItem> item = m_termList.item(key);
        QBrush background;
        if (engine.hasActiveAlert(key))
            background = ActiveAlertColour;
        else if (engine.hasListedAlert(key))
            background = ClearedAlertColour;
        for (int column = IdColumn; column <= HealthColumn; ++column)
            row->setBackground(column, background);

        QStringList problems;
        for (AlertRule rule : engine.activeRules(key))
            problems.append(alertRuleName(rule));
        QString health = problems.join(tr("、"));
        // Why each alert holds first, then the figures the terminal told.
        QString details;
        for (const Alert& alert : engine.activeAlerts(key))
            if (!alert.detail.isEmpty())
                details += alertRuleName(alert.rule) + tr("：") + alert.detail + u'\n';
        // A blank line separates the alert details from the figures that follow.
        if (!details.isEmpty())
            details += u'\n';
        // An online terminal whose program does not report health shows that instead of the rule
        // names; an offline terminal shows only the rule names, which may be empty.
        if (item && item->Online && item->HealthUnsupported) {
            health = tr("不报告（终端程序较旧）");
        } else if (item && item->Online && item->Health) {
            if (problems.isEmpty())
                health = tr("正常");
            for (const auto& [name, value] : wire::TerminalHealth::items(item->Health->toReply())) {
                // Byte counts as the locale writes sizes ("1.9 GiB").
                bool isNumber = false;
                const qlonglong bytes = value.toLongLong(&isNumber);
                // Only the fields free, total and memfree are sizes, and only when they parse as
                // integers; any other value is shown as the terminal gave it.
                const bool isBytes = name == u"free" || name == u"total" || name == u"memfree";
                details += name + QStringLiteral(": ") +
                           (isBytes && isNumber ? localetext::dataSizeText(bytes) : value) + u'\n';
            }
        }
        row->setText(HealthColumn, health);
        row->setToolTip(HealthColumn, plaintext::toolTip(details.trimmed()));
    }
}

// Maps each selected row to the key at the same position in m_termList. This relies on the rows
// being built in list order with sorting off.
std::vector<TermList::Key> TTermsForm::selectedKeys() const
{
    std::vector<TermList::Key> keys;
    const std::vector<TermList::Key> all = m_termList.keys();
    const int rows = ListView1->topLevelItemCount();
    for (int row = 0; row < rows && size_t(row) < all.size(); ++row)
        if (ListView1->topLevelItem(row)->isSelected())
            keys.push_back(all[size_t(row)]);
    return keys;
}

// A key with no item left in the list is skipped.
std::vector<TermItem> TTermsForm::selectedItems() const
{
    std::vector<TermItem> items;
    for (TermList::Key key : selectedKeys())
        if (std::optional<TermItem> item = m_termList.item(key))
            items.push_back(*item);
    return items;
}

// std::all_of gives true for an empty selection. UpdateActions returns before these checks when
// nothing is selected.
bool TTermsForm::AllSelectedIdle() const
{
    const std::vector<TermItem> items = selectedItems();
    return std::all_of(items.begin(), items.end(), [](const TermItem& item) {
        return item.Online && item.Status == TermStatus::Stopped;
    });
}

bool TTermsForm::AllSelectedPlaying() const
{
    const std::vector<TermItem> items = selectedItems();
    return std::all_of(items.begin(), items.end(), [](const TermItem& item) {
        return item.Online && item.Status == TermStatus::Playing;
    });
}

bool TTermsForm::AllSelectedOnline() const
{
    const std::vector<TermItem> items = selectedItems();
    return std::all_of(items.begin(), items.end(),
                       [](const TermItem& item) { return item.Online; });
}

// Sets each command's enabled state from the selection. For example, with two rows selected, one
// online and playing and one offline: idle, playing and online are all false, so 4, 5, 6, 7, 11
// and 14 are off; 8 and 9 are on; 10, 15, 16 and 17 are on because one terminal is online; screens
// is off and play log is on.
void TTermsForm::UpdateActions()
{
    const size_t selected = selectedKeys().size();
    const std::vector<TermItem> chosen = selectedItems();
    m_playLogAction->setEnabled(std::any_of(chosen.begin(), chosen.end(),
                                            [](const TermItem& item) { return item.Online; }));
    // These four stay enabled even with no selection; Action12Execute then simply returns.
    for (int always : {1, 2, 12, 13})
        m_actions[size_t(always)]->setEnabled(true);
    auto set = [this](std::initializer_list<int> numbers, bool enabled) {
        for (int number : numbers)
            m_actions[size_t(number)]->setEnabled(enabled);
    };
    // A round tells each terminal that is off line as such.
    m_screenOnAction->setEnabled(selected > 0);
    m_screenOffAction->setEnabled(selected > 0);
    m_upgradeAction->setEnabled(selected > 0);
    if (selected == 0) {
        set({4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17}, false);
        ActionScreens->setEnabled(false);
        return;
    }
    const bool one = selected == 1;
    const bool idle = AllSelectedIdle();
    const bool playing = AllSelectedPlaying();
    const bool online = AllSelectedOnline();
    set({4, 11}, one && idle);
    set({5, 6, 14}, idle);
    set({7}, playing);
    set({8, 9}, !online);
    // A round gives a terminal that is off line its row saying so: playing,
    // a notice, scrolling text and shutting down are offered while any
    // selected terminal is on line.
    set({10, 15, 16, 17}, std::any_of(chosen.begin(), chosen.end(),
                                      [](const TermItem& item) { return item.Online; }));
    // Screenshots need every selected terminal online.
    ActionScreens->setEnabled(online);
}

// Fills the status of a terminal that has not yet been added to the list. The screen state is
// asked only when the hello succeeded; otherwise it stays empty.
void TTermsForm::queryStatus(TermItem& item) const
{
    // A broker terminal's status is what the broker last said of it (see
    // TCheckStatusThread::ApplyBrokerStatus), not asked.
    if (!brokerTerminalId(item.IP).isEmpty()) {
        item.setHelloReply(false, QString());
        return;
    }
    const CommandResult result = m_client.HelloTerm(item.IP);
    std::optional<wire::ScreenState> screen;
    if (result.succeeded())
        m_client.ScreenPower(item.IP, wire::ScreenRequest::Status, &screen);
    item.setHelloReply(result.succeeded(), result.reply, screen);
}

// A successful save clears m_lastSaveError. A failure keeps the error text and shows a message
// box, or only logs it while the form is closing.
void TTermsForm::saveTermList()
{
    QString error;
    if (TermListFile::save(m_settings.settingsPath, m_termList.items(), &error)) {
        m_lastSaveError.clear();
        return;
    }
    m_lastSaveError = error;
    // Not while the window goes: there is nobody left to answer a box.
    if (!m_closing)
        prompts::error(this, caption(),
                       tr("终端列表无法保存到 %1：%2").arg(m_settings.settingsPath, error));
    else
        qWarning("%s",
                 qPrintable(tr("终端列表无法保存到 %1：%2").arg(m_settings.settingsPath, error)));
}

// The new terminal's status is asked before it is appended, so its first row already shows one. A
// cancelled dialog leaves the list unchanged.
void TTermsForm::Action1Execute()
{
    TAddTermForm dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TermItem item = dialog.item();
    queryStatus(item);
    const TermList::Key key = m_termList.append(item);
    m_statusThread->ApplyBrokerStatus(key);
    m_statusThread->LearnAddress(key);
    FillListView();
    saveTermList();
}

// Adds the rows of one group to the current selection without clearing it. For example, entering 3
// selects every row whose entry has Group 3 and keeps the rows already selected. A cancelled
// prompt does nothing; text that is not an integer gives an error.
void TTermsForm::Action2Execute()
{
    const std::optional<QString> answer =
        prompts::inputText(this, caption(), tr("请输入组号："), QString());
    if (!answer)
        return;
    int group = 0;
    if (!ProfileFile::parseInteger(answer->trimmed(), &group)) {
        prompts::error(this, caption(), tr("“%1”不是有效的整数。").arg(*answer));
        return;
    }
    const std::vector<TermItem> items = m_termList.items();
    const int rows = ListView1->topLevelItemCount();
    for (int row = 0; row < rows && size_t(row) < items.size(); ++row)
        if (items[size_t(row)].Group == group)
            ListView1->topLevelItem(row)->setSelected(true);
}

// Asks once per selected terminal and removes each one confirmed. The rows are rebuilt even when
// nothing was removed, but the file is saved only when something was.
void TTermsForm::Action8Execute()
{
    bool removed = false;
    for (TermList::Key key : selectedKeys()) {
        const std::optional<TermItem> item = m_termList.item(key);
        if (!item)
            continue;
        if (prompts::askYesNo(this, caption(), tr("是否确定移除ID为%1的终端？").arg(item->ID)))
            removed = m_termList.removeKey(key) || removed;
    }
    FillListView();
    if (removed)
        saveTermList();
}

// Edits only the first selected terminal. A failed updateFields changes nothing further. Otherwise
// that one row is redrawn in place, so the selection stays, and the list is saved.
void TTermsForm::Action12Execute()
{
    const std::vector<TermList::Key> keys = selectedKeys();
    if (keys.empty())
        return;
    const TermList::Key key = keys.front();
    const std::optional<TermItem> item = m_termList.item(key);
    if (!item)
        return;
    TAddTermForm dialog(this);
    dialog.setWindowTitle(tr("终端属性"));
    dialog.setItem(*item);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!m_termList.updateFields(key, dialog.item()))
        return;
    m_statusThread->ApplyBrokerStatus(key);
    const int row = m_termList.indexOf(key);
    const std::optional<TermItem> updated = m_termList.item(key);
    if (updated && row >= 0 && row < ListView1->topLevelItemCount())
        fillRow(ListView1->topLevelItem(row), *updated);
    saveTermList();
}

void TTermsForm::Action13Execute()
{
    // The PauseGuard on the monitor is held only while CheckAll runs and is released at the end of
    // the scope.
    const PauseGuard pause(*m_statusThread);
    m_statusThread->CheckAll();
}

// Reuses the alerts window while m_alertsForm still holds one, and otherwise creates and places a
// new one; either way it is shown, raised and activated.
TAlertsForm* TTermsForm::showAlerts()
{
    if (!m_alertsForm) {
        m_alertsForm = new TAlertsForm(*m_alerts, this);
        m_alertsForm->setWindowFlag(Qt::Window);
        m_alertsForm->setAttribute(Qt::WA_DeleteOnClose);
        placeToolWindow(m_alertsForm, this, m_settings.settingsPath);
    }
    m_alertsForm->show();
    m_alertsForm->raise();
    m_alertsForm->activateWindow();
    return m_alertsForm;
}

void TTermsForm::showAlertSettings()
{
    // Modal; the dialog's result is not used here.
    TAlertSetForm dialog(*m_alerts, this);
    dialog.exec();
}

// Only the online terminals among the selection are passed to the window; when none is online, a
// message is shown and no window opens.
void TTermsForm::showPlayLog()
{
    std::vector<TermItem> online;
    for (const TermItem& item : selectedItems())
        if (item.Online)
            online.push_back(item);
    if (online.empty()) {
        tell(tr("所选定的终端均未联机，不能接受指令！"));
        return;
    }
    auto* form = new TPlayLogForm(m_client, std::move(online), this);
    form->setWindowFlag(Qt::Window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    placeToolWindow(form, this, m_settings.settingsPath);
    form->show();
}

} // namespace quorvel

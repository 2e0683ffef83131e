#pragma once

#include "client/upgraderound.h"

#include "client/commandclient.h"
#include "client/commandjournal.h"
#include "client/fleetmetrics.h"
#include "client/metricsserver.h"
#include "client/powertasks.h"
#include "client/termlist.h"
#include "model/consolesettings.h"
#include "console/common/mergedmenus.h"
#include "console/terminals/tcheckstatusthread.h"

#include "client/commandround.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel
{

class AlertCenter;
class TAlertsForm;
class TRoundForm;
class TUpgradeForm;

// The terminal list window ("终端列表"): one row per terminal of the
// console's settings file, the monitor that keeps their statuses current,
// and the actions on the selected terminals. Row i of the view always shows
// item i of the list; the view is never sorted.
//
// The list is written back to the settings file after every add, removal
// and edit, and once more when the window goes, so a crash loses nothing.
class TTermsForm : public QWidget, public MergedMenusProvider
{
    Q_OBJECT
public:
    // Loads the terminals and asks each for its status before it returns.
    // The monitor starts when the window is first shown.
    TTermsForm(const ConsoleSettings& settings, PowerTaskList& powerTasks,
               QWidget* parent = nullptr);
    ~TTermsForm() override;

    // "终端" (group 1), "控制" (group 2) and "设置" (group 3).
    QList<MenuGroup> mergedMenus() const override;

signals:
    // A command of the list's menus was chosen, before it runs: the frame
    // brings the list forward, whose selection the command acts on.
    void commandStarting();

public:
    TermList& termList() { return m_termList; }
    TCheckStatusThread& StatusThread() { return *m_statusThread; }
    QTreeWidget* listView() const { return ListView1; }
    // Action1 .. Action17 (there is no Action3); null for other numbers.
    QAction* action(int number) const;
    QMenu* popupMenu() const { return PopupMenu1; }

    void FillListView();
    void UpdateActions();
    bool AllSelectedIdle() const;
    bool AllSelectedPlaying() const;
    bool AllSelectedOnline() const;

    void Action1Execute();  // add a terminal
    void Action2Execute();  // select by group
    void Action8Execute();  // remove the selected terminals
    void Action12Execute(); // properties of the first selected terminal
    void Action13Execute(); // refresh every status now

    // The commands to the selected terminals.
    void Action4Execute();  // the file manager of one terminal
    void Action5Execute();  // upload a template
    void Action6Execute();  // run the schedule
    void Action7Execute();  // stop playing
    void Action9Execute();  // power on, now or timed
    void Action10Execute(); // shut down or restart, now or timed
    void Action11Execute(); // assign a schedule
    void Action14Execute(); // set the clock
    void Action15Execute(); // play a template
    void Action16Execute(); // urgent notice
    void Action17Execute(); // scrolling caption
    // "查看屏幕": the screens of the selected terminals, in a window of
    // their own that stays open beside the list.
    void ActionScreensExecute();
    QAction* screensAction() const { return ActionScreens; }
    // "播放记录": the play record of the selected online terminals, in a
    // window of its own that stays open beside the list.
    void showPlayLog();
    // "打开屏幕" / "关闭屏幕": the screens of the selected terminals on or
    // off by hand, until the next screen time. One terminal answers in a
    // message; several are a round, each row with the screen's state or why
    // it could not be switched (an agent without screen power says so).
    void switchScreens(bool on);
    QAction* screenOnAction() const { return m_screenOnAction; }
    QAction* screenOffAction() const { return m_screenOffAction; }
    QAction* playLogAction() const { return m_playLogAction; }
    // "代理服务器...": the broker through which "mqtt:<id>" terminals are
    // reached; its changes take effect at once.
    void editBrokerSettings();
    QAction* brokerAction() const { return m_brokerAction; }
    void editContentSettings();
    QAction* contentAction() const { return m_contentAction; }

    // "升级终端程序…": an upgrade round for the selected terminals, in a
    // window of its own. The rounds are kept here, so that they go on when
    // their window closes.
    TUpgradeForm* showUpgrade();
    QAction* upgradeAction() const { return m_upgradeAction; }
    // The rounds a console that ended in the middle left, each in its window.
    void showInterruptedUpgrades();
    const std::vector<std::shared_ptr<UpgradeRound>>& upgradeRounds() const { return m_upgradeRounds; }

    // "告警": the alert list, in a window of its own that stays open
    // beside the terminal list.
    TAlertsForm* showAlerts();
    // "告警设置…": the rules and the mail, in a modal dialog.
    void showAlertSettings();
    QAction* alertsAction() const { return m_alertsAction; }
    QAction* alertSettingsAction() const { return m_alertSettingsAction; }
    AlertCenter& alerts() { return *m_alerts; }

    const CommandClient& client() const { return m_client; }
    // What /metrics answers now: the fleet as this window sees it.
    QByteArray metricsText() const;
    // The server of /metrics; null unless [Metrics] Listen is set and could
    // be listened on.
    const MetricsServer* metricsServer() const { return m_metrics.get(); }
    // The window of the latest round to several terminals, while it is open.
    TRoundForm* lastRound() const;

    // Where the list is kept and when the last save failed: empty when it
    // went well.
    QString lastSaveError() const { return m_lastSaveError; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void ListView1Click();
    void ListView1SelectItem();
    void createActions();
    void createMenus();
    void fillRow(QTreeWidgetItem* row, const TermItem& item) const;
    // The rows of terminals with an alert listed are coloured, and every
    // row's health column says how its terminal is.
    void refreshAlertMarks();
    // The selected rows' records, in view order.
    std::vector<TermItem> selectedItems() const;
    std::vector<TermList::Key> selectedKeys() const;
    // Writes the list into the settings file; tells the operator when that
    // fails.
    void saveTermList();
    void queryStatus(TermItem& item) const;
    QString modelsDir() const;
    // The window's title, and the title of its messages.
    static QString caption();
    // Shows one message of a command: the platform's plain box with OK.
    void tell(const QString& text);
    // Shows the error of an exchange that broke; true when there was one,
    // which ends the command.
    bool exchangeBroke(const CommandResult& result);
    // Runs `exchange` for each terminal, then says `succeededText`, or
    // `failedText` followed by the IDs of those that failed.
    void reportEach(const std::vector<TermItem>& items, const QString& failedText,
                    const QString& succeededText,
                    const std::function<CommandResult(const TermItem&)>& exchange);
    // Tells of each offline terminal and runs `exchange` for each online
    // one, saying `failedText` of it (when given) when it fails.
    void tellEachOnline(const std::vector<TermItem>& items,
                        const std::function<CommandResult(const TermItem&)>& exchange,
                        const std::function<QString(const TermItem&)>& failedText = {});
    // Runs `job` for every terminal of `items` as one round in a window of
    // its own, at most `parallel` at once; the monitor leaves them out
    // meanwhile.
    TRoundForm* runRound(const QString& title, const std::vector<TermItem>& items, int parallel,
                         CommandRound::Job job);
    // The notice or caption dialog: the file written, or empty on Cancel.
    QString askText(const QString& title, const QString& fileName);

    ConsoleSettings m_settings;
    PowerTaskList& m_powerTasks;
    // Every command this window's client sends is written here.
    std::shared_ptr<CommandJournal> m_journal;
    CommandClient m_client;
    TermList m_termList;
    QTreeWidget* ListView1 = nullptr;
    std::array<QAction*, 18> m_actions{};
    QAction* m_playLogAction = nullptr;
    QAction* m_screenOnAction = nullptr;
    QAction* m_screenOffAction = nullptr;
    QAction* m_alertsAction = nullptr;
    QAction* m_alertSettingsAction = nullptr;
    QAction* m_brokerAction = nullptr;
    QAction* m_upgradeAction = nullptr;
    std::vector<std::shared_ptr<UpgradeRound>> m_upgradeRounds;
    void keepUpgradeRound(std::shared_ptr<UpgradeRound> round);
    QAction* m_contentAction = nullptr;
    QMenu* m_terminalMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_controlMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ActionScreens = nullptr;
    bool m_shown = false;
    bool m_closing = false;
    QString m_lastSaveError;
    QPointer<TRoundForm> m_lastRound;
    QPointer<TAlertsForm> m_alertsForm;
    // Fed by the monitor's passes; goes after the monitor has stopped.
    std::unique_ptr<AlertCenter> m_alerts;
    // The rounds' figures since the console started.
    FleetMetrics m_roundFigures;
    std::unique_ptr<MetricsServer> m_metrics;
    void startMetrics();
    // Declared after the list: it must stop before the list goes.
    std::unique_ptr<TCheckStatusThread> m_statusThread;
};

} // namespace quorvel

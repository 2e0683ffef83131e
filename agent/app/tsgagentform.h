#pragma once

#include "agent/agenthost.h"
#include "agent/agentplatform.h"
#include "agent/agentsettings.h"
#include "agent/app/playerlauncher.h"
#include "agent/app/playersupervisor.h"
#include "agent/app/playerwindows.h"
#include "agent/app/screengrabber.h"
#include "agent/displayswitcher.h"
#include "agent/faultjournal.h"
#include "agent/terminalmetrics.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class QAction;
class QKeySequence;
class QFileDialog;
class QLabel;
class QMenu;

namespace quorvel {

class BrokerServer;
class CommandServer;
class UpgradeKeeper;
class MetricsFile;
class PlayLogTally;
class GlobalKey;
class Repository;
class SystemOperations;
class TCmdExecutor;
class TSchExecutor;
class TctlPanelForm;
class DisplayPower;
class WindowSystem;

// The agent's one window: black, borderless, over the whole screen, with the
// background picture while nothing plays. It serves the console (normal
// mode), runs the command queue and the schedule, and starts and stops the
// players. In preview mode it only plays one template, with a small control
// panel to end the preview.
class TsgAgentForm : public QWidget, public AgentHost {
    Q_OBJECT
public:
    // `previewTemplate` set: preview mode with that template file name.
    TsgAgentForm(const AgentSettings& settings, const QString& programDir,
                 std::optional<QString> previewTemplate, WindowSystem& windows,
                 QWidget* parent = nullptr);
    ~TsgAgentForm() override;

    bool isPreview() const { return m_previewTemplate.has_value(); }
    // Stops playing and shows this window from wherever the keyboard is:
    // Ctrl+Alt+Q, grabbed from the whole X display in normal mode.
    static QKeySequence stopAndShowKey();
    bool stopAndShowKeyGrabbed() const;

    // Why the server is not listening; empty when it is (or in preview mode).
    QString serverError() const { return m_serverError; }
    quint16 serverPort() const;

    // AgentHost, for the connection threads.
    QByteArray GetPlayStatus() override;
    void postAgentCmd(int code) override;
    std::optional<QByteArray> captureScreen(int width) override;
    std::optional<wire::ScreenState> screenRequest(wire::ScreenRequest request) override;
    std::optional<PlayerCounts> playerCounts() override;
    QString syncGroup() override;
    void recordFault(const QString& kind, int window, const QString& subject,
                     const QString& detail) override;

    // Closes the window because `signal` (SIGTERM, SIGINT) asks the agent to
    // end; the fault journal says so.
    void closeForSignal(int signal);
    // The fault journal; null in preview mode.
    FaultJournal* faultJournal() const { return m_journal.get(); }

    // The driver that puts the display to sleep (the settings' by default;
    // null: the black window alone), and how its failures are tried again.
    // For tests: a recording double.
    void setDisplayPower(std::unique_ptr<DisplayPower> display,
                         DisplaySwitcher::Retries retries = {});
    std::optional<DisplayPowerReport> displayPower() override;
    wire::ScreenState screenState() const { return m_screenState.load(); }
    // The schedule runner, for tests that run it on a clock of their own.
    TSchExecutor* scheduleRunner() const { return FSchExecutor.get(); }

    // `syncStartMs`: the agreed instant (ms since the epoch, UTC) of a play
    // in step with the terminals of its sync group; 0 for none.
    void PlayTemplate(const QString& name, qint64 syncStartMs = 0);
    // Why the template file `name` (of the repository folder, or a full
    // path in preview mode) cannot be played: it is not there, it has more
    // windows than a terminal plays, there is no player program.
    // std::nullopt when nothing stands in its way.
    std::optional<QString> playProblem(const QString& name) const;
    // Where the template file `name` lies; empty when it is not there or
    // may not be played from there.
    QString templatePath(const QString& name) const;
    void StopPlayers();
    // The window's own command: AgentCmdStopPlayers, AgentCmdShutdown,
    // AgentCmdRestart; other codes do nothing.
    void WMAgentCmd(int code);
    // Runs the queue's commands from its head for as long as they finish at
    // once; a command that waits for players stays at the head.
    void CmdExecutorTimer();
    void SchExecutorSchedul(const QString& ACmd, const QString& AParam);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void createMenu();
    void showServerError();
    // Said once at start when any host may command the terminal.
    void showOpenServerWarning();
    // One command from the head of the queue; true when it is done (and
    // removed), false when it waits or the queue is empty.
    bool runHeadCommand();
    // Whether players of ours are still running or their windows open.
    bool playersInTheWay();
    void playersEnded();

    // Screen power. The state changes at once (any thread); the players
    // stop and the display sleeps through the queue's "DARK", the display
    // wakes and the plan of the moment plays through its "WAKE".
    void setScreenState(wire::ScreenState state);
    void screenPlanned(std::optional<bool> on);
    void darkenScreen();
    void lightScreen();
    // The display awake and the black window gone, if they were not, with
    // a line in the journal when `journal`; true when they were.
    bool undarken(bool journal);
    // The screen went off or on: a line of the fault journal.
    void journalScreen(bool on);
    // Once a minute: the journal's mark of a running agent, and the free
    // space of the repository's volume.
    void healthTick();
    // Shuts down or restarts the PC (AgentCmdShutdown, AgentCmdRestart) as
    // asked by `by` ("console", "schedule").
    void powerDown(int code, const QString& by);
    void switchDisplay(bool on);

    // Metrics for node_exporter: the file is written every
    // MetricsIntervalMs, and soon after any change of state.
    void startMetrics();
    TerminalMetrics collectMetrics();
    void writeMetrics();
    // A change of state: the file is written on the window's thread, once
    // for all changes of the moment. Any thread.
    void metricsChanged();
    // Once a second: the states other threads change, compared with the
    // last file's, and the windows of a play that is starting.
    void watchMetrics();

    void start1Click();
    void stop1Click();
    void stopshow1Click();
    void run1Click();
    void resetip1Click();
    void exit1Click();

    const AgentSettings m_settings;
    const std::optional<QString> m_previewTemplate;
    WindowSystem& m_windows;

    AgentPlatform m_platform;
    std::unique_ptr<SystemOperations> m_system;
    std::unique_ptr<Repository> m_repository;
    PlayerWindows m_players;
    PlayerLauncher m_launcher;
    ScreenGrabber m_grabber;
    PlayerSupervisor m_supervisor;
    // Looks after the last player ended, until X has taken their windows.
    int m_windowRechecks = 0;

    std::atomic<wire::ScreenState> m_screenState{wire::ScreenState::OnByPlan};
    // Runs the display's driver off this thread; null: the black window alone.
    std::unique_ptr<DisplaySwitcher> m_display;
    bool m_dark = false; // the black window shows and the display sleeps
    // Over everything while the screen is off.
    QWidget* m_blackScreen = nullptr;
    // The template the operator or the plan played last, without ".mb";
    // played again when the screen comes on outside a running schedule.
    QString m_lastTemplate;
    QMutex m_syncGroupMutex;
    QString m_syncGroup; // of the template played last

    // Outlives the servers, whose sessions write into it.
    std::unique_ptr<FaultJournal> m_journal;
    // Downloads from the content store; used by the servers' sessions.
    std::unique_ptr<ContentFetcher> m_fetcher;
    std::unique_ptr<UpgradeKeeper> m_upgrades;
    QTimer m_upgradeTimer; // follows an upgrade while it runs
    QTimer m_healthTimer;
    // What the "stop" line of the journal will say: set by whatever asks
    // the agent to end.
    QString m_stopHow = QStringLiteral("window closed");
    QString m_stopDetail;
    bool m_poweringDown = false;

    std::unique_ptr<MetricsFile> m_metricsFile;
    std::unique_ptr<PlayLogTally> m_playLog;
    QTimer m_metricsTimer;
    QTimer m_metricsWatch;
    std::atomic<bool> m_metricsQueued{false};
    QDateTime m_startTime = QDateTime::currentDateTime();
    QString m_playingTemplate; // without ".mb"; empty while nothing plays
    int m_expectedPlayers = 0;
    std::map<int, quint64> m_restartsByWindow;
    SecondsHistogram m_playToScreen{TerminalMetrics::playToScreenBounds()};
    // Runs from a play command's turn in the queue until all its windows
    // are on screen; invalid while none waits.
    QElapsedTimer m_playAsked;
    QTimer m_playWatch; // looks for the windows while a play waits for them
    void watchPlayWindows();
    // What the last file said of the states other threads change.
    QByteArray m_metricsKey;
    QByteArray metricsKey() const;

    std::unique_ptr<TCmdExecutor> FCmdExecutor;
    std::unique_ptr<TSchExecutor> FSchExecutor;
    // Dials out to the broker of [Broker], when one is set.
    void startBroker();
    std::unique_ptr<CommandServer> IdTCPServer1;
    std::unique_ptr<BrokerServer> m_broker;
    QString m_serverError;
    bool m_shown = false;
    bool m_closed = false;

    QLabel* Image1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* start1 = nullptr;
    QAction* stop1 = nullptr;
    QAction* stopshow1 = nullptr;
    QAction* run1 = nullptr;
    QAction* resetip1 = nullptr;
    QAction* exit1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QPointer<TctlPanelForm> m_panel;
    GlobalKey* m_stopAndShowKey = nullptr;
};

} // namespace quorvel

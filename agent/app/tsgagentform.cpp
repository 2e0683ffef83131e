#include "agent/app/tsgagentform.h"

#include "agent/app/stretchedpicture.h"
#include "agent/app/tctlpanelform.h"
#include "agent/cmdexecutor.h"
#include "agent/brokerserver.h"
#include "agent/commandserver.h"
#include "agent/machinehealth.h"
#include "agent/upgradekeeper.h"
#include "agent/metricsfile.h"
#include "agent/playlogtally.h"
#include "agent/repository.h"
#include "agent/schexecutor.h"
#include "agent/systemoperations.h"
#include "core/playlogfolder.h"
#include "core/playwindows.h"
#include "core/profilefile.h"
#include "platform/display/displaypower.h"
#include "platform/system/detachedprocess.h"
#include "platform/windows/globalkey.h"

#include <QMutexLocker>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace quorvel {

namespace {

// The console's notice command plays the template of this name.
const QString NoticeTemplate = QStringLiteral("通知");
// How often the agent marks itself alive and looks at the free space.
constexpr int HealthTickMs = 60 * 1000;
// While an upgrade runs, how often its outcome file is read.
constexpr int UpgradeCheckMs = 5 * 1000;
constexpr qint64 HourMs = 3600 * 1000;
// How often the metrics file is written when nothing changes: the textfile
// collector's usual pace, well inside any scrape interval.
constexpr int MetricsIntervalMs = 15 * 1000;
constexpr int MetricsWatchMs = 1000;
constexpr int PlayWatchMs = 50;
// A play whose windows are not all up by then is not waited for any more.
constexpr qint64 PlayToScreenGiveUpMs = 120 * 1000;

} // namespace

TsgAgentForm::TsgAgentForm(const AgentSettings& settings, const QString& programDir,
                           std::optional<QString> previewTemplate, WindowSystem& windows,
                           QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_previewTemplate(std::move(previewTemplate)),
      m_windows(windows),
      m_platform(AgentPlatform::fromSettings(settings)),
      m_players(windows, qint64(settings.stopTimeoutSeconds) * 1000),
      m_launcher(programDir),
      m_supervisor(m_launcher, m_players, qint64(settings.stopTimeoutSeconds) * 1000)
{
    setObjectName(QStringLiteral("sgAgentForm"));
    setWindowTitle(QStringLiteral("Server"));
    // On a terminal the agent is the backdrop: every player window stands in
    // front of it, whatever a window manager thinks of full-screen windows.
    // A preview covers the console's own windows instead.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (!isPreview())
        flags |= Qt::WindowStaysOnBottomHint;
    setWindowFlags(flags);
    Image1 = fillWithPicture(*this, QStringLiteral("Image1"),
                             QStringLiteral(":/agent/background.jpg"));
    // The picture holds no words: they are written over it in the agent's
    // language.
    const QSize drawn(1280, 720);
    addCaption(*Image1, drawn,
               {QStringLiteral("TerminalCaption"), tr("数字标牌终端"), {114, 400}, 40,
                QColor(0x9c, 0xc7, 0xf0)});
    addCaption(*Image1, drawn,
               {QStringLiteral("WaitingCaption"), tr("等待播放任务"), {116, 560}, 24,
                QColor(0x6f, 0x9b, 0xc8)});

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    createMenu();

    setDisplayPower(std::move(m_platform.display));
    // While the screen is off: black over everything, players included.
    m_blackScreen = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                             Qt::WindowStaysOnTopHint);
    m_blackScreen->setObjectName(QStringLiteral("BlackScreen"));
    m_blackScreen->setWindowTitle(QStringLiteral("Server"));
    m_blackScreen->setAttribute(Qt::WA_DeleteOnClose, false);
    m_blackScreen->setStyleSheet(QStringLiteral("background: black;"));
    m_blackScreen->setAutoFillBackground(true);
    QPalette black = m_blackScreen->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_blackScreen->setPalette(black);
    m_blackScreen->setCursor(Qt::BlankCursor);

    m_system = std::make_unique<SystemOperations>(*m_platform.clock, *m_platform.power);
    if (!isPreview())
        m_system->setClockSync(std::move(m_platform.clockSync));
    m_repository = std::make_unique<Repository>(m_settings.RepositoryPath,
                                                m_settings.sharedPath, *m_platform.disk);
    // A preview shows a template once; a player that ends there stays ended.
    m_supervisor.setRestartEnabled(!isPreview());
    connect(&m_supervisor, &PlayerSupervisor::allEnded, this, &TsgAgentForm::playersEnded);
    if (!isPreview()) {
        m_supervisor.endPlayersOfEarlierRuns();
        // On a PC that is console and terminal at once, players in front of
        // everything would otherwise leave no way back to the console.
        m_stopAndShowKey = new GlobalKey(this);
        QString keyError;
        if (m_stopAndShowKey->grab(GlobalKey::Control | GlobalKey::Alt, 'q', &keyError))
            connect(m_stopAndShowKey, &GlobalKey::activated, this, &TsgAgentForm::stopshow1Click);
        else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qWarning("tarrow: %s cannot be used anywhere on the screen: %s",
                     qPrintable(stopAndShowKey().toString()), qPrintable(keyError));
    }
    FormCreate();
}

QKeySequence TsgAgentForm::stopAndShowKey() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q); }

bool TsgAgentForm::stopAndShowKeyGrabbed() const
{
    return m_stopAndShowKey && m_stopAndShowKey->isGrabbed();
}

TsgAgentForm::~TsgAgentForm()
{
    // The connection threads use this window and the queue until the
    // server has stopped.
    if (!m_closed)
        FormClose();
    m_display.reset(); // its thread reports into the journal
    delete m_blackScreen;
}

void TsgAgentForm::createMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const QString& caption, const QKeySequence& shortcut,
                       void (TsgAgentForm::*handler)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        PopupMenu1->addAction(action);
        // The shortcuts act while the agent window has the keyboard.
        addAction(action);
        return action;
    };
    start1 =
        item("start1", tr("start"), QKeySequence(Qt::CTRL | Qt::Key_S), &TsgAgentForm::start1Click);
    stop1 =
        item("stop1", tr("stop"), QKeySequence(Qt::CTRL | Qt::Key_E), &TsgAgentForm::stop1Click);
    stopshow1 = item("stopshow1", tr("stop, show agent"), stopAndShowKey(),
                     &TsgAgentForm::stopshow1Click);
    run1 = item("run1", tr("run..."), QKeySequence(Qt::CTRL | Qt::Key_R), &TsgAgentForm::run1Click);
    QAction* separator = PopupMenu1->addSeparator();
    separator->setObjectName(QStringLiteral("N1"));
    resetip1 = item("resetip1", tr("reset_ip"), QKeySequence(), &TsgAgentForm::resetip1Click);
    exit1 = item("exit1", tr("exit"), QKeySequence(Qt::Key_F10), &TsgAgentForm::exit1Click);
    // A preview has no command queue: these have nothing to act on.
    for (QAction* action : {start1, stop1, stopshow1, resetip1})
        action->setEnabled(!isPreview());
}

void TsgAgentForm::FormCreate()
{
    if (isPreview())
        return;
    m_journal = std::make_unique<FaultJournal>(m_settings.RepositoryPath, m_settings.faultLogDays);
    m_journal->agentStarted(machinehealth::agentVersion());
    connect(&m_supervisor, &PlayerSupervisor::endedUnasked, this,
            [this](int number, const QString& templateName, const QString& how) {
                m_journal->record(QString::fromLatin1(FaultRecord::Restart), number, how,
                                  QFileInfo(templateName).completeBaseName());
                ++m_restartsByWindow[number];
                metricsChanged();
            });
    // Downloads run on threads of their own and report failures into the
    // journal, which outlives them.
    m_fetcher = std::make_unique<ContentFetcher>(
        m_settings.content, *m_repository,
        [journal = m_journal.get()](const QString& name, const QString& reason) {
            journal->record(QString::fromLatin1(FaultRecord::FetchFailed), 0, name, reason);
        });
    // The outcome of an upgrade, also one that ended this agent's run before
    // (the upgrade replaces the agent), goes into the journal once.
    m_upgrades = std::make_unique<UpgradeKeeper>(
        *m_platform.upgrade, *m_platform.disk,
        m_journal->folder().path() + QStringLiteral(".upgrade-reported"),
        [journal = m_journal.get()](const QString& kind, const QString& subject,
                                    const QString& detail) {
            journal->record(kind, 0, subject, detail);
        });
    m_upgrades->check();
    m_upgradeTimer.setInterval(UpgradeCheckMs);
    connect(&m_upgradeTimer, &QTimer::timeout, this, [this] {
        if (m_upgrades->running())
            m_upgrades->check();
    });
    m_upgradeTimer.start();
    m_healthTimer.setInterval(HealthTickMs);
    connect(&m_healthTimer, &QTimer::timeout, this, &TsgAgentForm::healthTick);
    m_healthTimer.start();
    healthTick();

    FCmdExecutor = std::make_unique<TCmdExecutor>();
    FCmdExecutor->OnTimer = [this] { CmdExecutorTimer(); };
    FSchExecutor = std::make_unique<TSchExecutor>(m_settings.RepositoryPath);
    FSchExecutor->OnSchedul = [this](const QString& ACmd, const QString& AParam) {
        SchExecutorSchedul(ACmd, AParam);
    };
    FSchExecutor->OnScreen = [this](std::optional<bool> on) { screenPlanned(on); };
    QString error;
    if (!FSchExecutor->LoadPlaylist(&error))
        qWarning("tarrow: the schedule cannot be read: %s", qPrintable(error));
    m_players.setWindowCount(0);
    // The status query looks at the players' windows through a connection
    // of the agent's own, opened now: once the players take every client
    // the X server allows, a new one would be refused and the query would
    // see nothing playing.
    QString noDisplay;
    if (!m_windows.isAvailable(&noDisplay))
        qWarning("tarrow: the player windows cannot be seen: %s", qPrintable(noDisplay));

    startBroker();
    startMetrics();
    if (!m_settings.listen)
        return; // reached through the broker alone: no port open
    IdTCPServer1 = std::make_unique<CommandServer>(*m_repository, *m_system, *FCmdExecutor, *this);
    IdTCPServer1->setLimits(m_settings.serverLimits);
    IdTCPServer1->setFetcher(m_fetcher.get());
    IdTCPServer1->setUpgrades(m_upgrades.get());
    m_serverError = IdTCPServer1->listen(m_settings.bindAddress, m_settings.port);
    if (!m_serverError.isEmpty()) {
        qWarning("tarrow: no server on port %u: %s", unsigned(m_settings.port),
                 qPrintable(m_serverError));
        // Shown once the window is up; the schedule and the players work on.
        QMetaObject::invokeMethod(this, &TsgAgentForm::showServerError, Qt::QueuedConnection);
    } else if (m_settings.servesEveryHost()) {
        showOpenServerWarning();
    }
}

void TsgAgentForm::startBroker()
{
    if (!m_settings.broker.configured())
        return;
    m_broker = std::make_unique<BrokerServer>(
        SessionContext{*m_repository, *m_system, *FCmdExecutor, *this, m_fetcher.get(),
                       m_upgrades.get()},
        m_settings.broker,
        m_settings.serverLimits);
    // Runs on the broker server's thread; stderr takes whole lines from any.
    m_broker->setReport([](const QString& line) { qWarning("tarrow: %s", qPrintable(line)); });
    // Also on the broker server's thread: the journal takes events from
    // any, and outlives the server.
    if (FaultJournal* journal = m_journal.get())
        m_broker->setJournal(
            [journal](const QString& kind, const QString& subject, const QString& detail) {
                journal->record(kind, 0, subject, detail);
            });
    QString error;
    if (!m_broker->start(&error)) {
        qWarning("tarrow: no broker: %s", qPrintable(error));
        m_broker.reset();
    }
}

void TsgAgentForm::showOpenServerWarning()
{
    qWarning("tarrow: any host that reaches port %u may command this terminal, since [Server] "
             "Allow is empty; name the consoles there (quorvel-terminal-setup --allow ADDRESSES)",
             unsigned(serverPort()));
    // A line at the foot of the backdrop, behind every player.
    auto* label = new QLabel(tr("任何能连接端口 %1 的电脑都能控制本终端：请在 tarrow.ini 的 "
                                "[Server] Allow 中填写控制台的地址")
                                 .arg(serverPort()),
                             Image1);
    label->setObjectName(QStringLiteral("OpenServerLabel"));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 160); "
                                        "padding: 4px; }"));
    auto* foot = new QVBoxLayout(Image1);
    foot->addStretch();
    foot->addWidget(label, 0, Qt::AlignLeft);
}

void TsgAgentForm::showServerError()
{
    auto* box = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        tr("无法在端口 %1 上接受控制台的连接：%2").arg(m_settings.port).arg(m_serverError),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ServerErrorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

quint16 TsgAgentForm::serverPort() const
{
    return IdTCPServer1 && IdTCPServer1->isListening() ? IdTCPServer1->port() : 0;
}

void TsgAgentForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TsgAgentForm::FormShow()
{
    if (!isPreview())
        return;
    PlayTemplate(*m_previewTemplate);
    m_panel = new TctlPanelForm(m_windows, this);
    m_panel->show();
}

void TsgAgentForm::closeEvent(QCloseEvent* event)
{
    // The players go first; closing is always allowed.
    WMAgentCmd(AgentCmdStopPlayers);
    if (!m_closed)
        FormClose();
    event->accept();
}

void TsgAgentForm::FormClose()
{
    m_closed = true;
    if (isPreview()) {
        // The panel goes with its window, however that was closed.
        if (m_panel)
            m_panel->close();
        return;
    }
    // The display is not left asleep behind an agent that has gone: its
    // waking is tried once more before the journal's last line.
    undarken(false);
    m_display.reset();
    m_grabber.stop(); // a connection waiting for a grab must not hold the close below
    m_broker.reset();
    if (IdTCPServer1)
        IdTCPServer1->close();
    IdTCPServer1.reset();
    m_fetcher.reset(); // downloads under way stop; their partials stay
    FCmdExecutor.reset();
    FSchExecutor.reset();
    m_healthTimer.stop();
    m_upgradeTimer.stop();
    if (m_metricsFile) {
        // The last file says the agent has gone, rather than the state it
        // was in.
        m_metricsTimer.stop();
        m_metricsWatch.stop();
        m_playWatch.stop();
        TerminalMetrics last = collectMetrics();
        last.up = false;
        last.playing = false;
        last.playersRunning = 0;
        last.playersExpected = 0;
        last.templateName.clear();
        m_metricsFile->write(last.toText());
        m_metricsFile.reset();
    }
    if (m_journal)
        m_journal->agentStopped(m_stopHow, m_stopDetail);
}

void TsgAgentForm::closeForSignal(int signal)
{
    // A shut-down that the agent started ends it with a signal too: the
    // journal says who asked for it.
    if (!m_poweringDown)
        m_stopHow = QStringLiteral("signal %1").arg(signal);
    close();
}

void TsgAgentForm::healthTick()
{
    if (!m_journal)
        return;
    m_journal->agentAlive();
    m_journal->checkDisk(m_repository->diskFigures(), m_settings.lowDiskPercent);
}

std::optional<PlayerCounts> TsgAgentForm::playerCounts()
{
    return PlayerCounts{m_supervisor.runningNow(), m_supervisor.endedUnaskedWithin(HourMs)};
}

QString TsgAgentForm::syncGroup()
{
    const QMutexLocker lock(&m_syncGroupMutex);
    return m_syncGroup;
}

void TsgAgentForm::recordFault(const QString& kind, int window, const QString& subject,
                               const QString& detail)
{
    if (m_journal)
        m_journal->record(kind, window, subject, detail);
}

void TsgAgentForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

QByteArray TsgAgentForm::GetPlayStatus() { return m_players.status(); }

void TsgAgentForm::postAgentCmd(int code)
{
    // Posted, not sent: the connection thread goes on at once, and the
    // command runs on the window's thread.
    QMetaObject::invokeMethod(this, [this, code] { WMAgentCmd(code); }, Qt::QueuedConnection);
}

std::optional<QByteArray> TsgAgentForm::captureScreen(int width)
{
    return m_grabber.capture(width);
}

void TsgAgentForm::WMAgentCmd(int code)
{
    QString error;
    switch (code) {
    case AgentCmdStopPlayers:
        StopPlayers();
        break;
    case AgentCmdShutdown:
    case AgentCmdRestart:
        powerDown(code, QStringLiteral("console"));
        break;
    default:
        break;
    }
}

void TsgAgentForm::powerDown(int code, const QString& by)
{
    const bool shutdown = code == AgentCmdShutdown;
    QString error;
    if (!(shutdown ? m_system->ShutdownPC(&error) : m_system->RebootPC(&error))) {
        qWarning(shutdown ? "tarrow: shut-down failed: %s" : "tarrow: restart failed: %s",
                 qPrintable(error));
        return;
    }
    m_poweringDown = true;
    m_stopHow = by;
    m_stopDetail = shutdown ? QStringLiteral("shut-down") : QStringLiteral("restart");
}

QString TsgAgentForm::templatePath(const QString& name) const
{
    // Only a file of the repository folder itself plays. A preview, started
    // by the operator on the console's own PC, may be given the template's
    // full path: an installed console keeps its files apart from the agent's.
    const bool fullPath = isPreview() && QDir::isAbsolutePath(name);
    const QString path = fullPath ? name : m_settings.RepositoryPath + name;
    if ((!fullPath && !Repository::isBareFileName(name)) || !QFileInfo(path).isFile())
        return {};
    return path;
}

std::optional<QString> TsgAgentForm::playProblem(const QString& name) const
{
    const QString path = templatePath(name);
    if (path.isEmpty())
        return QStringLiteral("no such template");
    const int count = templateWindowCount(ProfileFile(path));
    if (count > MaxPlayWindows)
        return QStringLiteral("%1 play windows, more than %2").arg(count).arg(MaxPlayWindows);
    QString error;
    if (count > 0 && !m_launcher.command(0, 1, name, &error))
        return error;
    return std::nullopt;
}

void TsgAgentForm::PlayTemplate(const QString& name, qint64 syncStartMs)
{
    const QString path = templatePath(name);
    if (path.isEmpty())
        return;
    const ProfileFile model(path);
    const int count = std::max(0, templateWindowCount(model));
    // More players than the X server takes clients would never all show,
    // and those refused would be started again for ever.
    if (count > MaxPlayWindows) {
        std::fprintf(stderr, "tarrow: %s has %d play windows, more than %d; not played\n",
                     qPrintable(name), count, MaxPlayWindows);
        return;
    }
    Image1->hide();
    repaint();

    QList<int> modes;
    for (int number = 1; number <= count; ++number)
        modes.append(model.readInteger(QStringLiteral("Window%1").arg(number), u"Mode", 0));
    m_players.setWindowCount(count);
    m_supervisor.play(name, modes, syncStartMs);
    {
        const QMutexLocker lock(&m_syncGroupMutex);
        m_syncGroup = model.readString(u"Common", u"Sync Group");
    }
    if (!isPreview())
        m_lastTemplate = QFileInfo(name).completeBaseName();
    if (m_metricsFile) {
        m_playingTemplate = count > 0 ? QFileInfo(name).completeBaseName() : QString();
        m_expectedPlayers = count;
        if (count > 0 && m_playAsked.isValid())
            m_playWatch.start();
        else
            m_playAsked.invalidate();
        metricsChanged();
    }
}

void TsgAgentForm::StopPlayers()
{
    m_supervisor.stop();
    Image1->show();
    if (!m_playingTemplate.isEmpty() || m_expectedPlayers > 0) {
        m_playingTemplate.clear();
        m_expectedPlayers = 0;
        metricsChanged();
    }
}

bool TsgAgentForm::playersInTheWay()
{
    return m_supervisor.anyRunning() || m_players.status() == "WKG";
}

void TsgAgentForm::playersEnded()
{
    metricsChanged();
    m_windowRechecks = 20;
    if (FCmdExecutor)
        FCmdExecutor->kick();
}

void TsgAgentForm::CmdExecutorTimer()
{
    // Commands that finish at once run one after the other; queued behind a
    // stop, a play starts as soon as the players are gone.
    constexpr int MostInOneGo = 64;
    for (int i = 0; i < MostInOneGo; ++i) {
        if (runHeadCommand())
            continue;
        // The players have ended, but the X server may not have taken
        // their windows down yet: look again shortly, not on the next tick.
        if (!FCmdExecutor->CmdName().isEmpty() && !m_supervisor.anyRunning() &&
            m_windowRechecks > 0) {
            --m_windowRechecks;
            QTimer::singleShot(50, this, [this] {
                if (FCmdExecutor)
                    FCmdExecutor->kick();
            });
        }
        return;
    }
    FCmdExecutor->kick();
}

bool TsgAgentForm::runHeadCommand()
{
    const QString name = FCmdExecutor->CmdName();
    if (name == QLatin1String("EXIT") || name == QLatin1String("STOP")) {
        m_playAsked.invalidate(); // a play still waiting for its windows is over
        if (name == QLatin1String("EXIT") && FSchExecutor->isEnabled())
            FSchExecutor->setEnabled(false);
        m_lastTemplate.clear();
        // Also with nothing left to close: a player waiting to be started
        // again after it ended is not started.
        StopPlayers();
        if (playersInTheWay())
            return false;
        FCmdExecutor->NextCmd();
        return true;
    }
    if (name == QLatin1String("SCHE")) {
        if (!FSchExecutor->isEnabled()) {
            if (playersInTheWay()) {
                StopPlayers();
                return false;
            }
            QString error;
            if (!FSchExecutor->LoadPlaylist(&error))
                qWarning("tarrow: the schedule cannot be read: %s", qPrintable(error));
            FSchExecutor->setEnabled(true);
        }
        FCmdExecutor->NextCmd();
        return true;
    }
    if (name == QLatin1String("DARK")) {
        // Stale when the screen came on again meanwhile.
        if (wire::screenIsOn(m_screenState.load())) {
            FCmdExecutor->NextCmd();
            return true;
        }
        const QString showing = m_lastTemplate;
        m_playAsked.invalidate();
        StopPlayers();
        if (playersInTheWay())
            return false;
        m_lastTemplate = showing;
        darkenScreen();
        FCmdExecutor->NextCmd();
        return true;
    }
    if (name == QLatin1String("WAKE")) {
        FCmdExecutor->NextCmd();
        if (wire::screenIsOn(m_screenState.load()))
            lightScreen();
        return true;
    }
    if (name == QLatin1String("PLAY") || name == QLatin1String("PLAT")) {
        // The time to the screen counts from here, the players of the play
        // before being stopped included.
        if (!m_playAsked.isValid())
            m_playAsked.start();
        // Played by the operator ("PLY", a notice) on a dark screen: the
        // screen comes on for it. The plan's own plays wait for the screen.
        if (!wire::screenIsOn(m_screenState.load())) {
            m_screenState = wire::ScreenState::OnByHand;
            undarken(true);
        }
        // A play replaces whatever shows: players of an earlier play that
        // nothing stopped (two plays queued at once) are stopped first.
        if (playersInTheWay()) {
            StopPlayers();
            return false;
        }
        // "PLAT=<instant>,<name>": a play in step from an agreed instant.
        QString played = FCmdExecutor->CmdParam();
        qint64 syncStartMs = 0;
        if (name == QLatin1String("PLAT")) {
            const qsizetype comma = played.indexOf(u',');
            syncStartMs = played.left(comma).toLongLong();
            played = played.mid(comma + 1);
        }
        PlayTemplate(played + QStringLiteral(".mb"), syncStartMs);
        if (!m_playWatch.isActive())
            m_playAsked.invalidate(); // nothing was started to wait for
        FCmdExecutor->NextCmd();
        return true;
    }
    return false;
}

void TsgAgentForm::SchExecutorSchedul(const QString& ACmd, const QString& AParam)
{
    if (ACmd == QLatin1String("PLAY")) {
        // Nothing plays to a dark screen; it plays the plan of the moment
        // when it comes on.
        if (!wire::screenIsOn(m_screenState.load()))
            return;
        const QString name = AParam.trimmed();
        if (const std::optional<QString> problem = playProblem(name + QStringLiteral(".mb")))
            recordFault(QString::fromLatin1(FaultRecord::TaskFailed), 0, name, *problem);
        // A template of a sync group starts at the task's time on every
        // terminal of the group, whenever each got to it.
        const QString path = templatePath(name + QStringLiteral(".mb"));
        const bool grouped =
            !path.isEmpty() &&
            !ProfileFile(path).readString(u"Common", u"Sync Group").trimmed().isEmpty();
        const QDateTime start = FSchExecutor->firedStart();
        if (grouped && start.isValid())
            FCmdExecutor->AddCmds({QStringLiteral("STOP"),
                                   QStringLiteral("PLAT=%1,%2")
                                       .arg(start.toMSecsSinceEpoch())
                                       .arg(name)});
        else
            FCmdExecutor->AddCmds({QStringLiteral("STOP"), QStringLiteral("PLAY=%1").arg(name)});
    } else if (ACmd == QLatin1String("SHUT")) {
        // Posted, as the console's shut-down is: the tick goes on at once.
        QMetaObject::invokeMethod(
            this, [this] { powerDown(AgentCmdShutdown, QStringLiteral("schedule")); },
            Qt::QueuedConnection);
    }
}

std::optional<wire::ScreenState> TsgAgentForm::screenRequest(wire::ScreenRequest request)
{
    if (!FCmdExecutor)
        return std::nullopt; // a preview has no screen to switch
    switch (request) {
    case wire::ScreenRequest::Off:
        setScreenState(wire::ScreenState::OffByHand);
        break;
    case wire::ScreenRequest::On:
        setScreenState(wire::ScreenState::OnByHand);
        break;
    case wire::ScreenRequest::Status:
        break;
    }
    return m_screenState.load();
}

void TsgAgentForm::setDisplayPower(std::unique_ptr<DisplayPower> display,
                                   DisplaySwitcher::Retries retries)
{
    m_display.reset();
    if (!display)
        return;
    const QString driver = display->name();
    // On the switcher's thread; the journal and stderr take lines from any.
    auto report = [this, driver](bool on, const QString& error) {
        const char* what = on ? "on" : "off";
        if (error.isEmpty()) {
            qWarning("tarrow: the display was switched %s through [Screen] Power=%s after all",
                     what, qPrintable(driver));
            return;
        }
        qWarning("tarrow: the display cannot be switched %s through [Screen] Power=%s: %s; "
                 "tried again%s",
                 what, qPrintable(driver), qPrintable(error),
                 on ? " until it works" : ", and the black window darkens the screen meanwhile");
        recordFault(QString::fromLatin1(FaultRecord::ScreenFailed), 0, driver,
                    QStringLiteral("%1: %2").arg(QLatin1String(what), error));
    };
    m_display = std::make_unique<DisplaySwitcher>(std::move(display), retries, std::move(report));
}

std::optional<DisplayPowerReport> TsgAgentForm::displayPower()
{
    if (!FCmdExecutor)
        return std::nullopt; // a preview switches no screen
    if (!m_display)
        return DisplayPowerReport{QStringLiteral("black"), {}, {}};
    const DisplaySwitcher::Status status = m_display->status();
    return DisplayPowerReport{status.driver, DisplaySwitcher::stateWord(status.state),
                              status.error};
}

void TsgAgentForm::setScreenState(wire::ScreenState state)
{
    const wire::ScreenState before = m_screenState.exchange(state);
    if (before != state)
        metricsChanged();
    if (FCmdExecutor && wire::screenIsOn(before) != wire::screenIsOn(state))
        FCmdExecutor->AddCmd(wire::screenIsOn(state) ? QStringLiteral("WAKE")
                                                     : QStringLiteral("DARK"));
}

void TsgAgentForm::screenPlanned(std::optional<bool> on)
{
    if (on) {
        setScreenState(*on ? wire::ScreenState::OnByPlan : wire::ScreenState::OffByPlan);
        return;
    }
    // A plan without screen times: a screen it had put out comes on; one
    // switched by hand stays as it is.
    if (m_screenState.load() == wire::ScreenState::OffByPlan)
        setScreenState(wire::ScreenState::OnByPlan);
}

void TsgAgentForm::darkenScreen()
{
    Image1->hide();
    if (QScreen* screen = this->screen())
        m_blackScreen->setGeometry(screen->geometry());
    m_blackScreen->show();
    m_blackScreen->raise();
    m_dark = true;
    // The journal's line comes before any word of the driver's.
    journalScreen(false);
    switchDisplay(false);
}

bool TsgAgentForm::undarken(bool journal)
{
    if (!m_dark)
        return false;
    if (journal)
        journalScreen(true);
    switchDisplay(true);
    m_blackScreen->hide();
    m_dark = false;
    return true;
}

void TsgAgentForm::journalScreen(bool on)
{
    // The driver asked to do it; whether it could, "screenfail" lines and
    // the health reply tell.
    const QString driver = m_display ? m_display->driverName() : QStringLiteral("black");
    const wire::ScreenState state = m_screenState.load();
    const bool byHand =
        state == wire::ScreenState::OnByHand || state == wire::ScreenState::OffByHand;
    recordFault(QString::fromLatin1(on ? FaultRecord::ScreenOn : FaultRecord::ScreenOff), 0, driver,
                byHand ? QStringLiteral("console") : QStringLiteral("schedule"));
}

void TsgAgentForm::lightScreen()
{
    undarken(true);
    Image1->show();
    // What should show now: the plan's, or what played before.
    QString play = m_lastTemplate;
    if (FSchExecutor->isEnabled())
        play = FSchExecutor->currentPlay(FSchExecutor->now());
    if (play.isEmpty())
        return;
    FCmdExecutor->AddCmds({QStringLiteral("STOP"), QStringLiteral("PLAY=%1").arg(play)});
}

void TsgAgentForm::switchDisplay(bool on)
{
    // Returns at once: the driver runs on the switcher's thread.
    if (m_display)
        m_display->setDisplayOn(on);
}

void TsgAgentForm::startMetrics()
{
    const QString folder = m_settings.metricsFolder;
    if (folder.isEmpty())
        return;
    FaultJournal* journal = m_journal.get();
    m_metricsFile = std::make_unique<MetricsFile>(
        folder, [journal](const QString& where, const QString& reason) {
            qWarning("tarrow: no metrics file in %s: %s", qPrintable(where), qPrintable(reason));
            if (journal)
                journal->record(QString::fromLatin1(FaultRecord::MetricsFailed), 0, where, reason);
        });
    m_playLog = std::make_unique<PlayLogTally>(
        PlayLogFolder::besideRepository(m_settings.RepositoryPath).path(), QDate::currentDate());
    m_metricsTimer.setInterval(MetricsIntervalMs);
    connect(&m_metricsTimer, &QTimer::timeout, this, &TsgAgentForm::writeMetrics);
    m_metricsTimer.start();
    m_metricsWatch.setInterval(MetricsWatchMs);
    connect(&m_metricsWatch, &QTimer::timeout, this, &TsgAgentForm::watchMetrics);
    m_metricsWatch.start();
    m_playWatch.setInterval(PlayWatchMs);
    connect(&m_playWatch, &QTimer::timeout, this, &TsgAgentForm::watchPlayWindows);
    writeMetrics();
}

QByteArray TsgAgentForm::metricsKey() const
{
    // Cheap to read, changed by other threads or by nothing that tells.
    QByteArray key;
    key += QByteArray::number(int(m_screenState.load())) + ',';
    key += QByteArray::number(m_supervisor.runningNow()) + ',';
    key += QByteArray::number(m_broker && m_broker->connected()) + ',';
    key += QByteArray::number(m_repository->lastUploadStored().toMSecsSinceEpoch()) + ',';
    if (m_display)
        key += DisplaySwitcher::stateWord(m_display->status().state).toLatin1();
    return key;
}

TerminalMetrics TsgAgentForm::collectMetrics()
{
    TerminalMetrics metrics;
    metrics.version = machinehealth::agentVersion();
    metrics.templateName = m_playingTemplate;
    metrics.playing = GetPlayStatus() == "WKG";
    metrics.playersRunning = m_supervisor.runningNow();
    metrics.playersExpected = m_expectedPlayers;
    metrics.restartsByWindow = m_restartsByWindow;
    if (m_playLog) {
        m_playLog->update(QDate::currentDate());
        metrics.playRecords = m_playLog->records();
        metrics.skipsByWindow = m_playLog->skipsByWindow();
    }
    const wire::ScreenState screen = m_screenState.load();
    metrics.screenOn = wire::screenIsOn(screen);
    metrics.screenByHand =
        screen == wire::ScreenState::OnByHand || screen == wire::ScreenState::OffByHand;
    if (m_display) {
        const DisplaySwitcher::State state = m_display->status().state;
        metrics.displayFailed =
            state == DisplaySwitcher::State::Failed || state == DisplaySwitcher::State::Unanswered;
    }
    if (const std::optional<DiskFigures> disk = m_repository->diskFigures()) {
        metrics.freeBytes = disk->availableBytes;
        metrics.totalBytes = disk->totalBytes;
    }
    metrics.lastUpload = m_repository->lastUploadStored();
    metrics.startTime = m_startTime;
    metrics.clockOffsetSeconds = machinehealth::synchronisedClockOffsetSeconds();
    if (m_settings.broker.configured())
        metrics.brokerConnected = m_broker && m_broker->connected();
    metrics.playToScreen = m_playToScreen;
    return metrics;
}

void TsgAgentForm::writeMetrics()
{
    if (!m_metricsFile)
        return;
    m_metricsKey = metricsKey();
    m_metricsFile->write(collectMetrics().toText());
}

void TsgAgentForm::metricsChanged()
{
    if (!m_metricsFile || m_metricsQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_metricsQueued = false;
            writeMetrics();
        },
        Qt::QueuedConnection);
}

void TsgAgentForm::watchMetrics()
{
    if (metricsKey() != m_metricsKey)
        writeMetrics();
}

void TsgAgentForm::watchPlayWindows()
{
    if (!m_playAsked.isValid() || m_expectedPlayers <= 0) {
        m_playWatch.stop();
        return;
    }
    if (int(m_players.openNumbers().size()) >= m_expectedPlayers) {
        m_playToScreen.observe(double(m_playAsked.elapsed()) / 1000.0);
        m_playAsked.invalidate();
        m_playWatch.stop();
        writeMetrics();
    } else if (m_playAsked.hasExpired(PlayToScreenGiveUpMs)) {
        m_playAsked.invalidate();
        m_playWatch.stop();
    }
}

void TsgAgentForm::start1Click()
{
    if (FCmdExecutor)
        FCmdExecutor->AddCmd(QStringLiteral("SCHE"));
}

void TsgAgentForm::stop1Click()
{
    if (FCmdExecutor)
        FCmdExecutor->AddCmd(QStringLiteral("EXIT"));
}

void TsgAgentForm::stopshow1Click()
{
    stop1Click();
    // The keyboard comes here, so the menu is F10 away; the window itself
    // stays behind other programs' windows, so the console can be used.
    show();
    raise();
    activateWindow();
}

void TsgAgentForm::run1Click()
{
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString program = OpenDialog1->selectedFiles().constFirst();
    QString error;
    if (!startDetachedProgram(program, {}, QFileInfo(program).absolutePath(), &error))
        QMessageBox::warning(this, windowTitle(), tr("无法运行 %1：%2").arg(program, error));
}

void TsgAgentForm::resetip1Click()
{
    if (!FCmdExecutor)
        return;
    FCmdExecutor->AddCmds({QStringLiteral("EXIT"), QStringLiteral("PLAY=%1").arg(NoticeTemplate)});
}

void TsgAgentForm::exit1Click()
{
    m_stopHow = QStringLiteral("menu");
    m_stopDetail.clear();
    close();
}

} // namespace quorvel

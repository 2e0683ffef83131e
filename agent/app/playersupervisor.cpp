#include "agent/app/playersupervisor.h"

#include "agent/app/playerwindows.h"
#include "core/processtree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {

namespace {

// At the agent's exit the players have been asked to close; this is how long
// they get before they are killed.
constexpr int ExitGraceMs = 3000;
// How long what a player left behind has to end once asked.
constexpr int LeftoverGraceMs = 2000;
// How often the agent looks for ended processes that its players left to it.
constexpr int ReapIntervalMs = 5000;

// Sends `signal` to every process that runs in one of `sessions`; true when
// there was any.
bool signalSessions(const std::vector<qint64>& sessions, int signal)
{
    bool any = false;
    for (const ProcessStat& process : allProcesses()) {
        if (process.ended() ||
            std::find(sessions.begin(), sessions.end(), process.session) == sessions.end())
            continue;
        ::kill(pid_t(process.pid), signal);
        any = true;
    }
    return any;
}

} // namespace

PlayerSupervisor::PlayerSupervisor(const PlayerLauncher& launcher, PlayerWindows& windows,
                                   qint64 stopTimeoutMs, QObject* parent)
    : QObject(parent), m_launcher(launcher), m_windows(windows), m_stopTimeoutMs(stopTimeoutMs)
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_scheduler = [this](int delayMs, std::function<void()> restart) {
        QTimer::singleShot(delayMs, this, std::move(restart));
    };
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, &PlayerSupervisor::killOverdue);
    // What a player leaves behind when it ends (a program that a script put
    // in the background) comes to the agent rather than to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_leftoverTimer.setSingleShot(true);
    connect(&m_leftoverTimer, &QTimer::timeout, this, &PlayerSupervisor::killLeftovers);
    m_reapTimer.setInterval(ReapIntervalMs);
    connect(&m_reapTimer, &QTimer::timeout, this, &PlayerSupervisor::reapAdopted);
    m_reapTimer.start();
}

PlayerSupervisor::~PlayerSupervisor()
{
    m_killTimer.stop();
    ++m_generation;
    std::vector<QProcess*> running;
    for (const auto& player : m_players)
        if (player->process) {
            disconnect(player->process, nullptr, this, nullptr);
            running.push_back(player->process);
        }
    const QDeadlineTimer grace(std::min<qint64>(ExitGraceMs, m_stopTimeoutMs));
    for (QProcess* process : running)
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(std::max<qint64>(1, grace.remainingTime())));
    for (QProcess* process : running) {
        if (process->state() != QProcess::NotRunning) {
            signalGroup(*process, SIGKILL);
            process->waitForFinished(1000);
        }
        delete process;
    }
    // Then whatever the players left running.
    std::vector<qint64> sessions = m_endingSessions;
    for (const auto& player : m_players)
        if (player->session > 0)
            sessions.push_back(player->session);
    if (signalSessions(sessions, SIGTERM)) {
        const QDeadlineTimer leftoverGrace(std::min(LeftoverGraceMs, ExitGraceMs));
        while (!leftoverGrace.hasExpired() && signalSessions(sessions, 0))
            QThread::msleep(20);
        signalSessions(sessions, SIGKILL);
    }
    reapAdopted();
}

int PlayerSupervisor::endPlayersOfEarlierRuns()
{
    const QString program = m_launcher.program();
    if (program.isEmpty())
        return 0;
    // "browser" becomes "browser-full" beside it for most play modes.
    QStringList programs;
    for (const QString& name : {QFileInfo(program).fileName(), QStringLiteral("browser-full")}) {
        const QString path = QFileInfo(QFileInfo(program).dir(), name).canonicalFilePath();
        if (!path.isEmpty())
            programs << path;
    }
    const qint64 self = ::getpid();
    const auto own = readProcessStat(self);
    const QString agent = executableOf(self);
    if (!own || agent.isEmpty())
        return 0;
    int ended = 0;
    for (const ProcessStat& process : allProcesses()) {
        if (process.pid == self || process.ended() || process.startTicks >= own->startTicks ||
            !programs.contains(executableOf(process.pid)))
            continue;
        if (executableOf(process.parent) == agent)
            continue; // a player of an agent that still runs
        std::fprintf(stderr, "tarrow: ending player %lld left running by an earlier agent\n",
                     static_cast<long long>(process.pid));
        // A player leads a session of its own; one that does not (started
        // some other way) is ended alone, never the session it is in.
        if (process.session == process.pid)
            endSession(process.session);
        else
            ::kill(pid_t(process.pid), SIGKILL);
        ++ended;
    }
    return ended;
}

void PlayerSupervisor::endSession(qint64 session)
{
    if (session <= 0 || !signalSessions({session}, SIGTERM))
        return;
    m_endingSessions.push_back(session);
    if (!m_leftoverTimer.isActive())
        m_leftoverTimer.start(LeftoverGraceMs);
}

void PlayerSupervisor::killLeftovers()
{
    // A session whose number a new player has taken meanwhile is that
    // player's now.
    std::erase_if(m_endingSessions, [this](qint64 session) {
        return std::any_of(m_players.begin(), m_players.end(),
                           [session](const auto& player) { return player->session == session; });
    });
    signalSessions(m_endingSessions, SIGKILL);
    m_endingSessions.clear();
    QTimer::singleShot(100, this, &PlayerSupervisor::reapAdopted);
}

void PlayerSupervisor::reapAdopted()
{
    // The cheap look first: has any child ended at all? (WNOWAIT leaves it
    // to be reaped by whoever waits for it.)
    siginfo_t info = {};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return;
    // The players themselves are QProcess's to reap; processes of the
    // agent's own session are children the agent started for other work.
    std::set<qint64> players;
    for (const auto& player : m_players)
        if (player->process)
            players.insert(player->process->processId());
    const qint64 self = ::getpid();
    const qint64 ownSession = ::getsid(0);
    for (const ProcessStat& process : allProcesses())
        if (process.parent == self && process.ended() && process.session != ownSession &&
            !players.count(process.pid))
            ::waitpid(pid_t(process.pid), nullptr, WNOHANG);
}

void PlayerSupervisor::signalGroup(const QProcess& process, int signal)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    // The group is the player's own (see start()); should it not have
    // become one, the process alone.
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
}

void PlayerSupervisor::play(const QString& templateName, const QList<int>& modes,
                            qint64 syncStartMs)
{
    ++m_generation;
    std::erase_if(m_players, [](const auto& player) { return !player->process; });
    for (int number = 1; number <= modes.size(); ++number) {
        auto player = std::make_unique<Player>();
        player->number = number;
        player->mode = modes[number - 1];
        player->templateName = templateName;
        player->syncStartMs = syncStartMs;
        player->generation = m_generation;
        Player& added = *player;
        m_players.push_back(std::move(player));
        start(added);
    }
}

void PlayerSupervisor::start(Player& player)
{
    QString error;
    const auto command =
        m_launcher.command(player.mode, player.number, player.templateName, &error);
    if (!command) {
        std::fprintf(stderr, "tarrow: player %d of %s not started: %s\n", player.number,
                     qPrintable(player.templateName), qPrintable(error));
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(command->program);
    process->setArguments(command->arguments);
    process->setWorkingDirectory(command->workingDir);
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUORVEL_SYNC_START"));
    if (player.syncStartMs > 0)
        environment.insert(QStringLiteral("QUORVEL_SYNC_START"),
                           QString::number(player.syncStartMs));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A session (and so a group) of its own, so that a stop reaches whatever
    // the player started; and none of the agent's descriptors: a player that
    // held the agent's broker connection would keep the broker from telling
    // the agent's end until the keep-alive ran out.
    process->setChildProcessModifier([] {
        ::setsid();
        closeInheritedOnExec();
    });
    Player* const owner = &player;
    connect(process, &QProcess::finished, this,
            [this, owner, process](int exitCode, QProcess::ExitStatus status) {
                onFinished(owner, process, endingText(exitCode, status));
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, owner, process](QProcess::ProcessError processError) {
                if (processError == QProcess::FailedToStart)
                    onFinished(owner, process,
                               QStringLiteral("not started: %1").arg(process->errorString()));
            });
    player.process = process;
    player.startedAt = m_clock();
    player.stopping = false;
    player.terminated = false;
    player.restartPending = false;
    ++m_runningNow;
    process->start();
    player.session = process->processId();
}

QString PlayerSupervisor::endingText(int exitCode, QProcess::ExitStatus status)
{
    // A process ended by a signal reports the signal's number as its code.
    return status == QProcess::CrashExit ? QStringLiteral("signal %1").arg(exitCode)
                                         : QStringLiteral("exit %1").arg(exitCode);
}

int PlayerSupervisor::endedUnaskedWithin(qint64 windowMs) const
{
    const qint64 since = m_clock() - windowMs;
    const std::lock_guard lock(m_endedMutex);
    return int(std::count_if(m_endedUnaskedAt.begin(), m_endedUnaskedAt.end(),
                             [since](qint64 at) { return at > since; }));
}

void PlayerSupervisor::onFinished(Player* player, QProcess* process, const QString& how)
{
    // Each process reports once; a player that was started again has a new
    // process.
    if (player->process != process)
        return;
    disconnect(process, nullptr, this, nullptr);
    player->process = nullptr;
    process->deleteLater();
    --m_runningNow;
    // Nothing the player started outlives it; a player started again
    // starts its programs anew.
    endSession(std::exchange(player->session, 0));
    if (m_restartEnabled && !player->stopping && player->generation == m_generation)
        scheduleRestart(*player, how);
    else
        std::erase_if(m_players, [player](const auto& entry) { return entry.get() == player; });
    if (!anyRunning()) {
        m_killTimer.stop();
        emit allEnded();
    }
}

void PlayerSupervisor::scheduleRestart(Player& player, const QString& how)
{
    // A player that played for a while before it ended is not failing at
    // its start: its next restart comes after the shortest pause again.
    if (m_clock() - player.startedAt >= SteadyRunMs)
        player.nextDelayMs = FirstRestartDelayMs;
    const int delayMs = player.nextDelayMs;
    player.nextDelayMs = std::min(delayMs * 2, LongestRestartDelayMs);
    player.restartPending = true;
    {
        constexpr qint64 KeptMs = 3600 * 1000;
        const qint64 now = m_clock();
        const std::lock_guard lock(m_endedMutex);
        m_endedUnaskedAt.push_back(now);
        while (!m_endedUnaskedAt.empty() && m_endedUnaskedAt.front() <= now - KeptMs)
            m_endedUnaskedAt.pop_front();
    }
    emit endedUnasked(player.number, player.templateName, how);
    std::fprintf(stderr,
                 "tarrow: player %d of %s ended by itself (%s); starting it again in %d s\n",
                 player.number, qPrintable(player.templateName), qPrintable(how), delayMs / 1000);
    std::fflush(stderr);
    Player* const target = &player;
    const quint64 generation = m_generation;
    m_scheduler(delayMs, [this, target, generation] {
        // A stop or a new play since then drops the player's record (or
        // leaves it to an older generation): nothing to start.
        if (generation != m_generation)
            return;
        const auto found =
            std::find_if(m_players.begin(), m_players.end(),
                         [target](const auto& entry) { return entry.get() == target; });
        if (found == m_players.end() || !target->restartPending || target->process)
            return;
        ++m_restarts;
        start(*target);
    });
}

void PlayerSupervisor::stop()
{
    ++m_generation;
    std::erase_if(m_players, [](const auto& player) { return !player->process; });
    const qint64 now = m_clock();
    const std::set<int> withWindow = m_windows.openNumbers();
    for (const auto& player : m_players) {
        if (!player->stopping) {
            player->stopping = true;
            player->stopAskedAt = now;
        }
        // No window to ask yet: the process itself is asked, the way a
        // session asks a program to end.
        if (!player->terminated && !withWindow.count(player->number)) {
            signalGroup(*player->process, SIGTERM);
            player->terminated = true;
        }
    }
    m_windows.askToClose();
    if (anyRunning() && !m_killTimer.isActive())
        m_killTimer.start(int(std::max<qint64>(1, m_stopTimeoutMs)));
}

void PlayerSupervisor::killOverdue()
{
    const qint64 now = m_clock();
    qint64 nextDue = -1;
    for (const auto& player : m_players) {
        if (!player->process || player->process->state() == QProcess::NotRunning ||
            !player->stopping)
            continue;
        const qint64 due = player->stopAskedAt + m_stopTimeoutMs;
        if (due <= now) {
            std::fprintf(stderr, "tarrow: player %d of %s did not close within %lld s; ended\n",
                         player->number, qPrintable(player->templateName),
                         (long long)(m_stopTimeoutMs / 1000));
            signalGroup(*player->process, SIGKILL);
        } else if (nextDue < 0 || due < nextDue) {
            nextDue = due;
        }
    }
    if (nextDue >= 0)
        m_killTimer.start(int(std::max<qint64>(1, nextDue - now)));
}

bool PlayerSupervisor::anyRunning() const
{
    return runningCount() > 0;
}

int PlayerSupervisor::runningCount() const
{
    return int(std::count_if(m_players.begin(), m_players.end(), [](const auto& player) {
        return player->process && player->process->state() != QProcess::NotRunning;
    }));
}

} // namespace quorvel

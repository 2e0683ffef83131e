#pragma once

#include "agent/app/playerlauncher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

class PlayerWindows;

// The player processes the agent started, one per play window, each in a
// session of its own: whatever a player starts (an office converter, a custom
// program and what that puts in the background) carries the player's session,
// in whatever process group it runs. When a player ends, asked or not,
// everything still running in its session is ended with it (asked, then
// killed after a short grace), so that nothing a player started outlives it.
// The agent is the child subreaper of its players: what they leave behind is
// reparented to the agent, not to init, and reaped here when it ends. (A
// program that puts itself into a session of its own, as a daemon does, is
// beyond this.)
//
// Stopping asks every window that is open to close, as the console expects,
// and ends the processes whose window has not appeared yet, which could not
// be asked; whatever is still running after the stop time-out is killed with
// its group. A player that ends without being asked is started again with
// the same command line, after a pause that doubles with every restart of
// that window (1 s, 2 s, 4 s … 60 s) and starts again from 1 s once the
// player has run for a minute. A stop, a new play and the destructor end all
// restarting.
//
// Lives on the main thread.
class PlayerSupervisor : public QObject
{
    Q_OBJECT
public:
    using MonotonicClock = std::function<qint64()>; // milliseconds
    // Runs `restart` after `delayMs` (the default: a timer). Tests see the
    // pauses asked for without waiting them out.
    using RestartScheduler = std::function<void(int delayMs, std::function<void()> restart)>;

    static constexpr int FirstRestartDelayMs = 1000;
    static constexpr int LongestRestartDelayMs = 60000;
    static constexpr qint64 SteadyRunMs = 60000;

    PlayerSupervisor(const PlayerLauncher& launcher, PlayerWindows& windows, qint64 stopTimeoutMs,
                     QObject* parent = nullptr);
    // Players still running are given a moment to close (they have been asked
    // by then), then killed.
    ~PlayerSupervisor() override;

    void setRestartEnabled(bool enabled) { m_restartEnabled = enabled; }
    void setClock(MonotonicClock clock) { m_clock = std::move(clock); }
    void setRestartScheduler(RestartScheduler scheduler) { m_scheduler = std::move(scheduler); }

    // Starts player i (1 to modes.size()) with mode modes[i-1] for the
    // template file `templateName`. Players of an earlier play are no longer
    // restarted (they should have been stopped before).
    // `syncStartMs` (ms since the epoch, UTC; 0 for none) reaches every
    // player, and every restart of one, as QUORVEL_SYNC_START: a play in
    // step with the terminals of its sync group.
    void play(const QString& templateName, const QList<int>& modes, qint64 syncStartMs = 0);

    // Asks every player to close (see above); called again while players
    // remain, it asks again. No player is restarted after it.
    void stop();

    // Ends the players that an earlier run of an agent of this folder left
    // running (it was killed, or crashed, and its players went on behind
    // the next agent's window): processes of this folder's player programs
    // started before this agent whose parent is not a running agent, with
    // whatever runs in their sessions. Players of another folder, and those
    // of an agent of this folder that still runs (on another screen), are
    // left alone. Returns how many players it ended.
    int endPlayersOfEarlierRuns();

    // Whether any process of ours is still running.
    bool anyRunning() const;
    int runningCount() const;
    // How many times players were started again after ending by themselves.
    int restartCount() const { return m_restarts; }

    // For the health reply, from any thread: the player processes running,
    // and how many players ended by themselves (and were to be started
    // again) within the last `windowMs` of the supervisor's clock.
    int runningNow() const { return m_runningNow.load(); }
    int endedUnaskedWithin(qint64 windowMs) const;

    // How a process ended, as the fault journal says it: "exit 3",
    // "signal 9", or "not started: <reason>".
    static QString endingText(int exitCode, QProcess::ExitStatus status);

signals:
    // The last running player process has ended.
    void allEnded();
    // Player `number` of `templateName` ended without being asked (`how`,
    // see endingText) and will be started again.
    void endedUnasked(int number, const QString& templateName, const QString& how);

private:
    struct Player {
        int number = 0;
        int mode = 0;
        QString templateName;
        qint64 syncStartMs = 0;
        quint64 generation = 0;
        QPointer<QProcess> process;
        qint64 startedAt = 0;
        bool stopping = false;
        qint64 stopAskedAt = 0;
        bool terminated = false;
        int nextDelayMs = FirstRestartDelayMs;
        bool restartPending = false;
        qint64 session = 0; // the process's own session, while it runs
    };

    void start(Player& player);
    void onFinished(Player* player, QProcess* process, const QString& how);
    void scheduleRestart(Player& player, const QString& how);
    void killOverdue();
    static void signalGroup(const QProcess& process, int signal);
    // Asks whatever runs in `session` to end, and kills it after a grace.
    void endSession(qint64 session);
    void killLeftovers();
    // Reaps the ended processes that came to the agent from its players.
    void reapAdopted();

    const PlayerLauncher& m_launcher;
    PlayerWindows& m_windows;
    const qint64 m_stopTimeoutMs;
    bool m_restartEnabled = true;
    MonotonicClock m_clock;
    RestartScheduler m_scheduler;
    QElapsedTimer m_elapsed;
    QTimer m_killTimer;
    QTimer m_leftoverTimer;
    QTimer m_reapTimer;
    std::vector<qint64> m_endingSessions;
    quint64 m_generation = 0;
    int m_restarts = 0;
    std::vector<std::unique_ptr<Player>> m_players;
    std::atomic<int> m_runningNow{0};
    // When players ended by themselves, by m_clock, oldest first; none kept
    // longer than an hour.
    mutable std::mutex m_endedMutex;
    std::deque<qint64> m_endedUnaskedAt;
};

} // namespace quorvel

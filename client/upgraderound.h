#pragma once

#include "client/clientoptions.h"
#include "client/commandclient.h"

#include <QDateTime>
#include <QLockFile>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel
{

// Brings terminals to another version of their package in stages: the first
// stage's terminals are asked to upgrade ("UPG"); the next stage begins only
// when each of them answers with the new version and has stayed healthy (no
// restart of the agent or its players, no new fault) for the settle time.
// Any trouble stops the round with the terminal and the reason; the round
// can then be rolled back (the same round to the version each terminal had
// before).
//
// The round's state lives in a file of its own in the rounds folder, written
// whole and renamed over the old one after every step, so a round outlives
// its window, and a program that ended in the middle leaves a round that
// shows where it stopped and can be resumed. A terminal is in one open round
// at a time.
//
// Runs on a thread of its own (start) or on the caller's (run). changed() is
// emitted on that thread.
class UpgradeRound : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Running,
        Finished,    // every terminal settled on its version
        Stopped,     // by trouble or by the operator (see stopReason)
        Interrupted, // the program that ran it ended in the middle
        Closed,      // rolled back or put aside by the operator
    };
    enum class TermState { Waiting, Quiet, Asked, Settling, Done, Failed };

    struct Options {
        // Cumulative shares of the terminals, in percent: {5, 100} is 5 %
        // (at least one), then the rest.
        QList<int> stagePercents{5, 100};
        // Only while the terminal's screen is off by its schedule; false:
        // at once.
        bool quiet = true;
        int settleSeconds = 600;
        int pollMs = 10'000;
        // How long an asked terminal may take to come back with the new
        // version.
        int comeBackSeconds = 1800;
        // How long a terminal may still run the old version once its
        // upgrade says it is done (the new agent is on its way up).
        int oldVersionSeconds = 120;
        // How long a settling terminal may stay silent.
        int silentSeconds = 60;
    };

    struct Target {
        QString id;
        QString address;
        QString version; // what it is to run
    };

    struct Terminal {
        QString id;
        QString address;
        QString target;
        int stage = 0;
        TermState state = TermState::Waiting;
        QString before; // the version it ran when the round first reached it
        QString after;  // the version it runs now, as last seen
        QString text;   // what it is doing, or why it failed
        QDateTime askedAt;
        QDateTime settleSince;
        QDateTime unansweredSince;
        QDateTime oldSince;
        qint64 baseUptime = -1;
        int baseRestarts = -1;
        QDateTime baseLastFault;
        QDateTime baseCheckedAt; // when the journal was last read (not kept)
        int baseSeen = 0;        // events of the second baseLastFault already judged
    };

    // The stage of each of `count` terminals (0 first) for the plan; empty
    // stages are left out.
    static QList<int> stagesFor(int count, const QList<int>& stagePercents);
    // "5,100" → {5, 100}; std::nullopt for anything but rising percentages
    // from 1 to 100. A plan that does not end at 100 gets 100 added.
    static std::optional<QList<int>> parseStages(const QString& text);

    // A new round, saved in `folder` and not yet started; nullptr, with the
    // reason, when a terminal is in another open round or the file cannot
    // be written.
    static std::unique_ptr<UpgradeRound> create(const QString& folder, const ClientOptions& client,
                                                const QList<Target>& targets, const Options& options,
                                                QString* error);
    // A round from its file. One that says it runs but whose program is gone
    // is Interrupted; one that another program is running right now comes
    // back with ownedElsewhere().
    static std::unique_ptr<UpgradeRound> load(const QString& path, const ClientOptions& client,
                                              QString* error);
    // Where the console (and quorvelctl for it) keeps its rounds: the
    // folder "UpgradeRounds" of the console's data folder.
    static QString folderIn(const QString& consoleDataFolder);
    // The round files of `folder`, oldest first.
    static QStringList roundFiles(const QString& folder);

    // Leaves a running round as it stands in its file (interrupted).
    ~UpgradeRound() override;

    // Goes on from where the round stands (a new, stopped or interrupted
    // round; failed terminals are tried again) on a thread of its own.
    // False when it runs, has finished or is closed, or another program
    // runs it.
    bool start();
    // The same on the caller's thread, until the round finishes or stops;
    // `report` gets a line at each stage and at the end.
    bool run(const std::function<void(const QString& line)>& report = {});
    // Stops the round where it stands (the operator's stop); waits for its
    // thread.
    void cancel();
    bool waitForFinished(int timeoutMs = -1);

    // A new round that takes each terminal the round reached back to the
    // version it ran before; the round itself is closed. nullptr, with the
    // reason, when there is nothing to roll back or it cannot be made.
    // `options` replace the round's own (a rollback is often wanted now).
    std::unique_ptr<UpgradeRound> rollback(QString* error,
                                           const std::optional<Options>& options = std::nullopt);
    // A round another program runs: its file read again (and taken over
    // once that program has ended).
    void reload();
    // Puts a stopped or interrupted round aside, so its terminals may join
    // another.
    bool close();

    QString path() const { return m_path; }
    QString version() const; // the version most terminals are taken to
    State state() const;
    bool ownedElsewhere() const { return m_elsewhere; }
    int stage() const;      // 0 first
    int stageCount() const;
    QString stopTerminal() const;
    QString stopReason() const;
    Options options() const { return m_options; }
    QDateTime created() const { return m_created; }
    std::vector<Terminal> terminals() const;

    static QString stateText(State state);
    static QString termStateText(TermState state);
    // "升级轮次已停止：终端 T1：原因" and the like, for the round as it stands.
    QString summary() const;

signals:
    void changed();

private:
    UpgradeRound(QString path, const ClientOptions& client);
    bool save(QString* error = nullptr) const;
    bool readFile(QString* error);
    bool takeLock();
    void step(Terminal& term) const;
    // No trouble in the terminal's journal since the last look (`final`: read
    // the journal whether or not its last event moved); else the terminal
    // fails.
    // `judge` false: only takes note of what the journal holds (the start of
    // settling).
    bool faultFree(Terminal& term, const QDateTime& lastFault, bool final, bool judge = true) const;
    void fail(Terminal& term, const QString& why) const;
    bool sleepPoll() const;

    QString m_path;
    ClientOptions m_clientOptions;
    CommandClient m_client;
    Options m_options;
    QDateTime m_created;
    std::unique_ptr<QLockFile> m_lock;
    bool m_elsewhere = false;

    mutable QMutex m_mutex;
    State m_state = State::Stopped;
    int m_stage = 0;
    QString m_stopTerminal;
    QString m_stopReason;
    std::vector<Terminal> m_terms;

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_abandon{false};
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace quorvel

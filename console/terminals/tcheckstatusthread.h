#pragma once

#include "client/alertengine.h"
#include "client/brokerstatuswatch.h"
#include "client/commandclient.h"
#include "client/neighbourtable.h"
#include "client/powertasks.h"
#include "client/statussweep.h"
#include "client/termlist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTreeWidget;

namespace quorvel
{

// The status monitor: every pass asks each terminal of the list for its
// status and health (and the new lines of its fault journal), shows the
// rows whose status changed, hands what it learnt to the alerts, then
// carries out the timed power tasks that are due; passes are spaced by a sleep of 10 s. The
// queries of a pass all run at once on the pass's own thread (see
// StatusSweep), so a pass lasts about one connect time-out however many
// terminals are switched off. A query that breaks counts that terminal
// offline for the pass; the monitor goes on.
//
// Terminals reached through the broker ("mqtt:<id>") are not queried: their
// statuses come from the broker as they change (see BrokerStatusWatch), on
// the watch's own thread, and a pass only shows what it last said. One whose
// word the broker never gave (a broker that keeps retained words from
// wildcard subscriptions) is asked "HLO" through it, at most once a minute
// like the health of the others, and the watch subscribes to each listed
// one's own status topic.
//
// The window owns the list, the view and this thread; the thread must be
// stopped and waited for (the destructor does both) before the list goes.
class TCheckStatusThread : public QThread
{
public:
    static constexpr int DefaultPassIntervalMs = 10000;
    // Broker terminals tell their status through the broker as it changes;
    // their health is asked this often, not in every pass.
    static constexpr int BrokerHealthIntervalMs = 60000;
    // At most this many of them are asked at once.
    static constexpr int BrokerHealthQueries = 8;

    // `listView` may be null (no rows to show); its row i shows item i of
    // `termList`.
    TCheckStatusThread(TermList& termList, PowerTaskList& powerTasks, const CommandClient& client,
                       QTreeWidget* listView, QObject* parent = nullptr);
    ~TCheckStatusThread() override;

    // One status pass over the list as it is when the pass begins. Runs on
    // the monitor's thread or, for a refresh, on the window's; rows are
    // updated on the window's thread as results come in.
    void CheckAll();
    // Carries out and drops the tasks that are due.
    void RunPowerTasks();
    void AddPowerTask(const QString& ip, const MacAddress& mac, bool powerOn,
                      const QDateTime& when);
    // On the window's thread: shows the status of the record `key` in its row.
    void UpdateRow(TermList::Key key);

    bool Running() const { return m_running; }
    // false ends the loop after the pass under way, without the sleep.
    void SetRunning(bool running);
    // Paused while any command holds a PauseGuard.
    bool Paused() const { return m_pauseCount > 0; }
    void Pause() { ++m_pauseCount; }
    // A pass asked for by checkSoon() while paused starts once the last
    // pause ends.
    void Resume();
    // From the window's thread after a command: the monitor starts its next
    // pass now rather than after its sleep (or, when a pass is under way,
    // as soon as that has ended), so the rows show what the command did.
    void checkSoon();

    // The terminals a command round is talking to: passes leave them out
    // until as many releases have come as hold-backs, and serve the others.
    void holdBack(const QStringList& addresses);
    void release(const QStringList& addresses);

    void setPassInterval(int milliseconds) { m_passIntervalMs = milliseconds; }
    // Where a terminal that answers without a known physical address gets
    // one (the system's table by default).
    void setNeighbourTable(const NeighbourTable& table);
    // For a record that is online without a physical address: looks it up
    // in the neighbour table and gives it to the record. true when the
    // record took one.
    bool LearnAddress(TermList::Key key);
    // Runs on the window's thread for each record that got its physical
    // address from the neighbour table.
    // Called on the window thread after a row has shown a changed status.
    void setRowUpdated(std::function<void()> updated) { m_rowUpdated = std::move(updated); }

    // Called on the window thread after each pass with what it learnt of
    // every terminal it asked (their health and new journal lines
    // included), for the alerts.
    void setPassDone(std::function<void(const QList<TerminalObservation>&)> done)
    {
        m_passDone = std::move(done);
    }

    void setAddressLearned(std::function<void(TermList::Key)> learned)
    {
        m_addressLearned = std::move(learned);
    }
    // At most this many queries at once; 0 for no bound beyond the
    // descriptors.
    void setMaxInFlight(int maxInFlight) { m_sweep.setMaxInFlight(maxInFlight); }
    // Ends the loop, gives up the queries of a pass under way and waits for
    // the thread.
    void stopAndWait();

    // On the window's thread: the broker settings changed. The watch of the
    // broker terminals' statuses starts anew with them (none when no broker
    // is set), and the power tasks use them from now on. Why the broker
    // cannot be used is one line on stderr per reason: there is nobody to
    // answer a box on the watch's thread.
    void setBrokerSettings(const BrokerSettings& settings);
    // Whether the watch's session with the broker stands; none when no
    // broker is set.
    std::optional<bool> brokerConnected() const;
    // Shows the broker's last word for the record `key` when it is a broker
    // terminal (off line when there is none); false for other records.
    bool ApplyBrokerStatus(TermList::Key key);

protected:
    void run() override { Execute(); }

private:
    void Execute();
    void sleepBetweenPasses();
    // Looks up the card of a terminal that answered without one; true when
    // its record took it.
    bool learnAddress(const TermList::Probe& probe);
    // The broker said `word` of the terminal `terminalId`: every record with
    // that address shows it.
    void brokerWordChanged(const QString& terminalId, const QByteArray& word);
    // Stores the broker's word for one record; true when its row changed.
    bool applyBrokerWord(const TermList::Probe& probe, const std::optional<QByteArray>& word);
    void showRow(TermList::Key key, bool onWindowThread);
    // Asks the broker terminals of `due` (with indexes into `observed`) for
    // their screen, health and new journal lines, a few at once, and adds
    // them to their observations; those whose word is unknown are asked
    // "HLO" first, and what they answer is their status.
    struct BrokerAsk {
        TermList::Probe probe;
        qsizetype observation = -1; // its index in the pass's observations
        bool hello = false;         // its word is unknown: "HLO" first
    };
    void askBrokerHealth(const std::vector<BrokerAsk>& due, QList<TerminalObservation>& observed,
                         bool onWindowThread);
    CommandClient client() const;
    std::optional<QByteArray> brokerWord(const QString& terminalId) const;
    // Whether the watch's connection to the broker stands.
    bool brokerWatchConnected() const;

    TermList& m_termList;
    PowerTaskList& m_powerTasks;
    mutable QMutex m_clientMutex;
    CommandClient m_client;
    std::unique_ptr<BrokerStatusWatch> m_brokerWatch;
    bool m_brokerConfigured = false;
    QTreeWidget* ListView;
    StatusSweep m_sweep;
    mutable QMutex m_neighboursMutex;
    NeighbourTable m_neighbours;
    std::function<void(TermList::Key)> m_addressLearned;
    std::function<void()> m_rowUpdated;
    std::function<void(const QList<TerminalObservation>&)> m_passDone;

    // When each broker terminal was last asked for its health (on the
    // pass's thread only).
    QHash<QString, QElapsedTimer> m_brokerHealthAsked;

    mutable QMutex m_heldMutex;
    QHash<QString, int> m_held;

    // Rows whose update is queued to the window's thread and has not run
    // yet: a row is queued once however often it changes meanwhile (a
    // status word that toggles fast through the broker).
    QMutex m_queuedRowsMutex;
    QSet<TermList::Key> m_queuedRows;

    std::atomic<bool> m_running{true};
    std::atomic<int> m_pauseCount{0};
    std::atomic<bool> m_checkSoon{false};
    std::atomic<int> m_passIntervalMs{DefaultPassIntervalMs};
    QMutex m_sleepMutex;
    QWaitCondition m_wake;
};

} // namespace quorvel

/*
 * A background monitor thread that repeatedly checks every terminal in a shared TermList, writes
 * status, health and fault results back into it, and refreshes the matching tree rows on the
 * window's thread. LAN terminals are queried all together through StatusSweep. Broker terminals
 * take their status from BrokerStatusWatch words, and only their health, plus "HLO" for those with
 * no word, is asked, at most once a minute and through a small worker pool. After each pass the
 * observations go to the pass-done callback, and then any due power tasks are carried out. The
 * client and watch, the held addresses, the neighbour table, the queued rows and the sleep each
 * have their own mutex. setBrokerSettings runs from the constructor, and stopAndWait must finish
 * before the list goes away.
 */
#include "console/terminals/tcheckstatusthread.h"

#include "client/terminalstream.h"
#include "console/terminals/termicons.h"

#include <QCoreApplication>
#include <QTreeWidget>
#include <mutex>
#include <thread>

namespace quorvel
{
namespace
{

// Column indexes of the window's terminal view used by UpdateRow; the screen column is written
// only when the view has that many columns.
constexpr int StatusColumn = 4;
constexpr int ScreenColumn = 6;

} // namespace

TCheckStatusThread::TCheckStatusThread(TermList& termList, PowerTaskList& powerTasks,
                                       const CommandClient& client, QTreeWidget* listView,
                                       QObject* parent)
    : QThread(parent), m_termList(termList), m_powerTasks(powerTasks), m_client(client),
      ListView(listView), m_sweep(m_client.options())
{
    // Builds the first watch and rebuilds m_client from the broker part of the client's own
    // options.
    setBrokerSettings(m_client.options().broker);
}

TCheckStatusThread::~TCheckStatusThread()
{
    stopAndWait();
}

void TCheckStatusThread::SetRunning(bool running)
{
    // m_running is changed under the same mutex that sleepBetweenPasses checks it under, so a stop
    // cannot slip between that check and the wait.
    QMutexLocker lock(&m_sleepMutex);
    m_running = running;
    if (!running)
        m_wake.wakeAll();
}

void TCheckStatusThread::Resume()
{
    // Only the Resume that brings the count to zero wakes the loop, and only when a checkSoon came
    // in meanwhile; otherwise the normal sleep runs out.
    if (--m_pauseCount == 0 && m_checkSoon) {
        QMutexLocker lock(&m_sleepMutex);
        m_wake.wakeAll();
    }
}

void TCheckStatusThread::checkSoon()
{
    // Execute clears the flag at the start of each pass, so a request made during a pass survives
    // and makes the next sleep be skipped.
    m_checkSoon = true;
    QMutexLocker lock(&m_sleepMutex);
    m_wake.wakeAll();
}

void TCheckStatusThread::stopAndWait()
{
    // Order matters: stop the loop, cancel the sweep so a pass under way ends quickly, and wait
    // for the thread before tearing down the watch.
    SetRunning(false);
    m_sweep.cancel();
    wait();
    std::unique_ptr<BrokerStatusWatch> watch;
    {
        QMutexLocker lock(&m_clientMutex);
        // The watch is moved out under the lock and destroyed when `watch` leaves scope, after the
        // lock is released, so its teardown does not hold m_clientMutex.
        watch = std::move(m_brokerWatch);
    }
}

std::optional<QByteArray> TCheckStatusThread::brokerWord(const QString& terminalId) const
{
    QMutexLocker lock(&m_clientMutex);
    return m_brokerWatch ? m_brokerWatch->word(terminalId) : std::nullopt;
}

bool TCheckStatusThread::brokerWatchConnected() const
{
    QMutexLocker lock(&m_clientMutex);
    return m_brokerWatch && m_brokerWatch->connected();
}

CommandClient TCheckStatusThread::client() const
{
    QMutexLocker lock(&m_clientMutex);
    // Returns a copy taken under the lock, so a pass keeps one client while setBrokerSettings may
    // replace m_client.
    return m_client;
}

void TCheckStatusThread::setBrokerSettings(const BrokerSettings& settings)
{
    const auto report = [](const QString& line) {
        qWarning("%s", qPrintable(QCoreApplication::translate("quorvel::TCheckStatusThread",
                                                              "终端状态（代理服务器）：%1")
                                      .arg(line)));
    };
    // The old watch and the client are swapped under the lock; the old watch is then destroyed
    // outside it.
    std::unique_ptr<BrokerStatusWatch> old;
    {
        QMutexLocker lock(&m_clientMutex);
        old = std::move(m_brokerWatch);
        ClientOptions options = m_client.options();
        options.broker = settings;
        m_client = CommandClient(options);
    }
    old.reset();
    {
        QMutexLocker lock(&m_clientMutex);
        // Kept apart from m_brokerWatch so brokerConnected can tell a broker that is not set
        // (nullopt) from one that is set but whose watch failed or is down (false).
        m_brokerConfigured = settings.configured();
    }
    // Rows of broker terminals show what the new watch knows: nothing yet.
    for (const TermList::Probe& probe : m_termList.probes())
        if (!brokerTerminalId(probe.ip).isEmpty() && applyBrokerWord(probe, std::nullopt))
            showRow(probe.key, !ListView || QThread::currentThread() == ListView->thread());
    // The handler runs on the watch's own thread. If start fails, the error is reported and no
    // watch is stored, so brokerWord stays empty.
    if (settings.configured()) {
        auto watch = std::make_unique<BrokerStatusWatch>(settings);
        watch->setHandler(
            [this](const QString& id, const QByteArray& word) { brokerWordChanged(id, word); });
        watch->setReport(report);
        QString error;
        if (watch->start(&error)) {
            QMutexLocker lock(&m_clientMutex);
            m_brokerWatch = std::move(watch);
        } else {
            report(error);
        }
    }
}

std::optional<bool> TCheckStatusThread::brokerConnected() const
{
    QMutexLocker lock(&m_clientMutex);
    if (!m_brokerConfigured)
        return std::nullopt;
    return m_brokerWatch && m_brokerWatch->connected();
}

void TCheckStatusThread::brokerWordChanged(const QString& terminalId, const QByteArray& word)
{
    // Called on the watch's thread, so rows are always updated through the queued path.
    for (const TermList::Probe& probe : m_termList.brokerProbes(terminalId))
        if (applyBrokerWord(probe, word))
            showRow(probe.key, false);
}

bool TCheckStatusThread::applyBrokerWord(const TermList::Probe& probe,
                                         const std::optional<QByteArray>& word)
{
    // A missing word, an empty one and OfflineWord all give offline with empty text.
    const bool online = word && !word->isEmpty() && *word != BrokerSettings::OfflineWord;
    return m_termList.setStatusWord(probe.key, probe.ip, online,
                                    online ? QString::fromLatin1(*word) : QString());
}

bool TCheckStatusThread::ApplyBrokerStatus(TermList::Key key)
{
    const std::optional<TermItem> item = m_termList.item(key);
    if (!item)
        return false;
    const QString id = brokerTerminalId(item->IP);
    if (id.isEmpty())
        return false;
    // Stores whatever word is known, or offline when there is none. The true result means only
    // that this is a broker record, not that its row changed.
    applyBrokerWord({key, item->IP, false, item->ID}, brokerWord(id));
    return true;
}

void TCheckStatusThread::showRow(TermList::Key key, bool onWindowThread)
{
    if (!ListView)
        return;
    if (onWindowThread) {
        UpdateRow(key);
        return;
    }
    // This object lives on the window's thread, so the call runs there,
    // and is dropped if the window has gone meanwhile. The row is found
    // by key when it runs, so a list changed in between does no harm; it
    // shows the row as it is then, so one queued call stands for every
    // change before it.
    {
        // Only one queued update per key; later changes fold into it, because UpdateRow reads the
        // record's current state.
        QMutexLocker lock(&m_queuedRowsMutex);
        if (m_queuedRows.contains(key))
            return;
        m_queuedRows.insert(key);
    }
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            {
                QMutexLocker lock(&m_queuedRowsMutex);
                // Removed before UpdateRow, so a change arriving while the row is being drawn
                // queues a fresh call rather than being lost.
                m_queuedRows.remove(key);
            }
            UpdateRow(key);
        },
        Qt::QueuedConnection);
}

void TCheckStatusThread::Execute()
{
    // A pass is skipped while paused, but the loop still sleeps, so a stop or a Resume is noticed
    // at the next wake.
    while (m_running) {
        if (!Paused()) {
            m_checkSoon = false;
            CheckAll();
            RunPowerTasks();
        }
        sleepBetweenPasses();
    }
}

void TCheckStatusThread::sleepBetweenPasses()
{
    QMutexLocker lock(&m_sleepMutex);
    // Skips waiting when a check is wanted and not paused. While paused, checkSoon does not cut
    // the sleep short; the last Resume does. For example, the default interval waits up to 10000
    // ms.
    if (m_running && !(m_checkSoon && !Paused()))
        m_wake.wait(&m_sleepMutex, QDeadlineTimer(m_passIntervalMs.load()));
}

void TCheckStatusThread::CheckAll()
{
    const bool onWindowThread = ListView && QThread::currentThread() == ListView->thread();
    std::vector<TermList::Probe> probes = m_termList.probes();
    {
        // Held addresses leave the pass entirely: no query, no row update and no observation.
        QMutexLocker lock(&m_heldMutex);
        if (!m_held.isEmpty())
            std::erase_if(
                probes, [this](const TermList::Probe& probe) { return m_held.contains(probe.ip); });
    }
    QList<TerminalObservation> observed;
    observed.reserve(qsizetype(probes.size()));
    // Broker terminals are not asked for their status: the broker tells of
    // them as they change. A pass shows its last word, for records added or
    // edited since, and hands it to the alerts. Those on line are asked for
    // their health once a minute, through the broker; those whose word it
    // never gave, "HLO" as well.
    std::vector<BrokerAsk> brokerDue;
    QStringList brokerIds;
    const bool brokerUp = brokerWatchConnected();
    auto due = [this](const QString& ip) {
        const auto asked = m_brokerHealthAsked.constFind(ip);
        return asked == m_brokerHealthAsked.cend() || asked->hasExpired(BrokerHealthIntervalMs);
    };
    // Removes every broker terminal from the LAN probes. A broker terminal with a word gets an
    // observation; one without a word gets a placeholder offline observation only when the broker
    // is up and its health is due. Its BrokerAsk records the observation index for askBrokerHealth
    // to fill in.
    std::erase_if(probes, [&](const TermList::Probe& probe) {
        const QString id = brokerTerminalId(probe.ip);
        if (id.isEmpty())
            return false;
        brokerIds.append(id);
        const std::optional<QByteArray> word = brokerWord(id);
        if (!word || word->isEmpty()) {
            // No word: when the console itself does not reach the broker,
            // that tells nothing of the terminal. Otherwise the terminal is
            // asked; until then its row shows what it last answered.
            if (!brokerUp) {
                if (applyBrokerWord(probe, word))
                    showRow(probe.key, onWindowThread);
            } else if (due(probe.ip)) {
                observed.append({probe.key, probe.id, probe.ip, false, {}, {}, {}});
                brokerDue.push_back({probe, observed.size() - 1, true});
            }
            return true;
        }
        if (applyBrokerWord(probe, word))
            showRow(probe.key, onWindowThread);
        const bool online = *word != BrokerSettings::OfflineWord;
        observed.append({probe.key, probe.id, probe.ip, online, {}, {}, {}});
        if (online && due(probe.ip))
            brokerDue.push_back({probe, observed.size() - 1, false});
        return true;
    });
    {
        // Every broker id listed this pass, held ones excluded, is handed to the watch to
        // subscribe to.
        QMutexLocker lock(&m_clientMutex);
        if (m_brokerWatch)
            m_brokerWatch->watchTerminals(brokerIds);
    }
    // Runs to completion before the LAN sweep begins, so a pass lasts both phases.
    askBrokerHealth(brokerDue, observed, onWindowThread);
    // addresses stays index-aligned with probes, so the sweep's index maps straight back to
    // probes[index].
    QStringList addresses;
    addresses.reserve(qsizetype(probes.size()));
    for (const TermList::Probe& probe : probes)
        addresses.append(probe.ip);
    const auto faultsWanted = [&](qsizetype index, const wire::TerminalHealth& health) {
        return m_termList.faultsWanted(probes[size_t(index)].key, health);
    };
    m_sweep.runWithHealth(
        addresses,
        [&](qsizetype index, const StatusSweep::Reply& reply) {
            const TermList::Probe& probe = probes[size_t(index)];
            const CommandResult& result = reply.result;
            const bool changed = m_termList.setHelloReply(probe.key, probe.ip, result.succeeded(),
                                                          result.reply, reply.screen);
            TerminalObservation seen{probe.key, probe.id, probe.ip, result.succeeded(), {}, {}, {}};
            seen.healthAsked = result.succeeded(); // every pass over the LAN asks it
            if (result.succeeded()) {
                m_termList.setHealth(probe.key, probe.ip, reply.health);
                seen.health = reply.health;
                seen.healthReceived = reply.healthReceived;
                if (reply.faultsAsked && reply.health)
                    seen.newFaults =
                        m_termList.addFaults(probe.key, probe.ip, reply.faults,
                                             reply.faultsComplete, reply.health->lastFault);
            }
            observed.append(std::move(seen));
            // Only a probe flagged as missing its physical address that answered tries the
            // neighbour table. The callback runs directly on the window's thread, or otherwise is
            // queued to this object's thread.
            if (result.succeeded() && probe.macMissing && learnAddress(probe) && m_addressLearned) {
                if (onWindowThread)
                    m_addressLearned(probe.key);
                else
                    QMetaObject::invokeMethod(
                        this, [this, key = probe.key] { m_addressLearned(key); },
                        Qt::QueuedConnection);
            }
            if (changed)
                showRow(probe.key, onWindowThread);
        },
        faultsWanted);
    // A pass given up for shutting down tells nothing.
    if (!m_passDone || !m_running)
        return;
    // When the pass runs on this object's thread (a refresh from the window), the callback is made
    // now; otherwise a copy of the observations is queued there.
    if (QThread::currentThread() == thread()) {
        m_passDone(observed);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, observed] { m_passDone(observed); }, Qt::QueuedConnection);
}

void TCheckStatusThread::askBrokerHealth(const std::vector<BrokerAsk>& due,
                                         QList<TerminalObservation>& observed,
                                         bool onWindowThread)
{
    if (due.empty())
        return;
    // One copy of the client for all workers, so a settings change during the asks does not mix
    // clients.
    const CommandClient asker = client();
    std::mutex mutex;
    // Each worker takes the next unclaimed index, so every entry is handled by exactly one thread.
    // Workers stop taking new entries once m_running drops.
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i = next++; i < due.size() && m_running; i = next++) {
            const TermList::Probe& probe = due[i].probe;
            QString answered; // what it said to "HLO", when asked
            if (due[i].hello) {
                const CommandResult hello = asker.HelloTerm(probe.ip);
                // One mutex guards m_brokerHealthAsked, the list writes and `observed` across
                // workers; network calls are made outside it.
                std::lock_guard lock(mutex);
                if (!hello.succeeded()) {
                    // A failed exchange: off line until it says otherwise.
                    m_brokerHealthAsked[probe.ip].start();
                    if (m_termList.setStatusWord(probe.key, probe.ip, false, {}))
                        showRow(probe.key, onWindowThread);
                    continue;
                }
                answered = hello.reply;
                observed[due[i].observation].online = true;
                if (m_termList.setStatusWord(probe.key, probe.ip, true, answered))
                    showRow(probe.key, onWindowThread);
            }
            std::optional<wire::ScreenState> screen;
            const CommandResult shown =
                asker.ScreenPower(probe.ip, wire::ScreenRequest::Status, &screen);
            std::optional<wire::TerminalHealth> health;
            const CommandResult told = asker.GetHealth(probe.ip, &health);
            const QDateTime received = QDateTime::currentDateTime();
            QList<FaultRecord> faults;
            bool faultsComplete = false;
            std::optional<QDateTime> since;
            // Faults are fetched only when the list wants them for this health report, from the
            // time it returns; faultsComplete records whether that fetch succeeded.
            if (health)
                since = m_termList.faultsWanted(probe.key, *health);
            if (since)
                faultsComplete = asker.GetFaults(probe.ip, {*since, {}}, faults).succeeded();

            std::lock_guard lock(mutex);
            // Asked again in a minute, also when it did not answer (an
            // older agent, or one that just went).
            m_brokerHealthAsked[probe.ip].start();
            bool changed = false;
            if (shown.succeeded()) {
                // The broker's word when it gave one since, else the answer.
                const std::optional<QByteArray> word = brokerWord(brokerTerminalId(probe.ip));
                // If neither a broker word nor a "HLO" answer is present, the reply is empty and
                // the status is left alone.
                const QString reply =
                    word && !word->isEmpty() ? QString::fromLatin1(*word) : answered;
                if (!reply.isEmpty())
                    changed =
                        m_termList.setHelloReply(probe.key, probe.ip, true, reply, screen);
            }
            // An older agent answers the "HLO" behind it and not the "HLT".
            if (told.status == CommandStatus::Refused &&
                told.error == CommandClient::noHealthText()) {
                m_termList.setHealth(probe.key, probe.ip, std::nullopt);
                // The health is cleared and marked as asked, so the alerts see an answer with no
                // health rather than no answer.
                observed[due[i].observation].healthAsked = true;
                changed = true;
            }
            if (told.succeeded() && health) {
                m_termList.setHealth(probe.key, probe.ip, health);
                TerminalObservation& seen = observed[due[i].observation];
                seen.health = health;
                seen.healthReceived = received;
                seen.healthAsked = true;
                if (since)
                    seen.newFaults = m_termList.addFaults(probe.key, probe.ip, faults,
                                                          faultsComplete, health->lastFault);
                changed = true;
            }
            if (changed)
                showRow(probe.key, onWindowThread);
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread is one worker, so count - 1 helpers are started. For example, 20 due
    // entries gives 7 helpers plus this thread; 1 entry gives none.
    const size_t count = qMin<size_t>(due.size(), BrokerHealthQueries);
    for (size_t i = 1; i < count; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

void TCheckStatusThread::holdBack(const QStringList& addresses)
{
    QMutexLocker lock(&m_heldMutex);
    // Counted, so two hold-backs of one address need two releases before passes serve it again.
    for (const QString& address : addresses)
        ++m_held[address];
}

void TCheckStatusThread::release(const QStringList& addresses)
{
    QMutexLocker lock(&m_heldMutex);
    for (const QString& address : addresses) {
        const auto found = m_held.find(address);
        // Releasing an address that is not held does nothing; the entry goes once its count
        // reaches zero.
        if (found != m_held.end() && --*found <= 0)
            m_held.erase(found);
    }
}

void TCheckStatusThread::setNeighbourTable(const NeighbourTable& table)
{
    QMutexLocker lock(&m_neighboursMutex);
    m_neighbours = table;
}

bool TCheckStatusThread::LearnAddress(TermList::Key key)
{
    const std::optional<TermItem> item = m_termList.item(key);
    // Only an online record with no physical address is looked up.
    if (!item || !item->Online || !item->MAC.isNone())
        return false;
    return learnAddress({key, item->IP, true, item->ID});
}

bool TCheckStatusThread::learnAddress(const TermList::Probe& probe)
{
    NeighbourTable table;
    {
        QMutexLocker lock(&m_neighboursMutex);
        // The table is copied out, so the lookup runs without holding the mutex.
        table = m_neighbours;
    }
    const std::optional<MacAddress> mac = table.lookup(probe.ip);
    return mac && m_termList.fillMissingMac(probe.key, probe.ip, *mac);
}

void TCheckStatusThread::UpdateRow(TermList::Key key)
{
    if (!ListView)
        return;
    const int row = m_termList.indexOf(key);
    const std::optional<TermItem> item = m_termList.item(key);
    // Row i of the view shows item i of the list; a key no longer in the list, or a view with
    // fewer rows, is skipped.
    if (row < 0 || !item || row >= ListView->topLevelItemCount())
        return;
    QTreeWidgetItem* viewItem = ListView->topLevelItem(row);
    viewItem->setText(StatusColumn, StatusText(item->Status));
    if (ListView->columnCount() > ScreenColumn)
        viewItem->setText(ScreenColumn, ScreenText(*item));
    viewItem->setIcon(0, TermIcons::forOnline(item->Online));
    if (m_rowUpdated)
        m_rowUpdated();
}

void TCheckStatusThread::AddPowerTask(const QString& ip, const MacAddress& mac, bool powerOn,
                                      const QDateTime& when)
{
    m_powerTasks.add(TASK_REC{when, powerOn, ip, mac, false});
}

void TCheckStatusThread::RunPowerTasks()
{
    // takeDue removes the tasks it returns, so each task runs once, whatever its outcome.
    const QList<TASK_REC> due = m_powerTasks.takeDue(QDateTime::currentDateTime());
    const CommandClient commands = client();
    for (const TASK_REC& task : due) {
        // The terminal is greeted first, and power commands are sent only to change its state:
        // wake only when it does not answer, shutdown only when it does.
        const bool answers = commands.HelloTerm(task.IP).succeeded();
        if (task.PowerOn && !answers)
            commands.WakeTerm(task.IP, task.MAC);
        else if (!task.PowerOn && answers)
            commands.ShutdownTerm(task.IP);
    }
}

} // namespace quorvel

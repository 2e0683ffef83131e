#include "console/terminals/tcheckstatusthread.h"

#include "console/terminals/termicons.h"

#include <QTreeWidget>

namespace quorvel
{
namespace
{

constexpr int StatusColumn = 4;
constexpr int ScreenColumn = 6;

} // namespace

TCheckStatusThread::TCheckStatusThread(TermList& termList, PowerTaskList& powerTasks,
                                       const CommandClient& client, QTreeWidget* listView,
                                       QObject* parent)
    : QThread(parent), m_termList(termList), m_powerTasks(powerTasks), m_client(client),
      ListView(listView), m_sweep(m_client.options())
{
}

TCheckStatusThread::~TCheckStatusThread()
{
    stopAndWait();
}

void TCheckStatusThread::SetRunning(bool running)
{
    QMutexLocker lock(&m_sleepMutex);
    m_running = running;
    if (!running)
        m_wake.wakeAll();
}

void TCheckStatusThread::stopAndWait()
{
    SetRunning(false);
    m_sweep.cancel();
    wait();
}

void TCheckStatusThread::Execute()
{
    while (m_running) {
        if (!Paused()) {
            CheckAll();
            RunPowerTasks();
        }
        sleepBetweenPasses();
    }
}

void TCheckStatusThread::sleepBetweenPasses()
{
    QMutexLocker lock(&m_sleepMutex);
    if (m_running)
        m_wake.wait(&m_sleepMutex, QDeadlineTimer(m_passIntervalMs.load()));
}

void TCheckStatusThread::CheckAll()
{
    const bool onWindowThread = ListView && QThread::currentThread() == ListView->thread();
    std::vector<TermList::Probe> probes = m_termList.probes();
    {
        QMutexLocker lock(&m_heldMutex);
        if (!m_held.isEmpty())
            std::erase_if(probes,
                          [this](const TermList::Probe& probe) { return m_held.contains(probe.ip); });
    }
    QStringList addresses;
    addresses.reserve(qsizetype(probes.size()));
    for (const TermList::Probe& probe : probes)
        addresses.append(probe.ip);
    QList<TerminalObservation> observed;
    observed.reserve(qsizetype(probes.size()));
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
            if (result.succeeded() && probe.macMissing && learnAddress(probe) && m_addressLearned) {
                if (onWindowThread)
                    m_addressLearned(probe.key);
                else
                    QMetaObject::invokeMethod(
                        this, [this, key = probe.key] { m_addressLearned(key); },
                        Qt::QueuedConnection);
            }
            if (!changed || !ListView)
                return;
            if (onWindowThread) {
                UpdateRow(probe.key);
                return;
            }
            // This object lives on the window's thread, so the call runs
            // there, and is dropped if the window has gone meanwhile. The
            // row is found by key when it runs, so a list changed in
            // between does no harm.
            QMetaObject::invokeMethod(
                this, [this, key = probe.key] { UpdateRow(key); }, Qt::QueuedConnection);
        },
        faultsWanted);
    // A pass given up for shutting down tells nothing.
    if (!m_passDone || !m_running)
        return;
    if (QThread::currentThread() == thread()) {
        m_passDone(observed);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, observed] { m_passDone(observed); }, Qt::QueuedConnection);
}

void TCheckStatusThread::holdBack(const QStringList& addresses)
{
    QMutexLocker lock(&m_heldMutex);
    for (const QString& address : addresses)
        ++m_held[address];
}

void TCheckStatusThread::release(const QStringList& addresses)
{
    QMutexLocker lock(&m_heldMutex);
    for (const QString& address : addresses) {
        const auto found = m_held.find(address);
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
    if (!item || !item->Online || !item->MAC.isNone())
        return false;
    return learnAddress({key, item->IP, true, item->ID});
}

bool TCheckStatusThread::learnAddress(const TermList::Probe& probe)
{
    NeighbourTable table;
    {
        QMutexLocker lock(&m_neighboursMutex);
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
    const QList<TASK_REC> due = m_powerTasks.takeDue(QDateTime::currentDateTime());
    for (const TASK_REC& task : due) {
        const bool answers = m_client.HelloTerm(task.IP).succeeded();
        if (task.PowerOn && !answers)
            m_client.WakeTerm(task.IP, task.MAC);
        else if (!task.PowerOn && answers)
            m_client.ShutdownTerm(task.IP);
    }
}

} // namespace quorvel

/*
 * Keeps the terminal records, and a journal of fault lines for each, behind one mutex that every
 * public method takes, so the window thread and the monitor thread can share them. A record is
 * found by a key drawn from a counter that only grows; each lookup is a linear scan done under the
 * lock by indexOfLocked. Writes of status, health, MAC and faults carry the address the caller
 * queried, and are dropped when the record is gone or its IP has changed since. The fault path
 * runs faultsWanted to choose a start time, then addFaults to keep the new lines and move the read
 * mark forward.
 */
#include "client/termlist.h"

#include "client/terminalstream.h"

namespace quorvel
{

TermList::Key TermList::append(const TermItem& item)
{
    QMutexLocker lock(&m_mutex);
    // Post-increment: the first key is 1, then 2, and so on. Removing or clearing never lowers
    // m_nextKey, so a late result for a removed record cannot land on a newer one.
    const Key key = m_nextKey++;
    // A new record starts with an empty fault log.
    m_entries.push_back({key, item, {}});
    return key;
}

bool TermList::removeKey(Key key)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return false;
    // The erase shifts every later record down one index, so an index held outside the lock goes
    // stale; a key does not.
    m_entries.erase(m_entries.begin() + index);
    return true;
}

void TermList::clear()
{
    QMutexLocker lock(&m_mutex);
    // The fault logs go with the records. m_nextKey stays, so keys issued afterwards still differ
    // from all earlier ones.
    m_entries.clear();
}

bool TermList::updateFields(Key key, const TermItem& fields)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return false;
    // Only the six stored fields are copied; Online, Status, Screen and Health stay as the last
    // query left them. A changed IP makes results still in flight for the old address miss the IP
    // checks below.
    TermItem& item = m_entries[size_t(index)].item;
    item.ID = fields.ID;
    item.IP = fields.IP;
    item.MAC = fields.MAC;
    item.Group = fields.Group;
    item.Position = fields.Position;
    item.Note = fields.Note;
    return true;
}

int TermList::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

std::vector<TermItem> TermList::items() const
{
    // The copy is made under the lock, so the caller gets a snapshot that later changes do not
    // touch.
    QMutexLocker lock(&m_mutex);
    std::vector<TermItem> items;
    items.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        items.push_back(entry.item);
    return items;
}

std::vector<TermList::Key> TermList::keys() const
{
    QMutexLocker lock(&m_mutex);
    std::vector<Key> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.push_back(entry.key);
    return keys;
}

std::optional<TermItem> TermList::item(Key key) const
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return std::nullopt;
    return m_entries[size_t(index)].item;
}

std::optional<TermItem> TermList::itemAt(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || size_t(index) >= m_entries.size())
        return std::nullopt;
    return m_entries[size_t(index)].item;
}

std::optional<TermList::Key> TermList::keyAt(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || size_t(index) >= m_entries.size())
        return std::nullopt;
    return m_entries[size_t(index)].key;
}

int TermList::indexOf(Key key) const
{
    QMutexLocker lock(&m_mutex);
    return indexOfLocked(key);
}

std::vector<TermList::Probe> TermList::probes() const
{
    QMutexLocker lock(&m_mutex);
    std::vector<Probe> probes;
    probes.reserve(m_entries.size());
    // Each probe carries only what a query needs, so the monitor can talk to terminals without
    // holding the lock.
    for (const Entry& entry : m_entries)
        probes.push_back({entry.key, entry.item.IP, entry.item.MAC.isNone(), entry.item.ID});
    return probes;
}

std::vector<TermList::Probe> TermList::brokerProbes(const QString& terminalId) const
{
    QMutexLocker lock(&m_mutex);
    std::vector<Probe> probes;
    // Records keep list order; those whose IP maps through brokerTerminalId to `terminalId` are
    // taken.
    for (const Entry& entry : m_entries)
        if (brokerTerminalId(entry.item.IP) == terminalId)
            probes.push_back({entry.key, entry.item.IP, entry.item.MAC.isNone(), entry.item.ID});
    return probes;
}

bool TermList::setHelloReply(Key key, const QString& ip, bool answered, const QString& reply,
                             std::optional<wire::ScreenState> screen)
{
    return storeHello(key, ip, answered, reply, screen, false);
}

bool TermList::setStatusWord(Key key, const QString& ip, bool online, const QString& word)
{
    return storeHello(key, ip, online, word, std::nullopt, true);
}

bool TermList::storeHello(Key key, const QString& ip, bool answered, const QString& reply,
                          std::optional<wire::ScreenState> screen, bool keepScreen)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return false;
    TermItem& item = m_entries[size_t(index)].item;
    // The address was edited while the query ran: its answer is not this
    // terminal's.
    if (item.IP != ip)
        return false;
    const TermStatus before = item.Status;
    // Both are saved so the result reports a real change: stopped to playing gives true, and the
    // same status with the same screen gives false.
    const std::optional<wire::ScreenState> screenBefore = item.Screen;
    // For a status word, a terminal already online is handed its own stored screen back, so the
    // word leaves it unchanged; a terminal that was offline gets the nullopt the word carries.
    if (keepScreen && item.Online)
        screen = item.Screen;
    item.setHelloReply(answered, reply, screen);
    return item.Status != before || item.Screen != screenBefore;
}

void TermList::setHealth(Key key, const QString& ip,
                         const std::optional<wire::TerminalHealth>& health)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return;
    TermItem& item = m_entries[size_t(index)].item;
    // A health reply for a record that is offline or has moved to another IP is dropped.
    if (item.IP != ip || !item.Online)
        return;
    item.Health = health;
    // nullopt means the agent does not report health, so the flag is raised; any value lowers it
    // again.
    item.HealthUnsupported = !health;
}

std::optional<QDateTime> TermList::faultsWanted(Key key, const wire::TerminalHealth& health) const
{
    // Without a valid last-fault time there is nothing to compare or read, so the lock is not even
    // taken.
    if (!health.lastFault.isValid())
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return std::nullopt;
    const FaultLog& log = m_entries[size_t(index)].faults;
    // Example: with the journal read whole up to 10:00:05 and a reported last fault of 10:00:05,
    // nothing is asked.
    if (log.readUpTo.isValid() && health.lastFault <= log.readUpTo)
        return std::nullopt;
    // From the last line read: lines of that second come again and are
    // known by their text.
    if (!log.kept.isEmpty() && log.kept.last().time <= health.lastFault)
        return log.kept.last().time;
    // First seen: the last hour by the terminal's clock. A clock set back on
    // the terminal puts its new lines before those read: the hour before its
    // last fault.
    const QDateTime base =
        log.kept.isEmpty() && health.time.isValid() ? health.time : health.lastFault;
    // Example: with nothing kept and the terminal's clock at 12:00:00, reading starts at 11:00:00.
    // If the newest kept line is 12:30 but the terminal now reports a last fault at 09:10, reading
    // starts at 08:10.
    return base.addSecs(-FirstFaultLookSeconds);
}

QList<FaultRecord> TermList::addFaults(Key key, const QString& ip, const QList<FaultRecord>& lines,
                                       bool complete, const QDateTime& lastFault)
{
    QList<FaultRecord> fresh;
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0 || m_entries[size_t(index)].item.IP != ip)
        return fresh;
    FaultLog& log = m_entries[size_t(index)].faults;
    // Lines are told apart by their text, so lines sent again from the resume second are skipped,
    // as are duplicates within one reply.
    for (const FaultRecord& line : lines) {
        const QByteArray text = line.toLine();
        if (log.keptLines.contains(text))
            continue;
        log.keptLines.insert(text);
        log.kept.append(line);
        fresh.append(line);
    }
    // The oldest lines go first, and their text leaves the set too, so the set and the list stay
    // in step; a trimmed line that comes again counts as fresh.
    while (log.kept.size() > MaxKeptFaults)
        log.keptLines.remove(log.kept.takeFirst().toLine());
    // The read mark only moves forward, and only after a whole reply; after a cut-off reply, the
    // next faultsWanted asks again.
    if (complete && lastFault.isValid() && (!log.readUpTo.isValid() || lastFault > log.readUpTo))
        log.readUpTo = lastFault;
    return fresh;
}

QList<FaultRecord> TermList::faults(Key key) const
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return {};
    return m_entries[size_t(index)].faults.kept;
}

bool TermList::fillMissingMac(Key key, const QString& ip, const MacAddress& mac)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfLocked(key);
    if (index < 0)
        return false;
    TermItem& item = m_entries[size_t(index)].item;
    // An address typed meanwhile, or a terminal moved to another address,
    // is the operator's word and stays.
    if (item.IP != ip || !item.MAC.isNone() || mac.isNone())
        return false;
    // Only a record with no MAC, given a MAC that is not none, reaches here.
    item.MAC = mac;
    return true;
}

// The caller must already hold m_mutex. Calling indexOf instead from a method that holds the lock
// would lock the non-recursive mutex twice.
int TermList::indexOfLocked(Key key) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key)
            return int(i);
    return -1;
}

} // namespace quorvel

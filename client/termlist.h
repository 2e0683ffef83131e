#pragma once

#include "client/termitem.h"
#include "core/faultrecord.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QSet>
#include <optional>
#include <vector>

namespace quorvel
{

// The terminal list window's records, in list order (row i of the view shows
// item i). The window changes the list; the monitor thread reads addresses
// and writes statuses while it does, so every access is under one lock.
// Each record carries a key that never changes and is never reused, so a
// status that arrives after the list changed finds its own record or none.
class TermList
{
public:
    using Key = quint64;

    // What a status pass needs of one record, taken under the lock.
    struct Probe {
        Key key = 0;
        QString ip;
        bool macMissing = false; // no physical address known yet
        QString id;
    };

    Key append(const TermItem& item);
    bool removeKey(Key key);
    void clear();
    // Replaces the stored fields of a record; its status stays.
    bool updateFields(Key key, const TermItem& fields);

    int size() const;
    std::vector<TermItem> items() const;
    std::vector<Key> keys() const;
    std::optional<TermItem> item(Key key) const;
    std::optional<TermItem> itemAt(int index) const;
    std::optional<Key> keyAt(int index) const;
    int indexOf(Key key) const; // -1 when gone

    std::vector<Probe> probes() const;
    // The same for the records of the broker terminal `terminalId` alone
    // (addresses "mqtt:<id>").
    std::vector<Probe> brokerProbes(const QString& terminalId) const;
    // Stores a status query's outcome for the record `key`, unless the record
    // is gone or its address is no longer `ip`. true when its Status or its
    // screen's state changed.
    bool setHelloReply(Key key, const QString& ip, bool answered, const QString& reply,
                       std::optional<wire::ScreenState> screen = std::nullopt);
    // Stores a broker terminal's status word the same way. A word tells
    // nothing of the screen: while the terminal stays on line, the screen's
    // state that the last health pass learned stands until the next says
    // otherwise.
    bool setStatusWord(Key key, const QString& ip, bool online, const QString& word);

    // Stores what the record `key`, still at `ip`, said to "HLT" in a query
    // it answered: `health`, or none from an agent that does not know it.
    void setHealth(Key key, const QString& ip, const std::optional<wire::TerminalHealth>& health);

    // The journal lines kept for a terminal, at most this many.
    static constexpr qsizetype MaxKeptFaults = 500;
    // A terminal first seen with faults: its journal is read from this
    // long before its clock.
    static constexpr int FirstFaultLookSeconds = 3600;
    // From when the journal of the record `key` is wanted, given the health
    // it just told: std::nullopt when its last fault is no later than what
    // the console has read.
    std::optional<QDateTime> faultsWanted(Key key, const wire::TerminalHealth& health) const;
    // Keeps the journal lines of a reply for the record `key` (still at
    // `ip`) and gives back those not seen before. `complete`: the reply
    // came whole, so the journal has been read up to `lastFault`.
    QList<FaultRecord> addFaults(Key key, const QString& ip, const QList<FaultRecord>& lines,
                                 bool complete, const QDateTime& lastFault);
    // The journal lines kept for the record, oldest first.
    QList<FaultRecord> faults(Key key) const;

    // Gives the record `key` the physical address `mac`, found for it while
    // it was at `ip`, when it still has none and is still at `ip`. true when
    // it took it.
    bool fillMissingMac(Key key, const QString& ip, const MacAddress& mac);

private:
    struct FaultLog {
        QDateTime readUpTo; // the health's last fault when the journal was last read whole
        QList<FaultRecord> kept;
        QSet<QByteArray> keptLines;
    };
    struct Entry {
        Key key;
        TermItem item;
        FaultLog faults;
    };
    int indexOfLocked(Key key) const;
    // setHelloReply and setStatusWord: keepScreen leaves a terminal that
    // stays on line with the screen state it had.
    bool storeHello(Key key, const QString& ip, bool answered, const QString& reply,
                    std::optional<wire::ScreenState> screen, bool keepScreen);

    mutable QMutex m_mutex;
    std::vector<Entry> m_entries;
    Key m_nextKey = 1;
};

} // namespace quorvel

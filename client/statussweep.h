#pragma once

#include "client/clientoptions.h"
#include "client/commandresult.h"
#include "core/faultrecord.h"
#include "core/wirehealth.h"
#include "core/wirescreen.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>

namespace quorvel
{

// Asks many terminals for their status at once on the calling thread: every
// query is a "SCR" and "HLO" exchange on a non-blocking connection of its
// own, and one poll() waits on all of them. Each query has the 1000 ms
// connect time-out and the options' reply time-out, and comes out as
// CommandClient::HelloTerm would for that address, with the screen's state
// beside it; an agent without screen power answers only the "HLO", and its
// screen state stays unknown. Needs no event loop and
// starts no thread; addresses that are names rather than numbers are
// looked up first, one after another, as the blocking client does.
//
// As many connections are open at once as the process has descriptors to
// spare (less when a bound is set); the others start as earlier ones end.
// When the descriptors are what holds a pass back, that is said once on
// stderr.
//
// A pass with health (runWithHealth) puts "HLT" between the "SCR" and the
// "HLO": an agent that does not know it answers only the others, so an
// older agent costs nothing more and is told by the missing "HOK" line.
// When the health names a fault later than the console has, the journal's
// new lines are asked for with "FLT" on the same connection, after the
// status line; only terminals with new faults pay that second round trip.
class StatusSweep
{
public:
    using ResultHandler = std::function<void(qsizetype index, const CommandResult& result,
                                             std::optional<wire::ScreenState> screen)>;

    // Everything one terminal said in a pass.
    struct Reply {
        CommandResult result; // as CommandClient::HelloTerm would have it
        std::optional<wire::ScreenState> screen;
        // Asked in passes with health only. Missing from a terminal that
        // answered: its agent does not know "HLT".
        std::optional<wire::TerminalHealth> health;
        QDateTime healthReceived; // the console's clock when the "HOK" came
        // The journal's lines since the time that FaultsWanted gave, when it
        // gave one; faultsComplete once the reply came whole, up to its ".".
        bool faultsAsked = false;
        bool faultsComplete = false;
        QList<FaultRecord> faults;
    };
    using ReplyHandler = std::function<void(qsizetype index, const Reply& reply)>;
    // Asked on the pass's thread when a terminal's health has come: from
    // when its journal is wanted, or std::nullopt for none.
    using FaultsWanted =
        std::function<std::optional<QDateTime>(qsizetype index, const wire::TerminalHealth&)>;
    // The most journal lines taken from one terminal in one pass; the rest
    // come in the next passes.
    static constexpr qsizetype MaxFaultLinesPerPass = 2000;

    // Takes the port, the reply time-out and the bound ("StatusQueries").
    explicit StatusSweep(const ClientOptions& options);

    // At most this many queries at once; 0 for no bound beyond the
    // descriptors.
    void setMaxInFlight(int maxInFlight);
    int maxInFlight() const { return m_maxInFlight; }

    // Queries every address and returns when all have come out. `onResult`
    // runs on the calling thread, once per address (by its index), as the
    // results come in. Several threads may run passes at once.
    void run(const QStringList& addresses, const ResultHandler& onResult) const;
    // The same with "HLT" asked of every terminal, and "FLT" of those for
    // which `faultsWanted` (may be empty) gives a time.
    void runWithHealth(const QStringList& addresses, const ReplyHandler& onReply,
                       const FaultsWanted& faultsWanted = {}) const;
    // Ends the passes under way within about 50 ms, without results for the
    // queries not yet finished; later passes return at once. For shutting
    // down.
    void cancel() { m_cancelled = true; }

    // Descriptors a pass may use now: what the open-file limit leaves after
    // those already open and a reserve for the rest of the program.
    static qint64 spareDescriptors();

private:
    void runPass(const QStringList& addresses, bool askHealth, const ReplyHandler& onReply,
                 const FaultsWanted& faultsWanted) const;

    quint16 m_port;
    int m_replyTimeoutMs;
    std::atomic<int> m_maxInFlight;
    std::atomic<bool> m_cancelled{false};
    mutable std::atomic<bool> m_wavesReported{false};
};

} // namespace quorvel

#pragma once

#include "client/clientoptions.h"
#include "client/commandresult.h"
#include "core/wirescreen.h"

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
class StatusSweep
{
public:
    using ResultHandler = std::function<void(qsizetype index, const CommandResult& result,
                                             std::optional<wire::ScreenState> screen)>;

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
    // Ends the passes under way within about 50 ms, without results for the
    // queries not yet finished; later passes return at once. For shutting
    // down.
    void cancel() { m_cancelled = true; }

    // Descriptors a pass may use now: what the open-file limit leaves after
    // those already open and a reserve for the rest of the program.
    static qint64 spareDescriptors();

private:
    quint16 m_port;
    int m_replyTimeoutMs;
    std::atomic<int> m_maxInFlight;
    std::atomic<bool> m_cancelled{false};
    mutable std::atomic<bool> m_wavesReported{false};
};

} // namespace quorvel

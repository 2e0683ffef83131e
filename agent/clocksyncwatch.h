#pragma once

#include "platform/system/clocksync.h"

#include <QElapsedTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel
{

// The clock's state, read on a thread of its own and kept for a few
// seconds: asking chronyc takes a process and may hang, which a connection
// thread must not wait on for long, and many consoles asking at once need
// only one answer.
class ClockSyncWatch
{
public:
    static constexpr int DefaultFreshMs = 5000;

    explicit ClockSyncWatch(std::unique_ptr<ClockSyncReader> reader, int freshMs = DefaultFreshMs);
    ~ClockSyncWatch();
    ClockSyncWatch(const ClockSyncWatch&) = delete;
    ClockSyncWatch& operator=(const ClockSyncWatch&) = delete;

    // The latest state. One older than the fresh time is read again; the
    // caller waits for that at most `waitIfStaleMs` (`waitIfNoneMs` while
    // none was read yet) and otherwise gets the older state, std::nullopt
    // when there is none.
    std::optional<ClockSyncState> state(int waitIfNoneMs, int waitIfStaleMs);

private:
    void run();

    std::unique_ptr<ClockSyncReader> m_reader;
    const int m_freshMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<ClockSyncState> m_state;
    QElapsedTimer m_readAt; // when m_state was read
    quint64 m_reads = 0;    // finished reads
    bool m_wanted = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorvel

#include "agent/clocksyncwatch.h"

#include <chrono>

namespace quorvel
{

ClockSyncWatch::ClockSyncWatch(std::unique_ptr<ClockSyncReader> reader, int freshMs)
    : m_reader(std::move(reader)), m_freshMs(freshMs)
{
    m_wanted = true; // the first reply should not have to wait for it
    m_thread = std::thread([this] { run(); });
}

ClockSyncWatch::~ClockSyncWatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::optional<ClockSyncState> ClockSyncWatch::state(int waitIfNoneMs, int waitIfStaleMs)
{
    std::unique_lock lock(m_mutex);
    if (m_state && m_readAt.isValid() && m_readAt.elapsed() < m_freshMs)
        return m_state;
    const quint64 readsBefore = m_reads;
    if (!m_wanted) {
        m_wanted = true;
        m_wake.notify_one();
    }
    // A read already under way when asked may have begun before the
    // state went stale; any read that finishes will do.
    const int waitMs = m_state ? waitIfStaleMs : waitIfNoneMs;
    if (waitMs > 0)
        m_done.wait_for(lock, std::chrono::milliseconds(waitMs),
                        [&] { return m_reads != readsBefore || m_stopping; });
    return m_state;
}

void ClockSyncWatch::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        if (m_stopping)
            return;
        lock.unlock();
        const ClockSyncState read = m_reader->read();
        lock.lock();
        m_state = read;
        m_readAt.start();
        m_wanted = false;
        ++m_reads;
        m_done.notify_all();
    }
}

} // namespace quorvel

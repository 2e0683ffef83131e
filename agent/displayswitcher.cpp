/*
 * Carries out display on/off wishes on a thread of its own, started in the constructor and joined
 * in the destructor. Callers only raise a wish count and set wantOn under the mutex. The thread
 * compares that count with the last settled wish, calls the driver with the lock released, and
 * writes the outcome into the shared Status. A failed wish is retried with a doubling pause until
 * the wish changes, an "off" reaches offTries, or the switcher stops.
 */
#include "agent/displayswitcher.h"

#include <algorithm>
#include <chrono>

namespace quorvel {

DisplaySwitcher::DisplaySwitcher(std::unique_ptr<DisplayPower> driver, Retries retries,
                                 Report report)
    : m_driver(std::move(driver)), m_driverName(m_driver->name()), m_retries(retries),
      m_report(std::move(report))
{
    m_status.driver = m_driverName;
    m_thread = std::thread([this] { run(); });
}

DisplaySwitcher::~DisplaySwitcher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void DisplaySwitcher::setDisplayOn(bool on)
{
    {
        const std::lock_guard lock(m_mutex);
        // A count, not a flag: "on" then "off" then "on" gives 3, which differs from any settled
        // value, so the thread still acts even when wantOn ends where it began.
        ++m_wish;
        m_status.wantOn = on;
    }
    m_wake.notify_all();
}

DisplaySwitcher::Status DisplaySwitcher::status() const
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}

QString DisplaySwitcher::stateWord(State state)
{
    switch (state) {
    case State::Unknown:
        return {};
    case State::Switching:
        return QStringLiteral("switching");
    case State::On:
        return QStringLiteral("on");
    case State::Off:
        return QStringLiteral("off");
    case State::Failed:
        return QStringLiteral("failed");
    case State::Unanswered:
        return QStringLiteral("noanswer");
    }
    return {};
}

void DisplaySwitcher::run()
{
    std::unique_lock lock(m_mutex);
    quint64 tried = 0; // the wish the tries below count for
    int tries = 0;
    int pauseMs = m_retries.firstMs;
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_wish != m_settled; });
        if (m_wish == m_settled)
            return; // stopping, with nothing left to do
        const quint64 wish = m_wish;
        const bool on = m_status.wantOn;
        if (wish != tried) {
            tried = wish;
            tries = 0;
            pauseMs = m_retries.firstMs;
        }
        m_status.state = State::Switching;
        // Released so that setDisplayOn() and status() never wait on a slow driver.
        lock.unlock();
        QString error;
        const bool done = m_driver->setDisplayOn(on, &error);
        const bool unanswered = !done && m_driver->unanswered();
        lock.lock();
        ++tries;
        if (done) {
            // More than one try means the failure was reported, so the recovery is reported too.
            const bool hadFailed = tries > 1;
            m_status.error.clear();
            // The wish may have changed during the driver call; only the current one is settled,
            // and the loop takes the newer one next.
            if (wish == m_wish) {
                m_status.state = on ? State::On : State::Off;
                m_settled = wish;
            }
            if (hadFailed && m_report) {
                lock.unlock();
                m_report(on, {});
                lock.lock();
            }
            continue;
        }
        m_status.error = error.isEmpty() ? QStringLiteral("no reason given") : error;
        if (wish != m_wish)
            continue; // a newer wish goes first
        m_status.state = unanswered ? State::Unanswered : State::Failed;
        if (tries == 1 && m_report) {
            lock.unlock();
            m_report(on, error);
            lock.lock();
        }
        // While stopping, a pending wish gets this single try and is then settled.
        if (m_stop || (!on && tries >= m_retries.offTries)) {
            if (wish == m_wish)
                m_settled = wish;
            if (m_stop)
                return;
            continue;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(pauseMs),
                        [this, wish] { return m_stop || m_wish != wish; });
        // With the defaults the pauses run 2000, 4000, 8000 ... ms, capped at 60000.
        pauseMs = std::min(pauseMs * 2, m_retries.mostMs);
        if (m_stop && m_wish == wish)
            return; // tried already
    }
}

} // namespace quorvel

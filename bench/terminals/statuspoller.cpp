/*
 * Runs a hello query for each probe and hands every result to the caller's handler on the caller's
 * thread. With one thread allowed, or at most one probe, the queries run in order on the caller's
 * thread. Otherwise pool threads post (index, result) pairs to a shared mailbox, and the caller
 * waits until it has one entry per probe. After cancel, queries not yet begun are skipped but
 * still post an entry.
 */
#include "bench/terminals/statuspoller.h"

#include <QMutex>
#include <QWaitCondition>
#include <deque>
#include <memory>
#include <optional>

namespace quorvel::bench {
namespace {

// Results of one run, handed from the pool's threads to the caller's.
struct Mailbox {
    QMutex mutex;
    QWaitCondition arrived;
    // An empty optional marks a query skipped after cancel; it still counts toward the caller's
    // total but reaches no handler.
    std::deque<std::pair<size_t, std::optional<CommandResult>>> results;
};

} // namespace

StatusPoller::StatusPoller(const CommandClient& client, int maxInFlight)
    : m_client(client), m_maxInFlight(qMax(1, maxInFlight))
{
    m_pool.setMaxThreadCount(m_maxInFlight);
    m_pool.setThreadPriority(QThread::LowestPriority);
}

StatusPoller::~StatusPoller()
{
    cancel();
    m_pool.waitForDone();
}

void StatusPoller::setMaxInFlight(int maxInFlight)
{
    m_maxInFlight = qMax(1, maxInFlight);
    m_pool.setMaxThreadCount(m_maxInFlight);
}

void StatusPoller::cancel()
{
    m_cancelled = true;
}

void StatusPoller::run(const std::vector<TermList::Probe>& probes, const ResultHandler& onResult)
{
    if (m_maxInFlight == 1 || probes.size() <= 1) {
        for (const TermList::Probe& probe : probes) {
            if (m_cancelled)
                return;
            onResult(probe, m_client.HelloTerm(probe.ip));
        }
        return;
    }

    auto mailbox = std::make_shared<Mailbox>();
    for (size_t i = 0; i < probes.size(); ++i) {
        // The mailbox is shared so it outlives run if a task still holds its lock after the last
        // wake.
        m_pool.start([this, mailbox, i, ip = probes[i].ip] {
            std::optional<CommandResult> result;
            if (!m_cancelled)
                result = m_client.HelloTerm(ip);
            QMutexLocker lock(&mailbox->mutex);
            mailbox->results.emplace_back(i, std::move(result));
            mailbox->arrived.wakeOne();
        });
    }
    // Results come in completion order; the stored index maps each back to its probe.
    for (size_t received = 0; received < probes.size(); ++received) {
        std::pair<size_t, std::optional<CommandResult>> next;
        {
            QMutexLocker lock(&mailbox->mutex);
            while (mailbox->results.empty())
                mailbox->arrived.wait(&mailbox->mutex);
            next = std::move(mailbox->results.front());
            mailbox->results.pop_front();
        }
        if (next.second)
            onResult(probes[next.first], *next.second);
    }
}

} // namespace quorvel::bench

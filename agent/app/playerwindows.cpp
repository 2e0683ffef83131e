#include "agent/app/playerwindows.h"

#include <QElapsedTimer>
#include <QStringList>

namespace quorvel {

PlayerWindows::PlayerWindows(WindowSystem& windows, qint64 stopTimeoutMs, MonotonicClock clock)
    : m_windows(windows), m_stopTimeoutMs(stopTimeoutMs), m_clock(std::move(clock))
{
    if (!m_clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_clock = [started] { return started->elapsed(); };
    }
}

QString PlayerWindows::titleFor(int windowNumber)
{
    return QStringLiteral("sgPlayer%1").arg(windowNumber);
}

void PlayerWindows::setWindowCount(int count)
{
    std::lock_guard lock(m_mutex);
    m_windowCount = qMax(0, count);
}

int PlayerWindows::windowCount() const
{
    std::lock_guard lock(m_mutex);
    return m_windowCount;
}

std::vector<WindowId> PlayerWindows::openPlayersLocked()
{
    std::vector<WindowId> open;
    if (m_windowCount <= 0)
        return open;
    QStringList titles;
    for (int number = 1; number <= m_windowCount; ++number)
        titles.append(titleFor(number));
    std::set<WindowId> present;
    // One listing for all numbers: a status query should not cost a round
    // trip to the display per play window.
    for (const WindowInfo& window : m_windows.topLevelWindows()) {
        present.insert(window.id);
        if (!m_givenUp.count(window.id) && titles.contains(window.title, Qt::CaseInsensitive))
            open.push_back(window.id);
    }
    // Windows that are gone need no bookkeeping any more.
    std::erase_if(m_givenUp, [&](WindowId id) { return !present.count(id); });
    std::erase_if(m_firstAsked, [&](const auto& entry) { return !present.count(entry.first); });
    return open;
}

QByteArray PlayerWindows::status()
{
    std::lock_guard lock(m_mutex);
    return openPlayersLocked().empty() ? QByteArrayLiteral("STB") : QByteArrayLiteral("WKG");
}

std::set<int> PlayerWindows::openNumbers()
{
    std::lock_guard lock(m_mutex);
    std::set<int> open;
    if (m_windowCount <= 0)
        return open;
    for (const WindowInfo& window : m_windows.topLevelWindows()) {
        if (!window.title.startsWith(QLatin1String("sgPlayer"), Qt::CaseInsensitive))
            continue;
        bool isNumber = false;
        const int number = window.title.mid(8).toInt(&isNumber);
        if (isNumber && number >= 1 && number <= m_windowCount &&
            window.title.compare(titleFor(number), Qt::CaseInsensitive) == 0)
            open.insert(number);
    }
    return open;
}

int PlayerWindows::askToClose()
{
    std::lock_guard lock(m_mutex);
    const qint64 now = m_clock();
    int asked = 0;
    for (const WindowId id : openPlayersLocked()) {
        const auto [entry, firstTime] = m_firstAsked.try_emplace(id, now);
        if (!firstTime && now - entry->second >= m_stopTimeoutMs) {
            m_givenUp.insert(id);
            m_firstAsked.erase(id);
            continue;
        }
        m_windows.requestClose(id);
        ++asked;
    }
    return asked;
}

} // namespace quorvel

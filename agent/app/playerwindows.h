#pragma once

#include "platform/windows/windowsystem.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace quorvel {

// The windows of the template that plays, known by their titles "sgPlayer1"
// … "sgPlayer<n>": how many there are, whether any is still open, and asking
// them to close. The processes behind them are PlayerSupervisor's.
//
// A player that ignores the close request is asked again on every stop, but
// only for `stopTimeoutMs`; after that its window is given up: it no longer
// counts as playing and is not asked again, so the commands queued behind a
// stop do not wait for it for ever. A new player with the same title is a
// new window and counts again.
//
// Safe to call from the connection threads (status) and the main thread at
// the same time.
class PlayerWindows {
public:
    using MonotonicClock = std::function<qint64()>; // milliseconds

    PlayerWindows(WindowSystem& windows, qint64 stopTimeoutMs, MonotonicClock clock = {});

    static QString titleFor(int windowNumber);

    // The template that starts now has this many windows.
    void setWindowCount(int count);
    int windowCount() const;

    // "WKG" while a window of a player is open, else "STB". Only reads: a
    // query that comes while the players are still starting (no window yet)
    // must not make the agent forget what it has to close.
    QByteArray status();

    // The window numbers (1 to the count) whose window is open now.
    std::set<int> openNumbers();

    // Asks every open player window to close. Returns how many were asked.
    int askToClose();

private:
    // The open player windows that are not given up.
    std::vector<WindowId> openPlayersLocked();

    WindowSystem& m_windows;
    const qint64 m_stopTimeoutMs;
    MonotonicClock m_clock;

    mutable std::mutex m_mutex;
    int m_windowCount = 0;
    std::map<WindowId, qint64> m_firstAsked;
    std::set<WindowId> m_givenUp;
};

} // namespace quorvel

#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace quorvel
{

// One process as /proc/PID/stat tells it.
struct ProcessStat {
    qint64 pid = 0;
    char state = 0; // 'R', 'S', … 'Z' for a process not reaped yet
    qint64 parent = 0;
    qint64 group = 0;
    qint64 session = 0;

    // Ended, not yet reaped by its parent: it runs no more.
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// Nothing when there is no such process (or /proc cannot tell).
std::optional<ProcessStat> readProcessStat(qint64 pid);

// Every process that /proc lists now.
std::vector<ProcessStat> allProcesses();

} // namespace quorvel

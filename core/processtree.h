#pragma once

#include <QString>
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
    quint64 startTicks = 0; // when it started, in clock ticks since boot

    // Ended, not yet reaped by its parent: it runs no more.
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// Nothing when there is no such process (or /proc cannot tell).
std::optional<ProcessStat> readProcessStat(qint64 pid);

// Every process that /proc lists now.
std::vector<ProcessStat> allProcesses();

// The program file a process runs, as /proc/PID/exe names it (a file
// replaced since the start keeps its old path); empty when that cannot be
// read, as for another user's process.
QString executableOf(qint64 pid);

// Runs in a child between fork and exec (async-signal-safe): every
// descriptor past standard error is closed on exec, so the program started
// holds none of its parent's sockets and files, whatever opened them
// without O_CLOEXEC (libraries among them).
void closeInheritedOnExec();

} // namespace quorvel

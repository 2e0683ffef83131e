#pragma once

#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorvel::bench {

// A server process of ours (this program started again with an internal
// option), started and ended by the parent. The child prints "PORT <n>"
// once it listens and runs until its standard input is closed.
struct Child {
    std::unique_ptr<QProcess> process;
    uint16_t port = 0;

    static std::optional<Child> start(const QStringList& arguments);

    // A number field of /proc/<pid>/status: "VmHWM:" (peak resident set,
    // KiB), "VmRSS:" (KiB), "Threads:"; -1 when it cannot be read.
    qint64 statusField(const char* field) const;
    qint64 memoryKiB(const char* field) const { return statusField(field); }
    // User and system time of all its threads so far, in seconds.
    double cpuSeconds() const;
    void stop();
};

} // namespace quorvel::bench

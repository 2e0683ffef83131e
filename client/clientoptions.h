#pragma once

#include <QString>
#include <atomic>

namespace quorvel {

// What the command client needs to know besides a terminal's address.
struct ClientOptions {
    static constexpr quint16 DefaultPort = 5004;
    static constexpr int DefaultReplyTimeoutSeconds = 10;
    static constexpr quint16 DefaultWakePort = 9;
    static constexpr int NoStatusQueryBound = 0;
    static constexpr int DefaultParallel = 16;
    static constexpr int DefaultParallelUploads = 4;

    quint16 port = DefaultPort;
    // How long to wait for each reply line once connected; after it the
    // exchange counts as not answered.
    int replyTimeoutMs = DefaultReplyTimeoutSeconds * 1000;
    quint16 wakePort = DefaultWakePort;
    // At most how many status queries the monitor runs at once; by default
    // (0) as many as the process has descriptors to spare, so that a pass
    // lasts about one connect time-out however many terminals are off.
    int statusQueries = NoStatusQueryBound;
    // At most how many terminals one command round serves at once, and how
    // many of them at once for uploads, which share the console's link.
    int parallel = DefaultParallel;
    int parallelUploads = DefaultParallelUploads;
    // When set and true, every wait of an exchange gives up at once and its
    // connection is dropped, as if the terminal had closed it: how a round
    // is cancelled. Owned by whoever set it, for as long as the client lives.
    const std::atomic<bool>* cancel = nullptr;
    // The console's repository folder, ending in "/": where schedules and
    // the notice text are taken from.
    QString repositoryPath;

    // Section "Network" of the settings file: "Port", "ReplyTimeout"
    // (seconds), "WakePort", "StatusQueries" (1 or more; 0 for no bound),
    // "Parallel" and "ParallelUploads" (1 or more).
    // Missing or unusable values give the defaults.
    static ClientOptions load(const QString& settingsPath, const QString& repositoryPath);
};

} // namespace quorvel

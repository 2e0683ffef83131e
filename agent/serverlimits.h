#pragma once

#include "agent/allowlist.h"

namespace quorvel {

// What the command server takes from anyone who can reach its port.
struct ServerLimits {
    static constexpr int DefaultIdleSeconds = 60;
    static constexpr int DefaultMaxConnections = 256;

    // A connection that sends no byte for this long is closed; an upload
    // that stalls is given up like one that was cut off.
    int idleSeconds = DefaultIdleSeconds;
    // Connections served at once; one more is closed at once, unanswered.
    int maxConnections = DefaultMaxConnections;
    // Hosts outside it are closed at once, unanswered.
    AllowList allow;
};

} // namespace quorvel

#pragma once

#include <QString>

namespace quorvel::bench {

// (d) Connections: a burst of connects against the agent and against a plain
// listening socket with the same backlog; "HLO" reply times, the agent's
// threads and memory before, while and after many idle connections are
// open, with a cap that holds them all and with the default settings. All
// on loopback; every wait is bounded. Returns false when a step failed.
bool runConnectionFigures(const QString& repositoryPath, int burst, int idle);

// (internal child) A plain listening socket on 127.0.0.1 with `backlog` that
// accepts every connection and holds it, until its standard input closes.
int servePlainListener(int backlog);

} // namespace quorvel::bench

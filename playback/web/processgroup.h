#pragma once

#include <QtGlobal>

namespace quorvel
{

// Whether any process of process group `group` still runs. A process that
// has ended but was not yet reaped by its parent (a zombie) does not count:
// in a container whose first process reaps nothing it would count forever.
bool processGroupLives(qint64 group);

// The process group of process `pid`; 0 when there is no such process.
qint64 processGroupOf(qint64 pid);

// Waits until no process of `group` runs, at most `milliseconds`. True when
// none is left.
bool waitForProcessGroup(qint64 group, int milliseconds);

// Ends every process of `group`: SIGTERM, and SIGKILL to those still there
// after `graceMs`. Waits a short while for them to go; true when none is left.
bool endProcessGroup(qint64 group, int graceMs);

} // namespace quorvel

#pragma once

#include <QtGlobal>

namespace quorvel {

// The process's budget of open files (sockets included).

// Raises the soft limit of open files as far as the hard limit (and the
// system's ceiling) allow, and returns the soft limit then in force.
qint64 raiseOpenFileLimit();

// The soft limit of open files in force now.
qint64 openFileLimit();

// How many descriptors the process holds open now; -1 when it cannot be told.
qint64 openDescriptorCount();

} // namespace quorvel

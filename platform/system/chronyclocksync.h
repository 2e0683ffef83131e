#pragma once

#include "platform/system/clocksync.h"

#include <QString>

namespace quorvel
{

// Asks chronyd through `chronyc -c -n tracking`; where chronyc is missing or
// cannot reach a chronyd, falls back to the kernel's state. A chronyc that
// answers with a line of no known shape, or does not finish within the
// bound, still says that chronyd runs: source Chrony, the rest unknown.
class ChronyClockSync : public ClockSyncReader
{
public:
    static constexpr int DefaultTimeoutMs = 2000;

    explicit ChronyClockSync(QString program = QStringLiteral("chronyc"),
                             int timeoutMs = DefaultTimeoutMs);
    ClockSyncState read() override;

private:
    QString m_program;
    int m_timeoutMs;
};

} // namespace quorvel

/*
 * Implements the test double, with each method holding the one mutex so requests can be recorded
 * and read from different threads.
 */
#include "platform/display/recordingdisplaypower.h"

#include <QMutexLocker>

namespace quorvel {

bool RecordingDisplayPower::setDisplayOn(bool on, QString* error)
{
    QMutexLocker lock(&m_mutex);
    // Noted before the failure check, so failed requests still appear in requests().
    m_requests << (on ? QStringLiteral("on") : QStringLiteral("off"));
    if (m_failure.isEmpty())
        return true;
    if (error)
        *error = m_failure;
    return false;
}

QStringList RecordingDisplayPower::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void RecordingDisplayPower::setFailure(const QString& failure)
{
    QMutexLocker lock(&m_mutex);
    m_failure = failure;
}

} // namespace quorvel

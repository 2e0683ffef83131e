/*
 * A test double of PackageUpgrade that records the versions asked for, under one mutex that every
 * getter and setter takes. A test thread can therefore change the refusal, the activity or the
 * hook while connection threads call startUpgrade.
 */
#include "platform/system/recordingpackageupgrade.h"

#include <QMutexLocker>

namespace quorvel {

RecordingPackageUpgrade::RecordingPackageUpgrade(QString runningVersion, QString statusPath)
    : m_runningVersion(std::move(runningVersion)), m_statusPath(std::move(statusPath))
{
}

QString RecordingPackageUpgrade::runningVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_runningVersion;
}

bool RecordingPackageUpgrade::startUpgrade(const QString& version, QString* error)
{
    // The hook is copied out under the lock and run after the lock is released, so a hook that
    // calls setRunningVersion or started() does not block on the non-recursive mutex.
    OnStart hook;
    {
        QMutexLocker lock(&m_mutex);
        // A refused start is not recorded in started() and does not run the hook.
        if (!m_refusal.isEmpty()) {
            if (error)
                *error = m_refusal;
            return false;
        }
        m_started << version;
        hook = m_onStart;
    }
    if (hook)
        hook(version);
    return true;
}

std::optional<bool> RecordingPackageUpgrade::upgradeActive(const QString& version)
{
    Q_UNUSED(version);
    QMutexLocker lock(&m_mutex);
    return m_active;
}

void RecordingPackageUpgrade::setRunningVersion(const QString& version)
{
    QMutexLocker lock(&m_mutex);
    m_runningVersion = version;
}

void RecordingPackageUpgrade::setActive(std::optional<bool> active)
{
    QMutexLocker lock(&m_mutex);
    m_active = active;
}

void RecordingPackageUpgrade::setRefusal(const QString& reason)
{
    QMutexLocker lock(&m_mutex);
    m_refusal = reason;
}

void RecordingPackageUpgrade::setOnStart(OnStart hook)
{
    QMutexLocker lock(&m_mutex);
    m_onStart = std::move(hook);
}

QStringList RecordingPackageUpgrade::started() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

} // namespace quorvel

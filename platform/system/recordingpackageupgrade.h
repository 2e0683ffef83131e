#pragma once

#include "platform/system/packageupgrade.h"

#include <QMutex>
#include <QStringList>
#include <functional>

namespace quorvel {

// Test double: installs nothing. It remembers the versions asked for,
// reports the running version and the unit's activity the test sets, and
// runs the test's hook on each start, where a test plays the unit's part
// (writes the outcome file, switches the running version). Safe to use
// from several threads.
class RecordingPackageUpgrade : public PackageUpgrade {
public:
    using OnStart = std::function<void(const QString& version)>;

    RecordingPackageUpgrade(QString runningVersion, QString statusPath);

    QString runningVersion() const override;
    bool startUpgrade(const QString& version, QString* error) override;
    std::optional<bool> upgradeActive(const QString& version) override;
    QString statusPath() const override { return m_statusPath; }

    void setRunningVersion(const QString& version);
    void setActive(std::optional<bool> active);
    // Makes the following starts fail with `reason` (empty: succeed again).
    void setRefusal(const QString& reason);
    void setOnStart(OnStart hook);
    QStringList started() const;

private:
    mutable QMutex m_mutex;
    QString m_runningVersion;
    const QString m_statusPath;
    std::optional<bool> m_active = false;
    QString m_refusal;
    OnStart m_onStart;
    QStringList m_started;
};

} // namespace quorvel

#pragma once

#include "platform/system/packageupgrade.h"

#include <QMutex>

namespace quorvel {

// Starts the template unit "quorvel-upgrade@<version>.service" through
// systemd's manager on the system bus (org.freedesktop.systemd1.Manager.
// StartUnit, mode "replace"), and asks the unit's ActiveState to tell
// whether it still runs. The agent holds no right to install: polkit lets
// the group "quorvel" start units of that name, and nothing else.
class SystemdPackageUpgrade : public PackageUpgrade {
public:
    static constexpr char Service[] = "org.freedesktop.systemd1";
    static constexpr char Path[] = "/org/freedesktop/systemd1";
    static constexpr char ManagerInterface[] = "org.freedesktop.systemd1.Manager";
    static constexpr char UnitInterface[] = "org.freedesktop.systemd1.Unit";
    static constexpr char DefaultStatusPath[] = "/var/lib/quorvel-upgrade/status";

    struct Options {
        QString busAddress; // empty: the system bus
        QString statusPath = QLatin1String(DefaultStatusPath);
        int timeoutMs = 25000;
    };

    SystemdPackageUpgrade(QString runningVersion, Options options);
    explicit SystemdPackageUpgrade(QString runningVersion)
        : SystemdPackageUpgrade(std::move(runningVersion), Options{})
    {
    }
    ~SystemdPackageUpgrade() override;

    QString runningVersion() const override { return m_runningVersion; }
    bool startUpgrade(const QString& version, QString* error) override;
    std::optional<bool> upgradeActive(const QString& version) override;
    QString statusPath() const override { return m_options.statusPath; }

    // "quorvel-upgrade@<instance>.service", the instance escaped as
    // systemd-escape does (a "-" becomes "\x2d", a "+" "\x2b" …).
    static QString unitName(const QString& version);
    static QString escapeInstance(const QString& text);

private:
    const QString m_runningVersion;
    const Options m_options;
    QString m_connectionName; // of a bus of its own; empty: the system bus
    QMutex m_mutex;
};

} // namespace quorvel

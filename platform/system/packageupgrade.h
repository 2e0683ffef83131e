#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The terminal package's own upgrade: which version runs, and the root-owned
// unit that installs another. The agent never installs anything itself; it
// asks systemd to start the unit, and polkit decides whether it may.
class PackageUpgrade {
public:
    virtual ~PackageUpgrade() = default;
    // The Debian version of the terminal package this agent is.
    virtual QString runningVersion() const = 0;
    // Asks for the upgrade to `version` (a checked Debian version) to be
    // started; returns at once. False, with the reason, when it was refused.
    // Called on connection threads.
    virtual bool startUpgrade(const QString& version, QString* error) = 0;
    // Whether the upgrade to `version` is still at work; std::nullopt when
    // that cannot be told (no bus).
    virtual std::optional<bool> upgradeActive(const QString& version) = 0;
    // The file where the upgrade writes its outcome ("key=value" lines).
    virtual QString statusPath() const = 0;
};

} // namespace quorvel

#pragma once

#include "platform/system/diskspace.h"
#include "platform/system/packageupgrade.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel {

// The agent's side of upgrading the terminal package: takes "UPG,version",
// starts the upgrade through the platform layer, and follows the unit's
// outcome file, so that "HLT" tells the state and the fault journal gets
// each outcome once, also across restarts of the agent (the upgrade itself
// restarts it). Safe to use from several threads.
class UpgradeKeeper {
public:
    // Writes one event into the fault journal.
    using Journal =
        std::function<void(const QString& kind, const QString& subject, const QString& detail)>;

    struct Limits {
        // Room that apt needs to fetch and unpack the package; checked on
        // each folder's volume that can be queried.
        qint64 minFreeBytes = 300LL * 1024 * 1024;
        QStringList folders{QStringLiteral("/var/cache/apt/archives"), QStringLiteral("/opt"),
                            QStringLiteral("/usr")};
        // After the start was asked, how long a unit that is not (yet)
        // active still counts as starting.
        int startGraceSeconds = 60;
    };

    struct Report {
        QString version; // asked for; empty: nothing to tell
        QString state;   // "running", "ok", "failed"
        QString error;   // while failed
    };

    // `markPath`: where the last outcome written to the journal is noted.
    UpgradeKeeper(PackageUpgrade& platform, const DiskSpace& disk, QString markPath,
                  Journal journal, Limits limits);
    UpgradeKeeper(PackageUpgrade& platform, const DiskSpace& disk, QString markPath,
                  Journal journal)
        : UpgradeKeeper(platform, disk, std::move(markPath), std::move(journal), Limits{})
    {
    }

    // The reply to "UPG" with this argument: "UOK" or "UFA,reason".
    QByteArray request(const QString& argument);
    // Reads the outcome file and brings the state up to date; an outcome
    // not yet in the journal goes there. At start, and while running().
    void check();
    bool running() const;
    Report report() const;
    QString runningVersion() const { return m_platform.runningVersion(); }

    // A Debian version: [epoch:]upstream[-revision], the upstream part
    // beginning with a digit; at most 100 characters.
    static bool isDebianVersion(QStringView text);

private:
    struct Outcome {
        QString version, previous, result, reason, started, finished;
    };
    static std::optional<Outcome> readOutcome(const QString& path);
    void journalOnce(const QString& key, const QString& kind, const QString& subject,
                     const QString& detail);
    bool withinGrace() const;

    PackageUpgrade& m_platform;
    const DiskSpace& m_disk;
    const QString m_markPath;
    const Journal m_journal;
    const Limits m_limits;

    mutable QMutex m_mutex;
    Report m_report;
    QString m_asked; // asked of this agent and not yet seen in the outcome file
    QDateTime m_askedAt;
};

} // namespace quorvel

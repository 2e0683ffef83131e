#pragma once

#include "agent/cmdexecutor.h"
#include "agent/commandserver.h"
#include "agent/contentfetcher.h"
#include "agent/repository.h"
#include "agent/systemoperations.h"
#include "agent/upgradekeeper.h"
#include "platform/system/fixeddiskspace.h"
#include "platform/system/recordingpackageupgrade.h"
#include "platform/system/recordingpowercontrol.h"
#include "platform/system/recordingsystemclock.h"
#include "tests/agent/agentfixture.h"

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

namespace quorvel::test {

// A real agent server on a loopback address, with its repository in a
// temporary folder and the platform doubles (clock, power, disk), so
// nothing on the machine is touched.
class LoopbackAgent {
public:
    // Port 0 takes a free port. `error` (when given) receives why listening
    // failed; port() is then 0.
    explicit LoopbackAgent(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0,
                           QString* error = nullptr);
    ~LoopbackAgent();

    quint16 port() const { return m_server ? m_server->port() : 0; }
    // Connections still being served, their sockets still open.
    int connectionCount() const { return m_server ? m_server->connectionCount() : 0; }
    QString address() const { return m_address; }
    QString repoPath() const { return m_dir.path() + QStringLiteral("/repo/"); }
    QByteArray repoFile(const QString& name) const;
    bool repoHas(const QString& name) const;
    void writeRepoFile(const QString& name, const QByteArray& content) const;
    // Downloads from a content store as "[Content]" of tarrow.ini sets it;
    // a failed download goes into the host's fault journal.
    void useStore(const ContentSettings& settings);

    RecordingHost& host() { return m_host; }
    RecordingSystemClock& clock() { return m_clock; }
    SystemOperations& system() { return m_system; }
    FixedDiskSpace& disk() { return m_disk; }
    TCmdExecutor& commands() { return m_commands; }
    // What a session of this agent acts on, for serving it another way
    // (through a broker).
    SessionContext context() { return {*m_repository, m_system, m_commands, m_host}; }

    // Lets the agent upgrade itself ("UPG") through the package-upgrade
    // double, which says the agent runs `version`; the test plays the
    // upgrade unit's part in the double's hook. The outcome file, the
    // journal's mark and the fault journal live in the agent's folder, and
    // the outcome is read every 50 ms, as the agent's timer does.
    RecordingPackageUpgrade& enableUpgrades(const QString& version);
    QString upgradeStatusPath() const { return m_dir.path() + QStringLiteral("/upgrade-status"); }
    RecordingPackageUpgrade* upgradeDouble() { return m_upgrade.get(); }
    // Writes the upgrade unit's outcome file.
    void writeUpgradeOutcome(const QString& version, const QString& previous, const QString& result,
                             const QString& reason = {}) const;
    // An event in the terminal's fault journal, now.
    void journal(const QString& kind, const QString& subject) const;
    // The agent goes away: nothing answers on its address from now on.
    void stopServing();

private:
    QString m_address;
    QTemporaryDir m_dir;
    FixedDiskSpace m_disk{DiskFigures{100LL << 30, 50LL << 30}};
    RecordingSystemClock m_clock;
    RecordingPowerControl m_power;
    SystemOperations m_system{m_clock, m_power};
    std::unique_ptr<Repository> m_repository;
    TCmdExecutor m_commands;
    RecordingHost m_host;
    std::unique_ptr<ContentFetcher> m_fetcher; // outlives the server
    std::unique_ptr<CommandServer> m_server;
    std::unique_ptr<RecordingPackageUpgrade> m_upgrade;
    std::unique_ptr<UpgradeKeeper> m_keeper;
    std::atomic<bool> m_stopChecks{false};
    std::thread m_checks;
};

} // namespace quorvel::test

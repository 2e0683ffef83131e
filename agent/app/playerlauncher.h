#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// How one player is started: "browser <mode> <number> <template>" in the
// agent's folder.
struct PlayerCommand {
    QString program;
    QStringList arguments;
    QString workingDir;
};

// Finds the per-window player "browser": the program beside the agent when
// there is one, else the first "browser" on PATH. PlayerSupervisor starts and
// watches the processes.
class PlayerLauncher
{
public:
    explicit PlayerLauncher(QString agentDir);

    static QString programName() { return QStringLiteral("browser"); }

    // The program that a player runs; empty when there is none.
    QString program() const;

    // The command line of one player; nothing when there is no program
    // (`error` says why).
    std::optional<PlayerCommand> command(int mode, int windowNumber, const QString& templateName,
                                         QString* error = nullptr) const;

private:
    QString m_agentDir;
};

} // namespace quorvel

#include "agent/app/playerlauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {

PlayerLauncher::PlayerLauncher(QString agentDir) : m_agentDir(std::move(agentDir)) {}

QString PlayerLauncher::program() const
{
    const QFileInfo beside(QDir(m_agentDir).filePath(programName()));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(programName());
}

std::optional<PlayerCommand> PlayerLauncher::command(int mode, int windowNumber,
                                                     const QString& templateName,
                                                     QString* error) const
{
    const QString path = program();
    if (path.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("no program \"%1\" beside the agent or on PATH").arg(programName());
        return std::nullopt;
    }
    // The player finds its settings file beside itself; the agent's folder is
    // where relative paths of a player's own start.
    return PlayerCommand{
        path, {QString::number(mode), QString::number(windowNumber), templateName}, m_agentDir};
}

} // namespace quorvel

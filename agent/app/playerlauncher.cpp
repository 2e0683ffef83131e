#include "agent/app/playerlauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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

bool PlayerLauncher::start(int mode, int windowNumber, const QString& templateName,
                           QString* error) const
{
    const QString path = program();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no program \"%1\" beside the agent or on PATH")
                         .arg(programName());
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments({QString::number(mode), QString::number(windowNumber), templateName});
    // The player finds its settings file beside itself; the agent's folder is
    // where relative paths of a player's own start.
    process.setWorkingDirectory(m_agentDir);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        if (error)
            *error = process.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel

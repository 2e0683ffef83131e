/*
 * Launches a program without waiting for it, with input from the null device. Descriptors
 * inherited from the agent are closed in the child.
 */
#include "platform/system/detachedprocess.h"

#include "core/processtree.h"

#include <QProcess>

namespace quorvel {

bool startDetachedProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDir, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // An empty working directory keeps the agent's current one.
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    // It may outlive the agent: it must not keep the agent's connections.
    process.setChildProcessModifier([] { closeInheritedOnExec(); });
    // startDetached returns once the program is launched, and the child is not tied to this
    // QProcess object's lifetime.
    if (!process.startDetached()) {
        if (error)
            *error = process.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel

#pragma once

#include <QString>

namespace quorvel {

// Starts the per-window player "browser <mode> <number> <template>": the
// program beside the agent when there is one, else the first "browser" on
// PATH. The player runs on its own; the agent does not wait for it or keep
// its process, and knows it afterwards only by its window.
class PlayerLauncher {
public:
    explicit PlayerLauncher(QString agentDir);

    static QString programName() { return QStringLiteral("browser"); }

    // The program that start() runs; empty when there is none.
    QString program() const;

    // False when the program could not be started (`error` says why).
    bool start(int mode, int windowNumber, const QString& templateName,
               QString* error = nullptr) const;

private:
    QString m_agentDir;
};

} // namespace quorvel

#pragma once

#include <QStringList>

class QApplication;

namespace quorvel {

// Runs the agent: "tarrow" serves the console and plays by the schedule;
// "tarrow -d NAME" previews the template file NAME of the repository folder.
// Returns the exit code.
int runAgent(QApplication& application, const QString& programDir, const QStringList& arguments);

} // namespace quorvel

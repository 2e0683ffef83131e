#pragma once

#include <QStringList>

class QApplication;

namespace quorvel {

// Runs the agent: "tarrow" serves the console and plays by the schedule;
// "tarrow -d NAME" previews the template file NAME of the repository folder
// (or the file NAME, given by its full path). Returns the exit code: 0 when
// the window was closed (the menu's "exit", the preview's panel), 128 plus
// the signal's number when SIGTERM or SIGINT ended it.
int runAgent(QApplication& application, const QString& programDir, const QStringList& arguments);

} // namespace quorvel

#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// Starts a program that runs on its own: not waited for, not watched, with
// no input. False when it could not be started (`error` says why).
bool startDetachedProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDir, QString* error);

} // namespace quorvel

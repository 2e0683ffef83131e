#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace quorvel::playback {

// One program that a player starts and watches: a viewer or an operator's
// program. It runs in a process group of its own, so that ending it ends
// whatever it started in turn; nothing it started outlives the run.
class ProgramRun : public QObject {
    Q_OBJECT
public:
    explicit ProgramRun(QObject* parent = nullptr);
    // Ends the program, and its group, if it still runs.
    ~ProgramRun() override;

    // Starts `program` with `arguments` in `workingDir`, with the caller's
    // environment plus `extraEnvironment`. False when it did not start
    // (`error` says why); a program still running from an earlier start is
    // ended first.
    bool start(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QProcessEnvironment& extraEnvironment, QString* error = nullptr);

    bool isRunning() const;
    qint64 processId() const { return m_processId; }

    // Asks the group to end (SIGTERM), waits up to `graceMs`, then kills
    // what is left (SIGKILL).
    void end(int graceMs = 1000);

signals:
    // The program ended by itself or was ended.
    void finished();

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_processId = 0;
};

} // namespace quorvel::playback

#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

namespace quorvel
{

// Runs one program at a time in a process group of its own, so that ending
// it ends what it started too: a script's children, a viewer's helpers.
// The program also gets SIGTERM should the process that started it die.
class ProgramRunner : public QObject
{
    Q_OBJECT
public:
    explicit ProgramRunner(QObject* parent = nullptr);
    ~ProgramRunner() override;

    // Ends what runs, then starts `program`. `geometry`, when valid, travels
    // as QUORVEL_WINDOW_GEOMETRY=x,y,w,h: where the program's first window
    // goes. False, with the reason, when the program could not be started.
    bool start(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QRect& geometry, QString* error = nullptr);

    // The program still runs: its first process, or any process of its
    // group (a script that ends at once after `program &` leaves its program
    // running, and that is what plays).
    bool isRunning() const;
    qint64 processId() const { return m_processId; }
    // The process group of what runs (the first process's id); 0 when
    // nothing was started.
    qint64 processGroup() const { return m_group; }

    // Ends the program and every process of its group: asked first, then
    // forced when they have not gone within a fraction of a second.
    void end();

signals:
    // The last process of the group has ended by itself.
    void finished();

private:
    QProcess* m_process = nullptr;
    qint64 m_processId = 0;
    qint64 m_group = 0;
    QTimer* m_groupWatch = nullptr;
};

} // namespace quorvel

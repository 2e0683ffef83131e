#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>

namespace quorvel {

// The agent's command queue. Connection threads append to it; the owner's
// handler, on the thread that created the executor, reads its head and
// removes it when done, so everything that starts or stops players runs on
// one thread, one command at a time.
//
// The handler runs as soon as a command is queued (and whenever the owner
// kicks the queue, for example when the players it waits for are gone), not
// on the next tick: the tick only catches what nothing else reported.
class TCmdExecutor : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1000;

    explicit TCmdExecutor(QObject* parent = nullptr);

    // Called on every tick (every second while enabled), after every AddCmd
    // and on kick(), on the executor's thread. Set it before the event loop
    // runs.
    std::function<void()> OnTimer;

    // Appends "=NULL" to a command without "=", then queues it and kicks
    // the queue. Any thread.
    void AddCmd(const QString& command);
    // Queues the commands one after the other in one step, so that no
    // command of another thread comes between them ("EXIT" and the "PLAY"
    // that follows it). Any thread.
    void AddCmds(const QStringList& commands);
    // Has OnTimer run soon on the executor's thread (once for any number of
    // kicks before it runs), while enabled. Any thread.
    void kick();
    // Name (before the first "=") and parameter (after it) of the head
    // entry; empty when the queue is empty. Any thread.
    QString CmdName() const;
    QString CmdParam() const;
    // Removes the head entry, if any. Any thread.
    void NextCmd();

    // The whole queue, head first ("NAME=PARAM" entries).
    QStringList commands() const;

    bool isEnabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }

private:
    mutable QMutex m_mutex;
    QStringList m_cmdList;
    QTimer m_timer;
    std::atomic_bool m_kickPending = false;
};

} // namespace quorvel

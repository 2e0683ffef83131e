#pragma once

#include "client/clientoptions.h"
#include "client/commandclient.h"
#include "client/commandresult.h"
#include "client/macaddress.h"
#include "client/uploadprogress.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace quorvel
{

// One command to many terminals: each terminal is a row, served by the same
// job on a connection of its own, at most `parallel` at once, on worker
// threads of the round's own. A terminal that fails never holds up or stops
// the others. The round can be cancelled (rows not begun stay unsent, the
// exchanges under way are dropped as a closed connection drops them) and its
// failed rows run again.
//
// The object belongs to the thread that made it; rowChanged and finished are
// emitted on worker threads, so receivers on that thread get them queued.
class CommandRound : public QObject
{
    Q_OBJECT
public:
    enum class State { Waiting, Connecting, Sending, Done, Failed, Cancelled };

    struct Row {
        QString id;
        QString address;
        MacAddress mac;
        State state = State::Waiting;
        CommandResult result;
        QString text;     // the result in words; empty until the row ends
        qint64 sent = 0;  // upload bytes done
        qint64 total = 0; // upload bytes in all; 0 when the job sends no files
        UploadTally tally; // how the upload's files went
    };

    // What a job reports through while it serves one row: an upload's bytes
    // (the first block moves the row from connecting to sending) and the
    // result in words, when the job knows better words than the result's.
    class Task : public UploadProgress
    {
    public:
        void setProgress(int) override {}
        void sentBytes(qint64 count) override;
        void byNameOnly() override { m_byNameOnly = true; }
        void resumedAt(qint64 offset) override { m_resumed += offset; }
        void fileDone(FileRoute route, qint64 bytes) override;
        // Counts a file in the row's tally (and so in the round's totals)
        // without naming it in the row's notes: for a job that words its
        // row itself.
        void countFile(FileRoute route, qint64 bytes);
        void setTotal(qint64 bytes);
        void setText(const QString& text);
        // What the row says beside its result: how the files went, that
        // the terminal's agent judged files by name.
        QString notes() const;

    private:
        friend class CommandRound;
        Task(CommandRound& round, int row) : m_round(round), m_row(row) {}
        CommandRound& m_round;
        int m_row;
        QString m_text;
        bool m_byNameOnly = false;
        qint64 m_resumed = 0;
        UploadTally m_tally; // what the notes name
    };

    using Job =
        std::function<CommandResult(const CommandClient& client, const Row& row, Task& task)>;

    struct Totals {
        int succeeded = 0;
        int failed = 0;
        int offline = 0; // not answered
        int cancelled = 0;
        int open = 0; // waiting or under way
        // Upload bytes that came from the console and from the content
        // store, over all rows.
        qint64 consoleBytes = 0;
        qint64 storeBytes = 0;
    };

    CommandRound(ClientOptions options, int parallel, Job job, QObject* parent = nullptr);
    // Cancels the round and waits for its workers.
    ~CommandRound() override;

    void addTerminal(const QString& id, const QString& address, const MacAddress& mac = {});

    // Serves every waiting row. Does nothing while the round runs.
    void start();
    // Puts the rows that failed or were cancelled back to waiting and serves
    // them; rows that succeeded are left alone. false when the round runs or
    // there was no such row.
    bool retryFailed();
    // Rows not yet begun end as cancelled at once; those under way end as
    // soon as their exchange notices.
    void cancel();
    bool isRunning() const;
    // true once no worker is left; false when `timeoutMs` passed first.
    bool waitForFinished(int timeoutMs = -1);

    int parallel() const { return m_parallel; }
    // How many of `wanted` workers the process's limits allow now: each
    // holds a thread and, while it talks to a terminal, a socket (and the
    // file it uploads), and neither may run out (a terminal would be
    // reported silent for a socket this computer could not open). At
    // least 1.
    static int workersAllowed(int wanted);
    // "本机无法再启动线程": the result of rows that no worker could serve.
    static QString noThreadText();
    int rowCount() const;
    Row row(int index) const;
    std::vector<Row> rows() const;
    Totals totals() const;

    // "成功 37，失败 3，未联机 2" (and the cancelled and open rows when
    // there are any; for uploads the bytes "从控制台 … MiB，从内容库 … MiB").
    static QString totalsText(const Totals& totals);
    static QString stateText(State state);
    // The words for a result: "成功", "未联机", the terminal's refusal, or
    // what broke.
    static QString resultText(const CommandResult& result);
    // Whether a result counts as not answered rather than failed.
    static bool offline(const CommandResult& result);

signals:
    void rowChanged(int row);
    void finished();

private:
    void work();
    void setState(int row, State state);
    void joinWorkers();

    const ClientOptions m_options;
    const CommandClient m_client;
    const int m_parallel;
    const Job m_job;

    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    std::vector<Row> m_rows;
    std::vector<int> m_queue; // rows still to serve, front first
    size_t m_next = 0;
    int m_active = 0; // workers not yet done
    std::vector<std::thread> m_workers;
};

} // namespace quorvel

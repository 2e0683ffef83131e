/*
 * Runs one job against many terminals on parallel worker threads and keeps one Row per terminal,
 * which a view reads and follows through rowChanged. start queues the Waiting rows and starts as
 * many workers as descriptors and the process limit allow; each worker takes the next queued index
 * under m_mutex, marks it Connecting, runs the job with a Task that feeds bytes, totals and file
 * routes back into the row, then stores the result and state. The last worker to leave wakes
 * waitForFinished and emits finished. cancel raises the cancel flag and marks the rows not yet
 * taken Cancelled; retryFailed resets failed and cancelled rows and starts again.
 */
#include "client/commandround.h"

#include "client/lineconnection.h"
#include "client/statussweep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <sys/resource.h>
#include <system_error>

namespace quorvel
{
namespace
{

// Each round creates a cancel flag of its own in its options instead of using the one the caller
// passed.
ClientOptions withCancel(ClientOptions options)
{
    options.cancel = CancelFlag::create();
    return options;
}

// Threads kept for the rest of the program (the broker session's, Qt's own).
constexpr qint64 ThreadReserve = 16;

// The threads of this process now; 1 when it cannot be told.
qint64 threadCount()
{
    // Reads the "Threads:" line of the process status; any failure to open or match gives 1, which
    // makes the limit in workersAllowed looser, not tighter.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\nThreads:\\s*(\\d+)"))
            .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 1;
}

} // namespace

void CommandRound::Task::sentBytes(qint64 count)
{
    // A row is shown anew every quarter MiB (and at its first and last
    // byte), not for every block.
    constexpr qint64 Step = 256 * 1024;
    bool show = false;
    {
        QMutexLocker lock(&m_round.m_mutex);
        Row& row = m_round.m_rows[size_t(m_row)];
        // Shown on the first block, when the count crosses a 256 KiB step, or at the total: with
        // 200 KiB sent, a 100 KiB block moves from step 0 to step 1 and is shown; a further 8 KiB
        // block (308 KiB) stays in step 1 and is not.
        show = row.state != State::Sending || (row.sent + count) / Step != row.sent / Step ||
               row.sent + count >= row.total;
        row.sent += count;
        row.state = State::Sending;
    }
    // The signal goes out after the lock is released, so a directly connected slot may call row()
    // or rows(), which take the same mutex.
    if (show)
        emit m_round.rowChanged(m_row);
}

void CommandRound::Task::setTotal(qint64 bytes)
{
    {
        QMutexLocker lock(&m_round.m_mutex);
        m_round.m_rows[size_t(m_row)].total = bytes;
    }
    emit m_round.rowChanged(m_row);
}

void CommandRound::Task::setText(const QString& text)
{
    // Kept in the task, not the row: work() puts it in place of resultText once the job has
    // returned.
    m_text = text;
}

void CommandRound::Task::fileDone(FileRoute route, qint64 bytes)
{
    // Counted twice: in the task's own tally for its notes, and in the row's tally that totals()
    // sums.
    m_tally.add(route, bytes);
    countFile(route, bytes);
}

void CommandRound::Task::countFile(FileRoute route, qint64 bytes)
{
    {
        QMutexLocker lock(&m_round.m_mutex);
        m_round.m_rows[size_t(m_row)].tally.add(route, bytes);
    }
    emit m_round.rowChanged(m_row);
}

QString CommandRound::Task::notes() const
{
    QStringList notes;
    // The resumed bytes ride along in the tally text; only when no route was tallied do they stand
    // alone.
    if (const QString routes = CommandClient::tallyText(m_tally, m_resumed); !routes.isEmpty())
        notes << routes;
    else if (m_resumed > 0)
        notes << CommandClient::resumedText(m_resumed);
    if (m_byNameOnly)
        notes << CommandClient::byNameOnlyText();
    return notes.join(tr("，"));
}

// A parallel count below 1 is raised to 1.
CommandRound::CommandRound(ClientOptions options, int parallel, Job job, QObject* parent)
    : QObject(parent), m_options(withCancel(std::move(options))), m_client(m_options),
      m_parallel(qMax(1, parallel)), m_job(std::move(job))
{
}

CommandRound::~CommandRound()
{
    // Workers use this object and its rows, so every thread is joined before it goes.
    cancel();
    joinWorkers();
}

void CommandRound::addTerminal(const QString& id, const QString& address, const MacAddress& mac)
{
    QMutexLocker lock(&m_mutex);
    Row row;
    row.id = id;
    row.address = address;
    row.mac = mac;
    m_rows.push_back(row);
}

void CommandRound::start()
{
    if (isRunning())
        return;
    // Threads of an earlier round that have all left are joined here before new ones are started.
    joinWorkers();
    QMutexLocker lock(&m_mutex);
    m_options.cancel.reset();
    m_queue.clear();
    m_next = 0;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].state == State::Waiting)
            m_queue.push_back(int(i));
    // The lesser of the allowed count and the queued rows, e.g. parallel 8 with 3 Waiting rows
    // starts 3 threads; no Waiting rows emits finished at once.
    const int workers = int(qMin<size_t>(size_t(workersAllowed(m_parallel)), m_queue.size()));
    if (workers == 0) {
        lock.unlock();
        emit finished();
        return;
    }
    // The workers wait for the lock before they take a row, so the count
    // can still be put right when the system gives fewer threads than the
    // limits promised (other programs of the user hold threads too).
    m_active = 0;
    for (int i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // A thread that cannot be created ends the loop; the threads already running serve the
            // whole queue between them.
            break;
        }
        ++m_active;
    }
    if (m_active > 0)
        return;
    // Not one: the rows end as this computer's failure, never as silent
    // terminals.
    std::vector<int> unserved(m_queue.begin() + qsizetype(m_next), m_queue.end());
    m_next = m_queue.size();
    for (int index : unserved) {
        Row& row = m_rows[size_t(index)];
        row.result = {CommandStatus::FileError, {}, noThreadText()};
        row.state = State::Failed;
        row.text = noThreadText();
    }
    lock.unlock();
    for (int index : unserved)
        emit rowChanged(index);
    emit finished();
}

QString CommandRound::noThreadText()
{
    return tr("本机无法再启动线程，命令没有发出");
}

int CommandRound::workersAllowed(int wanted)
{
    // A worker holds its socket and, while it uploads, the file it reads.
    qint64 allowed = qMin<qint64>(wanted, qMax<qint64>(1, StatusSweep::spareDescriptors() / 2));
    // The limit of processes counts every thread of the user's.
    rlimit threads{};
    // With a finite limit of 4096, 100 threads now and the reserve of 16, at most 3980 more; the
    // result is never below 1.
    if (::getrlimit(RLIMIT_NPROC, &threads) == 0 && threads.rlim_cur != RLIM_INFINITY)
        allowed = qMin(allowed,
                       qMax<qint64>(1, qint64(threads.rlim_cur) - threadCount() - ThreadReserve));
    return int(qMax<qint64>(1, allowed));
}

bool CommandRound::retryFailed()
{
    if (isRunning())
        return false;
    std::vector<int> again;
    {
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            if (row.state != State::Failed && row.state != State::Cancelled)
                continue;
            // Keeps only the id, the address and the physical address; all else starts afresh as
            // Waiting.
            row = Row{row.id, row.address, row.mac, State::Waiting, {}, {}, 0, 0, {}};
            again.push_back(int(i));
        }
    }
    // No failed or cancelled row: nothing is started and false is returned.
    if (again.empty())
        return false;
    for (int row : again)
        emit rowChanged(row);
    start();
    return true;
}

void CommandRound::cancel()
{
    std::vector<int> dropped;
    {
        QMutexLocker lock(&m_mutex);
        m_options.cancel.cancel();
        // Rows still in the queue become Cancelled and m_next passes them, so no worker takes
        // them; rows already running see only the raised flag.
        for (; m_next < m_queue.size(); ++m_next) {
            const int index = m_queue[m_next];
            Row& row = m_rows[size_t(index)];
            row.state = State::Cancelled;
            row.text = tr("已取消");
            dropped.push_back(index);
        }
    }
    for (int row : dropped)
        emit rowChanged(row);
}

bool CommandRound::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_active > 0;
}

bool CommandRound::waitForFinished(int timeoutMs)
{
    QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QMutexLocker lock(&m_mutex);
    // Loops because a wait may return before m_active reaches zero; a negative timeout waits
    // without end, and false means workers were still running at the deadline.
    while (m_active > 0)
        if (!m_idle.wait(&m_mutex, deadline))
            return false;
    return true;
}

void CommandRound::joinWorkers()
{
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

int CommandRound::rowCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_rows.size());
}

CommandRound::Row CommandRound::row(int index) const
{
    QMutexLocker lock(&m_mutex);
    return m_rows.at(size_t(index));
}

std::vector<CommandRound::Row> CommandRound::rows() const
{
    QMutexLocker lock(&m_mutex);
    return m_rows;
}

void CommandRound::setState(int index, State state)
{
    {
        QMutexLocker lock(&m_mutex);
        m_rows[size_t(index)].state = state;
    }
    emit rowChanged(index);
}

void CommandRound::work()
{
    for (;;) {
        int index = -1;
        Row target;
        {
            QMutexLocker lock(&m_mutex);
            if (m_next < m_queue.size()) {
                index = m_queue[m_next++];
                m_rows[size_t(index)].state = State::Connecting;
                target = m_rows[size_t(index)];
            }
        }
        // An empty queue ends this worker.
        if (index < 0)
            break;
        emit rowChanged(index);

        Task task(*this, index);
        const CommandResult result = m_job(m_client, target, task);
        const QString notes = task.notes();
        {
            QMutexLocker lock(&m_mutex);
            Row& row = m_rows[size_t(index)];
            row.result = result;
            // Once cancel() has been called, any result short of success counts as Cancelled, so a
            // job broken off by the flag is not a failure; a success that came before stays Done.
            if (m_options.cancel.cancelled() && !result.succeeded()) {
                row.state = State::Cancelled;
                row.text = tr("已取消");
            } else {
                row.state = result.succeeded() ? State::Done : State::Failed;
                // The job's own text, when it set one, replaces the generic result text, and the
                // task's notes follow in brackets.
                row.text = task.m_text.isEmpty() ? resultText(result) : task.m_text;
                if (!notes.isEmpty())
                    row.text += tr("（%1）").arg(notes);
            }
        }
        emit rowChanged(index);
    }
    bool last = false;
    {
        QMutexLocker lock(&m_mutex);
        // Decrement and wake happen under the lock that waitForFinished waits with; only the last
        // worker emits finished.
        last = --m_active == 0;
        if (last)
            m_idle.wakeAll();
    }
    if (last)
        emit finished();
}

CommandRound::Totals CommandRound::totals() const
{
    QMutexLocker lock(&m_mutex);
    Totals totals;
    for (const Row& row : m_rows) {
        totals.consoleBytes += row.tally.consoleBytes;
        totals.storeBytes += row.tally.storeBytes;
        switch (row.state) {
        case State::Waiting:
        case State::Connecting:
        case State::Sending:
            ++totals.open;
            break;
        case State::Done:
            ++totals.succeeded;
            break;
        case State::Failed:
            // Failed rows are split by offline(): silent terminals apart from real failures.
            ++(offline(row.result) ? totals.offline : totals.failed);
            break;
        case State::Cancelled:
            ++totals.cancelled;
            break;
        }
    }
    return totals;
}

QString CommandRound::totalsText(const Totals& totals)
{
    QString text = tr("成功 %1，失败 %2，未联机 %3")
                       .arg(totals.succeeded)
                       .arg(totals.failed)
                       .arg(totals.offline);
    // The cancelled and open counts, and the bytes, appear only when not zero.
    if (totals.cancelled > 0)
        text += tr("，已取消 %1").arg(totals.cancelled);
    if (totals.open > 0)
        text += tr("，未完成 %1").arg(totals.open);
    if (totals.consoleBytes > 0 || totals.storeBytes > 0)
        text += tr("；从控制台 %1，从内容库 %2")
                    .arg(CommandClient::mebibytesText(totals.consoleBytes),
                         CommandClient::mebibytesText(totals.storeBytes));
    return text;
}

QString CommandRound::stateText(State state)
{
    switch (state) {
    case State::Waiting:
        return tr("等待");
    case State::Connecting:
        return tr("正在连接");
    case State::Sending:
        return tr("正在发送");
    case State::Done:
        return tr("完成");
    case State::Failed:
        return tr("失败");
    case State::Cancelled:
        return tr("已取消");
    }
    return {};
}

bool CommandRound::offline(const CommandResult& result)
{
    // A NotAnswered with a reason, such as a broker that refused the console, counts as failed,
    // not offline.
    return result.status == CommandStatus::NotAnswered && result.error.isEmpty();
}

QString CommandRound::resultText(const CommandResult& result)
{
    switch (result.status) {
    case CommandStatus::Succeeded:
        return tr("成功");
    case CommandStatus::Refused:
        // The terminal's reply line is shown in brackets, e.g. "终端拒绝（DFA）".
        return tr("终端拒绝（%1）").arg(result.reply);
    case CommandStatus::NotAnswered:
        return result.error.isEmpty() ? tr("未联机") : result.error;
    case CommandStatus::Failed:
    case CommandStatus::FileError:
        return result.error;
    }
    return {};
}

} // namespace quorvel

// A command to many terminals at once: real agents, listeners that never
// accept, addresses where nothing listens, peers that take the connection
// and never answer.

#include "bench/terminals/silentlistener.h"
#include "client/commandround.h"
#include "core/textcodec.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace quorvel::test
{
namespace
{

using State = CommandRound::State;

QString loopback(int last)
{
    return QStringLiteral("127.0.0.%1").arg(last);
}

// Polls `done` (processing nothing else) for up to 10 s.
template <typename Done> bool eventually(Done done)
{
    const QDeadlineTimer deadline(10000);
    // Checks every 5 ms. A condition that never holds costs the full 10 s before false comes back,
    // and callers wrap the result in ASSERT_TRUE.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The job asks each row's address to play the named template and returns the client's result
// unchanged. It ignores the task argument, so rows run with this job report no byte counts.
CommandRound::Job play(const QString& name)
{
    return [name](const CommandClient& client, const CommandRound::Row& row, CommandRound::Task&) {
        return client.PlayTermTemplate(row.address, name);
    };
}

TEST(CommandRound, EachTerminalGetsItsOwnResultAndOnlyTheFailedRunAgain)
{
    QString error;
    std::vector<std::unique_ptr<LoopbackAgent>> agents;
    // Port 0 lets the first agent pick a free port. Every later agent and listener binds that same
    // port on its own address, because the round's options carry one port for all terminals.
    agents.push_back(std::make_unique<LoopbackAgent>(loopback(20), 0, &error));
    ASSERT_NE(agents[0]->port(), 0) << error.toStdString();
    const quint16 port = agents[0]->port();
    for (int last : {21, 22, 23}) {
        agents.push_back(std::make_unique<LoopbackAgent>(loopback(last), port, &error));
        ASSERT_NE(agents.back()->port(), 0) << error.toStdString();
    }
    for (int i = 0; i < 3; ++i) // the fourth has no such template: "PFA"
        agents[size_t(i)]->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    bench::SilentListener silent1, silent2;
    ASSERT_EQ(silent1.open(loopback(24), port), QString());
    ASSERT_EQ(silent2.open(loopback(25), port), QString());

    ClientOptions options;
    options.port = port;
    // The 3 s reply time-out bounds how long rows .24 and .25 can hold a slot, which keeps the 30
    // s wait ample.
    options.replyTimeoutMs = 3000;
    // A bound of 16 is above the seven terminals, so all of them can be contacted at once.
    CommandRound round(options, 16, play(u"大厅"_qs));
    for (int last = 20; last <= 26; ++last) // 26: nothing listens there
        round.addTerminal(QStringLiteral("T%1").arg(last), loopback(last));
    round.start();
    ASSERT_TRUE(round.waitForFinished(30000));

    const std::vector<CommandRound::Row> rows = round.rows();
    const struct {
        State state;
        QString text;
    } expected[] = {
        {State::Done, u"成功"_qs},     {State::Done, u"成功"_qs},
        {State::Done, u"成功"_qs},     {State::Failed, u"终端拒绝（PFA）"_qs},
        {State::Failed, u"未联机"_qs}, {State::Failed, u"未联机"_qs},
        {State::Failed, u"未联机"_qs},
    };
    // Rows come back in the order addTerminal was called, so index i is address 20 + i. The silent
    // listeners end with the same text as the address where nothing listens.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].state, expected[i].state) << i;
        EXPECT_EQ(rows[i].text, expected[i].text) << i;
    }
    // The totals split failures by whether the terminal was reached: 3 succeeded, 1 refused and 3
    // were not reached.
    EXPECT_EQ(CommandRound::totalsText(round.totals()), u"成功 3，失败 1，未联机 3"_qs);

    // The terminal that was off comes on; the retry reaches it and the one
    // that refused, and leaves those that played alone.
    auto late = std::make_unique<LoopbackAgent>(loopback(26), port, &error);
    ASSERT_NE(late->port(), 0) << error.toStdString();
    late->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    agents[3]->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    // After the retry, the totals become 5 succeeded (the first 3, the terminal that refused, and
    // the late one) and 2 not reached (the two silent listeners).
    ASSERT_TRUE(round.retryFailed());
    ASSERT_TRUE(round.waitForFinished(30000));
    EXPECT_EQ(CommandRound::totalsText(round.totals()), u"成功 5，失败 0，未联机 2"_qs);
    // A count of one on the agents at .20 to .22 shows the retry did not contact rows already
    // Done.
    for (auto& agent : agents)
        EXPECT_EQ(agent->commands().commands().count(u"PLAY=大厅"_qs), 1);
    EXPECT_EQ(late->commands().commands().count(u"PLAY=大厅"_qs), 1);
}

TEST(CommandRound, NeverServesMoreTerminalsAtOnceThanItsBound)
{
    // The first three jobs wait for each other: with a bound under three
    // they would wait in vain, with a bound over it a fourth would join.
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;
    int most = 0;
    int started = 0;
    CommandRound round(
        {}, 3, [&](const CommandClient&, const CommandRound::Row&, CommandRound::Task&) {
            std::unique_lock lock(mutex);
            ++inFlight;
            // The variable most keeps the largest number of jobs seen running at the same time,
            // updated under the mutex.
            most = std::max(most, inFlight);
            if (++started <= 3) {
                arrived.notify_all();
                // wait_for releases the mutex while it waits, which lets the other two jobs in.
                // The 10 s limit keeps a bound under three from hanging the test; that case then
                // shows up as most below 3.
                arrived.wait_for(lock, std::chrono::seconds(10), [&] { return started >= 3; });
            }
            --inFlight;
            // Every job succeeds, so all ten rows must end Done whatever order the jobs ran in.
            return CommandResult{CommandStatus::Succeeded, {}, {}};
        });
    for (int i = 0; i < 10; ++i)
        round.addTerminal(QString::number(i), loopback(1));
    round.start();
    ASSERT_TRUE(round.waitForFinished(30000));
    EXPECT_EQ(most, 3);
    EXPECT_EQ(round.totals().succeeded, 10);
}

TEST(CommandRound, CancelEndsExchangesUnderWayAndSendsNoMore)
{
    // Takes every connection and never answers; the reply time-out is far
    // away, so only the cancel can end these rows.
    QTcpServer mute;
    // Port 0 picks a free port. The server never calls nextPendingConnection, so connections are
    // taken by the system but never served.
    ASSERT_TRUE(mute.listen(QHostAddress(loopback(30)), 0));
    ClientOptions options;
    options.port = mute.serverPort();
    options.replyTimeoutMs = 120000;
    // Bound 2 with six rows means two exchanges are under way when cancel arrives and four have
    // not begun. Both kinds must end Cancelled.
    CommandRound round(options, 2, play(u"大厅"_qs));
    for (int i = 0; i < 6; ++i)
        round.addTerminal(QString::number(i), loopback(30));
    round.start();
    // Waiting until row 1 is Connecting makes sure the cancel hits exchanges already in progress,
    // not only queued rows.
    ASSERT_TRUE(eventually([&] { return round.row(1).state == State::Connecting; }));
    round.cancel();
    ASSERT_TRUE(round.waitForFinished(20000));
    for (const CommandRound::Row& row : round.rows()) {
        EXPECT_EQ(row.state, State::Cancelled);
        EXPECT_EQ(row.text, u"已取消"_qs);
    }
    // With cancellations, the totals text gains a fourth field for them; the first test, which has
    // none, shows only three fields.
    EXPECT_EQ(CommandRound::totalsText(round.totals()), u"成功 0，失败 0，未联机 0，已取消 6"_qs);
}

// Takes every connection, answers its first line with "FOK" and from then
// on reads nothing: terminals whose lines stalled in the middle of a file.
class StalledTerminals
{
public:
    // The server runs on its own thread, so it keeps answering while the test thread blocks in
    // waitForFinished. The semaphore holds the constructor until m_port has been set.
    StalledTerminals()
    {
        QSemaphore listening;
        m_thread = std::thread([this, &listening] {
            QTcpServer server;
            server.listen(QHostAddress(loopback(50)), 0);
            m_port = server.serverPort();
            listening.release();
            std::vector<std::unique_ptr<QTcpSocket>> asking;
            std::vector<std::unique_ptr<QTcpSocket>> held;
            // m_stop is read once per pass. The destructor's join therefore waits for at most one
            // pass: a 10 ms accept wait plus 5 ms for each socket still asking.
            while (!m_stop) {
                server.waitForNewConnection(10);
                while (QTcpSocket* socket = server.nextPendingConnection()) {
                    socket->setReadBufferSize(1024); // the line, not the content behind it
                    asking.emplace_back(socket);
                }
                for (auto it = asking.begin(); it != asking.end();) {
                    (*it)->waitForReadyRead(5);
                    if (!(*it)->canReadLine()) {
                        ++it;
                        continue;
                    }
                    (*it)->write("FOK\r\n");
                    (*it)->waitForBytesWritten(1000);
                    // Answered sockets stay open but are never read again. The client's writes
                    // fill the system buffers and then stall. Dropping these sockets would close
                    // the connection instead.
                    held.push_back(std::move(*it));
                    it = asking.erase(it);
                }
            }
        });
        listening.acquire();
    }
    ~StalledTerminals()
    {
        // The sockets live inside the thread function, so they close when the thread returns.
        // Joining here ends them before the test's round is checked.
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint16> m_port{0};
};

// Reads a kB field from /proc/self/status. For example, "VmRSS:   10240 kB" gives 10240. It
// returns -1 if the file can't be opened or the key is absent.
qint64 statusKiB(const QByteArray& key)
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

TEST(CommandRound, UploadsHoldOnlyASmallBufferEachHoweverBigTheFile)
{
    // A quarter GiB that takes no room on the disk; each terminal takes
    // what the system buffers hold and then nothing more.
    QTemporaryDir dir;
    QFile clip(dir.path() + u"/clip.avi"_qs);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    // 256LL << 20 is 268435456 bytes; the LL keeps the shift in 64 bits.
    ASSERT_TRUE(clip.resize(256LL << 20));
    clip.close();
    const QString model =
        writeFile(dir.path() + u"/大厅.mb"_qs,
                  toGb18030(u"[Window1]\r\nSource_0=[F]%1\r\n"_qs.arg(clip.fileName())));
    StalledTerminals stalled;
    ClientOptions options;
    options.port = stalled.port();
    options.replyTimeoutMs = 1000;
    CommandRound round(
        options, 4,
        [&](const CommandClient& client, const CommandRound::Row& row, CommandRound::Task& task) {
            // Passing &task as the progress sink makes each row's sent counter move, which the
            // loop below checks with sent > 0.
            return client.UploadTemplate(row.address, model, &task, true, 100, nullptr);
        });
    for (int i = 0; i < 4; ++i)
        round.addTerminal(QString::number(i), loopback(50));
    {
        // The peak so far is forgotten: what follows is the round's.
        QFile reset(u"/proc/self/clear_refs"_qs);
        // Writing "5" to clear_refs resets VmHWM to the current resident size, so the peak read
        // later belongs to the round.
        ASSERT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1);
    }
    const qint64 before = statusKiB("VmRSS");

    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));

    // The peak minus the resident size before the round is in KiB, and dividing by 1024 gives MiB;
    // for example, a rise of 20480 KiB is 20 MiB.
    const qint64 peakMiB = (statusKiB("VmHWM") - before) / 1024;
    for (const CommandRound::Row& row : round.rows()) {
        EXPECT_EQ(row.state, State::Failed) << row.id.toStdString();
        // They answer "FOK" to the question for digests too: agents from
        // before it, said so.
        EXPECT_EQ(row.text, u"终端长时间不接收数据（终端程序较旧：按文件名判断）"_qs);
        EXPECT_GT(row.sent, 0) << row.id.toStdString();
    }
    // Four files held whole would be a GiB.
    EXPECT_LT(peakMiB, 24);
}

// Two live agents on .40 and .41 share a port, with a 4 MiB pattern clip and a template that names
// the clip by path. upload() builds jobs that forward the client's progress into the row's task.
class UploadRound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_first = std::make_unique<LoopbackAgent>(loopback(40), 0, &error);
        ASSERT_NE(m_first->port(), 0) << error.toStdString();
        m_second = std::make_unique<LoopbackAgent>(loopback(41), m_first->port(), &error);
        ASSERT_NE(m_second->port(), 0) << error.toStdString();
        m_clip = writeFile(m_dir.path() + u"/clip.avi"_qs, patternBytes(m_clipSize));
        m_template = writeFile(m_dir.path() + u"/大厅.mb"_qs,
                               toGb18030(u"[Window1]\r\nSource_0=[F]%1\r\n"_qs.arg(m_clip)));
        m_options.port = m_first->port();
    }
    CommandRound::Job upload(bool overwrite, std::function<void(CommandRound::Task&)> onBytes = {})
    {
        const qint64 total = m_clipSize;
        return [=, this](const CommandClient& client, const CommandRound::Row& row,
                         CommandRound::Task& task) {
            // Setting the total before any transfer makes row.total equal the clip size even for a
            // row whose clip is skipped.
            task.setTotal(total);
            struct Progress : UploadProgress {
                CommandRound::Task& task;
                std::function<void(CommandRound::Task&)> onBytes;
                Progress(CommandRound::Task& t, std::function<void(CommandRound::Task&)> f)
                    : task(t), onBytes(std::move(f))
                {
                }
                void setProgress(int) override {}
                // Each chunk is recorded on the task before onBytes runs. A callback that cancels
                // therefore does so after this chunk has been counted.
                void sentBytes(qint64 count) override
                {
                    task.sentBytes(count);
                    if (onBytes)
                        onBytes(task);
                }
                void byNameOnly() override { task.byNameOnly(); }
                void resumedAt(qint64 offset) override { task.resumedAt(offset); }
            } progress(task, onBytes);
            QString text;
            const CommandResult result =
                client.UploadTemplate(row.address, m_template, &progress, overwrite, 100, &text);
            task.setText(text);
            return result;
        };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackAgent> m_first;
    std::unique_ptr<LoopbackAgent> m_second;
    // 4 << 20 is 4194304 bytes: large enough for progress to be reported more than once, so the
    // test can cancel partway through.
    const qint64 m_clipSize = 4 << 20;
    QString m_clip;
    QString m_template;
    ClientOptions m_options;
};

TEST_F(UploadRound, RowsCountTheBytesSentAndSkipped)
{
    // The same content, from a week ago: skipped, and left as it was.
    m_second->writeRepoFile(u"clip.avi"_qs, patternBytes(m_clipSize));
    const QDateTime weekAgo = QDateTime::currentDateTime().addDays(-7);
    {
        QFile held(m_second->repoPath() + u"clip.avi"_qs);
        ASSERT_TRUE(held.open(QIODevice::ReadWrite));
        ASSERT_TRUE(held.setFileTime(weekAgo, QFileDevice::FileModificationTime));
    }
    CommandRound round(m_options, 4, upload(false));
    round.addTerminal(u"A"_qs, m_first->address());
    round.addTerminal(u"B"_qs, m_second->address());
    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));
    for (const CommandRound::Row& row : round.rows()) {
        EXPECT_EQ(row.state, State::Done) << row.id.toStdString();
        EXPECT_EQ(row.text, u"成功"_qs);
        // Row B's sent equals the full size although its clip was skipped, so skipped bytes count
        // toward sent.
        EXPECT_EQ(row.sent, m_clipSize);
        EXPECT_EQ(row.total, m_clipSize);
    }
    EXPECT_EQ(m_first->repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));
    // The times are compared in whole seconds, since file systems keep modification times at their
    // own precision.
    EXPECT_EQ(QFileInfo(m_second->repoPath() + u"clip.avi"_qs).lastModified().toSecsSinceEpoch(),
              weekAgo.toSecsSinceEpoch());
}

TEST_F(UploadRound, CancelMidFileKeepsTheTerminalsOldFile)
{
    m_first->writeRepoFile(u"clip.avi"_qs, "old clip");
    // self is set after construction because the job needs the round it belongs to. It is only
    // used once start runs.
    CommandRound* self = nullptr;
    // The job cancels on its first progress report. With a bound of 1, A is stopped mid-file and B
    // never begins.
    CommandRound round(m_options, 1, upload(true, [&](CommandRound::Task&) { self->cancel(); }));
    self = &round;
    round.addTerminal(u"A"_qs, m_first->address());
    round.addTerminal(u"B"_qs, m_second->address());
    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));
    EXPECT_EQ(round.row(0).state, State::Cancelled);
    EXPECT_LT(round.row(0).sent, m_clipSize);
    EXPECT_EQ(round.row(1).state, State::Cancelled);
    // Waiting for the agent's connection to close before checking its files means the agent has
    // finished handling the disconnect.
    ASSERT_TRUE(eventually([&] { return m_first->connectionCount() == 0; }));
    EXPECT_EQ(m_first->repoFile(u"clip.avi"_qs), "old clip");
    // The cancelled upload left nothing in place: the old clip is unchanged and the template was
    // not stored.
    EXPECT_FALSE(m_first->repoHas(u"大厅.mb"_qs));
    EXPECT_FALSE(m_second->repoHas(u"clip.avi"_qs)); // never begun
}

TEST_F(UploadRound, ARowCancelledMidFileGoesOnFromWhatTheTerminalHeldWhenTriedAgain)
{
    CommandRound* self = nullptr;
    CommandRound round(m_options, 1, upload(false, [&](CommandRound::Task&) {
                           // Cancels once at least half the clip, 2097152 bytes, has been reported
                           // as sent.
                           if (self->row(0).sent >= m_clipSize / 2)
                               self->cancel();
                       }));
    self = &round;
    round.addTerminal(u"A"_qs, m_first->address());
    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));
    ASSERT_EQ(round.row(0).state, State::Cancelled);
    ASSERT_TRUE(eventually([&] { return m_first->connectionCount() == 0; }));

    self = nullptr;
    // A fresh round with no cancel runs against the same agent, which still holds what the first
    // round sent.
    CommandRound again(m_options, 1, upload(false));
    again.addTerminal(u"A"_qs, m_first->address());
    again.start();
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.row(0).state, State::Done);
    // Only the start and end of the text are fixed, because the amount resumed depends on where
    // the first round was cut.
    EXPECT_TRUE(again.row(0).text.startsWith(u"成功（续传 "_qs)) << again.row(0).text.toStdString();
    EXPECT_TRUE(again.row(0).text.endsWith(u" MiB）"_qs)) << again.row(0).text.toStdString();
    // sent still reaches the full size, so the part already held when resuming counts toward sent.
    EXPECT_EQ(again.row(0).sent, m_clipSize);
    EXPECT_EQ(m_first->repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));
}

} // namespace
} // namespace quorvel::test

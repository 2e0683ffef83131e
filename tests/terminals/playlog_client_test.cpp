// The play record from the command client and quorvelctl: a real agent on
// loopback, and a scripted one that predates the request.

#include "client/commandclient.h"
#include "client/playlogcsv.h"
#include "core/playlogfolder.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/streamingpeer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <functional>

namespace quorvel::test {
namespace {

struct CtlOutput {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built quorvelctl with --port and a 2 s timeout put ahead of the test's own arguments.
// It allows the process 30 s to finish and returns its exit code and both outputs as UTF-8.
CtlOutput quorvelctl(quint16 port, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_PATH),
                  QStringList{"--port", QString::number(port), "--timeout", "2"} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(PlayLogClient, QuorvelctlPrintsTheRecordsAsCsv)
{
    LoopbackAgent agent;
    ASSERT_NE(agent.port(), 0);
    // Records are appended straight to the play-log folder beside the agent's repository. The
    // agent then serves them as if it had played them.
    const PlayLogFolder folder = PlayLogFolder::besideRepository(agent.repoPath());
    // One second past midnight keeps every record below on today, even the one 60 s later.
    const QDateTime morning(QDate::currentDate(), QTime(0, 0, 1));
    // Fields in order are begin, end (9 s later), template, window, mode, source, how and reason.
    // Window 2 with mode 0 prints as "2,text" in the expected CSV.
    ASSERT_TRUE(folder.append(PlayRecord{morning, morning.addSecs(9), QStringLiteral("大厅"), 2, 0,
                                         QStringLiteral("欢迎, \"贵宾\""),
                                         QString::fromLatin1(PlayRecord::Played), {}}));
    ASSERT_TRUE(folder.append(PlayRecord{morning.addSecs(60), morning.addSecs(60), QStringLiteral("大厅"),
                                         1, 2, QStringLiteral("broken.avi"),
                                         QString::fromLatin1(PlayRecord::Skipped),
                                         QStringLiteral("no video")}));
    // Dated yesterday, so a plain "log", which the expected output shows covers today only, leaves
    // it out.
    ASSERT_TRUE(folder.append(PlayRecord{morning.addDays(-1), morning.addDays(-1), QStringLiteral("大厅"),
                                         1, 2, QStringLiteral("old.avi"),
                                         QString::fromLatin1(PlayRecord::Played), {}}));

    // Header and modes are fixed English names; the operator's names as written.
    const CtlOutput today = quorvelctl(agent.port(), {"--lang", "zh_CN", "127.0.0.1", "log"});
    EXPECT_EQ(today.exitCode, 0) << today.err.toStdString();
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The first source holds a comma and quotes, so its cell is quoted and each inner quote
    // doubled. Its end is 00:00:01 plus 9 s, which is 00:00:10. The skipped record keeps its
    // reason, and the played one has an empty last cell.
    EXPECT_EQ(today.out,
              QStringLiteral("terminal,begin,end,template,window,mode,source,how,reason\n"
                             "127.0.0.1,%1 00:00:01,%1 00:00:10,大厅,2,text,\"欢迎, \"\"贵宾\"\"\",played,\n"
                             "127.0.0.1,%1 00:01:01,%1 00:01:01,大厅,1,video,broken.avi,skipped,no video\n")
                  .arg(date));

    // The CSV is data for scripts: the same in either language of quorvelctl.
    for (const char* language : {"en", "zh_CN"}) {
        const CtlOutput other = quorvelctl(agent.port(), {"--lang", language, "127.0.0.1", "log"});
        EXPECT_EQ(other.out, today.out) << language;
    }

    // From 00:01:00 the 00:00:01 record drops out and the 00:01:01 one stays. That leaves the
    // header plus one line, so two line ends.
    const CtlOutput since = quorvelctl(agent.port(), {"127.0.0.1", "log", "--since",
                                                date + QStringLiteral(" 00:01:00")});
    EXPECT_EQ(since.out.count(u'\n'), 2) << since.out.toStdString();
    // A --since that is no date and time is refused with exit code 1 before anything is printed on
    // standard output.
    const CtlOutput bad = quorvelctl(agent.port(), {"127.0.0.1", "log", "--since", "yesterday"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.out.isEmpty());
}

TEST(PlayLogClient, AnAgentWithoutTheRequestKeepsNoRecord)
{
    // Agents before the play record give no reply to a request they do not
    // know.
    FakeAgent old([](const FakeAgent::Exchange&) { return FakeAgent::Silent; });
    ClientOptions options;
    options.port = old.port();
    options.replyTimeoutMs = 1000;
    QList<PlayRecord> records;
    const CommandResult result = CommandClient(options).GetPlayLog(
        "127.0.0.1", {QDateTime(QDate::currentDate(), QTime(0, 0)), {}}, records);
    // Silence on this request becomes NotAnswered with the client's fixed no-play-log text, not a
    // plain failure.
    EXPECT_EQ(result.status, CommandStatus::NotAnswered);
    EXPECT_EQ(result.error, CommandClient::noPlayLogText());

    const CtlOutput run = quorvelctl(old.port(), {"127.0.0.1", "log"});
    // quorvelctl turns the same silence into exit code 2, the code it also uses for a terminal
    // that does not answer, and prints nothing on standard output.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("keeps no play record"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// A thousand records at a time, as fast as the client takes them.
QByteArray recordBlock(qint64 n)
{
    QByteArray block;
    for (qint64 i = 0; i < 1000; ++i)
        block += recordLine(n * 1000 + i);
    return block;
}

// The peak resident memory of a running process, in kB; 0 once it is gone.
qint64 peakMemoryKb(qint64 pid)
{
    // VmHWM in a Linux /proc status file is the high-water mark of resident memory. The file goes
    // with the process, so a failed open returns 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    // A file without the field also gives 0. The caller keeps the larger value, so a 0 never
    // lowers the peak already seen.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

TEST(PlayLogClient, QuorvelctlGivesUpAReplyWithoutEndInBoundedMemory)
{
    // The peer answers "LOK" and then sends blocks with no pause. Only the client's limit of 200
    // 000 records is expected to end the reply.
    StreamingPeer peer("LOK\r\n", recordBlock, 0);
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_PATH),
                  {"--port", QString::number(peer.port()), "--timeout", "5", "--max-records",
                   "200000", "127.0.0.1", "log"});
    ASSERT_TRUE(process.waitForStarted());
    // 200 000 records are some 70 MB as records; a client that keeps taking
    // them passes the bound within seconds.
    constexpr qint64 BoundKb = 400 * 1024;
    qint64 peak = 0;
    const QDeadlineTimer limit(120000);
    // Waiting 20 ms at a time doubles as the sampling period, so the memory is read at most every
    // 20 ms until the process ends.
    while (!process.waitForFinished(20)) {
        peak = qMax(peak, peakMemoryKb(process.processId()));
        // Either bound kills the process so that a runaway client cannot fill memory or hang the
        // suite. FAIL returns from the test, so the checks below run only after quorvelctl ended
        // by itself.
        if (peak > BoundKb || limit.hasExpired()) {
            process.kill();
            process.waitForFinished();
            FAIL() << "quorvelctl took " << peak / 1024 << " MB and went on";
        }
    }
    EXPECT_LT(peak, BoundKb);
    // Exit code 2 and an empty standard output show the client gave up instead of printing part of
    // the record.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(
        err.contains(QStringLiteral("127.0.0.1 answered too much: more than 200000 records")))
        << err.toStdString();
    // The peer must see its connection end within 10 s. clientLeftFirst shows that the client
    // closed it while the peer was still sending.
    ASSERT_TRUE(peer.waitForEnded(1, 10000));
    EXPECT_TRUE(peer.clientLeftFirst());
}

TEST(PlayLogClient, AReplyTooLargeOrTooSlowIsGivenUpWithNothingKept)
{
    struct Case {
        const char* name;
        int pauseMs;
        // Each case changes one limit on top of the default options.
        std::function<void(ClientOptions&)> set;
        bool tooMuch;
        bool overTime;
    };
    // "records" and "bytes" stream whole blocks, so 5000 records or 1 << 20 bytes (1 MiB) are
    // passed quickly and tooMuch is set.
    const Case cases[] = {
        {"records", 0, [](ClientOptions& o) { o.maxPlayLogRecords = 5000; }, true, false},
        {"bytes", 0, [](ClientOptions& o) { o.maxPlayLogBytes = 1 << 20; }, true, false},
        // A record every 200 ms never lets the reply time-out pass; the
        // whole reply's time does.
        {"trickle", 200, [](ClientOptions& o) { o.totalReplyMs = 1500; }, false, true},
    };
    for (const Case& c : cases) {
        // A case with a pause sends single lines slowly, and one without a pause sends whole
        // blocks as fast as taken.
        StreamingPeer peer("LOK\r\n", c.pauseMs > 0 ? recordLine : recordBlock, c.pauseMs);
        ClientOptions options;
        options.port = peer.port();
        // 3000 ms per wait is far above the trickle's 200 ms between lines, so only the
        // whole-reply bound can end that case.
        options.replyTimeoutMs = 3000;
        c.set(options);
        QList<PlayRecord> records;
        CommandClient::PlayLogNotes notes;
        const CommandResult result = CommandClient(options).GetPlayLog(
            "127.0.0.1", {QDateTime(QDate::currentDate(), QTime(0, 0)), {}}, records, &notes);
        EXPECT_EQ(result.status, CommandStatus::Failed) << c.name;
        EXPECT_EQ(notes.tooMuch, c.tooMuch) << c.name;
        EXPECT_EQ(notes.overTime, c.overTime) << c.name;
        // Even after many good records, a reply that is given up leaves the list empty: a failed
        // fetch hands back no records.
        EXPECT_TRUE(records.isEmpty()) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
        ASSERT_TRUE(peer.waitForEnded(1, 10000)) << c.name;
        EXPECT_TRUE(peer.clientLeftFirst())
            << c.name << ": the client went while the peer still sent";
    }
}

TEST(PlayLogClient, ACancelEndsTheFetchWhileThePeerTrickles)
{
    StreamingPeer peer("LOK\r\n", recordLine, 200);
    ClientOptions options;
    options.port = peer.port();
    // The fetch thread reaches this flag and result through the by-reference capture. Calling
    // cancel() from the test thread is what is meant to end the fetch.
    const CancelFlag cancel = CancelFlag::create();
    CommandResult result;
    // result is written on the fetch thread, so it is read only after wait() has returned.
    QThread* fetch = QThread::create([&] {
        QList<PlayRecord> records;
        result = CommandClient(options).GetPlayLog(
            "127.0.0.1", {QDateTime(QDate::currentDate(), QTime(0, 0)), {}}, records, nullptr,
            cancel);
    });
    fetch->start();
    const QDeadlineTimer connected(10000);
    // Cancelling once the peer has a client makes the test cover a fetch in progress rather than
    // one not yet begun. After 10 s it cancels all the same.
    while (!peer.clientConnected() && !connected.hasExpired())
        QThread::msleep(10);
    cancel.cancel();
    EXPECT_TRUE(fetch->wait(20000));
    delete fetch;
    EXPECT_EQ(result.status, CommandStatus::Failed);
    ASSERT_TRUE(peer.waitForEnded(1, 10000));
    EXPECT_TRUE(peer.clientLeftFirst());
}

TEST(PlayLogClient, QuorvelctlSkipsAnOverlongLineAndPrintsNothingOnAFailedReply)
{
    // A quoted field of 20 000 bytes, above the 16 384-byte line limit that the expected message
    // names.
    const QByteArray overlong = "\"" + QByteArray(20000, 'x') + "\",a,b\r\n";
    FakeAgent handWritten([&](const FakeAgent::Exchange&) {
        // Two good records around the overlong line, then the "." line that ends a complete reply.
        return "LOK\r\n" + recordLine(1) + overlong + recordLine(2) + ".\r\n";
    });
    CtlOutput run = quorvelctl(handWritten.port(), {"127.0.0.1", "log"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The header and the two good records make three line ends. The overlong line is left out and
    // only counted on standard error.
    EXPECT_EQ(run.out.count(u'\n'), 3) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("clip1.mp4")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("clip2.mp4")));
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("passed over 1 record line(s) longer than 16384 bytes")))
        << run.err.toStdString();

    // The agent closes after one record, before the "." line. The reply counts as failed, and even
    // the record already read is not printed.
    FakeAgent cutOff(
        [](const FakeAgent::Exchange&) { return "LOK\r\n" + recordLine(1) + FakeAgent::Close; });
    run = quorvelctl(cutOff.port(), {"127.0.0.1", "log"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // The error names the program and the terminal's address.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("quorvelctl: 127.0.0.1")))
        << run.err.toStdString();

    StreamingPeer trickle("LOK\r\n", recordLine, 200);
    // --total-timeout 1 bounds the whole reply to 1 s, while each single line still comes well
    // inside the 2 s wait.
    run = quorvelctl(trickle.port(), {"127.0.0.1", "log", "--total-timeout", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("did not send its play record within 1 s")))
        << run.err.toStdString();
    ASSERT_TRUE(trickle.waitForEnded(1, 10000));
    EXPECT_TRUE(trickle.clientLeftFirst());
}

TEST(PlayLogCsv, CellsThatWouldBeFormulasBeginWithAnApostrophe)
{
    // A fixed time lets the expected line spell out the begin and end cells.
    const QDateTime at(QDate(2026, 12, 12), QTime(9, 0));
    struct Case {
        QString source;
        QString cell;
    };
    // A cell that begins with =, +, -, @ or a tab gets a leading apostrophe, and quoting then
    // applies as usual. For example, "=1+2,3" becomes '=1+2,3 inside quotes because of its comma,
    // and the quotes in HYPERLINK are doubled. A "=" later in the text, as in a=b.mp4, changes
    // nothing.
    const Case cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"),
         QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"")},
        {QStringLiteral("=1+2,3"), QStringLiteral("\"'=1+2,3\"")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("-1"), QStringLiteral("'-1")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\tx"), QStringLiteral("'\tx")},
        {QStringLiteral("a=b.mp4"), QStringLiteral("a=b.mp4")},
        {QStringLiteral("新品.mp4"), QStringLiteral("新品.mp4")},
    };
    for (const Case& c : cases) {
        // The same text is the terminal, template, source and reason, so all four cells must come
        // out guarded alike. Window 1 and mode 2 print as "1,video".
        const PlayRecord record{at,      at, c.source, 1, 2, c.source, QStringLiteral("played"),
                                c.source};
        EXPECT_EQ(
            playLogCsvLine(c.source, record),
            QStringLiteral("%1,2026-12-12 09:00:00,2026-12-12 09:00:00,%1,1,video,%1,played,%1")
                .arg(c.cell))
            << c.source.toStdString();
    }
}

} // namespace
} // namespace quorvel::test

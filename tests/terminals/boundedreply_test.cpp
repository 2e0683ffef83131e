// Replies that never end, or end too late: peers that flood, trickle or
// stall, against the command client and quorvelctl, each with a bound in
// time and memory; a round past the process's limits; terminal text on the
// operator's terminal.

#include "agent/brokerserver.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/lineconnection.h"
#include "client/replyreader.h"
#include "core/textcodec.h"
#include "platform/system/openfiles.h"
#include "tests/broker/mosquittobroker.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/lineagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/streamingpeer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <iostream>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvel::test
{
namespace
{

QByteArray listingLine(qint64 n)
{
    return "clip" + QByteArray::number(n) + ".mp4,1048576,1484950000\r\n";
}

QByteArray listingBlock(qint64 n)
{
    QByteArray block;
    for (qint64 i = 0; i < 1000; ++i)
        block += listingLine(n * 1000 + i);
    return block;
}

QByteArray faultLine(qint64 n)
{
    return FaultRecord{QDateTime::currentDateTime(), QStringLiteral("skip"), 1,
                       QStringLiteral("clip%1.mp4").arg(n), QStringLiteral("no video")}
               .toLine() +
           "\r\n";
}

QByteArray faultBlock(qint64 n)
{
    QByteArray block;
    for (qint64 i = 0; i < 1000; ++i)
        block += faultLine(n * 1000 + i);
    return block;
}

// The peak resident memory of a running process, in kB; 0 once it is gone.
qint64 peakMemoryKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// How a peer keeps the reply from ending.
struct Peer {
    const char* name;
    StreamingPeer::Part part;
    int pauseMs;
};

// Floods as fast as the client takes it, trickles a line at a time never
// letting the reply time-out pass between two, or stalls after the first
// line. None of them ever sends the end of the body; each gives up after a
// minute, so that a client without bounds fails the time bound rather than
// hanging the test.
std::vector<Peer> peers(StreamingPeer::Part block, StreamingPeer::Part line)
{
    return {{"flood", block, 0},
            {"trickle", line, 200},
            {"stall", [](qint64) { return QByteArray(); }, 200}};
}

constexpr int PeerMs = 60000;
// Generous: the bound the client keeps is seconds (the reply time-outs of
// the options below), the fault is a reply read for as long as it comes.
constexpr qint64 TimeBoundMs = 30000;

// Floods are measured against quorvelctl below, where its memory is watched
// from outside.
TEST(BoundedReply, EveryCommandWithABodyGivesUpAPeerThatTricklesOrStalls)
{
    struct Command {
        const char* name;
        QByteArray head;
        StreamingPeer::Part block;
        StreamingPeer::Part line;
        std::function<CommandResult(const CommandClient&)> ask;
    };
    const PlayRecord::Range today{QDateTime(QDate::currentDate(), QTime(0, 0)), {}};
    const Command commands[] = {
        {"dir", "DOL\r\n", nullptr, listingLine,
         [](const CommandClient& c) {
             QStringList listing;
             const CommandResult result = c.GetFileList("127.0.0.1", listing);
             EXPECT_TRUE(listing.isEmpty());
             return result;
         }},
        {"log", "LOK\r\n", nullptr, recordLine,
         [today](const CommandClient& c) {
             QList<PlayRecord> records;
             const CommandResult result = c.GetPlayLog("127.0.0.1", today, records);
             EXPECT_TRUE(records.isEmpty());
             return result;
         }},
        {"faults", "JOK\r\n", nullptr, faultLine,
         [today](const CommandClient& c) {
             QList<FaultRecord> records;
             const CommandResult result = c.GetFaults("127.0.0.1", today, records);
             EXPECT_TRUE(records.isEmpty());
             return result;
         }},
    };
    for (const Command& command : commands) {
        for (const Peer& peer : peers(command.block, command.line)) {
            if (peer.pauseMs == 0)
                continue;
            const std::string what = std::string(command.name) + " " + peer.name;
            StreamingPeer fixture(command.head, peer.part, peer.pauseMs, PeerMs);
            ClientOptions options;
            options.port = fixture.port();
            options.replyTimeoutMs = 1000;
            options.totalReplyMs = 3000;
            QElapsedTimer took;
            took.start();
            const CommandResult result = command.ask(CommandClient(options));
            EXPECT_LT(took.elapsed(), TimeBoundMs) << what;
            EXPECT_EQ(result.status, CommandStatus::Failed) << what;
            EXPECT_FALSE(result.error.isEmpty()) << what;
            ASSERT_TRUE(fixture.waitForEnded(1, 10000)) << what;
            EXPECT_TRUE(fixture.clientLeftFirst()) << what << ": the client stayed to the end";
        }
    }
}

TEST(BoundedReply, AReaderSlowerThanTheFloodStopsAtItsDeadline)
{
    // Each line costs the reader a millisecond, so bytes are always waiting
    // when it looks for more; the bounds in lines and bytes are out of
    // reach, so only the deadline can end the reply.
    struct Case {
        const char* name;
        int totalMs;
        ReplyEnd end;
    };
    const Case cases[] = {{"whole reply in the reply time-out", 0, ReplyEnd::CutOff},
                          {"each line in the reply time-out", 3000, ReplyEnd::OverTime}};
    for (const Case& c : cases) {
        StreamingPeer fixture("DOL\r\n", listingBlock, 0, PeerMs);
        ClientOptions options;
        options.port = fixture.port();
        LineConnection connection(1000);
        ASSERT_TRUE(connection.connectTo("127.0.0.1", options, 5000)) << c.name;
        ASSERT_TRUE(connection.writeLine("DIR")) << c.name;
        ReplyBody body;
        body.opens = "DOL";
        body.maxLines = std::numeric_limits<qint64>::max();
        body.maxBytes = std::numeric_limits<qint64>::max();
        body.totalMs = c.totalMs;
        qint64 lines = 0;
        body.take = [&lines](const QByteArray&) {
            ++lines;
            QThread::msleep(1);
        };
        QElapsedTimer took;
        took.start();
        const Reply reply = readReply(connection, &body);
        EXPECT_LT(took.elapsed(), TimeBoundMs) << c.name << ": " << lines << " lines";
        EXPECT_EQ(reply.end, c.end) << c.name;
        connection.close();
        ASSERT_TRUE(fixture.waitForEnded(1, 10000)) << c.name;
        EXPECT_TRUE(fixture.clientLeftFirst()) << c.name;
    }
}

TEST(BoundedReply, QuorvelctlReadsNoListingOrJournalForeverNorWithoutBound)
{
    struct Command {
        const char* name;
        QByteArray head;
        StreamingPeer::Part block;
        StreamingPeer::Part line;
    };
    const Command commands[] = {{"dir", "DOL\r\n", listingBlock, listingLine},
                                {"faults", "JOK\r\n", faultBlock, faultLine}};
    for (const Command& command : commands)
        for (const Peer& peer : peers(command.block, command.line)) {
            const std::string what = std::string(command.name) + " " + peer.name;
            StreamingPeer fixture(command.head, peer.part, peer.pauseMs, PeerMs);
            QProcess process;
            process.start(QStringLiteral(QUORVELCTL_PATH),
                          {"--port", QString::number(fixture.port()), "--timeout", "2",
                           "--total-timeout", "4", "127.0.0.1", command.name});
            ASSERT_TRUE(process.waitForStarted());
            // The default bounds are 16 MiB of listing and 32 MiB of journal; a
            // client that keeps taking a flood passes this within seconds.
            constexpr qint64 BoundKb = 300 * 1024;
            qint64 peak = 0;
            QElapsedTimer took;
            took.start();
            while (!process.waitForFinished(20)) {
                peak = qMax(peak, peakMemoryKb(process.processId()));
                if (peak > BoundKb || took.elapsed() > TimeBoundMs) {
                    process.kill();
                    process.waitForFinished();
                    FAIL() << what << ": quorvelctl took " << peak / 1024 << " MB and "
                           << took.elapsed() << " ms and went on";
                }
            }
            EXPECT_EQ(process.exitCode(), 2) << what;
            EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << what;
            const QString err = QString::fromUtf8(process.readAllStandardError());
            EXPECT_TRUE(err.startsWith(QStringLiteral("quorvelctl: 127.0.0.1: ")))
                << what << ": " << err.toStdString();
            ASSERT_TRUE(fixture.waitForEnded(1, 10000)) << what;
        }
}

TEST(BoundedReply, AReplyLineThatNeverEndsIsGivenUpForEveryCommand)
{
    // One reply "line" that keeps coming without its line end, as a flood
    // and as a trickle.
    const QByteArray junk(64 * 1024, 'x');
    const Peer floods[] = {{"flood", [&](qint64) { return junk; }, 0},
                           {"trickle", [](qint64) { return QByteArray("x"); }, 100}};
    const std::function<CommandResult(const CommandClient&)> commands[] = {
        [](const CommandClient& c) { return c.HelloTerm("127.0.0.1"); },
        [](const CommandClient& c) {
            QStringList listing;
            return c.GetFileList("127.0.0.1", listing);
        },
        [](const CommandClient& c) { return c.GetHealth("127.0.0.1"); },
    };
    for (const Peer& peer : floods) {
        for (const auto& ask : commands) {
            StreamingPeer fixture("", peer.part, peer.pauseMs, PeerMs);
            ClientOptions options;
            options.port = fixture.port();
            options.replyTimeoutMs = 1000;
            QElapsedTimer took;
            took.start();
            const CommandResult result = ask(CommandClient(options));
            EXPECT_LT(took.elapsed(), TimeBoundMs) << peer.name;
            EXPECT_FALSE(result.answered()) << peer.name;
            ASSERT_TRUE(fixture.waitForEnded(1, 10000)) << peer.name;
        }
    }
}

TEST(BoundedReply, AListingThroughTheBrokerIsBoundedAsOverTcp)
{
    MosquittoBroker broker;
    QString error;
    ASSERT_TRUE(broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                             QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                             {QStringLiteral("desk")}, &error))
        << error.toStdString();
    LoopbackAgent agent;
    for (int i = 0; i < 60; ++i)
        agent.writeRepoFile(QStringLiteral("clip%1.mp4").arg(i), "x");
    BrokerServer server(agent.context(), broker.account(QStringLiteral("hall")), ServerLimits{});
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    struct Case {
        QString address;
        quint16 port;
    };
    const Case carriers[] = {{QStringLiteral("mqtt:hall"), 0},
                             {QStringLiteral("127.0.0.1"), agent.port()}};
    for (const Case& carrier : carriers) {
        ClientOptions options;
        options.broker = broker.account(QStringLiteral("desk"));
        options.port = carrier.port;
        options.replyTimeoutMs = 5000;
        // The agent connects to the broker in its own time.
        for (int i = 0; i < 100 && !CommandClient(options).HelloTerm(carrier.address).succeeded();
             ++i)
            QThread::msleep(100);
        for (const qint64 bound : {qint64(40), qint64(1000)}) {
            options.maxListingLines = bound;
            QStringList listing;
            const CommandResult result =
                CommandClient(options).GetFileList(carrier.address, listing);
            const std::string what = carrier.address.toStdString() + " " + std::to_string(bound);
            if (bound < 60) {
                EXPECT_EQ(result.status, CommandStatus::Failed) << what;
                EXPECT_TRUE(listing.isEmpty()) << what;
            } else {
                EXPECT_TRUE(result.succeeded()) << what << ": " << result.error.toStdString();
                EXPECT_GE(listing.size(), 60) << what;
            }
        }
    }
}

// quorvelctl in a child whose open-file limit is `files`, soft and hard, so
// that quorvelctl cannot raise it; run as an unprivileged user with
// `processes` as its limit of processes and threads when that is given.
struct Limited {
    int exitCode = -1;
    QString out;
    QString err;
};

Limited runLimited(const QStringList& arguments, rlim_t files, rlim_t processes = 0)
{
    QProcess process;
    process.setChildProcessModifier([files, processes] {
        const rlimit open{files, files};
        ::setrlimit(RLIMIT_NOFILE, &open);
        if (processes > 0) {
            const rlimit threads{processes, processes};
            ::setrlimit(RLIMIT_NPROC, &threads);
            // The limit of processes binds no one with root's powers.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        }
    });
    process.start(QStringLiteral(QUORVELCTL_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString repeated(const QString& address, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << address;
    return list.join(u',');
}

TEST(RoundLimits, ARoundPastTheProcessLimitsReportsEveryTerminalItReached)
{
    LineAgent agent(QStringLiteral("127.0.0.1"), 0,
                    [](const QByteArray&) { return LineAgent::line("STB"); });
    ASSERT_NE(agent.port(), 0);
    struct Case {
        const char* name;
        int terminals;
        rlim_t files;
        rlim_t processes;
    };
    const Case cases[] = {
        // More terminals at once than descriptors.
        {"open files", 300, 128, 0},
        // More than threads; only a process without root's powers is bound.
        {"threads", 400, 1024, 60},
    };
    for (const Case& c : cases) {
        if (c.processes > 0 && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": needs root to run as another user\n";
            continue;
        }
        const Limited run =
            runLimited({"--port", QString::number(agent.port()), "--parallel",
                        QString::number(c.terminals), repeated("127.0.0.1", c.terminals), "hello"},
                       c.files, c.processes);
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err.toStdString();
        EXPECT_EQ(run.out.count(QStringLiteral("\tok [STB]\n")), c.terminals)
            << c.name << "\n"
            << run.out.left(400).toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("terminals at once: the limits of this "
                                                    "process allow no more")))
            << c.name << "\n"
            << run.err.toStdString();
    }
}

TEST(RoundLimits, NoDescriptorLeftIsThisComputersFailureNotTheTerminalsSilence)
{
    LineAgent agent(QStringLiteral("127.0.0.1"), 0,
                    [](const QByteArray&) { return LineAgent::line("STB"); });
    ASSERT_NE(agent.port(), 0);
    ClientOptions options;
    options.port = agent.port();
    ASSERT_TRUE(CommandClient(options).HelloTerm("127.0.0.1").succeeded());

    // Every descriptor the soft limit allows is taken.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const qint64 open = openDescriptorCount();
    ASSERT_GT(open, 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(open + 8);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::dup(0)) >= 0;)
        taken.push_back(fd);
    const CommandResult result = CommandClient(options).HelloTerm("127.0.0.1");
    for (int fd : taken)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(result.status, CommandStatus::FileError) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QStringLiteral("127.0.0.1"))) << result.error.toStdString();
    EXPECT_FALSE(CommandRound::offline(result));
}

TEST(TerminalText, ControlCharactersReachTheOperatorEscaped)
{
    const QByteArray hostile = toGb18030(u"\x1b]0;owned\x07\x1b[2J\rforged\u009b\u202e"_qs);
    FakeAgent agent([&](const FakeAgent::Exchange& exchange) -> QByteArray {
        if (exchange.line == "HLT")
            return "HOK,version=" + hostile + ",players=2\r\n";
        // The agent's own journal holds no control characters; a peer that
        // answers in its place may send anything.
        if (exchange.line.startsWith("FLT"))
            return "JOK\r\n\"" +
                   QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toLatin1() +
                   "\",skip,1,clip.mp4,\"" + hostile + "\"\r\n.\r\n";
        if (exchange.line == "HLO")
            return "STB\x1b[8m\r\n";
        return FakeAgent::Silent;
    });
    for (const char* command : {"health", "faults", "hello"}) {
        QProcess process;
        process.start(QStringLiteral(QUORVELCTL_PATH),
                      {"--port", QString::number(agent.port()), "127.0.0.1", command});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        for (char c : out)
            EXPECT_TRUE(c == '\n' || uchar(c) >= 0x20) << command << ": " << out.toStdString();
        EXPECT_FALSE(out.contains("\xc2\x9b") || out.contains("\xe2\x80\xae"))
            << command << ": " << out.toStdString();
        EXPECT_TRUE(out.contains("\\x1b")) << command << ": " << out.toStdString();
    }
}

TEST(TerminalText, OperatorTextWithPlaceholdersIsQuotedAsGiven)
{
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_PATH), {"--lang", "en", "127.0.0.1", "%1", "x"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              QStringLiteral("quorvelctl: %1 takes 0 argument(s) (see --help)\n"));
}

} // namespace
} // namespace quorvel::test

// The command client against a scripted agent that records every byte.

#include "client/commandclient.h"
#include "client/uploadprogress.h"
#include "core/textcodec.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/testfiles.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <thread>
#include <QUdpSocket>

namespace quorvel::test {
namespace {

using Exchange = FakeAgent::Exchange;

// Drives the command client against FakeAgent, which answers each request through a callback and
// records every byte each connection carried. The tests check the exact wire text, the number of
// connections and the status the client derives from each reply. RecordingProgress keeps each
// position UploadTemplate reports, and UploadTemplateTest adds helpers that write real media files
// and a template naming them. Other tests use a hand-written peer for the reply time-out and cover
// the wake packet and broadcast address, ClientOptions loading from an ini file, and MacAddress
// parsing. Each FakeAgent exchange carries the request line, any body lines and whether it came
// after file content.
class RecordingProgress : public UploadProgress {
public:
    void setProgress(int position) override { positions.append(position); }
    QList<int> positions;
};

class ClientFakeTest : public ::testing::Test {
protected:
    // Each client is built from the fake's port; the reply time-out defaults to 5000 ms, and some
    // tests lower it so that silence fails fast.
    CommandClient clientFor(const FakeAgent& agent, int replyTimeoutMs = 5000) const
    {
        ClientOptions options;
        options.port = agent.port();
        options.replyTimeoutMs = replyTimeoutMs;
        options.repositoryPath = m_dir.path() + QStringLiteral("/repo/");
        return CommandClient(options);
    }
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }

    QTemporaryDir m_dir;
    const QString m_host = QStringLiteral("127.0.0.1");
};

TEST_F(ClientFakeTest, SendFileSendsTheExactLineThenTheContentInBlocks)
{
    // FEY answers only the line that follows the content; every request line gets FOK.
    FakeAgent agent(
        [](const Exchange& e) { return FakeAgent::line(e.afterContent ? "FEY" : "FOK"); });
    // Not a multiple of 8192, so the last block is a short one.
    const QByteArray content = patternBytes(3 * 8192 + 100);
    const QString file = writeFile(path(QStringLiteral("媒体/片头 1.avi")), content);

    const CommandResult result = clientFor(agent).SendFile(m_host, file);

    EXPECT_EQ(result.status, CommandStatus::Succeeded);
    // The result carries the reply to the FIL line, not the later FEY.
    EXPECT_EQ(result.reply, QStringLiteral("FOK"));
    ASSERT_TRUE(agent.waitForConnections(1));
    // Wire form: the file name without its directory, quoted in FIL and unquoted in FEX, with the
    // byte count after it. The raw content follows with no framing, then the FEX question on the
    // same connection.
    const QByteArray expected = toGb18030(u"FIL,\"片头 1.avi\",") +
                                QByteArray::number(content.size()) + "\r\n" + content +
                                toGb18030(u"FEX,片头 1.avi\r\n");
    EXPECT_EQ(agent.connections().value(0), expected);
}

// No reply marks the end of a file's content; the client asks after it on
// the same connection and goes on only when the terminal has the file.
TEST_F(ClientFakeTest, FileTheTerminalDoesNotConfirmIsNotSentAndTheTemplateStaysBack)
{
    const QString media = writeFile(path(QStringLiteral("媒体/片头.avi")), patternBytes(20000));
    const QString model =
        writeFile(path(QStringLiteral("大厅.mb")),
                  toGb18030(QStringLiteral("[Window_0]\r\nSource_0=[F]%1\r\n").arg(media)));
    // Both a dropped connection and an FEN after the content count as the terminal not having the
    // file.
    for (const QByteArray& confirmation : {FakeAgent::Close, FakeAgent::line("FEN")}) {
        SCOPED_TRACE(confirmation.toStdString());
        FakeAgent agent([&](const Exchange& e) {
            if (e.afterContent)
                return confirmation;
            // Every other request, the digest question included, is accepted, so the only failure
            // is the missing confirmation.
            return FakeAgent::line(e.line.startsWith("FIL") ? "FOK" : "DOK");
        });
        QString text;

        const CommandResult result =
            clientFor(agent).UploadTemplate(m_host, model, nullptr, true, 100, &text);

        // The outcome is Failed, not Refused, with the file's name in the error and the
        // unknown-error text for the caller.
        EXPECT_EQ(result.status, CommandStatus::Failed);
        EXPECT_TRUE(result.error.contains(QStringLiteral("片头.avi")))
            << result.error.toStdString();
        EXPECT_EQ(text, QStringLiteral("未知错误"));
        // The question for digests, which this agent passes over, and the
        // file.
        ASSERT_TRUE(agent.waitForConnections(2));
        // A third connection would be the template; it must not arrive within 300 ms.
        EXPECT_FALSE(agent.waitForConnections(3, 300));
    }
}

TEST_F(ClientFakeTest, SendFileOfAnEmptyFileSendsOnlyTheLine)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("FOK"); });
    const QString file = writeFile(path(QStringLiteral("empty.txt")), {});

    EXPECT_TRUE(clientFor(agent).SendFile(m_host, file).succeeded());
    ASSERT_TRUE(agent.waitForConnections(1));
    // An empty file sends no content and no FEX question.
    EXPECT_EQ(agent.connections().value(0), QByteArray("FIL,\"empty.txt\",0\r\n"));
}

TEST_F(ClientFakeTest, RefusedFileSendsNoContent)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("FFA"); });
    const QString file = writeFile(path(QStringLiteral("big.bin")), patternBytes(5000));

    const CommandResult result = clientFor(agent).SendFile(m_host, file);

    // FFA maps to Refused, and the client stops after the FIL line: no content, no FEX.
    EXPECT_EQ(result.status, CommandStatus::Refused);
    EXPECT_EQ(result.reply, QStringLiteral("FFA"));
    ASSERT_TRUE(agent.waitForConnections(1));
    EXPECT_EQ(agent.connections().value(0), QByteArray("FIL,\"big.bin\",5000\r\n"));
}

TEST_F(ClientFakeTest, FileOfTwoGibibytesIsRefusedBeforeConnecting)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("FOK"); });
    QFile file(path(QStringLiteral("huge.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: takes no room on the disk.
    ASSERT_TRUE(file.resize(qint64(1) << 31));
    file.close();

    const CommandResult result = clientFor(agent).SendFile(m_host, file.fileName());

    // FileError marks a local problem; the agent never sees a connection.
    EXPECT_EQ(result.status, CommandStatus::FileError);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(agent.waitForConnections(1, 300));
}

TEST_F(ClientFakeTest, MissingLocalFileIsAFileErrorAndNothingIsSent)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("FOK"); });
    const CommandResult result = clientFor(agent).SendFile(m_host, path(QStringLiteral("gone.avi")));
    // A file that cannot be opened is reported before any connection is made.
    EXPECT_EQ(result.status, CommandStatus::FileError);
    EXPECT_FALSE(agent.waitForConnections(1, 300));
}

TEST_F(ClientFakeTest, ScheduleIsSentLineByLineAsStored)
{
    QList<Exchange> seen;
    QMutex mutex;
    FakeAgent agent([&](const Exchange& exchange) {
        QMutexLocker lock(&mutex);
        seen.append(exchange);
        return FakeAgent::line("SOK");
    });
    // Mixed line ends and a last line without one: each goes out as one line.
    writeFile(path(QStringLiteral("repo/晚间.sch")),
              toGb18030(u"[Task_0]\r\nTime=08:00\nTemplate=大厅\r\n\r\nAction=PLAY"));

    EXPECT_TRUE(clientFor(agent).SendSchedule(m_host, QStringLiteral("晚间.sch")).succeeded());
    ASSERT_TRUE(agent.waitForConnections(1));
    // SCH opens the body. LF-only and missing line ends go out as CRLF, the blank line is kept,
    // and a lone . line closes the body.
    EXPECT_EQ(agent.connections().value(0),
              toGb18030(u"SCH\r\n[Task_0]\r\nTime=08:00\r\nTemplate=大厅\r\n\r\nAction=PLAY\r\n.\r\n"));
}

TEST_F(ClientFakeTest, ScheduleResults)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("SFA"); });
    writeFile(path(QStringLiteral("repo/a.sch")), "[Task_0]\r\n");
    // A lone "." would end the body early on the terminal.
    writeFile(path(QStringLiteral("repo/dot.sch")), "[Task_0]\r\n.\r\nAction=SHUT\r\n");
    const CommandClient client = clientFor(agent);

    // SFA maps to Refused.
    EXPECT_EQ(client.SendSchedule(m_host, QStringLiteral("a.sch")).status, CommandStatus::Refused);
    // A body line that is a lone . is rejected locally as FileError, before anything is sent.
    EXPECT_EQ(client.SendSchedule(m_host, QStringLiteral("dot.sch")).status,
              CommandStatus::FileError);
    EXPECT_EQ(client.SendSchedule(m_host, QStringLiteral("none.sch")).status,
              CommandStatus::FileError);
    // Only the a.sch exchange reached the agent; the dot file and the missing file sent nothing.
    ASSERT_TRUE(agent.waitForConnections(1));
    EXPECT_FALSE(agent.waitForConnections(2, 300));
}

TEST_F(ClientFakeTest, TimeIsSentInItsPattern)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("TOK"); });
    const CommandClient client = clientFor(agent);

    // The time text is yyyy/MM/dd HH:mm:ss with zero padding, so 5 March 2024 07:08:09 goes out as
    // 2024/03/05 07:08:09.
    EXPECT_TRUE(client.SetTermTime(m_host, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))).succeeded());
    // With no time given the client sends the current time, so below only its shape is checked.
    EXPECT_TRUE(client.SetTermTime(m_host).succeeded());

    ASSERT_TRUE(agent.waitForConnections(2));
    // The health and the status behind it tell why a clock was not set.
    EXPECT_EQ(agent.connections().value(0),
              QByteArray("TIM,2024/03/05 07:08:09\r\nHLT\r\nHLO\r\n"));
    static const QRegularExpression pattern(QStringLiteral(
        "^TIM,\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\r\nHLT\r\nHLO\r\n$"));
    EXPECT_TRUE(pattern.match(QString::fromLatin1(agent.connections().value(1))).hasMatch())
        << agent.connections().value(1).toStdString();
}

TEST_F(ClientFakeTest, ListingIsCollectedUpToTheDot)
{
    const QByteArray listingLine = toGb18030(u"\"大厅.mb\",\"120\",\"1482184704\"");
    // A single reply carries DOL, two listing lines and the closing dot.
    FakeAgent agent([&](const Exchange&) {
        return FakeAgent::line("DOL") + FakeAgent::line(listingLine) +
               FakeAgent::line("\"a.avi\",\"5\",\"0\"") + FakeAgent::line(".");
    });
    // GetFileList appends to the list it is given; the existing entry survives.
    QStringList listing{QStringLiteral("kept")};

    const CommandResult result = clientFor(agent).GetFileList(m_host, listing);

    EXPECT_TRUE(result.succeeded());
    // Listing lines are decoded from GB18030 with their quotes intact.
    EXPECT_EQ(listing, (QStringList{QStringLiteral("kept"), fromGb18030(listingLine),
                                    QStringLiteral("\"a.avi\",\"5\",\"0\"")}));
    ASSERT_TRUE(agent.waitForConnections(1));
    EXPECT_EQ(agent.connections().value(0), QByteArray("DIR\r\n"));
}

TEST_F(ClientFakeTest, ListingReplies)
{
    struct Case {
        const char* name;
        QByteArray reply;
        CommandStatus status;
    };
    // A close follows each reply, so a listing without its dot ends in a dropped connection rather
    // than a time-out.
    const Case cases[] = {
        {"empty listing", FakeAgent::line("DOL") + FakeAgent::line("."), CommandStatus::Succeeded},
        {"refused", FakeAgent::line("DFA"), CommandStatus::Refused},
        {"cut off in the listing", FakeAgent::line("DOL") + FakeAgent::line("\"a\",\"1\",\"0\""),
         CommandStatus::Failed},
        {"closed before replying", FakeAgent::Close, CommandStatus::Failed},
    };
    for (const Case& c : cases) {
        FakeAgent agent([&](const Exchange&) {
            if (c.reply == FakeAgent::Close)
                return FakeAgent::Close;
            return c.reply + FakeAgent::Close;
        });
        QStringList listing;
        const CommandResult result = clientFor(agent, 2000).GetFileList(m_host, listing);
        EXPECT_EQ(result.status, c.status) << c.name;
        // The list stays empty on every outcome, so lines from a cut-off listing are not kept.
        EXPECT_TRUE(listing.isEmpty()) << c.name;
    }
}

// A peer that sends a listing one line at a time, each well within the reply
// time-out, for much longer than the time-out in all.
TEST_F(ClientFakeTest, TheReplyTimeOutCoversTheWholeReply)
{
    // The peer thread publishes its port through an atomic, and the main thread spins until it is
    // set.
    std::atomic<quint16> port{0};
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket* socket = server.nextPendingConnection();
        socket->waitForReadyRead(5000);
        socket->write("DOL\r\n");
        // 30 lines at 200 ms each take about 6 seconds, far over the 1000 ms time-out, although
        // each gap is well under it. The stop flag ends the loop once the client has given up.
        for (int i = 0; i < 30 && !stop && socket->state() == QAbstractSocket::ConnectedState; ++i) {
            socket->write(QByteArray("\"f") + QByteArray::number(i) + "\",\"1\",\"0\"\r\n");
            socket->waitForBytesWritten(1000);
            QThread::msleep(200);
        }
        socket->write(".\r\n");
        socket->waitForBytesWritten(1000);
        // The peer waits for the client to disconnect before deleting the socket it owns.
        socket->waitForDisconnected(5000);
        delete socket;
    });
    while (port == 0)
        QThread::msleep(5);
    ClientOptions options;
    options.port = port;
    options.replyTimeoutMs = 1000;
    QStringList listing;
    const CommandResult result = CommandClient(options).GetFileList(m_host, listing);
    stop = true;
    peer.join();
    // The client gives up on the whole reply, reports Failed and keeps none of the lines already
    // received.
    EXPECT_EQ(result.status, CommandStatus::Failed);
    EXPECT_TRUE(listing.isEmpty());
}

TEST_F(ClientFakeTest, RepliesThatCountAsNoAnswer)
{
    struct Case {
        const char* name;
        QByteArray reply;
    };
    // Both an empty reply line and silence past the 1000 ms time-out count as NotAnswered.
    const Case cases[] = {
        {"empty line", FakeAgent::line("")},
        {"silent until the reply time-out", FakeAgent::Silent},
    };
    for (const Case& c : cases) {
        FakeAgent agent([&](const Exchange&) { return c.reply; });
        const CommandClient client = clientFor(agent, 1000);
        EXPECT_EQ(client.HelloTerm(m_host).status, CommandStatus::NotAnswered) << c.name;
        // Even shutdown, which accepts any reply text, treats these as no answer.
        EXPECT_EQ(client.ShutdownTerm(m_host).status, CommandStatus::NotAnswered) << c.name;
        EXPECT_EQ(client.SetTermTime(m_host).status, CommandStatus::NotAnswered) << c.name;
    }
}

TEST_F(ClientFakeTest, ShortRequestsAndWhatCountsAsSuccess)
{
    struct Case {
        const char* name;
        std::function<CommandResult(const CommandClient&)> call;
        QByteArray request;
        QByteArray reply;
        CommandStatus status;
    };
    const QString host = m_host;
    // Each case gives the call, the exact request line, the fake's reply and the expected status.
    // XYZ to shutdown still succeeds, an empty template name still sends "PLY,", and the negative
    // figure in SOK,100,-5 does not stop success.
    const Case cases[] = {
        {"hello stopped", [&](auto& c) { return c.HelloTerm(host); }, "HLO", "STB", CommandStatus::Succeeded},
        {"hello playing", [&](auto& c) { return c.HelloTerm(host); }, "HLO", "WKG", CommandStatus::Succeeded},
        {"begin", [&](auto& c) { return c.BeginSchedule(host); }, "BEG", "COK", CommandStatus::Succeeded},
        {"begin refused", [&](auto& c) { return c.BeginSchedule(host); }, "BEG", "BFA", CommandStatus::Refused},
        {"stop", [&](auto& c) { return c.StopPlay(host); }, "STP", "COK", CommandStatus::Succeeded},
        {"shutdown, any reply", [&](auto& c) { return c.ShutdownTerm(host); }, "SHD", "XYZ", CommandStatus::Succeeded},
        {"reboot", [&](auto& c) { return c.RebootTerm(host); }, "REB", "COK", CommandStatus::Succeeded},
        {"play", [&](auto& c) { return c.PlayTermTemplate(host, QStringLiteral("大厅")); },
         toGb18030(u"PLY,大厅"), "POK", CommandStatus::Succeeded},
        {"play refused", [&](auto& c) { return c.PlayTermTemplate(host, {}); }, "PLY,", "PFA", CommandStatus::Refused},
        {"delete", [&](auto& c) { return c.DeleteTermFile(host, QStringLiteral("*")); }, "DEL,*", "DOK", CommandStatus::Succeeded},
        {"space", [&](auto& c) { return c.GetDiskSpace(host); }, "SPA", "SOK,100,-5", CommandStatus::Succeeded},
        {"space refused", [&](auto& c) { return c.GetDiskSpace(host); }, "SPA", "SFA", CommandStatus::Refused},
    };
    for (const Case& c : cases) {
        FakeAgent agent([&](const Exchange&) { return FakeAgent::line(c.reply); });
        const CommandResult result = c.call(clientFor(agent));
        EXPECT_EQ(result.status, c.status) << c.name;
        // The reply is the agent's line decoded from GB18030, without its CRLF.
        EXPECT_EQ(result.reply, fromGb18030(c.reply)) << c.name;
        ASSERT_TRUE(agent.waitForConnections(1)) << c.name;
        // Each short request is one line ending in CRLF, on its own connection.
        EXPECT_EQ(agent.connections().value(0), c.request + "\r\n") << c.name;
    }
}

TEST_F(ClientFakeTest, NoAgentListeningIsNoAnswerWithAnEmptyReply)
{
    quint16 freePort = 0;
    {
        // The fake is destroyed at once, leaving a port where nothing listens.
        FakeAgent agent([](const Exchange&) { return FakeAgent::line("STB"); });
        freePort = agent.port();
    }
    ClientOptions options;
    options.port = freePort;
    const CommandClient client(options);
    QStringList listing;
    for (const CommandResult& result :
         {client.HelloTerm(m_host), client.GetFileList(m_host, listing), client.GetDiskSpace(m_host),
          client.SendCommand(m_host, {QStringLiteral("HLO")})}) {
        // A refused connection gives NotAnswered with an empty reply for every kind of call.
        EXPECT_EQ(result.status, CommandStatus::NotAnswered);
        EXPECT_TRUE(result.reply.isEmpty());
    }
    EXPECT_TRUE(listing.isEmpty());
}

TEST_F(ClientFakeTest, SendCommandWritesEveryLineInOrder)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("DOK"); });
    const CommandResult result = clientFor(agent).SendCommand(
        m_host, {QStringLiteral("DAT"), QStringLiteral("通知.mb"), QStringLiteral("[Windows]"),
                 QStringLiteral(".")});
    EXPECT_EQ(result.reply, QStringLiteral("DOK"));
    ASSERT_TRUE(agent.waitForConnections(1));
    // The lines go out in order on one connection, each encoded in GB18030 and ending in CRLF.
    EXPECT_EQ(agent.connections().value(0), toGb18030(u"DAT\r\n通知.mb\r\n[Windows]\r\n.\r\n"));
}

TEST_F(ClientFakeTest, LinesWithLineBreaksAreNotSent)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("DOK"); });
    const CommandClient client = clientFor(agent);
    // Sent as is, this CRLF would make DEL,* reach the terminal as a second command.
    const QString bad = QStringLiteral("x\r\nDEL,*");
    for (const CommandResult& result :
         {client.SendCommand(m_host, {QStringLiteral("HLO"), bad}),
          client.DeleteTermFile(m_host, QStringLiteral("a\nb")),
          client.PlayTermTemplate(m_host, QStringLiteral("a\rb")),
          client.SendFileAs(m_host, writeFile(path(QStringLiteral("f.txt")), "x"), bad)}) {
        // Any CR or LF in a line, a file name or a template name is caught as FileError before
        // connecting.
        EXPECT_EQ(result.status, CommandStatus::FileError);
        EXPECT_FALSE(result.error.isEmpty());
    }
    // A template whose own name holds a line break.
    const QString model = writeFile(path(QStringLiteral("a\nDEL,*.mb")), "[Common]\r\n");
    EXPECT_EQ(client.UploadTemplate(m_host, model, nullptr, true, 100, nullptr).status,
              CommandStatus::FileError);
    // No call, the template upload included, opened a connection.
    EXPECT_FALSE(agent.waitForConnections(1, 300));
}

// Files written on another system may end their lines in CR alone.
TEST_F(ClientFakeTest, BodyFilesWithCarriageReturnLineEndsGoLineByLine)
{
    FakeAgent agent([](const Exchange&) { return FakeAgent::line("SOK"); });
    const QString schedule =
        writeFile(path(QStringLiteral("a.sch")), "[TASK_1]\rTIME=08:00\rMODULE=A\r");
    EXPECT_TRUE(clientFor(agent).SendScheduleFile(m_host, schedule).succeeded());
    ASSERT_TRUE(agent.waitForConnections(1));
    // CR-only line ends become CRLF on the wire.
    EXPECT_EQ(agent.connections().value(0), "SCH\r\n[TASK_1]\r\nTIME=08:00\r\nMODULE=A\r\n.\r\n");

    QStringList files;
    const QString model =
        writeFile(path(QStringLiteral("cr.mb")), "[Window1]\rSource_0=[F]/m/a.avi\rSource_1=[F]/m/b.avi\r");
    // The template parser also splits lines on CR alone, and it returns how many file sources it
    // found.
    EXPECT_EQ(CommandClient::GetTemplateFiles(model, files), 2);
    EXPECT_EQ(files, (QStringList{"/m/a.avi", "/m/b.avi"}));
}

// Template uploads: the media files are real local files; the fake agent
// answers by a table and records what reached it.
class UploadTemplateTest : public ClientFakeTest {
protected:
    QString writeMedia(const QString& name, qsizetype size)
    {
        // Writes a file of the given size under media/ and returns its full path.
        const QString file = path(QStringLiteral("media/") + name);
        writeFile(file, patternBytes(size));
        return file;
    }
    // A template whose windows play `files` (as "[F]" sources) and one text.
    QString writeTemplate(const QString& name, const QStringList& files)
    {
        // Windows Number counts the file windows plus the text window. Each [F] source has two
        // spaces before the path and one after, which the client must trim.
        QString text = QStringLiteral("[Windows]\r\nWindows Number=%1\r\n").arg(files.size() + 1);
        for (qsizetype i = 0; i < files.size(); ++i)
            text += QStringLiteral("[Window_%1]\r\nMode=2\r\nSource_0=[F]  %2 \r\n").arg(i).arg(files[i]);
        text += QStringLiteral("[Window_%1]\r\nMode=0\r\nSource_0=[T]欢迎光临\r\n").arg(files.size());
        const QString file = path(QStringLiteral("models/") + name);
        writeFile(file, toGb18030(text));
        return file;
    }
};

TEST_F(UploadTemplateTest, FilesTheTerminalHoldsAreNotSent)
{
    // FEY to every FEX question, DOK to everything else.
    FakeAgent agent([](const Exchange& e) {
        return FakeAgent::line(e.line.startsWith("FEX") ? "FEY" : "DOK");
    });
    const QStringList media{writeMedia(QStringLiteral("a.avi"), 10), writeMedia(QStringLiteral("b.jpg"), 20)};
    const QString model = writeTemplate(QStringLiteral("hall.mb"), media);
    RecordingProgress progress;
    QString text;

    const CommandResult result = clientFor(agent).UploadTemplate(m_host, model, &progress, false, 50, &text);

    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(text, QStringLiteral("成功"));
    // No file was sent, so no progress was reported.
    EXPECT_TRUE(progress.positions.isEmpty());
    // The agent passes over the question for digests and answers the
    // "HLO" behind it: files are then judged by name.
    ASSERT_TRUE(agent.waitForConnections(4));
    const QList<QByteArray> connections = agent.connections();
    ASSERT_EQ(connections.size(), 4);
    // With overwrite false, the digest question lists the bare names of the sources, and HLO
    // follows it on the same connection.
    EXPECT_EQ(connections[0], QByteArray("DIG,\"a.avi\",\"b.jpg\"\r\nHLO\r\n"));
    // When the digest question is passed over, each file is asked about by FEX with its full local
    // path, one connection each.
    EXPECT_EQ(connections[1], toGb18030(QStringLiteral("FEX,%1\r\n").arg(media[0])));
    EXPECT_EQ(connections[2], toGb18030(QStringLiteral("FEX,%1\r\n").arg(media[1])));
    // The template goes last as DAT and its name, then its bytes exactly as read from disk, local
    // paths included, then the closing dot.
    EXPECT_EQ(connections[3], "DAT\r\nhall.mb\r\n" + readFile(model) + ".\r\n");
}

TEST_F(UploadTemplateTest, SecondOfThreeFilesFailingStopsBeforeTheTemplate)
{
    int files = 0;
    // Only the second FIL is refused; each file gets FEY after its content.
    FakeAgent agent([&](const Exchange& e) {
        if (e.afterContent)
            return FakeAgent::line("FEY");
        if (e.line.startsWith("FIL"))
            return FakeAgent::line(++files == 2 ? "FFA" : "FOK");
        return FakeAgent::line("DOK");
    });
    const QStringList media{writeMedia(QStringLiteral("1.avi"), 9000),
                            writeMedia(QStringLiteral("2.avi"), 30),
                            writeMedia(QStringLiteral("3.avi"), 40)};
    const QString model = writeTemplate(QStringLiteral("三屏.mb"), media);
    RecordingProgress progress;
    QString text;

    const CommandResult result = clientFor(agent).UploadTemplate(m_host, model, &progress, true, 90, &text);

    EXPECT_EQ(result.status, CommandStatus::Refused);
    // A refused file yields the disk-space text for the caller.
    EXPECT_EQ(text, QStringLiteral("目标终端上磁盘空间不足"));
    // A range of 90 spread over three files gives 30 per file; only the first file was sent, so 30
    // is the only position.
    EXPECT_EQ(progress.positions, QList<int>{30});
    ASSERT_TRUE(agent.waitForConnections(3));
    // After the refused second file, neither the third file nor the template is sent.
    EXPECT_FALSE(agent.waitForConnections(4, 700));
    const QList<QByteArray> connections = agent.connections();
    EXPECT_EQ(connections[0], QByteArray("DIG\r\nHLO\r\n")); // overwriting: no names
    // The first file carries its content and its FEX question; the second stops at its FIL line.
    EXPECT_EQ(connections[1], "FIL,\"1.avi\",9000\r\n" + readFile(media[0]) + "FEX,1.avi\r\n");
    EXPECT_EQ(connections[2], QByteArray("FIL,\"2.avi\",30\r\n"));
}

TEST_F(UploadTemplateTest, MissingFilesAreAskedForThenSentWithProgress)
{
    FakeAgent agent([&](const Exchange& e) {
        // Before upload only a.avi is reported as held; after its content every file is confirmed.
        if (e.line.startsWith("FEX"))
            return FakeAgent::line(e.afterContent || e.line.endsWith("a.avi") ? "FEY" : "FEN");
        if (e.line.startsWith("FIL"))
            return FakeAgent::line("FOK");
        return FakeAgent::line("DOK");
    });
    const QStringList media{writeMedia(QStringLiteral("a.avi"), 10), writeMedia(QStringLiteral("b.avi"), 20),
                            writeMedia(QStringLiteral("c.avi"), 30)};
    const QString model = writeTemplate(QStringLiteral("m.mb"), media);
    RecordingProgress progress;
    QString text;

    EXPECT_TRUE(clientFor(agent).UploadTemplate(m_host, model, &progress, false, 100, &text).succeeded());
    EXPECT_EQ(text, QStringLiteral("成功"));
    // Positions count held files as done but are reported only after a send: b makes 2 of 3, so
    // 100 * 2 / 3 = 66, and c makes 100.
    EXPECT_EQ(progress.positions, (QList<int>{66, 100}));
    ASSERT_TRUE(agent.waitForConnections(7));
    QList<QByteArray> words;
    for (const QByteArray& line : agent.requestLines())
        words << line.left(3);
    // a is only asked about; b and c are each asked about, then sent, and the template comes last.
    EXPECT_EQ(words, (QList<QByteArray>{"DIG", "FEX", "FEX", "FIL", "FEX", "FIL", "DAT"}));
}

TEST_F(UploadTemplateTest, TemplateWithoutFileSourcesIsOneExchange)
{
    QList<Exchange> seen;
    QMutex mutex;
    FakeAgent agent([&](const Exchange& e) {
        QMutexLocker lock(&mutex);
        seen.append(e);
        return FakeAgent::line("DOK");
    });
    const QString model = writeTemplate(QStringLiteral("text.mb"), {});
    QString text;

    EXPECT_TRUE(clientFor(agent).UploadTemplate(m_host, model, nullptr, false, 100, &text).succeeded());
    EXPECT_EQ(text, QStringLiteral("成功"));
    ASSERT_TRUE(agent.waitForConnections(1));
    // With no file sources there is no digest question, only the DAT exchange.
    EXPECT_FALSE(agent.waitForConnections(2, 300));
    QMutexLocker lock(&mutex);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].line, "DAT");
    EXPECT_EQ(seen[0].body.value(0), "text.mb");
    // The body's first line is the template name, and the rest reproduces the file line by line.
    EXPECT_EQ(seen[0].body.mid(1).join("\r\n") + "\r\n", readFile(model));
}

TEST_F(UploadTemplateTest, OutcomesOfTheTemplateStep)
{
    const QString model = writeTemplate(QStringLiteral("t.mb"), {});
    QString text;
    {
        // DFA to the template gives Refused with the unknown-error text, not the disk-space text.
        FakeAgent agent([](const Exchange&) { return FakeAgent::line("DFA"); });
        EXPECT_EQ(clientFor(agent).UploadTemplate(m_host, model, nullptr, false, 100, &text).status,
                  CommandStatus::Refused);
        EXPECT_EQ(text, QStringLiteral("未知错误"));
    }
    quint16 freePort;
    {
        FakeAgent agent([](const Exchange&) { return FakeAgent::line("DOK"); });
        freePort = agent.port();
    }
    ClientOptions options;
    options.port = freePort;
    const QString withFile = writeTemplate(QStringLiteral("f.mb"), {writeMedia(QStringLiteral("x.avi"), 5)});
    // Not reachable: not a matter of disk space, with or without the file question.
    for (bool overwrite : {false, true}) {
        text.clear();
        // Whether or not the files are checked first, an unreachable terminal gives NotAnswered.
        EXPECT_EQ(CommandClient(options).UploadTemplate(m_host, withFile, nullptr, overwrite, 100, &text).status,
                  CommandStatus::NotAnswered);
        EXPECT_EQ(text, QStringLiteral("未知错误"));
    }
    // A missing template file gives FileError.
    EXPECT_EQ(CommandClient(options).UploadTemplate(m_host, path(QStringLiteral("none.mb")), nullptr,
                                                    false, 100, &text).status,
              CommandStatus::FileError);
}

TEST_F(UploadTemplateTest, FileSourcesOfATemplate)
{
    const QString model = path(QStringLiteral("sources.mb"));
    // Only keys spelled Source_ whose value starts directly with [F] count; lowercase source_, a
    // blank before [F] and [T] text sources do not. The paths are trimmed and may contain spaces.
    writeFile(model, toGb18030(u"[Window_0]\r\nSource_0=[F]  D:\\媒体\\a b.avi  \r\nSource_1=[T]  text\r\n"
                               u"[Window_1]\r\nSource_0=[F]x.jpg\r\nsource_2=[F]lower.jpg\r\n"
                               u"Source_3= [F]blank-first.jpg\r\nSource_4=[F]x.jpg\r\n"));
    // Unlike GetFileList, this call replaces the list's contents.
    QStringList files{QStringLiteral("old")};
    EXPECT_EQ(CommandClient::GetTemplateFiles(model, files), 3);
    // The repeated x.jpg is kept, so the count of 3 includes the duplicate.
    EXPECT_EQ(files, (QStringList{QStringLiteral("D:\\媒体\\a b.avi"), QStringLiteral("x.jpg"),
                                  QStringLiteral("x.jpg")}));
    // A missing file gives no value rather than zero.
    EXPECT_FALSE(CommandClient::GetTemplateFiles(path(QStringLiteral("none.mb")), files).has_value());
}

TEST_F(ClientFakeTest, NoticeIsNotPlayedWhenTheFileIsRefused)
{
    // Runs once with the file refused and once with it accepted.
    for (const char* fileReply : {"FFA", "FOK"}) {
        FakeAgent agent([&](const Exchange& e) {
            if (e.afterContent)
                return FakeAgent::line("FEY");
            return FakeAgent::line(e.line.startsWith("FIL") ? fileReply : "POK");
        });
        writeFile(path(QStringLiteral("repo/_msg.txt")), toGb18030(u"紧急通知\r\n"));
        const CommandResult result = clientFor(agent).SendNotice(m_host);
        const bool taken = QByteArray(fileReply) == "FOK";
        EXPECT_EQ(result.succeeded(), taken);
        ASSERT_TRUE(agent.waitForConnections(taken ? 2 : 1));
        if (taken) {
            EXPECT_EQ(agent.connections().value(0),
                      toGb18030(u"FIL,\"_msg.txt\",10\r\n紧急通知\r\nFEX,_msg.txt\r\n"));
            // Only after the file is confirmed does the client play 通知, on a second connection.
            EXPECT_EQ(agent.connections().value(1), toGb18030(u"PLY,通知\r\n"));
        } else {
            EXPECT_FALSE(agent.waitForConnections(2, 300));
        }
    }
}

TEST(WakeTermTest, MagicPacketGoesToTheBroadcastAddressOfTheTerminal)
{
    // Bound to the broadcast address alone: a datagram sent to the terminal's
    // own address would not arrive here.
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QStringLiteral("127.0.0.255")), 0))
        << receiver.errorString().toStdString();
    ClientOptions options;
    options.wakePort = receiver.localPort();
    const auto mac = MacAddress::fromText(u"00-E0-4c-68-12-AB");
    ASSERT_TRUE(mac);

    EXPECT_TRUE(CommandClient(options).WakeTerm(QStringLiteral("127.0.0.5"), *mac).succeeded());

    ASSERT_TRUE(receiver.waitForReadyRead(3000));
    QByteArray datagram(int(receiver.pendingDatagramSize()), Qt::Uninitialized);
    QHostAddress from;
    receiver.readDatagram(datagram.data(), datagram.size(), &from);
    // The packet is 6 bytes of 0xFF, then the MAC address 16 times: 6 + 16 * 6 = 102.
    ASSERT_EQ(datagram.size(), 102);
    EXPECT_EQ(datagram.left(6), QByteArray(6, char(0xFF)));
    // The mixed-case dashed text parses to these six bytes.
    const QByteArray macBytes = QByteArray::fromHex("00E04C6812AB");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(datagram.mid(6 + 6 * i, 6), macBytes) << i;
}

TEST(WakeTermTest, BroadcastAddresses)
{
    // The last octet is replaced by 255.
    EXPECT_EQ(CommandClient::broadcastAddressFor(QStringLiteral("10.0.0.5")), QStringLiteral("10.0.0.255"));
    EXPECT_EQ(CommandClient::broadcastAddressFor(QStringLiteral("192.168.10.200")),
              QStringLiteral("192.168.10.255"));
    // A default MacAddress still yields a packet of full length.
    EXPECT_EQ(CommandClient::wakePacket(MacAddress()).size(), 102);
    // Text that is not a four-part dotted address gives an empty string, and WakeTerm then fails
    // locally with FileError.
    EXPECT_EQ(CommandClient::broadcastAddressFor(QStringLiteral("127.0.0")), QString());
    EXPECT_EQ(CommandClient::broadcastAddressFor(QStringLiteral("terminal")), QString());
    EXPECT_EQ(CommandClient().WakeTerm(QStringLiteral("terminal"), MacAddress()).status,
              CommandStatus::FileError);
}

TEST(ClientOptionsTest, NetworkSectionWithDefaultsForWhatIsMissingOrUnusable)
{
    struct Case {
        QByteArray network;
        quint16 port;
        int replyTimeoutMs;
        int statusQueries;
    };
    // Defaults are port 5004, a 10000 ms time-out and no status queries. ReplyTimeout is given in
    // seconds, so 3 becomes 3000 ms.
    const Case cases[] = {
        {"", 5004, 10000, 0},
        {"Port=6000\r\nReplyTimeout=3\r\nStatusQueries=512\r\n", 6000, 3000, 512},
        {"Port=0\r\nReplyTimeout=0\r\nStatusQueries=0\r\n", 5004, 10000, 0},
        {"Port=70000\r\nReplyTimeout=x\r\nStatusQueries=-1\r\n", 5004, 10000, 0},
        {"StatusQueries=0x400\r\n", 5004, 10000, 1024},
        {"StatusQueries=5000\r\n", 5004, 10000, 5000},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath("quorvel.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Network]\r\n" + c.network);
        file.close();
        const ClientOptions options = ClientOptions::load(ini, dir.path() + "/");
        SCOPED_TRACE(c.network.constData());
        // Zero, out-of-range, non-numeric and negative values fall back to the defaults, while
        // 0x400 is read as hexadecimal, 1024.
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.replyTimeoutMs, c.replyTimeoutMs);
        EXPECT_EQ(options.statusQueries, c.statusQueries);
    }
}

TEST(MacAddressTest, TextForms)
{
    struct Case {
        const char* text;
        std::optional<QString> digits;
    };
    // Twelve hex digits are accepted, plain or separated by dashes or colons, in either case, and
    // digits() returns them in upper case without separators. A wrong length, a non-hex digit,
    // spaces or empty text give no value.
    const Case cases[] = {
        {"00E04C6812AB", QStringLiteral("00E04C6812AB")},
        {"00-e0-4c-68-12-ab", QStringLiteral("00E04C6812AB")},
        {"00:E0:4C:68:12:AB", QStringLiteral("00E04C6812AB")},
        {"00E04C6812A", std::nullopt},
        {"00E04C6812ABC", std::nullopt},
        {"00E04C6812AG", std::nullopt},
        {"00 E0 4C 68 12 AB", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mac = MacAddress::fromText(QString::fromLatin1(c.text));
        ASSERT_EQ(mac.has_value(), c.digits.has_value()) << c.text;
        if (mac) {
            EXPECT_EQ(mac->digits(), *c.digits) << c.text;
        }
    }
    // fromDigits does not reject bad text: the ZZ pair becomes 00, and missing pairs are padded
    // with 00.
    EXPECT_EQ(MacAddress::fromDigits(u"00E0ZZ68").withDashes(), QStringLiteral("00-E0-00-68-00-00"));
}

} // namespace
} // namespace quorvel::test

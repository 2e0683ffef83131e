// The console and the agent through a real mosquitto of the test's own, set
// up with quorvel-broker-setup: TLS, one account per side, the shipped ACL.
#include "agent/brokerserver.h"
#include "agent/contentfetcher.h"
#include "broker/mqttclient.h"
#include "broker/tunnellink.h"
#include "client/commandclient.h"
#include "client/lineconnection.h"
#include "client/uploadprogress.h"
#include "client/termscreenshot.h"
#include "core/playlogfolder.h"
#include "core/wirefetch.h"
#include "bench/store/nginxstore.h"
#include "tests/agent/storeserver.h"
#include "tests/broker/mosquittobroker.h"
#include "tests/terminals/loopbackagent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace quorvel;

namespace
{

// Hands out a port by the broker helper's own means; the unreachable-broker case below uses it as
// a port where nothing is expected to listen.
quint16 freePort()
{
    return test::MosquittoBroker::freePort();
}

// Truncates any earlier file and then limits it to owner read and write (0600). If the open fails,
// ASSERT_TRUE returns from this helper only: the test is marked failed, chmod is skipped and the
// caller goes on.
void writePrivate(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

// Each test gets its own mosquitto, set up again per test. hall and lobby are given in the first
// list and desk in the second; the tests run agents as hall and consoles mostly as desk.
class BrokerRoad : public ::testing::Test
{
protected:
    // A failed ASSERT here stops the test before its body runs, and the setup tool's message is
    // shown through error.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_broker.setUp(
            QStringLiteral(QUORVEL_BROKER_SETUP), QStringLiteral(QUORVEL_BROKER_CONF),
            {QStringLiteral("hall"), QStringLiteral("lobby")}, {QStringLiteral("desk")}, &error))
            << error.toStdString();
    }

    QString url() const { return m_broker.url(); }
    // Hands back the settings made for that account. Tests take a copy and change its url or
    // files, so the broker's own settings stay as they were.
    BrokerSettings account(const QString& name) const { return m_broker.account(name); }
    // The 5 s reply time-out bounds how long an unanswered command waits. A new CommandClient is
    // built from the options on each call.
    CommandClient console(const BrokerSettings& broker) const
    {
        ClientOptions options;
        options.broker = broker;
        options.replyTimeoutMs = 5000;
        return CommandClient(options);
    }

    // Asks until the agent's status word is there: it connects on its own time.
    static CommandResult hello(const CommandClient& client, const QString& address)
    {
        CommandResult result;
        for (int i = 0; i < 100; ++i) {
            result = client.HelloTerm(address);
            // A success ends the loop, and so does a non-empty error, which is a real failure. A
            // result with neither means the agent is not on the broker yet, so it asks again every
            // 100 ms, up to 100 times (about 10 s), and returns the last result.
            if (result.succeeded() || !result.error.isEmpty())
                break;
            QThread::msleep(100);
        }
        return result;
    }

    // Owned by the fixture and gone with it. Some tests stop and start it in the middle to cut
    // every session.
    test::MosquittoBroker m_broker;
};

TEST_F(BrokerRoad, RequestsUploadsListingAndScreenThroughTheBroker)
{
    test::LoopbackAgent agent;
    // The server answers the agent's requests through the broker under hall's account, with
    // default limits.
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const CommandClient client = console(account(QStringLiteral("desk")));
    // The name after "mqtt:" is the terminal, the same account the server runs with.
    const QString address = QStringLiteral("mqtt:hall");

    CommandResult result = hello(client, address);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    // STB is the word the loopback agent gives before the test changes it with setStatus.
    EXPECT_EQ(result.reply, QStringLiteral("STB"));

    // Larger than the link's window of messages: the reader's pace holds.
    QByteArray media(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    // Each byte is (i*7 + i/4099) cut to a char, so the pattern shifts every 4099 bytes. For
    // example, i = 4099 gives 28693 + 1 = 28694, which is 22 as a byte. A chunk written at the
    // wrong offset would then compare unequal. The extra 123 bytes leave a tail that is not a
    // whole power-of-two block.
    for (qsizetype i = 0; i < media.size(); ++i)
        media[i] = char(i * 7 + i / 4099);
    QTemporaryDir local;
    const QString mediaPath = local.filePath(QStringLiteral("clip.bin"));
    writePrivate(mediaPath, media);
    const QString templatePath = local.filePath(QStringLiteral("hall.mb"));
    // A template whose source line holds [F] and the local clip path. The upload then carries the
    // clip too, which the repoFile check below shows.
    writePrivate(templatePath,
                 "[Windows]\r\nWindows Number=1\r\n[Window_0]\r\nMode=2\r\nSource_0=[F]" +
                     QFile::encodeName(mediaPath) + "\r\n");
    QString text;
    // No progress object is passed. text receives the closing message, which is compared with
    // uploadSucceededText.
    result = client.UploadTemplate(address, templatePath, nullptr, true, 100, &text);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_EQ(text, CommandClient::uploadSucceededText());
    // The clip lands in the repository under its base name, not its local path.
    EXPECT_EQ(agent.repoFile(QStringLiteral("clip.bin")), media);
    EXPECT_TRUE(agent.repoHas(QStringLiteral("hall.mb")));

    EXPECT_TRUE(client.PlayTermTemplate(address, QStringLiteral("hall")).succeeded());
    // The word changes on the agent side and reaches the console only later, so the loop polls up
    // to 50 times at 100 ms.
    agent.host().setStatus("WKG");
    for (int i = 0; i < 50 && client.HelloTerm(address).reply != QStringLiteral("WKG"); ++i)
        QThread::msleep(100);
    EXPECT_EQ(client.HelloTerm(address).reply, QStringLiteral("WKG"));

    // FF D8 is the JPEG start-of-image marker, followed by 600 KiB of filler, so the reply is far
    // larger than a status word.
    const QByteArray jpeg = QByteArray("\xff\xd8", 2) + QByteArray(600 * 1024, 'j');
    agent.host().setScreen(jpeg);
    const TermScreenshot shot = TermScreenshot::take(client.options(), address);
    EXPECT_EQ(shot.jpeg, jpeg);

    QStringList listing;
    EXPECT_TRUE(client.GetFileList(address, listing).succeeded());
    // Joining the lines lets one substring search cover every entry.
    EXPECT_TRUE(listing.join(u'\n').contains(QStringLiteral("clip.bin")));
    EXPECT_TRUE(client.DeleteTermFile(address, QStringLiteral("clip.bin")).succeeded());
    EXPECT_FALSE(agent.repoHas(QStringLiteral("clip.bin")));
    EXPECT_TRUE(client.StopPlay(address).succeeded());

    // Every link was ended by the console: none is left on the agent.
    for (int i = 0; i < 50 && server.linkCount() > 0; ++i)
        QThread::msleep(100);
    // The agent closes links on its own time after the console ends them, hence the wait of up to
    // 5 s above.
    EXPECT_EQ(server.linkCount(), 0);
}

TEST_F(BrokerRoad, CommandsShareOneBrokerConnectionAndANewOneFollowsABrokerRestart)
{
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const CommandClient client = console(account(QStringLiteral("desk")));
    const QString address = QStringLiteral("mqtt:hall");
    ASSERT_TRUE(hello(client, address).succeeded());
    // Counts broker log lines for sessions whose client id starts with quorvel-console-, that is,
    // the broker connections the console has opened.
    auto consoleConnections = [&] {
        return m_broker.log().count(QStringLiteral(" as quorvel-console-"));
    };

    // One after another, and several at once from threads of their own.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(client.HelloTerm(address).reply, QStringLiteral("STB"));
    // Four threads add to it. Each adds a bool, 0 or 1, so full success is 4 threads × 5 rounds ×
    // 2 commands = 40.
    std::atomic<int> answered = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                QStringList listing;
                answered += client.HelloTerm(address).reply == QStringLiteral("STB");
                answered += client.GetFileList(address, listing).succeeded();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered, 40);
    // Ten commands in a row and forty in parallel all went over a single broker session.
    EXPECT_EQ(consoleConnections(), 1) << m_broker.log().toStdString();

    // The connection broke with the broker: the next command makes a new one.
    m_broker.stop();
    // With no broker, the command reports NotAnswered rather than failing with an error.
    EXPECT_EQ(client.HelloTerm(address).status, CommandStatus::NotAnswered);
    ASSERT_TRUE(m_broker.start(&error)) << error.toStdString();
    // hello retries while the agent reconnects to the restarted broker.
    EXPECT_TRUE(hello(client, address).succeeded());
    EXPECT_EQ(client.HelloTerm(address).reply, QStringLiteral("STB"));
    // Exactly one more session: the console replaced its broken connection once and did not open
    // one per command.
    EXPECT_EQ(consoleConnections(), 2) << m_broker.log().toStdString();
    for (int i = 0; i < 50 && server.linkCount() > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(server.linkCount(), 0);
}

TEST_F(BrokerRoad, ALongPlayRecordIsPacedByTheLinkNotHeldWhole)
{
    test::LoopbackAgent agent;
    // About 18 MiB of records in one day file: far over what a link may
    // hold for its reply.
    const QDate day = QDate::currentDate();
    // The log sits next to the agent's repository, with one file per day.
    const PlayLogFolder folder = PlayLogFolder::besideRepository(agent.repoPath());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // Records start at midnight, 500 ms apart: 160000 × 0.5 s = 80000 s, about 22.2 h, so every
    // record falls in the same day file. Over 16 MiB means more than about 105 bytes per line.
    constexpr int Records = 160000;
    {
        QFile file(folder.dayFile(day));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block;
        const QDateTime start(day, QTime(0, 0));
        for (int i = 0; i < Records; ++i) {
            const QDateTime at = start.addMSecs(qint64(i) * 500);
            block += PlayRecord{at,
                                at.addMSecs(400),
                                QStringLiteral("大厅"),
                                1,
                                2,
                                QStringLiteral("clip-%1-with-a-long-name-for-bulk.avi").arg(i),
                                QString::fromLatin1(PlayRecord::Played),
                                {}}
                         .toLine() +
                     '\n';
            // Writes the buffer out each time it passes 1 MiB, so the test itself never holds the
            // whole file.
            if (block.size() > 1024 * 1024) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
        ASSERT_GT(file.size(), 16 * 1024 * 1024);
    }
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const CommandClient client = console(account(QStringLiteral("desk")));
    ASSERT_TRUE(hello(client, QStringLiteral("mqtt:hall")).succeeded());

    QList<PlayRecord> records;
    const CommandResult result =
        client.GetPlayLog(QStringLiteral("mqtt:hall"), {QDateTime(day, QTime(0, 0)), {}}, records);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    // All 160000 records arrive in order, and the last one carries the last index in its source
    // name.
    ASSERT_EQ(records.size(), Records);
    EXPECT_EQ(records.last().source,
              QStringLiteral("clip-%1-with-a-long-name-for-bulk.avi").arg(Records - 1));
    // The link holds about its window's worth and the pump's share, never
    // the record.
    EXPECT_LT(server.peakReplyBytes(), 4 * 1024 * 1024);
    // Requests behind the long reply are served as before.
    EXPECT_TRUE(hello(client, QStringLiteral("mqtt:hall")).succeeded());
}

TEST_F(BrokerRoad, ALinkCutOffMidUploadKeepsTheOldFileAndLinksCountAgainstTheLimit)
{
    test::LoopbackAgent agent;
    agent.writeRepoFile(QStringLiteral("keep.bin"), "the old content");
    ServerLimits limits;
    // A single link place and a 2 s idle limit, so the cut link below blocks every other link for
    // only a short time.
    limits.maxConnections = 1;
    limits.idleSeconds = 2;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), limits);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const CommandClient client = console(account(QStringLiteral("desk")));
    ASSERT_TRUE(hello(client, QStringLiteral("mqtt:hall")).succeeded());

    // A console that starts an upload and then drops off the broker without
    // ending its link: the link holds the agent's only place until it has
    // been idle for IdleSeconds.
    const BrokerSettings desk = account(QStringLiteral("desk"));
    // Kept in a unique_ptr so it can be destroyed in the middle of the test, dropping its broker
    // session without a goodbye.
    auto raw = std::make_unique<MqttClient>(desk);
    ASSERT_TRUE(raw->start(QStringLiteral("raw-console"), std::nullopt, false, &error))
        << error.toStdString();
    bool connected = false;
    // Each wait lasts up to 10 s. The loop ends when a Connected event arrives or a wait returns
    // false.
    while (!connected && raw->waitForEvents(QDeadlineTimer(10000)))
        for (const MqttClient::Event& e : raw->takeEvents())
            connected = connected || e.kind == MqttClient::Event::Kind::Connected;
    ASSERT_TRUE(connected);
    TunnelLink link;
    QList<QByteArray> messages;
    // 50021 = the 21-byte header line (FIL, keep.bin, comma, 100000, CRLF) plus 50000 body bytes.
    // The header announces 100000 bytes but only half follows, so the upload stays unfinished.
    ASSERT_EQ(link.send(QByteArray("FIL,keep.bin,100000\r\n") + QByteArray(50000, 'n'), &messages),
              50021);
    for (const QByteArray& m : messages)
        raw->publish(desk.requestTopic(QStringLiteral("hall"), QStringLiteral("cut")), m);
    for (int i = 0; i < 100 && server.linkCount() == 0; ++i)
        QThread::msleep(50);
    // The half upload now holds the agent's only link place.
    ASSERT_EQ(server.linkCount(), 1);
    // stop and then reset drop the session without ending the link, leaving it open on the agent.
    raw->stop();
    raw.reset();

    // The single place is taken, so this link is turned away at once: the status is Failed, not
    // NotAnswered.
    const CommandResult refused = client.HelloTerm(QStringLiteral("mqtt:hall"));
    // MaxConnections counts links: one more is ended at once, as an extra
    // TCP connection is closed unanswered.
    EXPECT_EQ(refused.status, CommandStatus::Failed) << refused.error.toStdString();

    // The abandoned link is idle for more than 2 s and closes; the loop allows up to 5 s.
    for (int i = 0; i < 100 && server.linkCount() > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(server.linkCount(), 0) << "the idle link is closed";
    // The unfinished upload never replaced the file that was there.
    EXPECT_EQ(agent.repoFile(QStringLiteral("keep.bin")), QByteArray("the old content"));
    // With the place free again, a normal command gets through.
    EXPECT_TRUE(client.HelloTerm(QStringLiteral("mqtt:hall")).succeeded());
}

TEST_F(BrokerRoad, AnUploadCutOffGoesOnAndAReplacedClipIsSentThroughTheBroker)
{
    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString address = QStringLiteral("mqtt:hall");
    ASSERT_TRUE(hello(console(account(QStringLiteral("desk"))), address).succeeded());

    const qsizetype size = 4 * 1024 * 1024;
    // The seed is added to every byte, so seed 0 and seed 1 differ at every position while the
    // size stays 4 MiB.
    auto clipBytes = [size](int seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 4099 + seed);
        return bytes;
    };
    QTemporaryDir local;
    const QString clipPath = local.filePath(QStringLiteral("clip.bin"));
    writePrivate(clipPath, clipBytes(0));
    const QString templatePath = local.filePath(QStringLiteral("hall.mb"));
    writePrivate(templatePath, "[Window_0]\r\nSource_0=[F]" + QFile::encodeName(clipPath) + "\r\n");

    // The console gives up half-way ("取消", or the console closed).
    struct Counting : UploadProgress {
        void setProgress(int) override {}
        // Adds up the bytes sent and trips the shared cancel flag once half the clip (2 MiB) has
        // gone. A cancelAt of 0 turns this off.
        void sentBytes(qint64 count) override
        {
            sent += count;
            if (cancelAt > 0 && sent >= cancelAt)
                cancel.cancel();
        }
        // Adds up each offset the upload reports when it picks up a file partway.
        void resumedAt(qint64 offset) override { resumed += offset; }
        CancelFlag cancel = CancelFlag::create();
        qint64 cancelAt = 0;
        qint64 sent = 0;
        qint64 resumed = 0;
    } first;
    first.cancelAt = size / 2;
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    options.replyTimeoutMs = 5000;
    // The same flag is given to the client, so cancelling it from the progress callback stops this
    // upload.
    options.cancel = first.cancel;
    QString text;
    EXPECT_FALSE(
        CommandClient(options).UploadTemplate(address, templatePath, &first, false, 100, &text)
            .succeeded());
    // Waits until the agent has dropped the cancelled link before looking at its repository.
    for (int i = 0; i < 100 && server.linkCount() > 0; ++i)
        QThread::msleep(50);
    // The half-sent clip is not visible under its name.
    EXPECT_FALSE(agent.repoHas(QStringLiteral("clip.bin")));

    const CommandClient client = console(account(QStringLiteral("desk")));
    Counting second;
    ASSERT_TRUE(client.UploadTemplate(address, templatePath, &second, false, 100, &text).succeeded())
        << text.toStdString();
    // A resume offset above zero shows the second upload continued from the bytes kept from the
    // first try.
    EXPECT_GT(second.resumed, 0);
    EXPECT_EQ(agent.repoFile(QStringLiteral("clip.bin")), clipBytes(0));

    // Replaced under its name: sent, through the broker too.
    writePrivate(clipPath, clipBytes(1));
    ASSERT_TRUE(client.UploadTemplate(address, templatePath, nullptr, false, 100, &text).succeeded());
    EXPECT_EQ(agent.repoFile(QStringLiteral("clip.bin")), clipBytes(1));
}

TEST_F(BrokerRoad, AFetchListAndItsStatusGoThroughTheBroker)
{
    test::StoreServer store;
    QString error;
    ASSERT_TRUE(store.start(&error)) << error.toStdString();
    QByteArray clip(1'500'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < clip.size(); ++i)
        clip[i] = char(i * 13 + i / 777);
    // The digest store.put returns becomes the third field of the fetch entry.
    const QByteArray digest = store.put(clip);

    test::LoopbackAgent agent;
    SessionContext context = agent.context();
    ContentSettings settings;
    settings.url = store.url();
    settings.caFile = store.caFile();
    // The fetcher writes into the agent's repository. It is set on the copied context before the
    // server is built, because the server takes the context at construction.
    ContentFetcher fetcher(settings, context.repository, {});
    context.fetcher = &fetcher;
    BrokerServer server(context, account(QStringLiteral("hall")), ServerLimits{});
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString address = QStringLiteral("mqtt:hall");
    ASSERT_TRUE(hello(console(account(QStringLiteral("desk"))), address).succeeded());

    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    // Opens a raw line link over the broker and writes the request bytes unchanged. It collects
    // reply lines until a "." line, a fetch-failed line or the end of reading. It returns an empty
    // list if connecting or writing fails.
    auto ask = [&](const QByteArray& request) {
        LineConnection link(5000);
        QList<QByteArray> reply;
        if (!link.connectTo(address, options, 5000) || !link.writeRaw(request))
            return reply;
        QByteArray line;
        while (link.readLine(&line) == LineConnection::ReadStatus::Line) {
            reply << line;
            if (line == "." || line.startsWith(wire::FetchFailed))
                break;
        }
        return reply;
    };
    const QByteArray entry = "\"clip.bin\"," + QByteArray::number(clip.size()) + ',' + digest;
    // FCH, one entry line and a closing "." line. The reply lists the entry as queued, with 0 of
    // 1500000 bytes.
    EXPECT_EQ(ask("FCH\r\n" + entry + "\r\n.\r\n"),
              (QList<QByteArray>{"FCL", "\"clip.bin\",queued,0,1500000", "."}));
    QList<QByteArray> status;
    // Polls the status up to 600 times, 100 ms apart (about 60 s), until the second line reports
    // done.
    for (int i = 0; i < 600; ++i) {
        status = ask("FCS,\"clip.bin\"\r\n");
        if (status.value(1).contains(",done,"))
            break;
        QThread::msleep(100);
    }
    EXPECT_EQ(status, (QList<QByteArray>{"FCL", "\"clip.bin\",done,1500000,1500000", "."}));
    EXPECT_EQ(agent.repoFile(QStringLiteral("clip.bin")), clip);
    // A digest that is not 64 hexadecimal digits: the list is refused.
    EXPECT_TRUE(ask("FCH\r\n\"a\",1,nothex\r\n.\r\n").value(0).startsWith("FCF,"));
}

// A template upload with a content store, through the broker: the console
// puts the clip into the store, the agent fetches it, the template follows.
TEST_F(BrokerRoad, AnUploadWithAStoreHasTheTerminalFetchThroughTheBroker)
{
    // An empty error() means the store came up.
    bench::NginxStore store;
    ASSERT_EQ(store.error(), QString());
    test::LoopbackAgent agent;
    SessionContext context = agent.context();
    ContentSettings settings;
    settings.url = store.url();
    settings.caFile = store.caFile();
    ContentFetcher fetcher(settings, context.repository, {});
    context.fetcher = &fetcher;
    BrokerServer server(context, account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString address = QStringLiteral("mqtt:hall");
    ASSERT_TRUE(hello(console(account(QStringLiteral("desk"))), address).succeeded());

    QTemporaryDir local;
    QByteArray clip(1'200'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < clip.size(); ++i)
        clip[i] = char(i * 11 + i / 991);
    const QString clipPath = local.filePath(QStringLiteral("clip.bin"));
    writePrivate(clipPath, clip);
    const QString templatePath = local.filePath(QStringLiteral("hall.mb"));
    writePrivate(templatePath, "[Window_0]\r\nSource_0=[F]" + QFile::encodeName(clipPath) + "\r\n");

    // fileDone records each file's route and byte count into UploadTally.
    struct Tally : UploadProgress {
        void setProgress(int) override {}
        void fileDone(FileRoute route, qint64 bytes) override { tally.add(route, bytes); }
        UploadTally tally;
    } progress;
    ClientOptions options;
    options.broker = account(QStringLiteral("desk"));
    // With content on and the store's root as its folder, the console places the clip where the
    // store serves it.
    options.content.enabled = true;
    options.content.folder = store.root();
    QString text;
    ASSERT_TRUE(CommandClient(options)
                    .UploadTemplate(address, templatePath, &progress, false, 100, &text)
                    .succeeded())
        << text.toStdString();
    // One file was fetched by the agent, and no clip bytes went from the console through the
    // broker.
    EXPECT_EQ(progress.tally.fetched, 1);
    EXPECT_EQ(progress.tally.consoleBytes, 0);
    EXPECT_EQ(agent.repoFile(QStringLiteral("clip.bin")), clip);
    EXPECT_TRUE(agent.repoHas(QStringLiteral("hall.mb")));
}

TEST_F(BrokerRoad, StoppedAgentIsOffLineAndOtherTerminalsCannotListenIn)
{
    test::LoopbackAgent agent;
    // Held by pointer so the agent can be taken off in the middle of the test by reset.
    auto server = std::make_unique<BrokerServer>(agent.context(), account(QStringLiteral("hall")),
                                                 ServerLimits{});
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    const CommandClient desk = console(account(QStringLiteral("desk")));
    ASSERT_TRUE(hello(desk, QStringLiteral("mqtt:hall")).succeeded());

    // Another terminal's account reaches nothing of hall's: the ACL keeps
    // hall's status and replies from it, and its requests from hall.
    agent.writeRepoFile(QStringLiteral("keep.bin"), "kept");
    // lobby's account is used as a console here, against hall's topics.
    const CommandClient lobby = console(account(QStringLiteral("lobby")));
    // hall's word is hidden from it, so the link is tried: the broker cuts
    // off an account that writes where it may not.
    EXPECT_FALSE(lobby.HelloTerm(QStringLiteral("mqtt:hall")).succeeded());
    // The delete is refused too, and keep.bin stays in place.
    EXPECT_FALSE(
        lobby.DeleteTermFile(QStringLiteral("mqtt:hall"), QStringLiteral("keep.bin")).succeeded());
    EXPECT_TRUE(agent.repoHas(QStringLiteral("keep.bin")));

    // Destroying the server takes hall off the broker.
    server.reset();
    const CommandResult off = desk.HelloTerm(QStringLiteral("mqtt:hall"));
    EXPECT_EQ(off.status, CommandStatus::NotAnswered);
    EXPECT_TRUE(off.error.isEmpty()) << "off line is no error: " << off.error.toStdString();
    // A terminal no agent has ever served is reported the same way: NotAnswered.
    EXPECT_EQ(desk.HelloTerm(QStringLiteral("mqtt:nobody")).status, CommandStatus::NotAnswered);
}

// Waits until the broker keeps `word` as the status of `terminal`; clears it
// then when `clear` is set: a console that subscribes later hears none, as
// from a broker that gives retained messages only to exact subscriptions.
void awaitStatusWord(const BrokerSettings& console, const QString& terminal,
                     const QByteArray& word, bool clear)
{
    // A separate client of its own, so the console under test has not heard anything before this
    // ends.
    MqttClient client(console);
    QString error;
    ASSERT_TRUE(client.start(QStringLiteral("test-clearer"), std::nullopt, false, &error))
        << error.toStdString();
    const QString topic = console.statusTopic(terminal);
    int cleared = -1;
    const QDeadlineTimer deadline(30000);
    // Subscribes on every Connected event, so a reconnect subscribes again. Gives up after 30 s
    // and fails the test.
    while (client.waitForEvents(deadline)) {
        for (const MqttClient::Event& e : client.takeEvents()) {
            if (e.kind == MqttClient::Event::Kind::Connected) {
                int id = 0;
                ASSERT_TRUE(client.subscribe(topic, &id));
            } else if (e.kind == MqttClient::Event::Kind::Message && e.topic == topic &&
                       e.payload == word && cleared < 0) {
                if (!clear) {
                    client.stop();
                    return;
                }
                // A retained publish with an empty payload removes the broker's retained message
                // for the topic, as MQTT defines. The id is kept so the matching Published event
                // can be recognised.
                ASSERT_TRUE(client.publish(topic, QByteArray(), true, &cleared));
            } else if (e.kind == MqttClient::Event::Kind::Published && e.id == cleared) {
                // Stops only after the broker acknowledged the clear, so later subscribers are
                // sure not to get the old word.
                client.stop();
                return;
            }
        }
    }
    FAIL() << "no " << word.toStdString() << " for " << terminal.toStdString();
}

// Only the agent's last will says a terminal is off line: one whose word the
// console never heard is tried, and one nobody serves fails within the
// reply time-out.
TEST_F(BrokerRoad, ATerminalWhoseWordWasNeverHeardIsTriedAndOnlyItsWillIsOffLine)
{
    test::LoopbackAgent agent;
    auto server = std::make_unique<BrokerServer>(agent.context(), account(QStringLiteral("hall")),
                                                 ServerLimits{});
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    // After this, the broker holds no word for hall that a console could hear.
    awaitStatusWord(account(QStringLiteral("desk")), QStringLiteral("hall"), "STB", true);

    const CommandClient desk = console(account(QStringLiteral("desk")));
    // The link is tried without a word, and hall answers.
    CommandResult result = desk.HelloTerm(QStringLiteral("mqtt:hall"));
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_EQ(result.reply, QStringLiteral("STB"));
    agent.writeRepoFile(QStringLiteral("seen.bin"), "seen");
    QStringList listing;
    EXPECT_TRUE(desk.GetFileList(QStringLiteral("mqtt:hall"), listing).succeeded());
    EXPECT_TRUE(listing.join(u'\n').contains(QStringLiteral("seen.bin")));

    QElapsedTimer took;
    took.start();
    // Nobody serves lobby, so the try ends with the 5 s reply time-out; the check allows 30 s.
    result = desk.HelloTerm(QStringLiteral("mqtt:lobby"));
    EXPECT_EQ(result.status, CommandStatus::NotAnswered);
    EXPECT_LT(took.elapsed(), 30000) << "bounded by the reply time-out";

    // The agent goes, leaving "OFF": a console that hears it refuses the
    // link without trying it (a try would last the long reply time-out).
    server.reset();
    // Waits for the OFF word that the agent's will leaves on the broker once the server is gone.
    awaitStatusWord(account(QStringLiteral("desk")), QStringLiteral("hall"), "OFF", false);
    ClientOptions patient;
    patient.broker = account(QStringLiteral("desk"));
    patient.broker.keepAliveSeconds += 1; // a session of its own, that hears the word
    // A try would last 120 s, so finishing under 60 s shows the OFF word alone turned the link
    // down.
    patient.replyTimeoutMs = 120000;
    took.start();
    result = CommandClient(patient).HelloTerm(QStringLiteral("mqtt:hall"));
    EXPECT_EQ(result.status, CommandStatus::NotAnswered);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_LT(took.elapsed(), 60000);
}

// The agent and the console given two brokers (a cluster's nodes): both use
// the first; when it goes, the agent comes back on the other by its list and
// the console's next commands reach it there. The console's list starts with
// an address that takes connections and never answers: a command given up
// meanwhile leaves the session to go on to the next.
TEST_F(BrokerRoad, AgentAndConsoleGoOverToTheNextBrokerOfTheirList)
{
    test::MosquittoBroker second;
    QString error;
    ASSERT_TRUE(second.setUpBeside(m_broker, &error)) << error.toStdString();
    // Both brokers in one comma-separated list, the first tried first.
    const QString both = url() + u',' + second.url();
    BrokerSettings hall = account(QStringLiteral("hall"));
    hall.url = both;
    // Accepts TCP connections on localhost but never answers. It is put first on the console's
    // list.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    BrokerSettings desk = account(QStringLiteral("desk"));
    desk.url = QStringLiteral("mqtts://127.0.0.1:%1,").arg(silent.serverPort()) + both;

    test::LoopbackAgent agent;
    BrokerServer server(agent.context(), hall, ServerLimits{});
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // Commands given up before the silent address is: they leave the
    // session to go on to the next.
    ClientOptions impatient = console(desk).options();
    // Half an attempt's length, so each command gives up while the session is still waiting on the
    // silent address.
    impatient.replyTimeoutMs = MqttClient::AttemptSeconds * 1000 / 2;
    const CommandClient client(impatient);
    CommandResult result = client.HelloTerm(QStringLiteral("mqtt:hall"));
    // Retries up to 100 times at 200 ms while the session moves past the silent address.
    for (int i = 0; i < 100 && !result.succeeded(); ++i) {
        QThread::msleep(200);
        result = client.HelloTerm(QStringLiteral("mqtt:hall"));
    }
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    // hall's account does not show up in the second broker's log while the first broker is up.
    EXPECT_FALSE(second.log().contains(QStringLiteral("u'hall'")));

    // Stopping the first broker makes both the agent and the console move on down their lists.
    m_broker.stop();
    for (int i = 0; i < 100 && !(result = client.HelloTerm(QStringLiteral("mqtt:hall"))).succeeded();
         ++i)
        QThread::msleep(200);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_TRUE(second.log().contains(QStringLiteral("u'hall'")));
    EXPECT_TRUE(second.log().contains(QStringLiteral("u'desk'")));
    // Written after the move, so seeing it in the listing shows commands now reach the agent
    // through the second broker.
    agent.writeRepoFile(QStringLiteral("moved.bin"), "moved");
    QStringList listing;
    EXPECT_TRUE(client.GetFileList(QStringLiteral("mqtt:hall"), listing).succeeded());
    EXPECT_TRUE(listing.join(u'\n').contains(QStringLiteral("moved.bin")));
}

TEST_F(BrokerRoad, AccountsCertificatesAndUrlsThatCannotBeUsedSayWhy)
{
    QTemporaryDir local;
    const QString wrong = local.filePath(QStringLiteral("wrong"));
    writePrivate(wrong, "not-the-password\n");
    const QString otherCa = local.filePath(QStringLiteral("other.crt"));
    QProcess openssl;
    // Makes a self-signed certificate and an unencrypted key that the broker does not trust.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=other"),
                   QStringLiteral("-keyout"), local.filePath(QStringLiteral("other.key")),
                   QStringLiteral("-out"), otherCa});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    const QString openKey = local.filePath(QStringLiteral("other.key"));
    // Mode 0644 lets group and others read the key, and the error is expected to name the file.
    ASSERT_EQ(::chmod(QFile::encodeName(openKey).constData(), 0644), 0);

    struct Case {
        const char* name;
        std::function<void(BrokerSettings&)> change;
        const char* says; // a part of the reason, lower case
    };
    // Nothing is expected to listen on this port.
    const quint16 nobody = freePort();
    const Case cases[] = {
        {"wrong password", [&](BrokerSettings& s) { s.passwordFile = wrong; }, "refused"},
        {"untrusted certificate", [&](BrokerSettings& s) { s.caFile = otherCa; }, "certificate"},
        {"unreachable broker",
         [&](BrokerSettings& s) { s.url = QStringLiteral("mqtts://127.0.0.1:%1").arg(nobody); },
         ""},
        {"plain url", [](BrokerSettings& s) { s.url = QStringLiteral("mqtt://127.0.0.1:1883"); },
         "allowplain"},
        {"private key others may read",
         [&](BrokerSettings& s) {
             s.certFile = otherCa;
             s.keyFile = openKey;
         },
         "other.key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The console.
        BrokerSettings desk = account(QStringLiteral("desk"));
        // The same change is made to the console here and to the agent below.
        c.change(desk);
        const CommandResult result = console(desk).HelloTerm(QStringLiteral("mqtt:hall"));
        EXPECT_EQ(result.status, CommandStatus::NotAnswered);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.error.toLower().contains(QString::fromLatin1(c.says)))
            << result.error.toStdString();

        // The agent: refused at start, or a line on its report, and never a
        // word of the password.
        test::LoopbackAgent agent;
        BrokerSettings hall = account(QStringLiteral("hall"));
        c.change(hall);
        BrokerServer server(agent.context(), hall, ServerLimits{});
        std::mutex mutex;
        QStringList lines;
        // Reports are collected under a mutex, because the test thread reads the list while
        // reports come in.
        server.setReport([&](const QString& line) {
            std::lock_guard lock(mutex);
            lines << line;
        });
        QString error;
        // The agent may turn the settings down at start through error, or start and then put the
        // reason on its report.
        if (server.start(&error)) {
            // Waits up to 10 s for the first report line.
            for (int i = 0; i < 100; ++i) {
                {
                    std::lock_guard lock(mutex);
                    if (!lines.isEmpty())
                        break;
                }
                QThread::msleep(100);
            }
            server.stop();
            std::lock_guard lock(mutex);
            ASSERT_FALSE(lines.isEmpty());
            error = lines.first();
            EXPECT_EQ(lines.size(), 1) << "the same reason at most once a minute";
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.toLower().contains(QString::fromLatin1(c.says))) << error.toStdString();
        // However it fails, the reason never contains the wrong password's text.
        EXPECT_FALSE(error.contains(QStringLiteral("not-the-password")));
    }
}

} // namespace

// A default client cannot wake a terminal reached through the broker. The status is FileError, and
// the message names the local network.
TEST(BrokerTerminal, WakeOnLanSaysItNeedsTheSameLan)
{
    const CommandResult result = CommandClient().WakeTerm(QStringLiteral("mqtt:hall"),
                                                          MacAddress::fromDigits(u"001122334455"));
    EXPECT_EQ(result.status, CommandStatus::FileError);
    EXPECT_TRUE(result.error.contains(QStringLiteral("局域网"))) << result.error.toStdString();
}

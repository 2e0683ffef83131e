// The content store on the console's side: files put into a folder or by
// PUT to a real nginx over TLS, each content once however many workers ask,
// and template uploads that go through the store where the terminal
// fetches and directly where it does not.

#include "bench/store/nginxstore.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/storepublisher.h"
#include "core/digestcache.h"
#include "core/textcodec.h"
#include "core/wirefetch.h"
#include "tests/terminals/fetchrelay.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

namespace quorvel::test
{
namespace
{

// Tests the console's content store. StorePublisher stores each content under sha256/<hex digest>,
// either in a folder or by PUT to a live nginx over TLS. StorePublisher::checkSettings decides
// which store settings are usable. CommandRound template uploads send each file through the store
// or directly, depending on how the terminal answers. digestOf makes the size-and-SHA-256 pair
// that a publish is checked against, and storeEntries lists what the store holds. StorePutTest
// wraps a running NginxStore and reads its request log. StoreUploadTest writes a GB18030 template
// naming two media files and builds rounds whose task is UploadTemplate; one test puts a
// FetchRelay in front of an agent to script its fetch replies.
FileDigest digestOf(const QByteArray& bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

QStringList storeEntries(const QString& root)
{
    // Hidden files are listed too, so a dot-named temporary left behind would show up. Entries are
    // sorted by name, which is why callers sort their expected list before comparing.
    return QDir(root + u"/sha256"_qs).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Eight threads publish the same two contents at once. Publication is judged by content, so
// exactly two writes must happen in total, however many workers ask.
TEST(StorePublisherFolder, ParallelWorkersPutEachContentOnceUnderItsDigest)
{
    QTemporaryDir dir;
    const QByteArray clipBytes = patternBytes(3 << 20);
    // Takes 4993 bytes starting seven bytes into the pattern, so the logo is not a prefix of the
    // clip's bytes.
    const QByteArray logoBytes = patternBytes(5000).mid(7);
    const QString clip = writeFile(dir.filePath(u"media/clip.avi"_qs), clipBytes);
    const QString logo = writeFile(dir.filePath(u"media/logo.jpg"_qs), logoBytes);
    const QString root = dir.filePath(u"store"_qs);
    QDir().mkpath(root);
    ContentStoreSettings settings;
    settings.enabled = true;
    settings.folder = root;
    // An empty string means the settings are usable; any text is the reason they are not.
    ASSERT_EQ(StorePublisher::checkSettings(settings), QString());

    StorePublisher publisher(settings, 10000);
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            for (const auto& [path, bytes] :
                 {std::pair{clip, clipBytes}, std::pair{logo, logoBytes}}) {
                const StorePublisher::Outcome outcome = publisher.publish(
                    i % 2 ? path : QFileInfo(path).absoluteFilePath(), digestOf(bytes));
                written += outcome.written;
                failed += !outcome.ok;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(written, 2);
    // Bytes are counted only for contents actually written. Here that is 3145728 + 4993, not eight
    // times that.
    EXPECT_EQ(publisher.bytesWritten(), clipBytes.size() + logoBytes.size());
    const QString clipName = QString::fromLatin1(digestOf(clipBytes).sha256);
    const QString logoName = QString::fromLatin1(digestOf(logoBytes).sha256);
    // Only the final names: no temporary file is left.
    QStringList expected{clipName, logoName};
    expected.sort();
    EXPECT_EQ(storeEntries(root), expected);
    EXPECT_EQ(readFile(root + u"/sha256/"_qs + clipName), clipBytes);
    // Stored files must be readable by others, presumably so a server or another account can serve
    // them; only the ReadOther bit is checked.
    EXPECT_EQ(QFileInfo(root + u"/sha256/"_qs + clipName).permissions() & QFile::ReadOther,
              QFile::ReadOther);

    // Another round finds it there and writes nothing; a leftover of
    // another size under the name is replaced.
    StorePublisher next(settings, 10000);
    const StorePublisher::Outcome again = next.publish(clip, digestOf(clipBytes));
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.written);
    // A 3-byte leftover under the logo's name differs in size from the 4993-byte digest. The
    // second publisher therefore rewrites it instead of taking it as present.
    writeFile(root + u"/sha256/"_qs + logoName, "cut");
    EXPECT_TRUE(next.publish(logo, digestOf(logoBytes)).written);
    EXPECT_EQ(readFile(root + u"/sha256/"_qs + logoName), logoBytes);
}

// The digest describes bytes whose first byte differs from the file on disk. The copy must be
// refused after reading, and no file may remain under that name.
TEST(StorePublisherFolder, AFileThatIsNotItsDigestLeavesNothingUnderTheName)
{
    QTemporaryDir dir;
    const QString clip = writeFile(dir.filePath(u"clip.avi"_qs), patternBytes(100000));
    ContentStoreSettings settings;
    settings.enabled = true;
    settings.folder = dir.filePath(u"store"_qs);
    QDir().mkpath(settings.folder);
    // The file changed after its digest was taken.
    const FileDigest stale = digestOf(patternBytes(100000).replace(0, 1, "x"));
    StorePublisher publisher(settings, 10000);
    const StorePublisher::Outcome outcome = publisher.publish(clip, stale);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(storeEntries(settings.folder), QStringList());
    // A failed publish counts no bytes, even though the file was read.
    EXPECT_EQ(publisher.bytesWritten(), 0);
}

// Each case sets one mix of folder, PUT URL and account file. It is usable exactly when
// checkSettings returns an empty string.
TEST(StorePublisherSettings, OnlyUsableStoresAreTaken)
{
    QTemporaryDir dir;
    // The same credential line is written twice. Only the permissions differ: this one is readable
    // by others, which the settings check refuses.
    const QString open = writeFile(dir.filePath(u"open-account"_qs), "console:secret\n");
    QFile(open).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString closed = writeFile(dir.filePath(u"account"_qs), "console:secret\n");
    QFile(closed).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        const char* what;
        QString folder;
        QString putUrl;
        QString account;
        bool usable;
    };
    // The rules kept are: exactly one of folder or PUT URL; the folder must exist; the account
    // file must be closed to others. Plain http is accepted only on loopback, and other schemes
    // are refused.
    const QList<Case> cases{
        {"folder", dir.path(), {}, {}, true},
        {"missing folder", dir.filePath(u"none"_qs), {}, {}, false},
        {"both", dir.path(), u"https://store.example/store/"_qs, {}, false},
        {"neither", {}, {}, {}, false},
        {"https with account", {}, u"https://store.example/store/"_qs, closed, true},
        {"account others may read", {}, u"https://store.example/store/"_qs, open, false},
        {"plain http far away", {}, u"http://192.0.2.7/store/"_qs, {}, false},
        {"plain http on loopback", {}, u"http://127.0.0.1:8080/store/"_qs, {}, true},
        {"another scheme", {}, u"ftp://127.0.0.1/store/"_qs, {}, false},
    };
    for (const Case& c : cases) {
        ContentStoreSettings settings;
        settings.enabled = true;
        settings.folder = c.folder;
        settings.putUrl = c.putUrl;
        settings.accountFile = c.account;
        EXPECT_EQ(StorePublisher::checkSettings(settings).isEmpty(), c.usable) << c.what;
    }
}

// Each test gets its own NginxStore. SetUp stops the test at once if the store reports an error
// starting up.
class StorePutTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_store.error(), QString()); }
    // Builds PUT settings from the running store, with its URL, CA file and account file all set.
    // Cases then blank out single fields.
    ContentStoreSettings settings() const
    {
        ContentStoreSettings s;
        s.enabled = true;
        s.putUrl = m_store.url();
        s.caFile = m_store.caFile();
        s.accountFile = m_store.accountFile();
        return s;
    }
    // nginx writes a request's log line once it has answered: waited for.
    bool logged(const QByteArray& method, int wanted) const
    {
        const QDeadlineTimer deadline(10000);
        while (count(method) < wanted && !deadline.hasExpired())
            QThread::msleep(10);
        // Compares for equality, so more log lines than wanted also fails, not only too few.
        return count(method) == wanted;
    }
    int count(const QByteArray& method) const
    {
        int n = 0;
        for (const QByteArray& line : m_store.requests())
            n += line.startsWith(method + ' ');
        return n;
    }

    bench::NginxStore m_store;
    QTemporaryDir m_dir;
};

// The first publisher puts a 2 MiB file and the second finds it already there. Two HEADs with one
// PUT show that every publisher asks before putting.
TEST_F(StorePutTest, PutsOverTlsOnceAndAsksBeforePuttingAgain)
{
    const QByteArray bytes = patternBytes(2 << 20);
    const QString clip = writeFile(m_dir.filePath(u"clip.avi"_qs), bytes);
    const FileDigest digest = digestOf(bytes);
    ASSERT_EQ(StorePublisher::checkSettings(settings()), QString());
    {
        StorePublisher publisher(settings(), 10000);
        const StorePublisher::Outcome outcome = publisher.publish(clip, digest);
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.written);
        EXPECT_EQ(publisher.bytesWritten(), bytes.size());
    }
    // nginx stores the PUT body under sha256/<hex> in its root, the same layout as the folder
    // store.
    EXPECT_EQ(readFile(m_store.root() + u"/sha256/"_qs + QString::fromLatin1(digest.sha256)),
              bytes);
    EXPECT_TRUE(logged("PUT", 1));

    StorePublisher next(settings(), 10000);
    const StorePublisher::Outcome again = next.publish(clip, digest);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.written);
    EXPECT_TRUE(logged("HEAD", 2));
    // The second publisher's HEAD found the content, so the PUT count stays at the first one.
    EXPECT_EQ(count("PUT"), 1);
}

// Each case breaks one part of trust or login. Every publish must fail with a message, and the
// store root must stay empty afterwards.
TEST_F(StorePutTest, AStoreThatCannotBeTrustedOrRefusesTheAccountTakesNothing)
{
    const QByteArray bytes = patternBytes(50000);
    const QString clip = writeFile(m_dir.filePath(u"clip.avi"_qs), bytes);
    const QString wrong = writeFile(m_dir.filePath(u"wrong"_qs), "console:not-the-password\n");
    QFile(wrong).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        const char* what;
        QString caFile;
        QString accountFile;
    };
    // Without a CA file the store's certificate is not checked against the store's own CA, and the
    // connection is refused.
    const QList<Case> cases{
        {"certificate not checked against the store's CA", {}, m_store.accountFile()},
        {"wrong password", m_store.caFile(), wrong},
        {"no account", m_store.caFile(), {}},
    };
    for (const Case& c : cases) {
        ContentStoreSettings s = settings();
        s.caFile = c.caFile;
        s.accountFile = c.accountFile;
        StorePublisher publisher(s, 10000);
        const StorePublisher::Outcome outcome = publisher.publish(clip, digestOf(bytes));
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_FALSE(outcome.error.isEmpty()) << c.what;
        // The secret never shows in what the operator reads.
        EXPECT_FALSE(outcome.error.contains(u"store-secret"_qs)) << c.what;
    }
    EXPECT_EQ(storeEntries(m_store.root()), QStringList());
}

// A template upload to a round of terminals, the store set.
class StoreUploadTest : public ::testing::Test
{
protected:
    // The template is GB18030 text with one window whose two sources are the clip and logo paths
    // after an [F] mark. UploadTemplate resolves those paths into the files it sends.
    void SetUp() override
    {
        m_clip = writeFile(m_dir.filePath(u"media/clip.avi"_qs), patternBytes(m_clipSize));
        m_logo = writeFile(m_dir.filePath(u"media/logo.jpg"_qs), patternBytes(9000));
        m_template =
            writeFile(m_dir.filePath(u"models/大厅.mb"_qs),
                      toGb18030(u"[Windows]\r\nWindows Number=1\r\n[Window_0]\r\nMode=2\r\n"
                                "Source_0=[F]%1\r\nSource_1=[F]%2\r\n"_qs.arg(m_clip, m_logo)));
        m_root = m_dir.filePath(u"store"_qs);
        QDir().mkpath(m_root);
    }
    // Every round uses the folder store under m_root. The task runs UploadTemplate for the row's
    // address and copies its progress text into the row, where the tests read it.
    std::unique_ptr<CommandRound> round(const QList<LoopbackAgent*>& agents)
    {
        ClientOptions options;
        options.content.enabled = true;
        options.content.folder = m_root;
        auto made = std::make_unique<CommandRound>(
            options, 4,
            [this](const CommandClient& client, const CommandRound::Row& row,
                   CommandRound::Task& task) {
                QString text;
                const CommandResult result =
                    client.UploadTemplate(row.address, m_template, &task, false, 100, &text);
                task.setText(text);
                return result;
            });
        // Each terminal is named by its port and reached at loopback on that port.
        for (LoopbackAgent* agent : agents)
            made->addTerminal(QString::number(agent->port()),
                              u"127.0.0.1:%1"_qs.arg(agent->port()));
        return made;
    }

    QTemporaryDir m_dir;
    const qsizetype m_clipSize = 1 << 20;
    QString m_clip;
    QString m_logo;
    QString m_template;
    QString m_root;
};

// Plain LoopbackAgents have no store, so every file goes to them directly. The store is still
// filled, once per content.
TEST_F(StoreUploadTest, TerminalsThatDoNotFetchGetTheFilesDirectlyAndTheStoreGetsThemOnce)
{
    LoopbackAgent first;
    LoopbackAgent second;
    LoopbackAgent third;
    // The third agent already holds an identical logo, so its row reports one file sent and one
    // skipped.
    third.writeRepoFile(u"logo.jpg"_qs, patternBytes(9000));
    std::unique_ptr<CommandRound> upload = round({&first, &second, &third});
    upload->start();
    ASSERT_TRUE(upload->waitForFinished(120000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(upload->row(i).state, CommandRound::State::Done)
            << upload->row(i).text.toStdString();
    for (LoopbackAgent* agent : {&first, &second, &third}) {
        EXPECT_EQ(agent->repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));
        EXPECT_EQ(agent->repoFile(u"logo.jpg"_qs), patternBytes(9000));
    }
    EXPECT_EQ(upload->row(0).text, u"成功（发送 2）"_qs);
    EXPECT_EQ(upload->row(2).text, u"成功（发送 1，跳过 1）"_qs);
    // Each content once in the store, though three terminals took it.
    EXPECT_EQ(storeEntries(m_root).size(), 2);
    const CommandRound::Totals totals = upload->totals();
    // 3 × 1048576 for the clip plus 2 × 9000 for the logo, since the third agent skipped its logo.
    EXPECT_EQ(totals.consoleBytes, 3 * m_clipSize + 2 * 9000);
    EXPECT_EQ(totals.storeBytes, 0);
    EXPECT_TRUE(CommandRound::totalsText(totals).contains(u"从内容库 0.0 MiB"_qs))
        << CommandRound::totalsText(totals).toStdString();
}

// What the terminal does with the fetch list decides which way each file
// goes: an agent from before the store (no reply to "FCH"), one without a
// store of its own ("FCF"), and one that fetches one file and fails the
// other, which then goes directly.
TEST_F(StoreUploadTest, FilesTheTerminalDoesNotFetchGoDirectly)
{
    // Older sends no reply to FCH, and NoStore answers FCF. FetchesClipOnly fetches the clip on
    // the second poll and always fails the logo. Stalls keeps the clip half-fetched on every poll.
    enum class Agent { Older, NoStore, FetchesClipOnly, Stalls };
    struct Case {
        const char* what;
        Agent agent;
        QString text;
        int directFiles;
    };
    const QList<Case> cases{
        {"older agent", Agent::Older, u"成功（发送 2）"_qs, 2},
        {"agent without a store", Agent::NoStore, u"成功（发送 2）"_qs, 2},
        {"one fetched, one failed", Agent::FetchesClipOnly, u"成功（发送 1，内容库 1）"_qs, 1},
        {"a fetch that stops moving", Agent::Stalls, u"成功（发送 2）"_qs, 2},
    };
    for (const Case& c : cases) {
        LoopbackAgent agent;
        int asked = 0;
        QList<wire::FetchEntry> listed;
        // The relay sees each request word with its lines and returns the reply to send. An empty
        // reply means no answer at all.
        FetchRelay relay(agent.port(), [&](const QByteArray& request,
                                           const QList<QByteArray>& lines) {
            if (c.agent == Agent::Older)
                return QByteArray();
            if (c.agent == Agent::NoStore)
                return QByteArrayLiteral("FCF,\"no store\"\r\n");
            QList<wire::FetchStatusLine> states;
            // FCH carries the fetch list. Entries are remembered from it and each is reported
            // Queued; every later request is taken as a status poll.
            if (request == "FCH") {
                for (const QByteArray& line : lines)
                    if (const auto entry = wire::parseFetchEntry(line))
                        listed << *entry;
                for (const wire::FetchEntry& entry : std::as_const(listed))
                    states << wire::FetchStatusLine{
                        entry.name, wire::FetchState::Queued, 0, entry.size, {}};
            } else {
                ++asked;
                for (const wire::FetchEntry& entry : std::as_const(listed)) {
                    if (entry.name == u"logo.jpg"_qs) {
                        states << wire::FetchStatusLine{entry.name, wire::FetchState::Failed, 0,
                                                        entry.size, u"HTTP 404"_qs};
                    } else if (asked == 1 || c.agent == Agent::Stalls) {
                        states << wire::FetchStatusLine{
                            entry.name, wire::FetchState::Fetching, entry.size / 2, entry.size, {}};
                    } else {
                        // Fetched: the store's bytes under the file's name.
                        agent.writeRepoFile(
                            entry.name,
                            readFile(m_root + u"/sha256/"_qs + QString::fromLatin1(entry.sha256)));
                        states << wire::FetchStatusLine{
                            entry.name, wire::FetchState::Done, entry.size, entry.size, {}};
                    }
                }
            }
            // A fetch status reply is an FCL line, one formatted status line per file, then a lone
            // dot.
            QByteArray reply = "FCL\r\n";
            for (const wire::FetchStatusLine& state : std::as_const(states))
                reply += wire::formatFetchStatusLine(state) + "\r\n";
            return reply + ".\r\n";
        });
        ClientOptions options;
        options.content.enabled = true;
        options.content.folder = m_root;
        // How long a fetch may stand still before its file goes directly.
        options.totalReplyMs = 3000;
        CommandRound upload(options, 1,
                            [this](const CommandClient& client, const CommandRound::Row& row,
                                   CommandRound::Task& task) {
                                QString text;
                                const CommandResult result = client.UploadTemplate(
                                    row.address, m_template, &task, false, 100, &text);
                                task.setText(text);
                                return result;
                            });
        // The round talks to the relay's port, so every exchange passes through the scripted fetch
        // replies before reaching the agent.
        upload.addTerminal(u"A"_qs, u"127.0.0.1:%1"_qs.arg(relay.port()));
        upload.start();
        ASSERT_TRUE(upload.waitForFinished(120000)) << c.what;
        EXPECT_EQ(upload.row(0).text, c.text) << c.what;
        EXPECT_EQ(agent.repoFile(u"clip.avi"_qs), patternBytes(m_clipSize)) << c.what;
        EXPECT_EQ(agent.repoFile(u"logo.jpg"_qs), patternBytes(9000)) << c.what;
        EXPECT_TRUE(agent.repoHas(u"大厅.mb"_qs)) << c.what;
        // The relay looks no further than the first file's bytes: what went
        // directly is told by the bytes below.
        EXPECT_EQ(relay.words().count("FCH"), 1) << c.what;
        const CommandRound::Totals totals = upload.totals();
        // Only the fetched clip counts as store bytes (1048576). The failed logo's 9000 bytes go
        // from the console. In all other cases both files, 1057576 bytes, go directly.
        EXPECT_EQ(totals.storeBytes, c.directFiles == 1 ? m_clipSize : 0) << c.what;
        EXPECT_EQ(totals.consoleBytes, c.directFiles == 1 ? 9000 : m_clipSize + 9000) << c.what;
        // The bar ends full, the half-fetched bytes not counted twice.
        EXPECT_EQ(upload.row(0).sent, m_clipSize + 9000) << c.what;
    }
}

// The whole road with real agents: the console puts each file once into
// nginx by PUT over TLS; agents with a store fetch them from there; an agent
// without one, and one from before the store, get them directly.
TEST_F(StoreUploadTest, AgentsFetchFromTheStoreAndTheOthersGetTheFilesDirectly)
{
    // One live nginx serves both ways: the console puts into it, and the two agents given its URL
    // and CA fetch from it. Fetching allows one retry and a 30-second stall.
    bench::NginxStore store;
    ASSERT_EQ(store.error(), QString());
    ContentSettings fetching;
    fetching.url = store.url();
    fetching.caFile = store.caFile();
    fetching.retries = 1;
    fetching.stallSeconds = 30;
    LoopbackAgent first;
    LoopbackAgent second;
    first.useStore(fetching);
    second.useStore(fetching);
    LoopbackAgent withoutStore;
    LoopbackAgent older;
    // This relay never answers FCH, so the agent behind it acts as one from before the store.
    FetchRelay beforeTheStore(
        older.port(), [](const QByteArray&, const QList<QByteArray>&) { return QByteArray(); });

    ClientOptions options;
    options.content.enabled = true;
    options.content.putUrl = store.url();
    options.content.caFile = store.caFile();
    options.content.accountFile = store.accountFile();
    CommandRound upload(options, 4,
                        [this](const CommandClient& client, const CommandRound::Row& row,
                               CommandRound::Task& task) {
                            QString text;
                            const CommandResult result = client.UploadTemplate(
                                row.address, m_template, &task, false, 100, &text);
                            task.setText(text);
                            return result;
                        });
    // Rows keep the order terminals are added in, and the expected texts below follow that order.
    for (quint16 port : {first.port(), second.port(), withoutStore.port(), beforeTheStore.port()})
        upload.addTerminal(QString::number(port), u"127.0.0.1:%1"_qs.arg(port));
    upload.start();
    ASSERT_TRUE(upload.waitForFinished(180000));

    const QStringList expected{u"成功（内容库 2）"_qs, u"成功（内容库 2）"_qs, u"成功（发送 2）"_qs,
                               u"成功（发送 2）"_qs};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(upload.row(i).text, expected[i]) << i;
    for (LoopbackAgent* agent : {&first, &second, &withoutStore, &older}) {
        EXPECT_EQ(agent->repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));
        EXPECT_EQ(agent->repoFile(u"logo.jpg"_qs), patternBytes(9000));
        EXPECT_TRUE(agent->repoHas(u"大厅.mb"_qs));
    }
    // Each content went up to the store once.
    int puts = 0;
    for (const QByteArray& line : store.requests())
        puts += line.startsWith("PUT ") && line.endsWith(" 201");
    EXPECT_EQ(puts, 2);
    const CommandRound::Totals totals = upload.totals();
    // Both store-fetching agents took 1057576 bytes each from the store. The two direct agents
    // took the same amount from the console, 2115152 bytes each way.
    EXPECT_EQ(totals.storeBytes, 2 * (m_clipSize + 9000));
    EXPECT_EQ(totals.consoleBytes, 2 * (m_clipSize + 9000));
}

} // namespace
} // namespace quorvel::test

// Downloads from a content store: the agent's server with a real nginx of
// the test's own, over TLS.

#include "agent/contentfetcher.h"
#include "agent/repository.h"
#include "core/faultrecord.h"
#include "core/wire.h"
#include "core/wirefetch.h"
#include "tests/agent/agentfixture.h"
#include "tests/agent/storeserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

namespace quorvel::test {
namespace {

using wire::FetchState;
using wire::FetchStatusLine;

// Makes repeatable test content: each byte is (i*131 + seed + i/509) mod 251, so it is 0 to 250,
// and different seeds give different bytes and digests. For example, with seed 1, byte 0 is 1 and
// byte 1 is 132.
QByteArray bytesOf(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed + i / 509) % 251);
    return bytes;
}

// Builds one entry of a fetch list: the quoted name, the size and the digest. For example,
// entryLine("a", 1, d) gives "\"a\",1,d".
QByteArray entryLine(const QByteArray& name, qint64 size, const QByteArray& digest)
{
    return '"' + name + "\"," + QByteArray::number(size) + ',' + digest;
}

QByteArray entryLine(const QByteArray& name, const QByteArray& content)
{
    // Takes the size and digest from the content itself, so the entry matches what the store
    // serves for it.
    return entryLine(name, content.size(), StoreServer::sha256(content));
}

// Runs the agent's server from ServerFixture together with a StoreServer that is started fresh for
// each test. A ContentFetcher, built by useStore, is handed to that server.
class ContentFetch : public ServerFixture {
protected:
    void SetUp() override
    {
        // The store starts after the fixture's server; if it cannot start, the test stops with the
        // store's error.
        ServerFixture::SetUp();
        QString error;
        ASSERT_TRUE(m_store.start(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        // The server is torn down while the fetcher it was handed still exists; the fetcher is
        // destroyed after it.
        ServerFixture::TearDown();
        m_fetcher.reset();
    }

    // The store name picks a path on the test's store, which is how tests reach stores that behave
    // differently. It allows one retry and a 20-second stall limit, and tests change single fields
    // afterwards.
    ContentSettings settings(const QString& store = QStringLiteral("store")) const
    {
        ContentSettings s;
        s.url = m_store.url(store);
        s.caFile = m_store.caFile();
        s.retries = 1;
        s.stallSeconds = 20;
        return s;
    }
    void useStore(const ContentSettings& s)
    {
        // Detaching first means the server never holds the old fetcher while the assignment below
        // destroys it.
        m_server->setFetcher(nullptr);
        m_fetcher = std::make_unique<ContentFetcher>(
            s, *m_repository, [this](const QString& name, const QString& reason) {
                // Every failed download becomes a fault with the FetchFailed code, 0, the name and
                // the reason. The tests read it back as "fetchfail|0|name|reason".
                m_host.recordFault(QString::fromLatin1(FaultRecord::FetchFailed), 0, name, reason);
            });
        m_server->setFetcher(m_fetcher.get());
    }

    // The whole reply to a request of many lines: its lines up to ".", or
    // the one line of a refusal.
    QList<QByteArray> ask(const QList<QByteArray>& lines) const
    {
        std::unique_ptr<QTcpSocket> socket = connectClient();
        QByteArray bytes;
        for (const QByteArray& line : lines)
            bytes += line + "\r\n";
        send(*socket, bytes);
        QList<QByteArray> reply{readLine(*socket)};
        // Only a list reply (wire::FetchList) goes on past its first line; refusals and other
        // one-line replies come back as they are.
        if (reply.front() != wire::FetchList)
            return reply;
        // Reading stops at ".", at an empty read, or after 2000 lines, so a reply that never ends
        // cannot hang the test.
        while (reply.size() < 2000 && reply.back() != "." && !reply.back().isEmpty())
            reply << readLine(*socket);
        return reply;
    }
    QList<QByteArray> fetch(const QList<QByteArray>& entries) const
    {
        // Wraps the entries between the "FCH" request line and the "." that ends the list.
        QList<QByteArray> lines{"FCH"};
        lines << entries << ".";
        return ask(lines);
    }
    // Asks for the file's state until it is neither queued nor fetching.
    FetchStatusLine settled(const QByteArray& name) const
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // The status reply comes as a list, so its second line is the file's own status line.
            const QList<QByteArray> reply = ask({"FCS,\"" + name + '"'});
            const std::optional<FetchStatusLine> line =
                wire::parseFetchStatusLine(reply.value(1));
            // A reply that does not parse is turned into a Queued status whose name holds the
            // whole reply joined by '|'. Any expectation on it then fails and shows what came
            // back.
            if (!line)
                return {QString::fromUtf8(reply.join('|')), FetchState::Queued, 0, 0, {}};
            // Also gives up after 120 seconds and returns the last status seen, so a download that
            // never finishes fails the test instead of hanging it.
            if ((line->state != FetchState::Queued && line->state != FetchState::Fetching) ||
                timer.elapsed() > 120000)
                return *line;
            // Polls every 100 ms.
            QThread::msleep(100);
        }
    }
    QString partialPath(const QByteArray& content) const
    {
        // Uses the same name a partial upload gets: the prefix, the digest, a hyphen and the size,
        // e.g. "...-2000000" for the 2,000,000-byte clip. A file written here is therefore taken
        // up by a download of that content.
        return repoPath() + QLatin1String(Repository::PartialPrefix) +
               QString::fromLatin1(StoreServer::sha256(content)) + u'-' +
               QString::number(content.size());
    }
    int requestsFor(const QByteArray& digest) const
    {
        int n = 0;
        // Each line of the store's log names the requested path with the digest, so this counts
        // the downloads of one content.
        for (const QByteArray& line : m_store.requests())
            n += line.contains(digest) ? 1 : 0;
        return n;
    }

    StoreServer m_store;
    std::unique_ptr<ContentFetcher> m_fetcher;
};

TEST_F(ContentFetch, FetchesFilesVerifiesThemAndSkipsWhatIsHeld)
{
    useStore(settings());
    const QByteArray clip = bytesOf(3'000'000, 1);
    const QByteArray picture = bytesOf(70'000, 2);
    m_store.put(clip);
    m_store.put(picture);
    // An older file under the same name, which the download must replace.
    writeRepoFile("clip.avi", "the old clip");

    // Both entries are queued at once, each holding 0 of its size.
    EXPECT_EQ(fetch({entryLine("clip.avi", clip), entryLine("b c.jpg", picture)}),
              (QList<QByteArray>{"FCL", "\"clip.avi\",queued,0,3000000",
                                 "\"b c.jpg\",queued,0,70000", "."}));
    EXPECT_EQ(settled("clip.avi"),
              (FetchStatusLine{"clip.avi", FetchState::Done, 3'000'000, 3'000'000, {}}));
    EXPECT_EQ(settled("b c.jpg").state, FetchState::Done);
    EXPECT_EQ(readRepoFile("clip.avi"), clip);
    EXPECT_EQ(readRepoFile("b c.jpg"), picture);
    // The partial is renamed or removed once the file is stored.
    EXPECT_FALSE(QFileInfo::exists(partialPath(clip)));
    // Known by content from now on, as an upload's file is.
    EXPECT_EQ(m_repository->digests().cached(repoPath() + "clip.avi"),
              (FileDigest{clip.size(), StoreServer::sha256(clip)}));

    // Asked again: held, nothing downloaded. A file put there by hand
    // with the same bytes is found so by the download, which reads it.
    writeRepoFile("copy.avi", clip);
    // Counts the requests so far, so the next checks can show that nothing new was asked for.
    const int before = requestsFor(StoreServer::sha256(clip));
    EXPECT_EQ(fetch({entryLine("clip.avi", clip)}),
              (QList<QByteArray>{"FCL", "\"clip.avi\",present,3000000,3000000", "."}));
    fetch({entryLine("copy.avi", clip)});
    EXPECT_EQ(settled("copy.avi").state, FetchState::Present);
    // The held and the hand-placed copy were both recognised without asking the store again.
    EXPECT_EQ(requestsFor(StoreServer::sha256(clip)), before);
    EXPECT_TRUE(m_host.faults().isEmpty());
}

TEST_F(ContentFetch, ResumesFromThePartialAndStartsAgainWhenTheStoreIgnoresTheRange)
{
    const QByteArray clip = bytesOf(2'000'000, 3);
    const QByteArray digest = m_store.put(clip);
    // The same partial is offered to a store that honours ranges and to one that ignores them.
    for (const char* store : {"store", "norange"}) {
        SCOPED_TRACE(store);
        QFile::remove(repoPath() + "clip.avi");
        // What an upload cut short left.
        writeFile(partialPath(clip), clip.left(1'200'000));
        useStore(settings(QString::fromLatin1(store)));
        // The 1,200,000 bytes already held are reported at once, before any download.
        EXPECT_EQ(fetch({entryLine("clip.avi", clip)}).value(1),
                  "\"clip.avi\",queued,1200000,2000000");
        EXPECT_EQ(settled("clip.avi").state, FetchState::Done);
        EXPECT_EQ(readRepoFile("clip.avi"), clip);
        EXPECT_FALSE(QFileInfo::exists(partialPath(clip)));
        // The last log line shows the range that was asked for and the status. A 206 means the
        // store sent only the rest; a 200 means it sent the whole file, and the file still ends up
        // right, so the fetcher starts again from byte 0.
        const QByteArray asked = m_store.requests().last();
        EXPECT_EQ(asked, "/" + QByteArray(store) + "/sha256/" + digest +
                             (QByteArray(store) == "store" ? " 206 bytes=1200000-"
                                                           : " 200 bytes=1200000-"));
    }
}

TEST_F(ContentFetch, OtherBytesThanTheDigestAreRefusedAndTheOldFileKept)
{
    useStore(settings());
    const QByteArray wanted = bytesOf(500'000, 4);
    // The store serves bytes made with seed 5 under the digest of the seed-4 content, so the
    // download cannot match.
    const QByteArray digest = m_store.put(bytesOf(500'000, 5), StoreServer::sha256(wanted));
    // Longer than announced: cut off at the size, refused too.
    const QByteArray shortEntry = bytesOf(1000, 6);
    // Serves 400,000 bytes under the digest of a 1000-byte entry.
    m_store.put(bytesOf(400'000, 6), StoreServer::sha256(shortEntry));
    writeRepoFile("clip.avi", "the old clip");
    writeRepoFile("small.jpg", "the old picture");

    fetch({entryLine("clip.avi", wanted), entryLine("small.jpg", shortEntry)});
    const FetchStatusLine clip = settled("clip.avi");
    EXPECT_EQ(clip.state, FetchState::Refused);
    EXPECT_TRUE(clip.reason.contains("other bytes")) << clip.reason.toStdString();
    EXPECT_EQ(settled("small.jpg").state, FetchState::Refused);
    EXPECT_EQ(readRepoFile("clip.avi"), "the old clip");
    EXPECT_EQ(readRepoFile("small.jpg"), "the old picture");
    EXPECT_FALSE(QFileInfo::exists(partialPath(wanted)));
    EXPECT_FALSE(QFileInfo::exists(partialPath(shortEntry)));
    // Tried once more from the start, then no more.
    EXPECT_EQ(requestsFor(digest), 2);
    const QStringList faults = m_host.faults();
    // One fault is recorded per refused file.
    EXPECT_EQ(faults.size(), 2);
    EXPECT_TRUE(faults.value(0).startsWith("fetchfail|0|")) << faults.join('\n').toStdString();
}

TEST_F(ContentFetch, FailedDownloadsEndWithTheReasonInTheJournal)
{
    const QByteArray clip = bytesOf(200'000, 7);
    m_store.put(clip);
    struct Case {
        const char* store;
        bool allowPlain;
        int stallSeconds;
        const char* reason;
    };
    // Each store name makes the store fail in its own way; the reason is matched as a substring.
    const Case cases[] = {
        // A store that trickles ends after the stall limit.
        {"slow", false, 2, "download failed"},
        // A redirect to another scheme is not followed, plain http
        // included, unless plain is allowed.
        {"tofile", true, 20, "file"},
        {"toplain", false, 20, "http"},
        // A store that wants an account the terminal has none for.
        {"token", false, 20, "401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        QFile::remove(repoPath() + "clip.avi");
        ContentSettings s = settings(QString::fromLatin1(c.store));
        s.allowPlain = c.allowPlain;
        s.stallSeconds = c.stallSeconds;
        // With no retries, each case ends after its first attempt.
        s.retries = 0;
        useStore(s);
        QElapsedTimer timer;
        timer.start();
        fetch({entryLine("clip.avi", clip)});
        const FetchStatusLine status = settled("clip.avi");
        EXPECT_EQ(status.state, FetchState::Failed);
        EXPECT_TRUE(status.reason.contains(QLatin1String(c.reason)))
            << status.reason.toStdString();
        // Even the trickling store ends within 60 seconds, because its stall limit is 2 seconds.
        EXPECT_LT(timer.elapsed(), 60000);
        EXPECT_FALSE(repoHas("clip.avi"));
        ASSERT_FALSE(m_host.faults().isEmpty());
        // The fault repeats the status's reason word for word.
        EXPECT_EQ(m_host.faults().last(),
                  "fetchfail|0|clip.avi|" + status.reason);
    }
    // What came before the stall stays for the next try.
    EXPECT_GT(QFileInfo(partialPath(clip)).size(), 0);
}

TEST_F(ContentFetch, TheAccountFileMustBeTheTerminalsOwn)
{
    const QByteArray clip = bytesOf(100'000, 8);
    m_store.put(clip);
    const QString account = outsidePath() + "account";
    // A valid token, so only the file's mode decides whether it is used.
    writeFile(account, "Bearer " + StoreServer::token() + "\n");
    ContentSettings s = settings(QStringLiteral("token"));
    s.accountFile = account;
    s.retries = 0;

    ::chmod(QFile::encodeName(account).constData(), 0644);
    // Useless under mode 0644: the failure names the mode the file needs.
    useStore(s);
    fetch({entryLine("clip.avi", clip)});
    const FetchStatusLine open = settled("clip.avi");
    EXPECT_EQ(open.state, FetchState::Failed);
    EXPECT_TRUE(open.reason.contains("mode 600")) << open.reason.toStdString();
    // The reason must not repeat the token read from the file.
    EXPECT_FALSE(open.reason.contains(StoreServer::token()));

    ::chmod(QFile::encodeName(account).constData(), 0600);
    // The same name can be asked for again after a failure.
    fetch({entryLine("clip.avi", clip)});
    EXPECT_EQ(settled("clip.avi").state, FetchState::Done);
    EXPECT_EQ(readRepoFile("clip.avi"), clip);
}

TEST_F(ContentFetch, BadListsAndNamesAreRefusedBeforeAnyDownload)
{
    useStore(settings());
    const QByteArray clip = bytesOf(1000, 9);
    const QByteArray digest = m_store.put(clip);
    // 60 << 30 is 64,424,509,440 bytes, more than the free space the fixture reports.
    const QByteArray tooBig = entryLine("big.avi", 60LL << 30, digest); // 50 GiB are free

    const QList<QByteArray> reply =
        fetch({entryLine("../clip.avi", clip), entryLine("..", clip), entryLine("a/b.avi", clip),
               entryLine("Z:\\clip.avi", clip), entryLine("*.avi", clip),
               entryLine(".quorvel-digests", clip), tooBig});
    // Nine lines: the "FCL" header, the seven refused entries and ".".
    ASSERT_EQ(reply.size(), 9) << reply.join('|').toStdString();
    for (qsizetype i = 1; i < 8; ++i) {
        const std::optional<FetchStatusLine> line = wire::parseFetchStatusLine(reply[i]);
        ASSERT_TRUE(line) << reply[i].toStdString();
        EXPECT_EQ(line->state, FetchState::Refused) << reply[i].toStdString();
        EXPECT_FALSE(line->reason.isEmpty());
    }
    // reply[7] is the oversized entry, and it is refused for lack of space.
    EXPECT_TRUE(reply[7].contains("space")) << reply[7].toStdString();
    // Space for what a partial lacks is enough.
    const QByteArray partialOnly = bytesOf(4000, 10);
    // Free space is now 3000 bytes above the margin. The 2000 bytes the 4000-byte file still lacks
    // fit, but the whole file would not, so the held part counts against the space needed.
    m_disk.setFigures(DiskFigures{100LL << 30, 3000 + Repository::UploadMargin});
    writeFile(partialPath(partialOnly), partialOnly.left(2000));
    m_store.put(partialOnly);
    EXPECT_EQ(fetch({entryLine("part.avi", partialOnly)}).value(1),
              "\"part.avi\",queued,2000,4000");
    EXPECT_EQ(settled("part.avi").state, FetchState::Done);
    // Each entry refused above caused no request; only this download reached the store.
    EXPECT_TRUE(m_store.requests().size() == 1);

    // The list as a whole: a line that is no entry, a digest that is not
    // 64 hexadecimal digits, a name twice, too many lines.
    QList<QByteArray> many;
    // The loop includes MaxFetchEntries itself, so the list is one entry too long.
    for (int i = 0; i <= wire::MaxFetchEntries; ++i)
        many << entryLine("f" + QByteArray::number(i), clip);
    // Each of these lists is refused as a whole, with a single FCF line and no per-entry statuses.
    for (const QList<QByteArray>& list :
         {QList<QByteArray>{"clip.avi"}, {entryLine("clip.avi", 1000, digest.left(63))},
          {entryLine("clip.avi", 1000, digest.left(63) + 'g')},
          {entryLine("a", clip), entryLine("a", clip)}, many}) {
        const QList<QByteArray> refused = fetch(list);
        EXPECT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.value(0).startsWith("FCF,")) << refused.value(0).toStdString();
    }
    // The connection goes on after a list.
    std::unique_ptr<QTcpSocket> socket = connectClient();
    // HLO follows the refused list in the same write; its STB reply shows the connection was not
    // dropped.
    send(*socket, "FCH\r\nnonsense\r\n.\r\nHLO\r\n");
    EXPECT_TRUE(readLine(*socket).startsWith("FCF,"));
    EXPECT_EQ(readLine(*socket), "STB");
}

TEST_F(ContentFetch, ANameBeingUploadedIsBusy)
{
    useStore(settings());
    const QByteArray clip = bytesOf(10'000, 11);
    m_store.put(clip);
    // A plain upload and one by content with other bytes both hold the name while they are open.
    for (const QByteArray& header :
         {QByteArray("FIL,\"clip.avi\",10000"),
          "FUP,\"clip.avi\",10000," + StoreServer::sha256(bytesOf(10'000, 12))}) {
        SCOPED_TRACE(header.toStdString());
        std::unique_ptr<QTcpSocket> upload = connectClient();
        // Only 100 of the 10,000 announced bytes are sent, so the upload stays open.
        send(*upload, header + "\r\n" + clip.left(100));
        // Waiting for the upload's reply makes sure it has started before the fetch is asked for.
        EXPECT_FALSE(readLine(*upload).isEmpty());
        const std::optional<FetchStatusLine> busy =
            wire::parseFetchStatusLine(fetch({entryLine("clip.avi", clip)}).value(1));
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->state, FetchState::Busy);
    }
    // Once the uploads' connections have ended, the name is free.
    QElapsedTimer timer;
    timer.start();
    // The upload's socket is closed at the end of each loop pass, but the server may need a moment
    // to notice. Fetches are retried every 50 ms, for up to 20 seconds.
    while (fetch({entryLine("clip.avi", clip)}).value(1).contains(",busy,") &&
           timer.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_EQ(settled("clip.avi").state, FetchState::Done);
    EXPECT_EQ(readRepoFile("clip.avi"), clip);
}

TEST_F(ContentFetch, WithoutAStoreTheListIsRefused)
{
    // No fetcher at all, an empty Url, a plain http Url without AllowPlain.
    const QByteArray list = "FCH\r\n" + entryLine("a", "x") + "\r\n.";
    // useStore has not been called, so the server has no fetcher.
    EXPECT_TRUE(ask({list}).value(0).startsWith("FCF,"));
    ContentSettings none;
    useStore(none);
    EXPECT_TRUE(ask({list}).value(0).startsWith("FCF,"));
    // Asking for a status is refused too when there is no store.
    EXPECT_TRUE(ask({"FCS,\"a\""}).value(0).startsWith("FCF,"));
    ContentSettings plain = settings();
    // The same store, reached over plain http.
    plain.url = QStringLiteral("http://127.0.0.1:%1/store/").arg(m_store.plainPort());
    useStore(plain);
    EXPECT_TRUE(ask({list}).value(0).startsWith("FCF,"));
    plain.allowPlain = true;
    useStore(plain);
    // The content is put only now; the refusals above never reached the store.
    const QByteArray x = m_store.put("x");
    // "x" is one byte, so the entry is queued holding 0 of 1.
    EXPECT_EQ(ask({list}).value(1), "\"a\",queued,0,1");
    EXPECT_EQ(settled("a").state, FetchState::Done);
    // A name never asked for.
    EXPECT_EQ(ask({"FCS,\"b\""}).value(1), "\"b\",refused,0,0,\"not asked for\"");
}

} // namespace
} // namespace quorvel::test

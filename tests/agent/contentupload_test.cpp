// The agent's side of uploads by content: the digest question, uploads that
// go on from a partial file, and what it refuses.

#include "agent/agentsession.h"
#include "agent/partialupload.h"
#include "agent/repository.h"
#include "core/digestcache.h"
#include "core/wire.h"
#include "tests/agent/agentfixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace quorvel::test {
namespace {

using ContentServer = ServerFixture;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray bytesOf(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed + i / 509) % 251);
    return bytes;
}

QByteArray uploadLine(const QByteArray& name, qint64 size, const QByteArray& digest)
{
    return "FUP,\"" + name + "\"," + QByteArray::number(size) + ',' + digest;
}

QString partialName(const QByteArray& content)
{
    return QLatin1String(Repository::PartialPrefix) + QString::fromLatin1(sha256(content)) + u'-' +
           QString::number(content.size());
}

// The first reply line that is not the agent's "still working".
QByteArray answer(QTcpSocket& socket)
{
    for (;;) {
        const QByteArray line = ServerFixture::readLine(socket);
        if (line != wire::StillWorking)
            return line;
    }
}

TEST_F(ContentServer, DigestsOfNamedFilesAndNoneForNamesThatFindNoOneFile)
{
    const QByteArray clip = bytesOf(300000, 1);
    writeRepoFile("clip.avi", clip);
    writeRepoFile("b c.jpg", "");
    writeRepoFile(".quorvel-digests", "not a cache at all\n");
    const QList<QByteArray> reply =
        exchange({"DIG,\"clip.avi\",\"b c.jpg\",\"none.avi\",\"..\",\"*.avi\",\"sub/clip.avi\","
                  "\".quorvel-digests\""},
                 9);
    EXPECT_EQ(reply, (QList<QByteArray>{
                         "DGL", "\"clip.avi\",300000," + sha256(clip),
                         "\"b c.jpg\",0," + sha256({}), "\"none.avi\",-1,", "\"..\",-1,",
                         "\"*.avi\",-1,", "\"sub/clip.avi\",-1,", "\".quorvel-digests\",-1,", "."}));

    // Changed on the disk, same size: read anew, not taken from the cache.
    const QByteArray other = bytesOf(300000, 2);
    writeRepoFile("clip.avi", other);
    QFile file(repoPath() + "clip.avi");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(exchange({"DIG,\"clip.avi\""}, 3).value(1),
              "\"clip.avi\",300000," + sha256(other));
    // A line that is not text names nothing: refused as a whole.
    EXPECT_EQ(exchangeLine("DIG,\"\xff\xfe\""), "DGF");
}

TEST_F(ContentServer, AnUploadCutOffGoesOnFromWhatArrivedAndIsCheckedWhole)
{
    writeRepoFile("clip.avi", "old clip");
    const QByteArray clip = bytesOf(200000, 3);
    const QByteArray line = uploadLine("clip.avi", clip.size(), sha256(clip));
    {
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, line + "\r\n");
        ASSERT_EQ(answer(*socket), "FUO,0");
        send(*socket, clip.first(150000));
        socket->waitForBytesWritten(1000);
        QThread::msleep(200);
    } // the line goes down
    QElapsedTimer idle;
    idle.start();
    while (m_server->connectionCount() > 0 && idle.elapsed() < 5000)
        QThread::msleep(5);
    // What arrived is kept out of sight; the old file is still the file.
    EXPECT_EQ(readRepoFile("clip.avi"), "old clip");
    EXPECT_EQ(QFileInfo(repoPath() + partialName(clip)).size(), 150000);
    const QList<QByteArray> listing = exchange({"DIR"}, 3);
    ASSERT_EQ(listing.size(), 3);
    EXPECT_TRUE(listing[1].startsWith("\"clip.avi\",")) << listing[1].constData();
    EXPECT_EQ(listing[2], ".");
    EXPECT_EQ(exchangeLine("FEX," + partialName(clip).toLatin1()), "FEN");
    EXPECT_EQ(exchangeLine("DEL,*.*"), "DOK");
    EXPECT_TRUE(QFile::exists(repoPath() + partialName(clip)));

    // Another name, same content: it goes on from byte 150000.
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, uploadLine("intro.avi", clip.size(), sha256(clip)) + "\r\n");
    ASSERT_EQ(answer(*socket), "FUO,150000");
    send(*socket, clip.sliced(150000));
    EXPECT_EQ(answer(*socket), "FUD");
    EXPECT_EQ(readRepoFile("intro.avi"), clip);
    EXPECT_FALSE(QFile::exists(repoPath() + partialName(clip)));
    // Known from the upload: the question after it is answered from the
    // cache.
    send(*socket, "DIG,\"intro.avi\"\r\n");
    EXPECT_EQ(answer(*socket), "DGL");
    EXPECT_EQ(answer(*socket), "\"intro.avi\",200000," + sha256(clip));
}

TEST_F(ContentServer, OtherBytesThanAnnouncedAreRefusedAndTheOldFileStays)
{
    writeRepoFile("clip.avi", "old clip");
    const QByteArray meant = bytesOf(50000, 4);
    QByteArray sent = meant;
    sent[40000] = char(sent[40000] ^ 1);
    // Whole in one go, and the same after a partial that held other bytes.
    for (const qsizetype heldBefore : {qsizetype(0), qsizetype(30000)}) {
        SCOPED_TRACE(heldBefore);
        if (heldBefore > 0)
            writeRepoFile(partialName(meant), sent.first(heldBefore));
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, uploadLine("clip.avi", meant.size(), sha256(meant)) + "\r\n");
        ASSERT_EQ(answer(*socket), "FUO," + QByteArray::number(heldBefore));
        send(*socket, sent.sliced(heldBefore));
        EXPECT_EQ(answer(*socket), "FUX");
        EXPECT_EQ(readRepoFile("clip.avi"), "old clip");
        EXPECT_FALSE(QFile::exists(repoPath() + partialName(meant)));
        // The connection goes on serving.
        send(*socket, "HLO\r\n");
        EXPECT_EQ(answer(*socket), "STB");
    }
}

TEST_F(ContentServer, UploadRequestsThatCannotBeTakenAreRefusedAndChangeNothing)
{
    writeRepoFile("keep.avi", "kept");
    const QByteArray digest = sha256("12345");
    const struct {
        const char* why;
        QByteArray line;
    } cases[] = {
        {"folder above", uploadLine("..", 5, digest)},
        {"a path", uploadLine("sub/a.avi", 5, digest)},
        {"a pattern", uploadLine("*.avi", 5, digest)},
        {"the agent's own file", uploadLine(".quorvel-digests", 5, digest)},
        {"a partial's name", uploadLine(".quorvel-partial-x", 5, digest)},
        {"digest too short", uploadLine("a.avi", 5, digest.left(63))},
        {"digest not hexadecimal", uploadLine("a.avi", 5, QByteArray(64, 'g'))},
        {"negative size", uploadLine("a.avi", -5, digest)},
        {"size not a number", "FUP,\"a.avi\",5x," + digest},
        {"item missing", "FUP,\"a.avi\"," + digest},
        {"more than the free space", uploadLine("a.avi", 60LL << 30, digest)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, c.line + "\r\nHLO\r\n");
        EXPECT_EQ(readLine(*socket), "FFA");
        EXPECT_EQ(readLine(*socket), "STB");
    }
    EXPECT_EQ(repoEntries(), QStringList{"keep.avi"});
}

TEST_F(ContentServer, OneUploadAtATimeWritesAContentAndAQuietOneIsTakenOver)
{
    const QByteArray clip = bytesOf(100000, 5);
    const QByteArray line = uploadLine("clip.avi", clip.size(), sha256(clip)) + "\r\n";
    std::unique_ptr<QTcpSocket> first = connectClient();
    send(*first, line);
    ASSERT_EQ(answer(*first), "FUO,0");
    send(*first, clip.first(1000));
    std::unique_ptr<QTcpSocket> second = connectClient();
    send(*second, line);
    EXPECT_EQ(answer(*second), "FBY");
    send(*first, clip.sliced(1000, 1000));
    first->waitForBytesWritten(1000);

    // The first goes quiet, as over a line that went down without a word:
    // a little later the next upload of it takes over from byte 2000, and
    // the first may write nothing more.
    QThread::msleep(PartialHolders::QuietMs + 500);
    std::unique_ptr<QTcpSocket> third = connectClient();
    send(*third, line);
    ASSERT_EQ(answer(*third), "FUO,2000");
    send(*first, clip.sliced(2000));
    EXPECT_TRUE(closedByServer(*first));
    send(*third, clip.sliced(2000));
    EXPECT_EQ(answer(*third), "FUD");
    EXPECT_EQ(readRepoFile("clip.avi"), clip);
}

using ContentSession = AgentFixture;

// Through the broker one thread takes in the bytes of every link: the last
// block of an upload must not make it wait while the file is checked and
// stored. That work comes with the reply, which is made on a thread of its
// own.
TEST_F(ContentSession, TheLastBlockOfAnUploadLeavesStoringItToTheReply)
{
    const QByteArray clip = bytesOf(200000, 5);
    AgentSession session(SessionContext{*m_repository, m_system, m_commands, m_host});
    const AgentSession::Output opened =
        session.receive(uploadLine("clip.avi", clip.size(), sha256(clip)) + "\r\n");
    EXPECT_EQ(opened.reply, "FUO,0\r\n");

    const AgentSession::Output last = session.receive(clip + "HLO\r\n");
    EXPECT_TRUE(last.reply.isEmpty());
    ASSERT_TRUE(last.stream);
    EXPECT_FALSE(repoHas("clip.avi"));
    QByteArray sent;
    EXPECT_TRUE(last.stream([&sent](const QByteArray& bytes) {
        sent += bytes;
        return true;
    }));
    EXPECT_EQ(sent, QByteArray(wire::UploadStored) + "\r\n");
    EXPECT_EQ(readRepoFile("clip.avi"), clip);
    // The request behind the content is served once the reply is out.
    EXPECT_EQ(session.receive({}).reply, "STB\r\n");
}

TEST_F(ContentServer, PartialsNoUploadWentOnWithForAWeekAreRemoved)
{
    const QByteArray stale = bytesOf(1000, 6);
    const QByteArray recent = bytesOf(1000, 7);
    writeRepoFile(partialName(stale), stale.first(500));
    writeRepoFile(partialName(recent), recent.first(500));
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [content, age] : {std::pair{stale, 8}, std::pair{recent, 6}}) {
        QFile file(repoPath() + partialName(content));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
    }
    // Any upload looks for them.
    const QByteArray small = "small";
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, uploadLine("small.txt", small.size(), sha256(small)) + "\r\n");
    ASSERT_EQ(answer(*socket), "FUO,0");
    send(*socket, small);
    EXPECT_EQ(answer(*socket), "FUD");
    EXPECT_FALSE(QFile::exists(repoPath() + partialName(stale)));
    EXPECT_TRUE(QFile::exists(repoPath() + partialName(recent)));
}

// The partial gathers small writes into blocks: whatever the pieces, a
// partial closed mid-way holds exactly the bytes taken, in order, and the
// next upload goes on from there to the whole file.
TEST(ContentPartial, BytesGatheredIntoBlocksAreAllInThePartialWhenItCloses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray content = bytesOf(3 * PartialUpload::WriteBlock + 12345, 5);
    const QString partialPath = dir.filePath(QStringLiteral("partial"));
    const QString target = dir.filePath(QStringLiteral("clip.avi"));
    PartialHolders holders;
    const auto open = [&] {
        PartialUpload::OpenResult result;
        QString error;
        std::unique_ptr<PartialUpload> partial = PartialUpload::open(
            holders, partialPath, target, content.size(), sha256(content), &result, &error);
        EXPECT_EQ(result, PartialUpload::OpenResult::Opened) << error.toStdString();
        return partial;
    };
    const auto writePieces = [&](PartialUpload& partial, qint64 until, qsizetype piece) {
        while (partial.held() < until) {
            const qsizetype n = qsizetype(qMin<qint64>(piece, until - partial.held()));
            QString error;
            ASSERT_TRUE(partial.write(content.sliced(partial.held(), n), &error))
                << error.toStdString();
        }
    };

    // Small pieces past a block's end, one larger than a block (written at
    // once), then a few bytes still gathered when the line goes down.
    qint64 cut = 0;
    {
        std::unique_ptr<PartialUpload> partial = open();
        ASSERT_TRUE(partial);
        writePieces(*partial, PartialUpload::WriteBlock + 3 * 16384, 16384);
        writePieces(*partial, partial->held() + PartialUpload::WriteBlock + 7,
                    PartialUpload::WriteBlock + 7);
        writePieces(*partial, partial->held() + 40, 10);
        cut = partial->held();
    }
    QFile held(partialPath);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_EQ(held.size(), cut);
    EXPECT_TRUE(held.readAll() == content.first(cut));

    std::unique_ptr<PartialUpload> partial = open();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->held(), cut);
    ASSERT_TRUE(partial->hashHeld({}));
    writePieces(*partial, content.size(), 65536);
    QString error;
    EXPECT_EQ(partial->finish(&error), PartialUpload::FinishResult::Stored) << error.toStdString();
    QFile stored(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == content);
}

} // namespace
} // namespace quorvel::test

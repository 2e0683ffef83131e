// Template uploads by content against the real agent on loopback: a clip
// replaced under the same name reaches the terminal, what it holds already
// is not sent again, and an upload cut off by the line goes on from where
// it stopped.

#include "bench/rounds/throttledrelay.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/uploadprogress.h"
#include "core/textcodec.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QFileInfo>

namespace quorvel::test {
namespace {

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Other bytes of the same size than patternBytes().
QByteArray otherBytes(qsizetype size)
{
    QByteArray bytes = patternBytes(size);
    for (qsizetype i = 0; i < size; i += 4096)
        bytes[i] = char(~bytes[i]);
    return bytes;
}

// Polls `done` for up to 10 s.
template <typename Done> bool eventually(Done done)
{
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

struct Notes : UploadProgress {
    void setProgress(int) override {}
    void byNameOnly() override { byName = true; }
    void resumedAt(qint64 offset) override { resumed += offset; }
    bool byName = false;
    qint64 resumed = 0;
};

class ContentUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(m_agent.port(), 0);
        ASSERT_NE(m_line.port(), 0);
        ClientOptions options;
        options.port = m_line.port(); // everything goes over the relay, to be counted
        m_client = CommandClient(options);
        m_clip = writeFile(path(u"media/clip.avi"_qs), patternBytes(m_clipSize));
        m_picture = writeFile(path(u"media/logo.jpg"_qs), patternBytes(70000).right(50000));
        m_template = writeFile(
            path(u"models/大厅.mb"_qs),
            toGb18030(u"[Windows]\r\nWindows Number=1\r\n[Window_0]\r\nMode=2\r\n"
                      "Source_0=[F]%1\r\nSource_1=[F]%2\r\n"_qs.arg(m_clip, m_picture)));
    }
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // Uploads and gives the bytes that crossed the line.
    qint64 upload(bool overwrite, Notes* notes = nullptr, CommandResult* result = nullptr)
    {
        const qint64 before = m_line.forwarded();
        QString text;
        const CommandResult done =
            m_client.UploadTemplate(m_host, m_template, notes, overwrite, 100, &text);
        if (result)
            *result = done;
        else
            EXPECT_TRUE(done.succeeded()) << done.error.toStdString();
        return m_line.forwarded() - before;
    }

    QTemporaryDir m_dir;
    LoopbackAgent m_agent;
    const QString m_host = u"127.0.0.1"_qs;
    bench::ThrottledRelay m_line{m_host, 0, m_host, m_agent.port(), 1LL << 40};
    CommandClient m_client;
    const qsizetype m_clipSize = 6 << 20;
    QString m_clip;
    QString m_picture;
    QString m_template;
};

TEST_F(ContentUploadTest, AClipReplacedUnderItsNameIsSentAndAnUnchangedOneIsNot)
{
    EXPECT_GT(upload(false), m_clipSize);
    ASSERT_EQ(m_agent.repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));

    // Nothing changed: only the question and the template go.
    EXPECT_LT(upload(false), 16 * 1024);

    // A new clip of the same name and size: sent, the picture is not.
    writeFile(m_clip, otherBytes(m_clipSize));
    const qint64 replaced = upload(false);
    EXPECT_GT(replaced, m_clipSize);
    EXPECT_LT(replaced, m_clipSize + 16 * 1024);
    EXPECT_EQ(m_agent.repoFile(u"clip.avi"_qs), otherBytes(m_clipSize));

    // Changed on the terminal's own disk: the agent reads it anew, and the
    // console's clip goes again.
    m_agent.writeRepoFile(u"clip.avi"_qs, patternBytes(m_clipSize));
    {
        QFile held(m_agent.repoPath() + u"clip.avi"_qs);
        ASSERT_TRUE(held.open(QIODevice::ReadWrite));
        ASSERT_TRUE(held.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    EXPECT_GT(upload(false), m_clipSize);
    EXPECT_EQ(m_agent.repoFile(u"clip.avi"_qs), otherBytes(m_clipSize));

    // "Overwrite" sends every file, however much the terminal holds.
    EXPECT_GT(upload(true), m_clipSize + 50000);
}

TEST_F(ContentUploadTest, AnUploadCutByTheLineGoesOnFromWhereItStopped)
{
    m_agent.writeRepoFile(u"clip.avi"_qs, "old clip");
    m_line.cutAt(m_line.forwarded() + m_clipSize * 9 / 10);
    CommandResult cut;
    upload(false, nullptr, &cut);
    EXPECT_EQ(cut.status, CommandStatus::Failed);
    EXPECT_EQ(m_line.cuts(), 1);
    ASSERT_TRUE(eventually([&] { return m_agent.connectionCount() == 0; }));
    EXPECT_EQ(m_agent.repoFile(u"clip.avi"_qs), "old clip");
    EXPECT_FALSE(m_agent.repoHas(u"大厅.mb"_qs));
    // What arrived is out of the operator's sight.
    QStringList listing;
    ASSERT_TRUE(m_client.GetFileList(m_host, listing).succeeded());
    ASSERT_EQ(listing.size(), 1) << listing.join(u'\n').toStdString();
    EXPECT_TRUE(listing[0].startsWith(u"\"clip.avi\",\"8\","_qs)) << listing[0].toStdString();

    Notes notes;
    const qint64 again = upload(false, &notes);
    EXPECT_GE(notes.resumed, m_clipSize * 8 / 10);
    EXPECT_LT(again, m_clipSize * 12 / 100);
    EXPECT_FALSE(notes.byName);
    EXPECT_EQ(sha256(m_agent.repoFile(u"clip.avi"_qs)), sha256(patternBytes(m_clipSize)));
    EXPECT_TRUE(m_agent.repoHas(u"大厅.mb"_qs));
    EXPECT_TRUE(QDir(m_agent.repoPath())
                    .entryList({u".quorvel-partial-*"_qs}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(ContentUploadTest, HeldBytesThatAreNotTheFilesAreDroppedAndTheFileSentWhole)
{
    // A partial of the clip's size and digest whose bytes are others.
    const QString partial = m_agent.repoPath() + u".quorvel-partial-"_qs +
                            QString::fromLatin1(sha256(patternBytes(m_clipSize))) + u'-' +
                            QString::number(m_clipSize);
    writeFile(partial, otherBytes(m_clipSize).left(m_clipSize / 2));
    Notes notes;
    EXPECT_GT(upload(false, &notes), m_clipSize);
    EXPECT_EQ(notes.resumed, m_clipSize / 2);
    EXPECT_EQ(m_agent.repoFile(u"clip.avi"_qs), patternBytes(m_clipSize));
    EXPECT_FALSE(QFile::exists(partial));
}

TEST(OlderAgentUpload, FilesGoByNameAndTheRowSaysSo)
{
    QTemporaryDir dir;
    const QString clip = writeFile(dir.filePath(u"clip.avi"_qs), patternBytes(3000));
    const QString fresh = writeFile(dir.filePath(u"new.avi"_qs), patternBytes(2000));
    const QString model = writeFile(
        dir.filePath(u"t.mb"_qs),
        toGb18030(u"[Window_0]\r\nSource_0=[F]%1\r\nSource_1=[F]%2\r\n"_qs.arg(clip, fresh)));
    // Knows nothing of digests: holds "clip.avi" (whatever its bytes).
    FakeAgent agent([](const FakeAgent::Exchange& e) {
        if (e.line.startsWith("FEX"))
            return FakeAgent::line(e.afterContent || e.line.endsWith("clip.avi") ? "FEY" : "FEN");
        if (e.line.startsWith("FIL"))
            return FakeAgent::line("FOK");
        if (e.line == "HLO")
            return FakeAgent::line("STB");
        return FakeAgent::line("DOK");
    });
    ClientOptions options;
    options.port = agent.port();
    CommandRound round(options, 1,
                       [&](const CommandClient& client, const CommandRound::Row& row,
                           CommandRound::Task& task) {
                           QString text;
                           const CommandResult result =
                               client.UploadTemplate(row.address, model, &task, false, 100, &text);
                           task.setText(text);
                           return result;
                       });
    round.addTerminal(u"A"_qs, u"127.0.0.1"_qs);
    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));
    EXPECT_EQ(round.row(0).text, u"成功（发送 1，跳过 1，终端程序较旧：按文件名判断）"_qs);
    QList<QByteArray> words;
    for (const QByteArray& line : agent.requestLines())
        words << line.left(3);
    EXPECT_EQ(words, (QList<QByteArray>{"DIG", "FEX", "FEX", "FIL", "DAT"}));
}

} // namespace
} // namespace quorvel::test

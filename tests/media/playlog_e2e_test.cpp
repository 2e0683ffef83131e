// The play record as a terminal keeps it: the real agent and the real
// player "browser" in a folder of the test's own, on a virtual X server of
// the test's own, asked over loopback with the console's command client.

#include "client/commandclient.h"
#include "core/playlogfolder.h"
#include "core/textcodec.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using quorvel::test::playerProcesses;

bool makeClip(const QString& path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=1",
                   "-c:v", "mpeg4", "-q:v", "2", path});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QList<PlayRecord> ofWindow(const QList<PlayRecord>& records, int window)
{
    QList<PlayRecord> found;
    for (const PlayRecord& record : records)
        if (record.window == window)
            found.append(record);
    return found;
}

class PlayLogTerminalTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        QDir().mkpath(console(""));
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                       QStringLiteral("[Player]\r\nPlayLogDays=2\r\n"), &error))
            << error.toStdString();
        ClientOptions options;
        options.port = m_terminal.port();
        m_client = std::make_unique<CommandClient>(options);
    }

    void TearDown() override { m_terminal.stop(); }

    QString console(const QString& name) const { return m_dir.path() + "/console/" + name; }

    void startAgent()
    {
        QProcessEnvironment environment = m_server.environment();
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        ASSERT_TRUE(m_terminal.startAgent(environment));
        ASSERT_TRUE(waitUntil([&] { return m_client->HelloTerm("127.0.0.1").succeeded(); }, 20000));
    }

    QList<PlayRecord> log(const QDateTime& since)
    {
        QList<PlayRecord> records;
        const CommandResult result =
            m_client->GetPlayLog("127.0.0.1", PlayRecord::Range{since, {}}, records);
        EXPECT_TRUE(result.succeeded()) << result.reply.toStdString() << result.error.toStdString();
        return records;
    }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<CommandClient> m_client;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

TEST_F(PlayLogTerminalTest, WhatThePlayersShowedIsRecordedAndSurvivesARestart)
{
    ASSERT_TRUE(makeClip(console("red.avi")));
    write(console("broken.avi"), QByteArray(3000, 'q'));
    // A video window of a broken and a good clip, and a text window whose
    // typed page stays a second (Speed 1000, still lines).
    const QString templateText =
        QStringLiteral(
            "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=2\r\nPanels Number=0\r\n"
            "[Window1]\r\nMode=2\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\n"
            "Rectangle=40,40,520,360\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"宋体\"/[]/9/0\r\nLoop=1\r\nBgColor=0\r\n"
            "Source_0=[F]%1\r\nSource_1=[F]%2\r\n"
            "[Window2]\r\nMode=0\r\nEffect=3\r\nRandomEeffect=0\r\nSpeed=1000\r\n"
            "Rectangle=560,40,960,200\r\nHorizMargin=0\r\nVertMargin=0\r\n"
            "Font=\"宋体\"/[]/9/0\r\nLoop=1\r\nBgColor=0\r\n"
            "Source_0=[T]欢迎光临，今日特价\r\n")
            .arg(console("broken.avi"), console("red.avi"));
    write(console("shop.mb"), toGb18030(templateText));

    // Day files beyond the two days kept go when the agent starts; the one
    // at the limit stays, and so do the newest three whatever their dates.
    const QString logFolder = m_terminal.path(QStringLiteral("PlayLog/"));
    const PlayLogFolder folder(logFolder);
    QDir().mkpath(logFolder);
    const QDate today = QDate::currentDate();
    for (int daysAgo = 1; daysAgo <= 4; ++daysAgo)
        write(folder.dayFile(today.addDays(-daysAgo)), "kept\n");

    startAgent();
    EXPECT_FALSE(QFile::exists(folder.dayFile(today.addDays(-4))));
    EXPECT_TRUE(QFile::exists(folder.dayFile(today.addDays(-3))));
    EXPECT_TRUE(QFile::exists(folder.dayFile(today.addDays(-2))));

    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QString uploadText;
    ASSERT_TRUE(m_client->UploadTemplate("127.0.0.1", console("shop.mb"), nullptr, true, 100,
                                         &uploadText)
                    .succeeded())
        << uploadText.toStdString();
    ASSERT_TRUE(m_client->PlayTermTemplate("127.0.0.1", "shop").succeeded());

    // Until the clip has played through once and the text had a few passes.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<PlayRecord> records = log(started);
            int clips = 0;
            int pages = 0;
            for (const PlayRecord& record : records) {
                clips += record.source == QLatin1String("red.avi") &&
                         record.how == QLatin1String(PlayRecord::Played);
                pages += record.window == 2;
            }
            return clips >= 1 && pages >= 3;
        },
        60000));
    ASSERT_TRUE(m_client->StopPlay("127.0.0.1").succeeded());
    // Every player has ended, and so written its last record: "browser"
    // and "browser-full" alike.
    ASSERT_TRUE(waitUntil([&] { return playerProcesses(m_terminal.path(QString())).isEmpty(); }));

    const QList<PlayRecord> records = log(started);
    for (qsizetype i = 1; i < records.size(); ++i)
        EXPECT_LE(records[i - 1].begin, records[i].begin) << "oldest first";

    const QList<PlayRecord> video = ofWindow(records, 1);
    ASSERT_FALSE(video.isEmpty());
    bool brokenSkipped = false;
    bool clipPlayed = false;
    for (const PlayRecord& record : video) {
        EXPECT_EQ(record.templateName, "shop");
        EXPECT_EQ(record.mode, 2);
        if (record.source == QLatin1String("broken.avi")) {
            EXPECT_EQ(record.how, PlayRecord::Skipped);
            EXPECT_FALSE(record.reason.isEmpty());
            brokenSkipped = true;
        }
        if (record.source == QLatin1String("red.avi") && record.how == QLatin1String(PlayRecord::Played)) {
            EXPECT_GE(record.begin.secsTo(record.end), 0);
            clipPlayed = true;
        }
    }
    EXPECT_TRUE(brokenSkipped);
    EXPECT_TRUE(clipPlayed);
    // The clip on show when the window closed was cut off, unless the stop
    // fell in the instant between the good clip's end and the broken clip
    // being passed over (a busy machine widens that instant).
    EXPECT_TRUE(video.back().how == QLatin1String(PlayRecord::Stopped) ||
                video.back().how == QLatin1String(PlayRecord::Skipped) ||
                (video.back().how == QLatin1String(PlayRecord::Played) &&
                 video.back().source == QLatin1String("red.avi")))
        << video.back().how.toStdString();

    const QList<PlayRecord> text = ofWindow(records, 2);
    ASSERT_GE(text.size(), 3);
    for (const PlayRecord& record : text) {
        EXPECT_EQ(record.source, QStringLiteral("欢迎光临，今日特价"));
        EXPECT_EQ(record.mode, 0);
    }
    EXPECT_EQ(text.front().how, PlayRecord::Played);
    EXPECT_EQ(text.back().how, PlayRecord::Stopped);

    // A later start gives only the records that began from then on.
    const QDateTime later = text[1].begin;
    const QList<PlayRecord> fromLater = log(later);
    EXPECT_FALSE(fromLater.isEmpty());
    EXPECT_LT(fromLater.size(), records.size());
    for (const PlayRecord& record : fromLater)
        EXPECT_GE(record.begin, later);

    // The record is on disk, not in the agent: a new agent answers the same.
    m_terminal.stop();
    startAgent();
    EXPECT_EQ(log(started), records);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

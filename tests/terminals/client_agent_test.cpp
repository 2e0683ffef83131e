// The command client against the real agent server on loopback.

#include "bench/rounds/throttledrelay.h"
#include "client/commandclient.h"
#include "client/uploadprogress.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "platform/system/chronyclocksync.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

namespace quorvel::test {
namespace {

class ClientAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A zero port means the agent is not listening; asserting here stops the test before a
        // client is built against a dead port.
        ASSERT_NE(m_agent.port(), 0);
        ClientOptions options;
        options.port = m_agent.port();
        // The repository path ends in a slash so bare file names can be appended to it; the
        // schedule and notice tests write their inputs under this directory.
        options.repositoryPath = m_dir.path() + QStringLiteral("/repo/");
        m_client = CommandClient(options);
    }
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }

    QTemporaryDir m_dir;
    LoopbackAgent m_agent;
    CommandClient m_client;
    const QString m_host = QStringLiteral("127.0.0.1");
};

TEST_F(ClientAgentTest, StatusAndShortCommands)
{
    // A fresh agent reports STB; after setStatus the same call returns the new text, so HelloTerm
    // passes the agent's reply through unchanged.
    EXPECT_EQ(m_client.HelloTerm(m_host).reply, QStringLiteral("STB"));
    m_agent.host().setStatus("WKG");
    EXPECT_EQ(m_client.HelloTerm(m_host).reply, QStringLiteral("WKG"));

    // With no schedule stored yet the agent refuses BEG, and the client reports that as Refused
    // rather than Failed.
    EXPECT_EQ(m_client.BeginSchedule(m_host).status, CommandStatus::Refused);
    EXPECT_TRUE(m_client.StopPlay(m_host).succeeded());
    // Playing is refused while the agent's repository lacks the template file; writing 大厅.mb there
    // is enough for the same call to succeed.
    EXPECT_EQ(m_client.PlayTermTemplate(m_host, QStringLiteral("大厅")).status, CommandStatus::Refused);
    m_agent.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    EXPECT_TRUE(m_client.PlayTermTemplate(m_host, QStringLiteral("大厅")).succeeded());
    // The agent records the play under its own command text, PLAY=, not the PLY request line the
    // client sends.
    EXPECT_EQ(m_agent.commands().commands().last(), QStringLiteral("PLAY=大厅"));

    EXPECT_TRUE(m_client.ShutdownTerm(m_host).succeeded());
    EXPECT_TRUE(m_client.RebootTerm(m_host).succeeded());
    // Both calls reach the host layer as posted actions, in call order.
    EXPECT_EQ(m_agent.host().posted(), (QList<int>{AgentCmdShutdown, AgentCmdRestart}));
}

TEST_F(ClientAgentTest, ClockTextIsReadByTheAgent)
{
    // The agent must parse the client's time text back to this exact QDateTime, seconds included.
    const QDateTime when(QDate(2025, 12, 31), QTime(23, 59, 58));
    EXPECT_TRUE(m_client.SetTermTime(m_host, when).succeeded());
    EXPECT_EQ(m_agent.clock().recorded(), QList<QDateTime>{when});
}

TEST_F(ClientAgentTest, AClockThatIsNotSetSaysWhy)
{
    const QDateTime when(QDate(2025, 12, 31), QTime(23, 59, 58));
    // chronyd synchronised to the site's server, as chronyc tells it.
    const QString chronyc = path(QStringLiteral("chronyc"));
    // The script is named chronyc and prints one line in chronyc's comma-separated tracking form;
    // ChronyClockSync runs it from this path, so no real chronyd is involved.
    QFile script(chronyc);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'C0A80001,192.168.0.1,3,1797155000.1,0.000012345,0,0,0,0,0,0,0,"
                 "64.0,Normal'\n");
    script.close();
    // Owner execute permission is needed for ChronyClockSync to run the script.
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_agent.system().setClockSync(std::make_unique<ChronyClockSync>(chronyc));
    const CommandResult kept = m_client.SetTermTime(m_host, when);
    // While the clock is kept by synchronisation the agent refuses to set it, and the client
    // answers with its fixed clockKeptText message.
    EXPECT_EQ(kept.status, CommandStatus::Refused);
    EXPECT_EQ(kept.error, CommandClient::clockKeptText());

    // No chronyd, but the clock cannot be set.
    m_agent.system().setClockSync(nullptr);
    // Dropping the sync and making the clock fail takes the other branch: Refused with
    // clockNotSetText, and no time recorded.
    m_agent.clock().setFailure(QStringLiteral("not permitted"));
    const CommandResult failed = m_client.SetTermTime(m_host, when);
    EXPECT_EQ(failed.status, CommandStatus::Refused);
    EXPECT_EQ(failed.error, CommandClient::clockNotSetText());
    EXPECT_TRUE(m_agent.clock().recorded().isEmpty());
}

TEST_F(ClientAgentTest, FilesGoUpAreListedAndDeleted)
{
    const QByteArray content = patternBytes(100000);
    // The file sits under a local directory, but it lands in the repository under its bare name.
    ASSERT_TRUE(m_client.SendFile(m_host, writeFile(path(QStringLiteral("本地/片头.avi")), content))
                    .succeeded());
    // An empty file is a valid upload and still creates an entry.
    ASSERT_TRUE(m_client.SendFile(m_host, writeFile(path(QStringLiteral("empty.txt")), {})).succeeded());
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("片头.avi")), content);
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("empty.txt")));

    QStringList listing;
    EXPECT_TRUE(m_client.GetFileList(m_host, listing).succeeded());
    QStringList names;
    for (const QString& line : std::as_const(listing)) {
        // Listing lines come back as QString, and the wire parser works on raw bytes, so each line
        // is re-encoded to GB18030 first.
        const auto entry = wire::parseListingLine(toGb18030(line));
        ASSERT_TRUE(entry) << line.toStdString();
        names << entry->name;
        if (entry->name == QStringLiteral("片头.avi")) {
            // The listed size must match the 100000 bytes sent.
            EXPECT_EQ(entry->size, content.size());
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("empty.txt"), QStringLiteral("片头.avi")}));

    const CommandResult space = m_client.GetDiskSpace(m_host);
    EXPECT_TRUE(space.succeeded());
    // The expected reply carries the loopback agent's default figures, 100 << 30 = 107374182400
    // and (50 << 30) - 2048 = 53687089152, unchanged by the two uploads above.
    EXPECT_EQ(space.reply, QStringLiteral("SOK,%1,%2").arg(100LL << 30).arg((50LL << 30) - 2048));

    // The pattern * removes every repository file, so the next listing is empty.
    EXPECT_TRUE(m_client.DeleteTermFile(m_host, QStringLiteral("*")).succeeded());
    listing.clear();
    EXPECT_TRUE(m_client.GetFileList(m_host, listing).succeeded());
    EXPECT_TRUE(listing.isEmpty());
}

TEST_F(ClientAgentTest, FileTheDiskCannotHoldIsRefused)
{
    // With figures 100000 and 3000, a 2000-byte file is refused and nothing reaches the
    // repository.
    m_agent.disk().setFigures(DiskFigures{100000, 3000});
    EXPECT_EQ(m_client.SendFile(m_host, writeFile(path(QStringLiteral("a.bin")), patternBytes(2000))).status,
              CommandStatus::Refused);
    EXPECT_FALSE(m_agent.repoHas(QStringLiteral("a.bin")));
}

TEST_F(ClientAgentTest, TemplateGoesUpWithItsMediaAndIsPlayable)
{
    const QString video = writeFile(path(QStringLiteral("media/宣传片.avi")), patternBytes(20000));
    const QString picture = writeFile(path(QStringLiteral("media/logo.jpg")), patternBytes(300));
    // The template names both media files in [F] sources by absolute local path; the second
    // window's [T] source is text, not a file.
    const QString model = writeFile(
        path(QStringLiteral("models/大厅.mb")),
        toGb18030(QStringLiteral("[Windows]\r\nWindows Number=2\r\n[Window_0]\r\nMode=2\r\n"
                                 "Source_0=[F]%1\r\nSource_1=[F]%2\r\n[Window_1]\r\nMode=0\r\n"
                                 "Source_0=[T]欢迎\r\n")
                      .arg(video, picture)));
    QString text;

    // After the model come no progress sink, overwrite false, 100 as the progress range, and an
    // out-parameter for the result text.
    const CommandResult result = m_client.UploadTemplate(m_host, model, nullptr, false, 100, &text);

    EXPECT_TRUE(result.succeeded()) << result.reply.toStdString() << result.error.toStdString();
    // The result text is the success wording.
    EXPECT_EQ(text, QStringLiteral("成功"));
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("宣传片.avi")), readFile(video));
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("logo.jpg")), readFile(picture));
    const QString stored = fromGb18030(m_agent.repoFile(QStringLiteral("大厅.mb")));
    // The repository copy names the video by its bare file name, not its local path.
    EXPECT_TRUE(stored.contains(QStringLiteral("Source_0=[F]宣传片.avi"))) << stored.toStdString();
    EXPECT_TRUE(m_client.PlayTermTemplate(m_host, QStringLiteral("大厅")).succeeded());

    // Again: the terminal holds both files now, so only the template goes.
    QFile::remove(video);
    // Deleting the local video shows that the second upload never reads it: with overwrite false
    // the client first learns what the terminal holds.
    EXPECT_TRUE(m_client.UploadTemplate(m_host, model, nullptr, false, 100, &text).succeeded());
    EXPECT_EQ(text, QStringLiteral("成功"));
}

TEST_F(ClientAgentTest, TemplateOverASlowLineIsSentOnlyOnceItsFilesAreStored)
{
    // A shop's slow line: the tail of a 3 MiB file is still on its way for
    // seconds after the last block was handed to the system, longer than
    // the reply time-out, and the template must not overtake it.
    bench::ThrottledRelay line(m_host, 0, m_host, m_agent.port(), 384 * 1024);
    ASSERT_NE(line.port(), 0);
    ClientOptions options;
    options.port = line.port();
    options.replyTimeoutMs = 2000;
    const QString video =
        writeFile(path(QStringLiteral("media/宣传片.avi")), patternBytes(3 << 20));
    const QString picture = writeFile(path(QStringLiteral("media/logo.jpg")), patternBytes(70000));
    const QString model = writeFile(
        path(QStringLiteral("models/大厅.mb")),
        toGb18030(QStringLiteral("[Windows]\r\nWindows Number=1\r\n[Window_0]\r\nMode=2\r\n"
                                 "Source_0=[F]%1\r\nSource_1=[F]%2\r\n")
                      .arg(video, picture)));
    QString text;

    // Overwrite is true here, so both files go up whatever the terminal already holds.
    const CommandResult result =
        CommandClient(options).UploadTemplate(m_host, model, nullptr, true, 100, &text);

    EXPECT_TRUE(result.succeeded())
        << result.reply.toStdString() << " " << result.error.toStdString();
    EXPECT_EQ(text, QStringLiteral("成功"));
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("宣传片.avi")), readFile(video));
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("logo.jpg")), readFile(picture));
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("大厅.mb")));
}

TEST_F(ClientAgentTest, SchedulesAreStoredOrRefused)
{
    // One empty schedule, and one whose task names a template the agent lacks.
    writeFile(path(QStringLiteral("repo/空.sch")), {});
    writeFile(path(QStringLiteral("repo/缺.sch")), toGb18030(u"[Task_0]\r\nMODULE=没有\r\n"));

    // The missing module gets the schedule refused, and since no schedule is stored, BEG is still
    // refused too.
    EXPECT_EQ(m_client.SendSchedule(m_host, QStringLiteral("缺.sch")).status, CommandStatus::Refused);
    EXPECT_EQ(m_client.BeginSchedule(m_host).status, CommandStatus::Refused);
    EXPECT_TRUE(m_client.SendSchedule(m_host, QStringLiteral("空.sch")).succeeded());
    // Whatever the local schedule is called, the agent stores it as playlist.ini.
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("playlist.ini")));
    EXPECT_TRUE(m_client.BeginSchedule(m_host).succeeded());
}

TEST_F(ClientAgentTest, NoticeIsStoredAndPlayed)
{
    // SendNotice takes its text from _msg.txt in the client's repository and plays the template
    // 通知, which must already exist on the agent.
    writeFile(path(QStringLiteral("repo/_msg.txt")), toGb18030(u"今日闭馆\r\n"));
    m_agent.writeRepoFile(QStringLiteral("通知.mb"), "[Windows]\r\n");
    EXPECT_TRUE(m_client.SendNotice(m_host).succeeded());
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("_msg.txt")), toGb18030(u"今日闭馆\r\n"));
    EXPECT_EQ(m_agent.commands().commands().last(), QStringLiteral("PLAY=通知"));
}

} // namespace
} // namespace quorvel::test

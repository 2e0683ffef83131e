// The play record from the command client and quorvelctl: a real agent on
// loopback, and a scripted one that predates the request.

#include "client/commandclient.h"
#include "core/playlogfolder.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"

#include <QProcess>

namespace quorvel::test {
namespace {

struct CtlOutput {
    int exitCode = -1;
    QString out;
    QString err;
};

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
    const PlayLogFolder folder = PlayLogFolder::besideRepository(agent.repoPath());
    const QDateTime morning(QDate::currentDate(), QTime(0, 0, 1));
    ASSERT_TRUE(folder.append(PlayRecord{morning, morning.addSecs(9), QStringLiteral("大厅"), 2, 0,
                                         QStringLiteral("欢迎, \"贵宾\""),
                                         QString::fromLatin1(PlayRecord::Played), {}}));
    ASSERT_TRUE(folder.append(PlayRecord{morning.addSecs(60), morning.addSecs(60), QStringLiteral("大厅"),
                                         1, 2, QStringLiteral("broken.avi"),
                                         QString::fromLatin1(PlayRecord::Skipped),
                                         QStringLiteral("no video")}));
    ASSERT_TRUE(folder.append(PlayRecord{morning.addDays(-1), morning.addDays(-1), QStringLiteral("大厅"),
                                         1, 2, QStringLiteral("old.avi"),
                                         QString::fromLatin1(PlayRecord::Played), {}}));

    const CtlOutput today = quorvelctl(agent.port(), {"127.0.0.1", "log"});
    EXPECT_EQ(today.exitCode, 0) << today.err.toStdString();
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(today.out,
              QStringLiteral("终端,开始,结束,模板,窗口,模式,来源,结束方式,原因\n"
                             "127.0.0.1,%1 00:00:01,%1 00:00:10,大厅,2,字幕模式,\"欢迎, \"\"贵宾\"\"\",played,\n"
                             "127.0.0.1,%1 00:01:01,%1 00:01:01,大厅,1,视频模式,broken.avi,skipped,no video\n")
                  .arg(date));

    const CtlOutput since = quorvelctl(agent.port(), {"127.0.0.1", "log", "--since",
                                                date + QStringLiteral(" 00:01:00")});
    EXPECT_EQ(since.out.count(u'\n'), 2) << since.out.toStdString();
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
    EXPECT_EQ(result.status, CommandStatus::NotAnswered);
    EXPECT_EQ(result.error, CommandClient::noPlayLogText());

    const CtlOutput run = quorvelctl(old.port(), {"127.0.0.1", "log"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("keeps no play record"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

} // namespace
} // namespace quorvel::test

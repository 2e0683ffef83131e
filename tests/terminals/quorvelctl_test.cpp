// The command-line client as a process, against the real agent on loopback.

#include "client/commandjournal.h"
#include "core/textcodec.h"
#include "platform/system/chronyclocksync.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>

namespace quorvel::test {
namespace {

struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets its own temporary folder and loopback agent, made with the fixture and gone with
// it.
class QuorvelctlTest : public ::testing::Test {
protected:
    // A zero port means the agent could not listen, and every test needs it.
    void SetUp() override { ASSERT_NE(m_agent.port(), 0); }

    // --port goes in front of --console, so both precede the test's arguments. withPort false lets
    // a test give its own --port, or none and rely on the port in an address.
    CtlRun run(QStringList arguments, bool withPort = true) const
    {
        // The commands' journal goes to the test's console folder, never
        // beside the program.
        arguments = QStringList{QStringLiteral("--console"), consoleDir()} + arguments;
        if (withPort)
            arguments = QStringList{QStringLiteral("--port"), QString::number(m_agent.port())} +
                        arguments;
        QProcess process;
        process.start(QStringLiteral(QUORVELCTL_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // quorvelctl reads its models and quorvel.ini from this folder and writes the journal there.
    QString consoleDir() const { return m_dir.path() + QStringLiteral("/console"); }

    QTemporaryDir m_dir;
    LoopbackAgent m_agent;
    const QString m_host = QStringLiteral("127.0.0.1");
};

TEST_F(QuorvelctlTest, HelpDocumentsCommandsAndExitStatus)
{
    // No --port, since help needs no agent.
    const CtlRun help = run({QStringLiteral("--help")}, false);
    EXPECT_EQ(help.exitCode, 0);
    // The English help must name the commands, options and exit statuses it documents.
    for (const char* word : {"ADDRESS", "hello", "upload TEMPLATE", "--overwrite", "wake MAC",
                             "notice FILE", "Exit status", "--port"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(word))) << word;
    // Every reply code a plain command can print is explained.
    for (const char* code : {"STB", "WKG", "COK", "BFA", "POK", "PFA", "TOK", "DOK", "FOK", "FFA",
                             "SOK", "SFA", "ONP", "ONH", "OFP", "OFH"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(code))) << code;
    // The English help's examples are English; the Chinese help's Chinese.
    EXPECT_FALSE(help.out.contains(u"大厅"_qs));
    // The Chinese help has to show a play example with 大厅 and explain ONH in its own words.
    const CtlRun chinese = run({u"--lang"_qs, u"zh_CN"_qs, u"--help"_qs}, false);
    EXPECT_TRUE(chinese.out.contains(u"正在播放 大厅 [POK]"_qs)) << chinese.out.toStdString();
    EXPECT_TRUE(chinese.out.contains(u"ONH  screen：开，手动"_qs)) << chinese.out.toStdString();
    for (const char* word : {"ADDRESS"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(word))) << word;
}

TEST_F(QuorvelctlTest, AGroupedTemplateOfTheConsolePlaysFromOneInstant)
{
    // The agent's repository holds the template, so the play itself can succeed.
    m_agent.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    QDir().mkpath(consoleDir() + QStringLiteral("/models"));
    QFile model(consoleDir() + QStringLiteral("/models/大厅.mb"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    // The console's copy, written in GB18030, carries the sync group. The agent's copy has none,
    // so quorvelctl must take the group from the console folder.
    model.write(toGb18030(u"[Common]\r\nWindows Number=0\r\nSync Group=大厅墙\r\n"_qs));
    model.close();
    QFile settings(consoleDir() + QStringLiteral("/quorvel.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // A lead of 5000 ms, the time by which the instant must lie ahead of the moment of sending.
    settings.write("[Wall]\r\nSyncLeadMs=5000\r\n");
    settings.close();

    // before and after bracket the run, so an instant chosen as now plus 5000 ms must fall between
    // before+5000 and after+5000.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CtlRun played = run({m_host, u"play"_qs, u"大厅"_qs});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(played.exitCode, 0) << played.err.toStdString();
    EXPECT_EQ(played.out, u"playing 大厅 [POK]\n"_qs);
    const QStringList queued = m_agent.commands().commands();
    ASSERT_EQ(queued.size(), 2) << queued.join(u' ').toStdString();
    // mid(5) drops "PLAT=", and section keeps the text before the first comma. For example,
    // "PLAT=123,x" gives 123.
    const qint64 instant = queued[1].mid(5).section(u',', 0, 0).toLongLong();
    EXPECT_TRUE(queued[1].startsWith(u"PLAT="_qs)) << queued[1].toStdString();
    EXPECT_GE(instant, before + 5000);
    EXPECT_LE(instant, after + 5000);
}

TEST_F(QuorvelctlTest, ExitStatusTellsSuccessRefusalAndSilence)
{
    m_agent.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    // A single command prints its words with the reply code in brackets. An accepted request exits
    // 0; a refusal, an unknown command, a missing argument or a short MAC exits 1, and the last
    // four print nothing.
    const Case cases[] = {
        {{m_host, "hello"}, 0, "not playing [STB]\n"},
        {{m_host, "play", "大厅"}, 0, "playing 大厅 [POK]\n"},
        {{m_host, "play", "没有"}, 1, "no template 没有 on the terminal [PFA]\n"},
        {{m_host, "begin"}, 1, "no schedule on the terminal [BFA]\n"},
        {{m_host, "stop"}, 0, "stopped [COK]\n"},
        {{m_host, "del", "*.avi"}, 0, "deleted what matched *.avi [DOK]\n"},
        {{m_host, "time"}, 0, "clock set [TOK]\n"},
        {{m_host, "frobnicate"}, 1, ""},
        {{m_host, "play"}, 1, ""},
        {{m_host}, 1, ""},
        {{m_host, "wake", "00E04C6812"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CtlRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(u' ').toStdString() << result.out.toStdString();
    }
    // The cases left the agent's queue ending in an EXIT command, and "time" recorded the clock
    // exactly once.
    EXPECT_TRUE(m_agent.commands().commands().last().startsWith(QStringLiteral("EXIT")));
    EXPECT_EQ(m_agent.clock().recorded().size(), 1);
}

TEST_F(QuorvelctlTest, AClockChronyKeepsIsLeftAndHealthTellsItsState)
{
    const QString chronyc = path(QStringLiteral("chronyc"));
    QFile script(chronyc);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints one line in chrony's comma-separated tracking form. health shows the
    // offset from this line as 0.000250.
    script.write("#!/bin/sh\necho 'C0A80001,192.168.0.1,3,1797155000.1,-0.000250000,0,0,0,0,0,0,0,"
                 "64.0,Normal'\n");
    script.close();
    // Owner read, write and execute let ChronyClockSync run the script in place of chronyc.
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The agent now takes its clock state from the script, and the sync group is what health
    // reports as syncgroup.
    m_agent.system().setClockSync(std::make_unique<ChronyClockSync>(chronyc));
    m_agent.host().setSyncGroup(QStringLiteral("wall"));

    const CtlRun time = run({m_host, QStringLiteral("time")});
    // While chrony keeps the clock, "time" is refused with exit 1 and an empty standard output,
    // and the agent's clock is left unset.
    EXPECT_EQ(time.exitCode, 1);
    EXPECT_EQ(time.out, QString());
    EXPECT_TRUE(time.err.contains(QStringLiteral("kept by chrony"))) << time.err.toStdString();
    EXPECT_TRUE(m_agent.clock().recorded().isEmpty());

    const CtlRun health = run({m_host, QStringLiteral("health")});
    EXPECT_EQ(health.exitCode, 0);
    // Only the last four lines of the health report are fixed here.
    EXPECT_TRUE(health.out.endsWith(QStringLiteral(
        "clocksync: yes\nclockoffset: 0.000250\nclocksource: chrony\nsyncgroup: wall\n")))
        << health.out.toStdString();
}

// A line break in an argument would end the request line and start another.
TEST_F(QuorvelctlTest, LineBreaksInNamesAreRefusedBeforeSending)
{
    // victim.txt is there to prove no hidden DEL reached the agent, and a.mb makes "a" a real
    // template.
    m_agent.writeRepoFile(QStringLiteral("victim.txt"), "v");
    m_agent.writeRepoFile(QStringLiteral("a.mb"), "[Common]\r\n");
    // Each argument hides a second request after CR, LF or both. The last one is a name with only
    // a trailing CR.
    const QStringList cases[] = {
        {m_host, "play", "nosuch\r\nDEL,victim.txt"},
        {m_host, "play", "a\nSTP"},
        {m_host, "del", "nosuch\nDEL,victim.txt"},
        {m_host, "del", "victim.txt\r"},
    };
    for (const QStringList& arguments : cases) {
        const CtlRun result = run(arguments);
        QString shown = arguments.join(u' ');
        shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        EXPECT_EQ(result.exitCode, 1) << shown.toStdString();
        EXPECT_EQ(result.out, QString()) << shown.toStdString();
        EXPECT_FALSE(result.err.isEmpty()) << shown.toStdString();
    }
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("victim.txt")));
    // The file is still there and no command was queued, so every case was refused before a
    // request reached the agent.
    EXPECT_TRUE(m_agent.commands().commands().isEmpty());
}

TEST_F(QuorvelctlTest, TerminalThatDoesNotAnswerExitsTwo)
{
    quint16 port;
    {
        // The agent exists only in this block, so when quorvelctl connects nothing listens on that
        // port any more.
        LoopbackAgent gone;
        port = gone.port();
    }
    // The test gives the dead port itself, so the fixture's --port is left out.
    const CtlRun result = run({QStringLiteral("--port"), QString::number(port), m_host,
                            QStringLiteral("hello")},
                           false);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.contains(QStringLiteral("did not answer"))) << result.err.toStdString();
}

TEST_F(QuorvelctlTest, FilesGoUpUnderTheirNamesAndAreListed)
{
    const QByteArray content = patternBytes(20000);
    // The local file sits in a folder with a Chinese name. Only its base name arrives on the
    // agent.
    const QString file = writeFile(path(QStringLiteral("本地/宣传片.avi")), content);
    EXPECT_EQ(run({m_host, QStringLiteral("send"), file}).exitCode, 0);
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("宣传片.avi")), content);

    const CtlRun listing = run({m_host, QStringLiteral("dir")});
    EXPECT_EQ(listing.exitCode, 0);
    // One file, one line. Fields are tab-separated: name, size, and a third field not checked
    // here.
    const QStringList lines = listing.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << listing.out.toStdString();
    const QStringList fields = lines[0].split(u'\t');
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], QStringLiteral("宣传片.avi"));
    EXPECT_EQ(fields[1], QStringLiteral("20000"));

    const CtlRun space = run({m_host, QStringLiteral("space")});
    EXPECT_EQ(space.exitCode, 0);
    // "space" prints two figures in words and then the raw SOK reply. The free figure may be
    // negative, so the pattern allows a minus.
    EXPECT_TRUE(space.out.contains(QRegularExpression(QStringLiteral("^\\d+ bytes, -?\\d+ free \\[SOK,\\d+,-?\\d+\\]\n$"))))
        << space.out.toStdString();
}

TEST_F(QuorvelctlTest, TemplateUploadWithItsMedia)
{
    const QString video = writeFile(path(QStringLiteral("片头.avi")), patternBytes(9000));
    // The model's one window, mode 2, names the video by its local path after "[F]", so the upload
    // has to send that file as well.
    const QString model = writeFile(path(QStringLiteral("门厅.mb")),
                                    toGb18030(QStringLiteral("[Windows]\r\nWindows Number=1\r\n[Window_0]\r\n"
                                                             "Mode=2\r\nSource_0=[F]%1\r\n")
                                                  .arg(video)));
    // The upload's result is the console's own words, here in Chinese.
    const CtlRun upload = run({QStringLiteral("--lang"), QStringLiteral("zh_CN"), m_host,
                               QStringLiteral("upload"), model, QStringLiteral("--overwrite")});
    EXPECT_EQ(upload.exitCode, 0) << upload.err.toStdString();
    // The console's success word with a count of one file sent.
    EXPECT_EQ(upload.out, QStringLiteral("成功 (已发送 1)\n"));
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("片头.avi")));
    EXPECT_TRUE(m_agent.repoHas(QStringLiteral("门厅.mb")));

    // With the video removed from the repository, the next upload must send it again, and the disk
    // figures set here make the terminal too short of space.
    m_agent.disk().setFigures(DiskFigures{10000, 100});
    QFile::remove(m_agent.repoPath() + QStringLiteral("片头.avi"));
    const CtlRun full = run({QStringLiteral("--lang"), QStringLiteral("zh_CN"), m_host,
                             QStringLiteral("upload"), model});
    EXPECT_EQ(full.exitCode, 1);
    // Exit 1 with the console's words for too little disk space on the target terminal.
    EXPECT_EQ(full.out, QStringLiteral("目标终端上磁盘空间不足\n"));
}

TEST_F(QuorvelctlTest, NoticeTextGoesOnTheWireInGb18030)
{
    // The agent already has its notice template, so only the text goes up before the play.
    m_agent.writeRepoFile(QStringLiteral("通知.mb"), "[Windows]\r\n");
    const QString text = writeFile(path(QStringLiteral("notice.txt")), QStringLiteral("今天闭馆\n").toUtf8());
    const CtlRun result = run({m_host, QStringLiteral("notice"), text});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The UTF-8 file is stored on the agent as _msg.txt in GB18030.
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("_msg.txt")), toGb18030(u"今天闭馆\n"));
    EXPECT_EQ(m_agent.commands().commands().last(), QStringLiteral("PLAY=通知"));

    // A text file that does not exist ends with exit 1.
    const CtlRun missing = run({m_host, QStringLiteral("notice"), path(QStringLiteral("none.txt"))});
    EXPECT_EQ(missing.exitCode, 1);
    // The terminal's own notice template stays; the console folder's is
    // written all the same, ready for the next terminal.
    EXPECT_EQ(m_agent.repoFile(QStringLiteral("通知.mb")), "[Windows]\r\n");
    EXPECT_TRUE(QFileInfo::exists(consoleDir() + QStringLiteral("/models/通知.mb")));
}

// A fresh terminal gets the notice template and plays the notice at once;
// an operator's own template in the console folder is the one it gets.
TEST_F(QuorvelctlTest, NoticeToATerminalWithoutTheTemplateUploadsIt)
{
    // The operator's own notice template, with zero windows, so its content can be told apart once
    // it is on the agent.
    const QString own = writeFile(consoleDir() + QStringLiteral("/models/通知.mb"),
                                  toGb18030(u"[Common]\r\nWindows Number=0\r\n"));
    const QString text =
        writeFile(path(QStringLiteral("notice.txt")), QStringLiteral("停电通知\n").toUtf8());
    const CtlRun result = run({m_host, QStringLiteral("notice"), text});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("notice playing [POK]\n"));
    EXPECT_TRUE(m_agent.repoFile(QStringLiteral("通知.mb")).contains("Windows Number=0"));
    // The console's template is read and sent, not rewritten.
    EXPECT_EQ(readFile(own), toGb18030(u"[Common]\r\nWindows Number=0\r\n"));
    EXPECT_EQ(m_agent.commands().commands().last(), QStringLiteral("PLAY=通知"));
}

TEST_F(QuorvelctlTest, ScreenOnOffAndStatusSayTheStateInWords)
{
    // The agent starts with the screen off by its schedule, which "status" reports as OFP.
    m_agent.host().setScreenState(wire::ScreenState::OffByPlan);
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    // on and off answer with the new state done by hand. dim and a missing action are refused with
    // exit 1 and no output.
    const Case cases[] = {
        {{m_host, "screen", "status"}, 0, "screen off (by the schedule) [OFP]\n"},
        {{m_host, "screen", "on"}, 0, "screen on (by hand) [ONH]\n"},
        {{m_host, "screen", "off"}, 0, "screen off (by hand) [OFH]\n"},
        {{m_host, "screen", "dim"}, 1, ""},
        {{m_host, "screen"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CtlRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(u' ').toStdString() << result.out.toStdString();
    }
    // An agent from before screen power: said plainly, and at once.
    m_agent.host().setScreenState(std::nullopt);
    const CtlRun old = run({m_host, "screen", "status"});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_TRUE(old.err.contains("predates screen power")) << old.err.toStdString();
}

TEST_F(QuorvelctlTest, WakeSendsTheMagicPacket)
{
    // Port 0 lets the system pick a free UDP port, which is handed over with --wake-port.
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::AnyIPv4, 0));
    // No --port, since wake goes by UDP. A receiver bound to any IPv4 address also gets what is
    // sent to 127.0.0.7.
    const CtlRun result = run({QStringLiteral("--wake-port"), QString::number(receiver.localPort()),
                            QStringLiteral("127.0.0.7"), QStringLiteral("wake"),
                            QStringLiteral("00:e0:4c:68:12:ab")},
                           false);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_TRUE(receiver.waitForReadyRead(3000));
    QByteArray datagram(int(receiver.pendingDatagramSize()), Qt::Uninitialized);
    receiver.readDatagram(datagram.data(), datagram.size());
    // A wake-on-LAN packet is six 0xFF bytes and sixteen copies of the MAC, 6 + 16 × 6 = 102
    // bytes, so the last six are the MAC.
    EXPECT_EQ(datagram.size(), 102);
    EXPECT_EQ(datagram.right(6), QByteArray::fromHex("00E04C6812AB"));
}

// Loopback forms only: an address that is wrongly taken is really sent to.
TEST_F(QuorvelctlTest, WakeTakesOnlyADottedAddressOfFourParts)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::AnyIPv4, 0));
    // Host names, IPv6, three or five parts, a letter, 256, a sign, a leading space, an empty part
    // and an empty string are all refused.
    for (const char* address : {"localhost", "::1", "127.0.0", "127.1", "127.0.0.1.5", "127.0.0.x",
                                "127.0.0.256", "127.0.0.-1", " 127.0.0.1", "127..0.1", ""}) {
        const CtlRun result = run({QStringLiteral("--wake-port"), QString::number(receiver.localPort()),
                                   QString::fromLatin1(address), QStringLiteral("wake"),
                                   QStringLiteral("00:e0:4c:68:12:ab")},
                                  false);
        EXPECT_EQ(result.exitCode, 1) << address;
        EXPECT_FALSE(result.err.isEmpty()) << address;
    }
    // 300 ms of silence shows that none of the refused forms sent a packet.
    EXPECT_FALSE(receiver.waitForReadyRead(300));
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST_F(QuorvelctlTest, SeveralAddressesRunAsOneRoundWithALineEach)
{
    QString error;
    // The second agent shares the first's port, so one --port reaches both.
    LoopbackAgent second(QStringLiteral("127.0.0.2"), m_agent.port(), &error);
    ASSERT_NE(second.port(), 0) << error.toStdString();
    m_agent.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    second.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    // 127.0.0.3: nothing listens there.
    const QString list = writeFile(path(QStringLiteral("shops.txt")),
                                   "127.0.0.2\n\n# the hall\n 127.0.0.1 \n127.0.0.3\n");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    // A round prints "<address>\t<result>" per terminal in the order given, and the empty part of
    // ",," is skipped. Exit 0 needs every terminal ok, and 2 follows any refusal or silence. A
    // missing list, a listing command such as dir, or --parallel 0 exits 1 with nothing printed.
    const Case cases[] = {
        {{u"127.0.0.1,127.0.0.2"_qs, u"play"_qs, u"大厅"_qs}, 0,
         u"127.0.0.1\tok [POK]\n127.0.0.2\tok [POK]\n"_qs},
        {{u"127.0.0.1,,127.0.0.3"_qs, u"play"_qs, u"大厅"_qs}, 2,
         u"127.0.0.1\tok [POK]\n127.0.0.3\tdid not answer\n"_qs},
        {{u"127.0.0.2,127.0.0.1"_qs, u"play"_qs, u"没有"_qs}, 2,
         u"127.0.0.2\trefused [PFA]\n127.0.0.1\trefused [PFA]\n"_qs},
        {{u"--from"_qs, list, u"--parallel"_qs, u"1"_qs, u"hello"_qs}, 2,
         u"127.0.0.2\tok [STB]\n127.0.0.1\tok [STB]\n127.0.0.3\tdid not answer\n"_qs},
        {{u"--from"_qs, path(u"none.txt"_qs), u"hello"_qs}, 1, {}},
        {{u"127.0.0.1,127.0.0.2"_qs, u"dir"_qs}, 1, {}},
        {{u"--parallel"_qs, u"0"_qs, u"127.0.0.1,127.0.0.2"_qs, u"hello"_qs}, 1, {}},
    };
    for (const Case& c : cases) {
        const CtlRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString() << "\n"
                                               << result.err.toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(u' ').toStdString() << result.out.toStdString();
    }
    // 大厅 played twice on the first agent and once on the second. The refused 没有 plays were not
    // queued.
    EXPECT_EQ(m_agent.commands().commands().count(u"PLAY=大厅"_qs), 2);
    EXPECT_EQ(second.commands().commands().count(u"PLAY=大厅"_qs), 1);
}

// What quorvelctl sent is in the console's journal, and "journal" prints it:
// a round's line per terminal, a single command's line, no line for hello.
TEST_F(QuorvelctlTest, JournalPrintsTheCommandsSentOneLinePerTerminal)
{
    QString error;
    LoopbackAgent second(QStringLiteral("127.0.0.2"), m_agent.port(), &error);
    ASSERT_NE(second.port(), 0) << error.toStdString();
    m_agent.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    second.writeRepoFile(QStringLiteral("大厅.mb"), "[Windows]\r\n");
    // One second back, so a row written within the same second as this time still passes --since.
    const QString before = QDateTime::currentDateTime().addSecs(-1).toString(u"yyyy-MM-dd hh:mm:ss"_qs);
    run({u"127.0.0.1,127.0.0.2,127.0.0.3"_qs, u"play"_qs, u"大厅"_qs});
    run({m_host, u"hello"_qs});
    run({m_host, u"stop"_qs});

    const CtlRun printed = run({u"journal"_qs, u"--since"_qs, before});
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    QStringList lines = printed.out.split(u'\n', Qt::SkipEmptyParts);
    // The header, three round rows and the stop make five lines. hello leaves none.
    ASSERT_EQ(lines.size(), 5) << printed.out.toStdString();
    EXPECT_EQ(lines.takeFirst(),
              u"time,user,machine,program,command,argument,terminal,address,result,detail"_qs);
    // The round's rows end in any order; the stop came after them.
    EXPECT_TRUE(lines.last().endsWith(u",quorvelctl,stop,,,127.0.0.1,ok,COK"_qs))
        << lines.last().toStdString();
    lines.removeLast();
    lines.sort();
    const QString tails[] = {u",quorvelctl,play,大厅,,127.0.0.1,ok,POK"_qs,
                             u",quorvelctl,play,大厅,,127.0.0.2,ok,POK"_qs,
                             u",quorvelctl,play,大厅,,127.0.0.3,offline,"_qs};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].endsWith(tails[i])) << lines[i].toStdString();
    // The user field holds CommandJournal::currentUser() between commas.
    EXPECT_TRUE(lines[0].contains(u","_qs + CommandJournal::currentUser() + u","_qs));

    // Nothing since a time to come; a time that is none is refused.
    const CtlRun none = run({u"journal"_qs, u"--since"_qs,
                             QDateTime::currentDateTime().addDays(1).toString(u"yyyy-MM-dd hh:mm:ss"_qs)});
    // Nothing is written in the future, so only the header is printed.
    EXPECT_EQ(none.out.count(u'\n'), 1);
    EXPECT_EQ(run({u"journal"_qs, u"--since"_qs, u"yesterday"_qs}).exitCode, 1);
    // journal takes no address.
    EXPECT_EQ(run({u"journal"_qs, m_host}).exitCode, 1);
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test {
namespace {

// An address may name its port, an IPv6 address in brackets; what is no
// address is refused in words before anything is sent.
TEST_F(QuorvelctlTest, AddressesMayNameTheirPort)
{
    QString error;
    // An agent on IPv6 loopback with a port of its own, reachable only through the bracketed form.
    LoopbackAgent six(u"::1"_qs, 0, &error);
    ASSERT_NE(six.port(), 0) << error.toStdString();
    const QString four = u"127.0.0.1:%1"_qs.arg(m_agent.port());
    const QString bracketed = u"[::1]:%1"_qs.arg(six.port());
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    // Ports 0 and 65536 are out of range. An empty port, a signed port, an unclosed bracket and a
    // port with no colon after the bracket are refused, and one bad address refuses the whole
    // round.
    const Case cases[] = {
        {{four, u"hello"_qs}, 0, u"not playing [STB]\n"_qs},
        {{bracketed, u"hello"_qs}, 0, u"not playing [STB]\n"_qs},
        {{four + u',' + bracketed, u"hello"_qs}, 0,
         four + u"\tok [STB]\n"_qs + bracketed + u"\tok [STB]\n"_qs},
        {{u"127.0.0.1:0"_qs, u"hello"_qs}, 1, {}},
        {{u"127.0.0.1:65536"_qs, u"hello"_qs}, 1, {}},
        {{u"127.0.0.1:"_qs, u"hello"_qs}, 1, {}},
        {{u"127.0.0.1:+80"_qs, u"hello"_qs}, 1, {}},
        {{u"[::1"_qs, u"hello"_qs}, 1, {}},
        {{u"[::1]5004"_qs, u"hello"_qs}, 1, {}},
        {{four + u",127.0.0.1:x"_qs, u"play"_qs, u"大厅"_qs}, 1, {}},
    };
    for (const Case& c : cases) {
        // No --port: the address's own port is the one used.
        const CtlRun result = run(c.arguments, false);
        const std::string shown = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.err.toStdString();
        EXPECT_EQ(result.out, c.out) << shown;
        // Every refused address is worded the same way.
        if (c.exitCode == 1)
            EXPECT_TRUE(result.err.contains(u"not a terminal address"_qs)) << shown;
    }
    EXPECT_TRUE(m_agent.commands().commands().isEmpty()) << "a round with a bad address sends nothing";
}

// Commands that print no listing go to several terminals as one round,
// each with its line; an upload's line has the upload's own words.
TEST_F(QuorvelctlTest, ScreenAndUploadRunAsRounds)
{
    QString error;
    LoopbackAgent second(u"127.0.0.2"_qs, m_agent.port(), &error);
    ASSERT_NE(second.port(), 0) << error.toStdString();
    // Both screens start on by schedule, so the round's off is a real change.
    m_agent.host().setScreenState(wire::ScreenState::OnByPlan);
    second.host().setScreenState(wire::ScreenState::OnByPlan);
    const QString video = writeFile(path(u"片头.avi"_qs), patternBytes(9000));
    const QString model = writeFile(
        path(u"门厅.mb"_qs), toGb18030(u"[Windows]\r\nWindows Number=1\r\n[Window_0]\r\n"
                                     "Mode=2\r\nSource_0=[F]%1\r\n"_qs.arg(video)));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    };
    // After the off, status reports OFH from both. The upload lines carry the console's English
    // words for each terminal in the order given.
    const Case cases[] = {
        {{u"127.0.0.1,127.0.0.2"_qs, u"screen"_qs, u"off"_qs}, 0,
         u"127.0.0.1\tok [OFH]\n127.0.0.2\tok [OFH]\n"_qs},
        {{u"127.0.0.1,127.0.0.2"_qs, u"screen"_qs, u"status"_qs}, 0,
         u"127.0.0.1\tok [OFH]\n127.0.0.2\tok [OFH]\n"_qs},
        {{u"127.0.0.1,127.0.0.2"_qs, u"screen"_qs, u"dim"_qs}, 1, {}},
        {{u"127.0.0.2,127.0.0.1"_qs, u"upload"_qs, model}, 0,
         u"127.0.0.2\tok: Succeeded (sent 1)\n127.0.0.1\tok: Succeeded (sent 1)\n"_qs},
    };
    for (const Case& c : cases) {
        const CtlRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString() << "\n"
                                               << result.err.toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(u' ').toStdString() << result.out.toStdString();
    }
    // The model reached one terminal and the video the other, so both parts of the upload went to
    // every terminal.
    EXPECT_TRUE(second.repoHas(u"门厅.mb"_qs));
    EXPECT_TRUE(m_agent.repoHas(u"片头.avi"_qs));

    // An agent from before screen power says why, not a code of another
    // request.
    second.host().setScreenState(std::nullopt);
    const CtlRun old = run({u"127.0.0.1,127.0.0.2"_qs, u"screen"_qs, u"status"_qs});
    EXPECT_EQ(old.exitCode, 2);
    const QStringList lines = old.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << old.out.toStdString();
    EXPECT_EQ(lines[0], u"127.0.0.1\tok [OFH]"_qs);
    EXPECT_TRUE(lines[1].startsWith(u"127.0.0.2\trefused: "_qs)) << lines[1].toStdString();
    // A refusal in words must carry no bracketed reply code.
    EXPECT_FALSE(lines[1].contains(u'[')) << lines[1].toStdString();
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test {
namespace {

// "upgrade": a staged round from the command line. The agent at 127.0.0.1
// does not know "UPG"; the one at 127.0.0.2 upgrades through its double.
TEST_F(QuorvelctlTest, UpgradeGoesInStagesAndStopsAtATerminalTooOldForIt)
{
    QString error;
    LoopbackAgent second(QStringLiteral("127.0.0.2"), m_agent.port(), &error);
    ASSERT_NE(second.port(), 0) << error.toStdString();
    // Only the second agent accepts upgrades, and it reports 2.0.0-1 as its running version.
    RecordingPackageUpgrade& upgrade = second.enableUpgrades(u"2.0.0-1"_qs);
    // When an upgrade starts, the double records an "ok" outcome from the running version to the
    // new one and then runs the new one. Polling then sees the upgrade finish.
    upgrade.setOnStart([&second, &upgrade](const QString& version) {
        second.writeUpgradeOutcome(version, upgrade.runningVersion(), u"ok"_qs);
        upgrade.setRunningVersion(version);
    });
    // --now, no settle time and a 0.05 s poll keep each round short.
    const QStringList quick{u"--now"_qs, u"--settle"_qs, u"0"_qs, u"--poll"_qs, u"0.05"_qs};

    // One terminal in one stage shows progress 1/1 and the change 2.0.0-1 -> 2.1.0-1.
    const CtlRun done = run(QStringList{u"upgrade"_qs, u"2.1.0-1"_qs, u"127.0.0.2"_qs} + quick);
    EXPECT_EQ(done.exitCode, 0) << done.out.toStdString() << done.err.toStdString();
    EXPECT_TRUE(done.out.contains(u"127.0.0.2\t"_qs)) << done.out.toStdString();
    EXPECT_TRUE(done.out.contains(u"2.0.0-1 -> 2.1.0-1"_qs)) << done.out.toStdString();
    EXPECT_TRUE(done.out.contains(u"1/1"_qs)) << done.out.toStdString();

    const CtlRun stopped = run(QStringList{u"upgrade"_qs, u"2.2.0-1"_qs, u"127.0.0.2,127.0.0.1"_qs,
                                           u"--stage"_qs, u"50"_qs} +
                               quick);
    EXPECT_EQ(stopped.exitCode, 1) << stopped.out.toStdString();
    EXPECT_TRUE(stopped.out.contains(u"2/2"_qs)) << stopped.out.toStdString();
    // The stop names the terminal and says it cannot be upgraded remotely.
    const QString stopLine = stopped.out.split(u'\n').filter(u"127.0.0.1"_qs).value(0);
    EXPECT_TRUE(stopLine.contains(u"remote"_qs, Qt::CaseInsensitive) ||
                stopLine.contains(u"无法远程升级"_qs))
        << stopped.out.toStdString();
    // started lists only the versions the second agent actually began, so the stop did not start
    // 127.0.0.1.
    EXPECT_EQ(upgrade.started(), (QStringList{u"2.1.0-1"_qs, u"2.2.0-1"_qs}));

    // A version with ";", a round with no address and a stage list "60,20" are each refused with
    // exit 1. started stays at two, so none of them began an upgrade.
    for (const QStringList& bad : {QStringList{u"upgrade"_qs, u"2.1;reboot"_qs, u"127.0.0.2"_qs},
                                   QStringList{u"upgrade"_qs, u"2.3.0-1"_qs},
                                   QStringList{u"upgrade"_qs, u"2.3.0-1"_qs, u"127.0.0.2"_qs,
                                               u"--stage"_qs, u"60,20"_qs}}) {
        const CtlRun refused = run(bad + quick);
        EXPECT_EQ(refused.exitCode, 1) << bad.join(u' ').toStdString();
        EXPECT_FALSE(refused.err.isEmpty());
    }
    EXPECT_EQ(upgrade.started().size(), 2);
}

} // namespace
} // namespace quorvel::test

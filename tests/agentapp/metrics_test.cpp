// The terminal's figures as Prometheus gets them: the real agent and player
// on a virtual X server of the test's own write their file into a folder of
// the test's, and a real node_exporter, started here on a free loopback port
// with only its textfile collector, serves it. The display is switched
// through the cec driver, whose program is a stand-in on the agent's PATH:
// no display of the machine is ever touched.

#include "core/faultrecord.h"
#include "core/playrecord.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

namespace
{

using namespace quorvel;
using quorvel::test::playerProcesses;

// A video window that loops over a broken clip and a good one: the player
// skips one source on every pass.
const QByteArray BrokenAndGood =
    "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
    "[Window1]\r\nMode=2\r\nEffect=0\r\nSpeed=50\r\nRectangle=40,40,360,280\r\n"
    "Loop=1\r\nBgColor=0\r\nSource_0=[F]broken.avi\r\nSource_1=[F]red.avi\r\n";

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// node_exporter with its textfile collector alone, on a port of its own.
class NodeExporter
{
public:
    ~NodeExporter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QString& textfileFolder, QString* error)
    {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("prometheus-node-exporter"));
        if (program.isEmpty()) {
            *error = QStringLiteral("prometheus-node-exporter is not installed");
            return false;
        }
        m_port = freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program,
                        {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port),
                         QStringLiteral("--collector.disable-defaults"),
                         QStringLiteral("--collector.textfile"),
                         QStringLiteral("--collector.textfile.directory=") + textfileFolder});
        if (!m_process.waitForStarted(10000)) {
            *error = m_process.errorString();
            return false;
        }
        if (!waitUntil([this] { return !scrape().isEmpty(); }, 30000)) {
            *error = QStringLiteral("node_exporter never answered on port %1").arg(m_port);
            return false;
        }
        return true;
    }

    // The text of /metrics; empty when there was no answer.
    QByteArray scrape() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(1000))
            return {};
        socket.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        const qsizetype body = answer.indexOf("\r\n\r\n");
        if (!answer.startsWith("HTTP/1.") || !answer.contains(" 200 ") || body < 0)
            return {};
        return answer.mid(body + 4);
    }

    // The samples whose names begin with "quorvel_", by name and labels as
    // they stand ("quorvel_player_restarts_total{window=\"1\"}").
    QMap<QByteArray, double> quorvelSamples() const
    {
        QMap<QByteArray, double> samples;
        for (const QByteArray& line : scrape().split('\n')) {
            if (!line.startsWith("quorvel_"))
                continue;
            const qsizetype blank = line.lastIndexOf(' ');
            samples.insert(line.left(blank), line.mid(blank + 1).toDouble());
        }
        return samples;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

class MetricsTerminalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile cec(bin + QStringLiteral("/cec-ctl"));
        ASSERT_TRUE(cec.open(QIODevice::WriteOnly));
        cec.write("#!/bin/sh\nexit 0\n");
        cec.close();
        cec.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = m_server.environment();
        m_environment.insert(QStringLiteral("PATH"),
                             bin + u':' + m_environment.value(QStringLiteral("PATH")));
        m_environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
    }

    void TearDown() override { m_terminal.stop(); }

    bool install(const QString& textfileFolder)
    {
        QString error;
        const bool installed = m_terminal.install(
            QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
            QStringLiteral("[Metrics]\r\nTextfileDir=%1\r\n[Screen]\r\nPower=cec\r\n"
                           "Device=/dev/cec-test\r\n")
                .arg(textfileFolder),
            &error);
        EXPECT_TRUE(installed) << error.toStdString();
        return installed;
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_terminal.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }

    QList<QByteArray> ask(const QByteArray& line, bool many = false) const
    {
        return m_terminal.ask(line, many);
    }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    QProcessEnvironment m_environment;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

// promtool's lint of a metrics file: its complaints, empty when it passed.
QString promtoolComplaints(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path;
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    promtool.write(file.readAll());
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(30000))
        return QStringLiteral("promtool did not finish: ") + promtool.errorString();
    if (promtool.exitStatus() == QProcess::NormalExit && promtool.exitCode() == 0)
        return {};
    return QString::fromUtf8(promtool.readAll()) + QStringLiteral(" (exit %1)").arg(promtool.exitCode());
}

TEST_F(MetricsTerminalTest, NodeExporterServesThePlayTheKilledPlayerAndTheDarkScreen)
{
    const QString textfile = m_dir.filePath(QStringLiteral("textfile"));
    ASSERT_TRUE(QDir().mkpath(textfile));
    ASSERT_TRUE(install(textfile));
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=1",
                      "-c:v", "mpeg4", "-q:v", "2", m_terminal.path("Repositories/red.avi")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAll().toStdString();
    }
    write(QStringLiteral("Repositories/broken.avi"), QByteArray(3000, 'q'));
    write(QStringLiteral("Repositories/clips.mb"), BrokenAndGood);
    NodeExporter exporter;
    QString error;
    ASSERT_TRUE(exporter.start(textfile, &error)) << error.toStdString();
    ASSERT_TRUE(m_terminal.startAgent(m_environment));

    QMap<QByteArray, double> seen;
    auto shows = [&](const QMap<QByteArray, double>& expected) {
        return waitUntil(
            [&] {
                seen = exporter.quorvelSamples();
                for (auto it = expected.begin(); it != expected.end(); ++it)
                    if (!seen.contains(it.key()) || seen.value(it.key()) != it.value())
                        return false;
                return true;
            },
            60000);
    };
    auto dump = [&] {
        std::string text;
        for (auto it = seen.begin(); it != seen.end(); ++it)
            text += it.key().toStdString() + ' ' + std::to_string(it.value()) + '\n';
        return text;
    };

    // Idle, at once: nothing to wait for until the next 15 seconds.
    ASSERT_TRUE(shows({{"quorvel_up", 1},
                       {"quorvel_playing", 0},
                       {"quorvel_players_expected", 0},
                       {"quorvel_screen_on", 1},
                       {"quorvel_screen_by_hand", 0},
                       {"quorvel_play_to_screen_seconds_count", 0}}))
        << dump();
    EXPECT_FALSE(seen.contains("quorvel_last_upload_timestamp_seconds")) << dump();

    // An upload, then the play: the template shows, its one window is on
    // screen, and the player's skips of the broken clip reach the record.
    const qint64 beforeUpload = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(ask("FIL,\"empty.txt\",0").value(0), "FOK");
    ASSERT_EQ(ask("PLY,clips").value(0), "POK");
    ASSERT_TRUE(shows({{"quorvel_playing", 1},
                       {"quorvel_players_running", 1},
                       {"quorvel_players_expected", 1},
                       // node_exporter orders the labels by name
                       {"quorvel_info{template=\"clips\",version=\"" QUORVEL_VERSION_TEXT "\"}", 1},
                       {"quorvel_play_to_screen_seconds_count", 1},
                       {"quorvel_player_restarts_total{window=\"1\"}", 0}}))
        << dump();
    EXPECT_GE(seen.value("quorvel_last_upload_timestamp_seconds"), double(beforeUpload - 1));
    EXPECT_LE(seen.value("quorvel_last_upload_timestamp_seconds"),
              double(QDateTime::currentSecsSinceEpoch() + 1));
    // How long the window took, far from any bound: a real play takes
    // seconds, not none and not minutes.
    EXPECT_GT(seen.value("quorvel_play_to_screen_seconds_sum"), 0);
    EXPECT_LT(seen.value("quorvel_play_to_screen_seconds_sum"), 60);
    EXPECT_EQ(seen.value("quorvel_play_to_screen_seconds_bucket{le=\"+Inf\"}"), 1);
    ASSERT_TRUE(waitUntil(
        [&] {
            seen = exporter.quorvelSamples();
            return seen.value("quorvel_sources_skipped_total{window=\"1\"}") >= 2 &&
                   seen.value("quorvel_play_records_total") >=
                       seen.value("quorvel_sources_skipped_total{window=\"1\"}");
        },
        60000))
        << dump();
    EXPECT_GT(seen.value("quorvel_repository_size_bytes"), 0);
    EXPECT_GT(seen.value("quorvel_repository_free_bytes"), 0);

    // A player killed: the agent starts it again, and says so at once.
    const QList<qint64> players = playerProcesses(m_terminal.path({}));
    ASSERT_EQ(players.size(), 1);
    ASSERT_EQ(::kill(pid_t(players[0]), SIGKILL), 0);
    ASSERT_TRUE(shows({{"quorvel_player_restarts_total{window=\"1\"}", 1}})) << dump();
    ASSERT_TRUE(shows({{"quorvel_playing", 1}, {"quorvel_players_running", 1}})) << dump();

    // The screen switched off by the console: off, by hand, nothing plays,
    // and the driver did as asked.
    ASSERT_EQ(ask("SOF").value(0), "OFH");
    ASSERT_TRUE(shows({{"quorvel_screen_on", 0},
                       {"quorvel_screen_by_hand", 1},
                       {"quorvel_playing", 0},
                       {"quorvel_players_running", 0},
                       {"quorvel_players_expected", 0},
                       {"quorvel_display_switch_failed", 0}}))
        << dump();

    const QString file = textfile + QStringLiteral("/quorvel-terminal.prom");
    EXPECT_EQ(promtoolComplaints(file), QString());
    // Nothing but the file beside it: the temporary ones are gone.
    EXPECT_EQ(QDir(textfile).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("quorvel-terminal.prom")});

    // A stopped agent leaves a file that says so.
    m_terminal.stop();
    ASSERT_TRUE(shows({{"quorvel_up", 0}, {"quorvel_playing", 0}})) << dump();
    EXPECT_EQ(promtoolComplaints(file), QString());
}

TEST_F(MetricsTerminalTest, AFolderThatCannotBeWrittenIsJournaledOnceAndTheAgentGoesOn)
{
    const QString missing = m_dir.filePath(QStringLiteral("no-such-folder"));
    ASSERT_TRUE(install(missing));
    write(QStringLiteral("Repositories/caption.mb"),
          "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
          "[Window1]\r\nMode=0\r\nEffect=0\r\nSpeed=50\r\nRectangle=0,0,512,384\r\n"
          "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=8388608\r\nSource_0=[T]hello\r\n");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(m_terminal.startAgent(m_environment));

    // It plays as ever, through changes of state that each try the file.
    ASSERT_EQ(ask("PLY,caption").value(0), "POK");
    ASSERT_TRUE(waitUntil([&] { return ask("HLO").value(0) == "WKG"; }, 30000));
    ASSERT_EQ(ask("SOF").value(0), "OFH");
    ASSERT_TRUE(waitUntil([&] { return ask("HLO").value(0) == "STB"; }, 30000));

    QList<FaultRecord> metrics;
    for (const QByteArray& line : ask(FaultRecord::requestLine({before, {}}), true))
        if (const std::optional<FaultRecord> record = FaultRecord::fromLine(line))
            if (record->kind == QLatin1String(FaultRecord::MetricsFailed))
                metrics << *record;
    ASSERT_EQ(metrics.size(), 1);
    EXPECT_EQ(metrics[0].subject, missing + u'/');
    EXPECT_EQ(metrics[0].detail, "no such folder");
    EXPECT_FALSE(QFileInfo::exists(missing)) << "the folder is node_exporter's to make";
}

} // namespace

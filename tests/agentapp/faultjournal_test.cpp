// The terminal's fault journal and health through the real agent and the
// real player "browser" of a terminal folder, on a virtual X server of the
// test's own, asked over loopback as a console asks.

#include "core/faultlogfolder.h"
#include "core/wirehealth.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace
{

using namespace quorvel;
using quorvel::test::playerProcesses;
using quorvel::test::processesOf;

// Template written as Repositories/t.mb and started with "PLY,t". The test expects its one window
// to give exactly one player process, and the restart record to carry window 1 and detail "t".
const QByteArray OneCaption =
    "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
    "[Window1]\r\nMode=0\r\nEffect=0\r\nSpeed=50\r\nRectangle=0,0,512,384\r\n"
    "Font=\"宋体\"/[]/24/65535\r\nLoop=1\r\nBgColor=8388608\r\nSource_0=[T]hello\r\n";

// A video window that loops over a broken clip and a good one.
const QByteArray BrokenAndGood =
    "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
    "[Window1]\r\nMode=2\r\nEffect=0\r\nSpeed=50\r\nRectangle=40,40,360,280\r\n"
    "Loop=1\r\nBgColor=0\r\nSource_0=[F]broken.avi\r\nSource_1=[F]red.avi\r\n";

// The highest temperature the machine's thermal zones give, as a person
// would read it; std::nullopt where there is none.
std::optional<double> machineTemperature()
{
    // Stays empty until a zone gives a usable reading, so a machine without thermal zones yields
    // std::nullopt rather than 0.
    std::optional<double> highest;
    const QDir thermal(QStringLiteral("/sys/class/thermal"));
    for (const QString& zone : thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs)) {
        QFile file(thermal.filePath(zone + QStringLiteral("/temp")));
        bool ok = false;
        // The temp file holds millidegrees, so 45000 becomes 45.0. A file that cannot be opened
        // leaves ok false and is skipped.
        const double degrees =
            file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong(&ok) / 1000.0 : 0;
        // Drops unparsable values, zero, and anything outside -60..200 degrees. The first good
        // zone seeds the maximum through value_or.
        if (ok && degrees > -60 && degrees < 200 && degrees != 0)
            highest = std::max(highest.value_or(degrees), degrees);
    }
    return highest;
}

// Memory the kernel reports as available, in bytes, or -1 when /proc/meminfo is unreadable or
// lacks the line.
qint64 machineMemoryAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).simplified().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

class FaultJournalTerminalTest : public testing::Test
{
protected:
    // Each step needs the one before; a failed ASSERT here ends the test before its body runs, and
    // TearDown still stops the terminal.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
    }

    void TearDown() override { m_terminal.stop(); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_terminal.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }

    void startAgent()
    {
        QProcessEnvironment environment = m_server.environment();
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        ASSERT_TRUE(m_terminal.startAgent(environment));
    }

    QList<QByteArray> ask(const QByteArray& line, bool many = false) const
    {
        return m_terminal.ask(line, many);
    }

    wire::TerminalHealth health()
    {
        // Only the first reply line is parsed.
        const QByteArray reply = ask("HLT").value(0);
        const std::optional<wire::TerminalHealth> parsed = wire::TerminalHealth::fromReply(reply);
        EXPECT_TRUE(parsed) << reply.constData();
        // On a bad reply, records a non-fatal failure and returns an empty health. Polling lambdas
        // that call this then simply try again.
        return parsed.value_or(wire::TerminalHealth{});
    }

    QList<FaultRecord> faults(const QDateTime& since)
    {
        // A multi-line request. The reply must open with "JOK" and close with "."; only the lines
        // between are records.
        const QList<QByteArray> reply = ask(FaultRecord::requestLine({since, {}}), true);
        EXPECT_EQ(reply.value(0), "JOK");
        EXPECT_EQ(reply.value(reply.size() - 1), ".");
        QList<FaultRecord> records;
        // mid(1, size - 2) drops the framing lines. Unparsable lines are reported and left out,
        // not fatal.
        for (const QByteArray& line : reply.mid(1, reply.size() - 2)) {
            const std::optional<FaultRecord> record = FaultRecord::fromLine(line);
            EXPECT_TRUE(record) << line.constData();
            if (record)
                records << *record;
        }
        return records;
    }

    static QList<FaultRecord> ofKind(const QList<FaultRecord>& records, const char* kind)
    {
        QList<FaultRecord> found;
        for (const FaultRecord& record : records)
            if (record.kind == QLatin1String(kind))
                found << record;
        return found;
    }

    // m_dir must be declared before m_terminal, whose path is built from m_dir.path() at
    // construction.
    QTemporaryDir m_dir;
    XvfbServer m_server;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
};

TEST_F(FaultJournalTerminalTest, AKilledPlayerIsJournaledCountedAndHealthAgreesWithTheMachine)
{
    write("Repositories/t.mb", OneCaption);
    // One second back, so the agent's Start record still falls inside the window when it is
    // stamped in the same second as this.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    startAgent();

    const wire::TerminalHealth first = health();
    EXPECT_FALSE(first.version.isEmpty());
    ASSERT_TRUE(first.uptimeSeconds);
    // The agent's clock may differ from the test's by at most 5 seconds.
    EXPECT_LE(std::abs(first.time.secsTo(QDateTime::currentDateTime())), 5);
    const QStorageInfo volume(m_terminal.path(QStringLiteral("Repositories")));
    ASSERT_TRUE(first.freeBytes && first.totalBytes);
    EXPECT_EQ(*first.totalBytes, volume.bytesTotal());
    // Free space may drift between the two reads, so it only has to lie within 1% of the volume's
    // size.
    EXPECT_LE(std::abs(double(*first.freeBytes - volume.bytesAvailable())),
              0.01 * double(volume.bytesTotal()));
    const qint64 memory = machineMemoryAvailable();
    ASSERT_TRUE(first.memoryFreeBytes);
    // Available memory moves more, so it is allowed 20% of the machine's own figure.
    EXPECT_LE(std::abs(double(*first.memoryFreeBytes - memory)), 0.2 * double(memory));
    EXPECT_GE(first.load1.value_or(-1), 0);
    const std::optional<double> temperature = machineTemperature();
    // The agent reports a temperature exactly when the machine has a usable zone. The two readings
    // must then agree to within 5 degrees.
    EXPECT_EQ(first.temperature.has_value(), temperature.has_value());
    if (first.temperature && temperature) {
        EXPECT_LE(std::abs(*first.temperature - *temperature), 5.0);
    }
    EXPECT_EQ(first.players, 0);
    EXPECT_EQ(first.restartsLastHour, 0);
    // The agent's own start is the journal's first line.
    const QList<FaultRecord> atStart = faults(before);
    ASSERT_EQ(atStart.size(), 1);
    EXPECT_EQ(atStart[0].kind, FaultRecord::Start);
    EXPECT_EQ(atStart[0].subject, first.version);
    EXPECT_EQ(atStart[0].detail, "");
    EXPECT_EQ(first.lastFault, atStart[0].time);

    // The start stands a second before what follows, so a later time
    // leaves it out.
    ASSERT_TRUE(
        waitUntil([&] { return QDateTime::currentDateTime() >= atStart[0].time.addSecs(1); }));
    ASSERT_EQ(ask("PLY,t").value(0), "POK");
    QList<qint64> players;
    // Up to 30 s for both the process table and the agent's health to show exactly one player. The
    // kill needs that player's pid.
    ASSERT_TRUE(waitUntil(
        [&] {
            players = playerProcesses(m_terminal.path(QString()));
            return players.size() == 1 && health().players == 1;
        },
        30000));
    ::kill(pid_t(players.constFirst()), SIGKILL);

    QList<FaultRecord> restarts;
    ASSERT_TRUE(waitUntil([&] {
        // Each poll re-reads the whole journal from `before`, so the single restart is checked
        // against every record.
        restarts = ofKind(faults(before), FaultRecord::Restart);
        return !restarts.isEmpty();
    }));
    ASSERT_EQ(restarts.size(), 1);
    EXPECT_EQ(restarts[0].window, 1);
    // signal 9 is the SIGKILL the test sent.
    EXPECT_EQ(restarts[0].subject, "signal 9");
    EXPECT_EQ(restarts[0].detail, "t");
    // Started again; counted; the uptime has grown meanwhile.
    wire::TerminalHealth later;
    // The uptime must strictly exceed the first reading, proving this health was taken later and
    // not reused.
    ASSERT_TRUE(waitUntil(
        [&] {
            later = health();
            return later.players == 1 && playerProcesses(m_terminal.path(QString())).size() == 1 &&
                   later.uptimeSeconds > first.uptimeSeconds;
        },
        30000));
    EXPECT_EQ(later.restartsLastHour, 1);
    EXPECT_EQ(later.lastFault, restarts[0].time);
    EXPECT_GE(later.time, first.time);

    // From a time on: only the lines from then.
    const QList<FaultRecord> all = faults(before);
    // The count must match every record at or after the restart's time, so the request's lower
    // bound is inclusive.
    const QList<FaultRecord> fromRestart = faults(restarts[0].time);
    EXPECT_EQ(ofKind(fromRestart, FaultRecord::Restart).size(), 1);
    EXPECT_TRUE(ofKind(fromRestart, FaultRecord::Start).isEmpty());
    EXPECT_EQ(fromRestart.size(), std::count_if(all.begin(), all.end(), [&](const auto& record) {
                  return record.time >= restarts[0].time;
              }));

    // The requests of before answer as they did, also behind the new ones.
    ASSERT_TRUE(waitUntil([&] { return ask("HLO").value(0) == "WKG"; }));
    // Three requests go in one write. Reading stops at three newlines or after 5 s of silence, and
    // the replies must come back in request order.
    const QList<QByteArray> mixed = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_terminal.port());
        socket.waitForConnected(1000);
        socket.write("HLT\r\nHLO\r\nSPA\r\n");
        QByteArray all;
        while (all.count('\n') < 3 && socket.waitForReadyRead(5000))
            all += socket.readAll();
        return all.trimmed().split('\n');
    }();
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_TRUE(mixed[0].startsWith("HOK,"));
    EXPECT_EQ(mixed[1].trimmed(), "WKG");
    EXPECT_TRUE(mixed[2].startsWith("SOK,"));

    // Ended by a signal, and then killed outright: each start says how the
    // run before it ended.
    const FaultLogFolder journal(m_terminal.path(QStringLiteral("FaultLog/")));
    m_terminal.stop();
    const QList<QByteArray> afterStop = journal.linesSince(before);
    ASSERT_FALSE(afterStop.isEmpty());
    const std::optional<FaultRecord> stopped = FaultRecord::fromLine(afterStop.last());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->kind, FaultRecord::Stop);
    // signal 15 is SIGTERM.
    EXPECT_EQ(stopped->subject, "signal 15");

    startAgent();
    // Exactly one agent process must exist for the kill to hit it.
    const QList<qint64> agents = processesOf(m_terminal.path(QStringLiteral("tarrow")));
    ASSERT_EQ(agents.size(), 1);
    ::kill(pid_t(agents.constFirst()), SIGKILL);
    // Waits until the killed agent is gone before stop() and the next start. Otherwise two agents
    // could share the folder.
    ASSERT_TRUE(waitUntil([&] { return processesOf(m_terminal.path("tarrow")).isEmpty(); }));
    m_terminal.stop();
    startAgent();
    const QList<FaultRecord> starts = ofKind(faults(before), FaultRecord::Start);
    // Three starts: the first, the one after a clean stop, and the one after the kill.
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[1].detail, "") << "after a stop";
    EXPECT_TRUE(starts[2].detail.startsWith("the run before did not stop cleanly"))
        << starts[2].detail.toStdString();
}

TEST_F(FaultJournalTerminalTest, ABrokenClipIsJournaledOnceAsASkip)
{
    {
        // Scoped so ffmpeg has finished and been destroyed before the agent starts. It makes a 1
        // s, 160x120 mpeg4 clip as red.avi.
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=1",
                      "-c:v", "mpeg4", "-q:v", "2", m_terminal.path("Repositories/red.avi")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAll().toStdString();
    }
    // Bytes that no decoder accepts, under the clip's name.
    write("Repositories/broken.avi", QByteArray(3000, 'q'));
    write("Repositories/clips.mb", BrokenAndGood);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    startAgent();
    ASSERT_EQ(ask("PLY,clips").value(0), "POK");

    // Until the play record shows the broken clip passed over on several
    // passes of the loop.
    const QByteArray logRequest = PlayRecord::requestLine({before, {}});
    ASSERT_TRUE(waitUntil(
        [&] {
            // Adds the bool directly, so each play record that skipped broken.avi counts one.
            int skips = 0;
            for (const QByteArray& line : ask(logRequest, true))
                if (const std::optional<PlayRecord> record = PlayRecord::fromLine(line))
                    skips += record->source == QLatin1String("broken.avi") &&
                             record->how == QLatin1String(PlayRecord::Skipped);
            return skips >= 3;
        },
        60000));

    const QList<FaultRecord> skips = ofKind(faults(before), FaultRecord::Skip);
    ASSERT_EQ(skips.size(), 1) << "one event while it keeps failing, not one per pass";
    EXPECT_EQ(skips[0].window, 1);
    EXPECT_EQ(skips[0].subject, "broken.avi");
    EXPECT_FALSE(skips[0].detail.isEmpty());
    // The skip is the newest fault, so health's lastFault must carry its time.
    EXPECT_EQ(health().lastFault, skips[0].time);
}

} // namespace

int main(int argc, char** argv)
{
    // Created before any test runs, because the fixtures rely on QProcess and QTcpSocket.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

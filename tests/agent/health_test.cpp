// The terminal's health ("HLT"), its fault journal ("FLT") and the agent's
// side of the journal: the run's start and stop, low free space, and the
// machine figures read from /proc and /sys.

#include "agent/faultjournal.h"
#include "agent/machinehealth.h"
#include "core/faultlogfolder.h"
#include "core/wirehealth.h"
#include "tests/agent/agentfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>

namespace quorvel::test
{
namespace
{

QDateTime at(const char* text)
{
    // Dereferences the parsed time without a check, so only well-formed "yyyy-MM-dd HH:mm:ss"
    // texts are passed in.
    return *PlayRecord::parseTime(QString::fromLatin1(text));
}

class HealthServer : public ServerFixture
{
protected:
    // The journal folder is found from the repository path the server fixture serves.
    FaultLogFolder journal() const { return FaultLogFolder::besideRepository(repoPath()); }

    void add(const char* time, const char* kind, const char* subject) const
    {
        // Each test record has a count of 0 and no detail. A failed append stops only this helper.
        ASSERT_TRUE(journal().append(
            FaultRecord{at(time), QString::fromLatin1(kind), 0, QString::fromUtf8(subject), {}}));
    }

    // Sends one request, expects "JOK", then collects lines until a "." or an empty line.
    QList<QByteArray> faults(const QByteArray& request)
    {
        const auto socket = connectClient();
        send(*socket, request + "\r\n");
        QList<QByteArray> lines;
        EXPECT_EQ(readLine(*socket), "JOK") << request.constData();
        for (;;) {
            const QByteArray line = readLine(*socket);
            if (line.isEmpty() || line == ".")
                break;
            lines << line;
        }
        return lines;
    }

    wire::TerminalHealth health()
    {
        const QByteArray line = exchangeLine("HLT");
        const std::optional<wire::TerminalHealth> parsed = wire::TerminalHealth::fromReply(line);
        EXPECT_TRUE(parsed) << line.constData();
        // An unreadable reply is recorded as a failure, and a default health is returned so the
        // checks that follow fail instead of dereferencing nothing.
        return parsed.value_or(wire::TerminalHealth{});
    }
};

TEST_F(HealthServer, HealthIsOneLineOfWhatTheTerminalKnows)
{
    // The counts come back as players 3 and restartsLastHour 1.
    m_host.setPlayerCounts(PlayerCounts{3, 1});
    const QDateTime asked = QDateTime::currentDateTime();
    wire::TerminalHealth first = health();
    EXPECT_EQ(first.version, machinehealth::agentVersion());
    EXPECT_FALSE(first.version.isEmpty());
    ASSERT_TRUE(first.uptimeSeconds);
    EXPECT_LE(std::abs(first.time.secsTo(asked)), 5);
    // Free and total are the fixture disk's figures, 50 and 100 GiB.
    EXPECT_EQ(first.freeBytes, 50LL << 30);
    EXPECT_EQ(first.totalBytes, 100LL << 30);
    EXPECT_GT(first.memoryFreeBytes.value_or(0), 0);
    EXPECT_GE(first.load1.value_or(-1), 0);
    EXPECT_EQ(first.players, 3);
    EXPECT_EQ(first.restartsLastHour, 1);
    EXPECT_FALSE(first.lastFault.isValid()) << "an empty journal";

    // The newest event by its time, whatever order it was written in; a
    // volume that cannot be asked and a host without players leave their
    // fields empty.
    add("2026-12-13 09:00:05", FaultRecord::Restart, "signal 9");
    // Written after the restart but older than it, so lastFault still reports 09:00:05.
    add("2026-12-13 09:00:01", FaultRecord::Skip, "broken.avi");
    m_disk.setFigures(std::nullopt);
    m_host.setPlayerCounts(std::nullopt);
    const wire::TerminalHealth second = health();
    EXPECT_EQ(second.lastFault, at("2026-12-13 09:00:05"));
    EXPECT_FALSE(second.freeBytes);
    EXPECT_FALSE(second.totalBytes);
    EXPECT_FALSE(second.players);
    EXPECT_FALSE(second.restartsLastHour);
    // Uptime counts on between the two asks.
    EXPECT_GE(*second.uptimeSeconds, *first.uptimeSeconds);

    // One line, and the connection serves on behind it.
    const QList<QByteArray> both = exchange({"HLT", "HLO"}, 2);
    EXPECT_TRUE(both.value(0).startsWith("HOK,version="));
    EXPECT_EQ(both.value(1), "STB");
}

TEST_F(HealthServer, FaultsListTheJournalSinceATime)
{
    add("2026-12-13 09:00:20", FaultRecord::Restart, "signal 9");
    add("2026-12-13 09:00:10", FaultRecord::Start, "2.0");
    add("2026-12-14 08:00:00", FaultRecord::Skip, "广告.mp4");
    // A play record beside them is no journal line.
    QFile day(journal().dayFile(QDate(2026, 12, 13)));
    ASSERT_TRUE(day.open(QIODevice::Append));
    day.write("\"2026-12-13 09:00:30\",\"2026-12-13 09:00:35\",\"shop\",\"1\",\"2\",\"a.mp4\","
              "\"played\",\"\"\n");
    day.close();

    // The lines come out in time order, whatever the write order: the 09:00:10 start, the 09:00:20
    // restart, then the next day's skip.
    const QList<QByteArray> all = faults("FLT,2026-12-13 00:00:00");
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(FaultRecord::fromLine(all[0])->kind, FaultRecord::Start);
    EXPECT_EQ(FaultRecord::fromLine(all[1])->subject, "signal 9");
    EXPECT_EQ(FaultRecord::fromLine(all[2])->subject, QStringLiteral("广告.mp4"));
    // From 09:00:11, the start is left out.
    EXPECT_EQ(faults("FLT,2026-12-13 09:00:11").size(), 2);
    // An end time of the 14th leaves out that day's 08:00 skip.
    EXPECT_EQ(faults("FLT,2026-12-13 00:00:00,2026-12-14 00:00:00").size(), 2);
    EXPECT_TRUE(faults("FLT,2026-12-15 00:00:00").isEmpty());

    // A missing time, a date without its time, or an end that cannot be read is refused with
    // "JFA".
    for (const char* request : {"FLT", "FLT,2026-12-13", "FLT,2026-12-13 09:00:00,later"})
        EXPECT_EQ(exchangeLine(request), "JFA") << request;
    // A refused request still leaves the connection serving the next one.
    EXPECT_EQ(exchange({"FLT,x", "HLO"}, 2), QList<QByteArray>({"JFA", "STB"}));
    // The journal is no file of the repository.
    EXPECT_EQ(exchangeLine("DEL,../FaultLog/*.*"), "DOK");
    EXPECT_EQ(faults("FLT,2026-12-13 00:00:00").size(), 3);
}

TEST_F(HealthServer, TheClockSetByTheConsoleIsJournaledWithBothTimes)
{
    EXPECT_EQ(exchangeLine("TIM,2026/12/13 10:00:00"), "TOK");
    const QStringList faults = m_host.faults();
    ASSERT_EQ(faults.size(), 1);
    // The fields are the kind, the count, the time the clock showed before, and the time it was
    // set to.
    const QStringList parts = faults[0].split(u'|');
    EXPECT_EQ(parts[0], FaultRecord::Clock);
    EXPECT_EQ(parts[1], "0");
    const std::optional<QDateTime> before = PlayRecord::parseTime(parts[2]);
    ASSERT_TRUE(before);
    EXPECT_LE(std::abs(before->secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(parts[3], "2026-12-13 10:00:00");
    // A time that was not set is no event.
    EXPECT_TRUE(noReplyTo("TIM,never"));
    EXPECT_EQ(m_host.faults().size(), 1);
}

class Journal : public testing::Test
{
protected:
    // The repository path ends in a slash; the journal folder sits beside it.
    QString repository() const { return m_dir.path() + QStringLiteral("/Repositories/"); }
    QList<FaultRecord> events() const
    {
        QList<FaultRecord> found;
        for (const QByteArray& line :
             FaultLogFolder::besideRepository(repository()).linesSince(at("2000-01-01 00:00:00")))
            found << *FaultRecord::fromLine(line);
        return found;
    }
    std::unique_ptr<FaultJournal> journal(const char* now)
    {
        // The second argument is the number of past days kept; the prune test keeps today and 3
        // days.
        auto made = std::make_unique<FaultJournal>(repository(), 3);
        const QDateTime time = at(now);
        // The clock is fixed at `now` for the journal's whole life.
        made->setClock([time] { return time; });
        return made;
    }

    QTemporaryDir m_dir;
};

TEST_F(Journal, TheRunsStartAndStopAndARunThatEndedWithoutItsStop)
{
    const auto first = journal("2026-12-13 08:00:00");
    first->agentStarted(QStringLiteral("2.0"));
    // A started run leaves a running mark, and a clean stop removes it.
    EXPECT_TRUE(QFile::exists(first->runningMark()));
    first->agentStopped(QStringLiteral("menu"));
    EXPECT_FALSE(QFile::exists(first->runningMark()));

    const auto second = journal("2026-12-13 09:00:00");
    second->agentStarted(QStringLiteral("2.0"));
    second->agentAlive();
    // Killed: no stop. Last seen at a known time.
    const QByteArray mark = QFile::encodeName(second->runningMark());
    // The mark's access and modification times are set to 09:30. The next start reports that time
    // as "last seen" for the run that never stopped.
    const timeval seen[2] = {{at("2026-12-13 09:30:00").toSecsSinceEpoch(), 0},
                             {at("2026-12-13 09:30:00").toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(mark.constData(), seen), 0);
    const auto third = journal("2026-12-13 10:00:00");
    third->agentStarted(QStringLiteral("2.1"));

    const QList<FaultRecord> all = events();
    // The records are the first start, its stop, the second start and the third start.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].kind, FaultRecord::Start);
    EXPECT_EQ(all[0].subject, "2.0");
    EXPECT_EQ(all[0].detail, "") << "the first run";
    EXPECT_EQ(all[1].kind, FaultRecord::Stop);
    EXPECT_EQ(all[1].subject, "menu");
    EXPECT_EQ(all[2].detail, "") << "the run before stopped cleanly";
    EXPECT_EQ(all[3].subject, "2.1");
    EXPECT_EQ(all[3].detail, "the run before did not stop cleanly; last seen 2026-12-13 09:30:00");
}

// The folder is the group's: a link or a FIFO someone planted where the
// mark goes is left as it is, through a whole run, and says nothing about
// the run before.
TEST_F(Journal, SomethingPlantedAtTheMarkIsLeftUntouched)
{
    const FaultLogFolder folder = FaultLogFolder::besideRepository(repository());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // A throwaway journal gives the path the mark will have.
    const QString mark = journal("2026-12-13 08:00:00")->runningMark();
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    const QByteArray victimText = "thirty-two bytes of someone's.\n";
    const QByteArray markName = QFile::encodeName(mark);
    // The victim is dated far back, so a write or touch through a link would show in its
    // modification time.
    const timeval old[2] = {{at("2026-01-01 00:00:00").toSecsSinceEpoch(), 0},
                            {at("2026-01-01 00:00:00").toSecsSinceEpoch(), 0}};
    struct Case {
        const char* what;
        std::function<bool()> plant;
        mode_t type;
    };
    const Case cases[] = {
        {"a link", [&] { return QFile::link(victim, mark); }, S_IFLNK},
        {"a FIFO", [&] { return ::mkfifo(markName.constData(), 0660) == 0; }, S_IFIFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh victim for each case, with its old date set again.
        QFile::remove(victim);
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(victimText);
        file.close();
        ASSERT_EQ(::utimes(QFile::encodeName(victim).constData(), old), 0);
        ASSERT_TRUE(c.plant());
        const qsizetype eventsBefore = events().size();

        const auto run = journal("2026-12-13 09:00:00");
        run->agentStarted(QStringLiteral("2.0"));
        run->agentAlive();
        run->agentStopped(QStringLiteral("menu"));

        struct stat status {
        };
        // lstat does not follow a link, so it sees the planted link or FIFO itself.
        ASSERT_EQ(::lstat(markName.constData(), &status), 0) << "the planted thing is still there";
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), victimText);
        file.close();
        EXPECT_EQ(QFileInfo(victim).lastModified(), at("2026-01-01 00:00:00"));
        const QList<FaultRecord> all = events();
        // The run adds exactly its start and stop.
        ASSERT_EQ(all.size(), eventsBefore + 2);
        EXPECT_EQ(all[eventsBefore].kind, FaultRecord::Start);
        EXPECT_EQ(all[eventsBefore].detail, "") << "no claim of a run that did not stop";
        // Clears the plant so the next case, and the final run, start from no mark.
        ASSERT_TRUE(QFile::remove(mark));
    }
    // Gone again: the agent's own mark is made and kept as before.
    const auto run = journal("2026-12-13 10:00:00");
    run->agentStarted(QStringLiteral("2.0"));
    // With nothing in the way, the mark is a regular file again until the clean stop.
    EXPECT_TRUE(QFileInfo(mark).isFile());
    run->agentStopped(QStringLiteral("menu"));
    EXPECT_FALSE(QFileInfo::exists(mark));
}

TEST_F(Journal, LowFreeSpaceIsOneEventUntilItHasRecovered)
{
    const auto watch = journal("2026-12-13 09:00:00");
    const qint64 total = 1000000;
    // Percent free, one look a minute.
    for (const double percent : {10.0, 4.9, 3.0, 4.5, 5.5, 4.0, 6.5, 7.0, 2.0, 1.0})
        watch->checkDisk(DiskFigures{total, qint64(percent * total / 100)}, 5.0);
    watch->checkDisk(std::nullopt, 5.0); // a failed look changes nothing
    // Neither a failed look nor a total of zero raises an event.
    watch->checkDisk(DiskFigures{0, 0}, 5.0);
    const QList<FaultRecord> all = events();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].kind, FaultRecord::LowDisk);
    EXPECT_EQ(all[0].subject, "4.9");
    // The detail is free bytes of total: 4.9 % of 1000000 is 49000.
    EXPECT_EQ(all[0].detail, "49000 of 1000000");
    EXPECT_EQ(all[1].subject, "2.0");

    const auto off = journal("2026-12-13 09:00:00");
    off->checkDisk(DiskFigures{total, 0}, 0);
    EXPECT_EQ(events().size(), 2) << "a limit of 0 watches nothing";
}

TEST_F(Journal, ANewDayPrunesAndAJournalThatCannotBeWrittenSaysSo)
{
    const FaultLogFolder folder = FaultLogFolder::besideRepository(repository());
    QDir().mkpath(folder.path());
    // Empty day files from 1 to 5 days back, and one from 30 days back.
    for (int daysAgo : {1, 2, 3, 4, 5, 30}) {
        QFile old(folder.dayFile(QDate(2026, 12, 13).addDays(-daysAgo)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    const auto journal = this->journal("2026-12-13 09:00:00");
    EXPECT_TRUE(journal->record(QString::fromLatin1(FaultRecord::Skip), 1, "a", "b"));
    // Writing on a new day keeps today's file and those from 1 to 3 days back; the ones from 4, 5
    // and 30 days back are removed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4) << "today and 3 days";

    // The folder's place taken by a file: nothing written, and said.
    QDir(folder.path()).removeRecursively();
    // chopped(1) drops the trailing slash, so the blocking file takes the folder's own name.
    QFile blocker(folder.path().chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(journal->record(QString::fromLatin1(FaultRecord::Skip), 1, "a", "b"));
}

TEST(MachineHealth, FiguresFromProcAndSys)
{
    QTemporaryDir dir;
    auto write = [&dir](const QString& name, const QByteArray& text) {
        // Creates the parent folders, so nested sysfs-like paths can be written.
        QDir().mkpath(QFileInfo(dir.path() + u'/' + name).absolutePath());
        QFile file(dir.path() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QString thermal = dir.path() + QStringLiteral("/thermal");
    EXPECT_FALSE(machinehealth::highestTemperature(thermal)) << "no folder";
    write("thermal/cooling_device0/cur_state", "0\n");
    EXPECT_FALSE(machinehealth::highestTemperature(thermal)) << "no zone";
    // Zones that are not fitted or asleep say nothing.
    write("thermal/thermal_zone0/temp", "45000\n");
    write("thermal/thermal_zone1/temp", "61500\n");
    write("thermal/thermal_zone2/temp", "garbage\n");
    write("thermal/thermal_zone3/temp", "0\n");
    write("thermal/thermal_zone4/temp", "-273000\n");
    write("thermal/thermal_zone5/temp", "999000\n");
    QDir().mkpath(thermal + "/thermal_zone6"); // no temp at all
    EXPECT_EQ(machinehealth::highestTemperature(thermal), 61.5);

    write("meminfo", "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                     "MemAvailable:     812000 kB\nBuffers:          1000 kB\n");
    // MemAvailable, not MemFree, is read, and its kB are turned into bytes.
    EXPECT_EQ(machinehealth::memoryAvailableBytes(dir.path() + "/meminfo"), 812000LL * 1024);
    write("meminfo2", "MemTotal:        8000000 kB\n");
    // Without a MemAvailable line there is no figure.
    EXPECT_FALSE(machinehealth::memoryAvailableBytes(dir.path() + "/meminfo2"));
    write("loadavg", "0.42 0.30 0.20 1/123 4567\n");
    // The first field of loadavg is the load over the last minute.
    EXPECT_EQ(machinehealth::loadOfLastMinute(dir.path() + "/loadavg"), 0.42);
    EXPECT_FALSE(machinehealth::loadOfLastMinute(dir.path() + "/none"));

    // This process on the real /proc: started moments ago.
    const std::optional<qint64> uptime = machinehealth::processUptimeSeconds();
    ASSERT_TRUE(uptime);
    EXPECT_GE(*uptime, 0);
    EXPECT_LT(*uptime, 600);
}

} // namespace
} // namespace quorvel::test

// Health and fault journal requests of the command client, the status pass
// that asks them along with the status, and quorvelctl's health and faults,
// against scripted agents that answer "HOK"/"JOK" and older ones that do
// not know the requests.

#include "client/commandclient.h"
#include "client/statussweep.h"
#include "client/termlist.h"
#include "core/textcodec.h"
#include "tests/terminals/lineagent.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <map>

namespace quorvel::test
{
namespace
{

// This is the terminal's fixed clock; every health time and fault time in these tests is an offset
// from it.
const QDateTime Noon(QDate(2026, 12, 13), QTime(12, 0, 0));

// These are the health values the current agent reports. The tests compare each parsed reply with
// a fresh copy, so every field must survive the trip through toReply(). lastFault lies one minute
// before Noon.
wire::TerminalHealth sampleHealth()
{
    wire::TerminalHealth health;
    health.version = QStringLiteral("1.4.0");
    health.uptimeSeconds = 3600;
    health.time = Noon;
    health.freeBytes = 3 * 1024 * 1024;
    health.totalBytes = 100 * 1024 * 1024;
    health.memoryFreeBytes = 812000000;
    health.load1 = 0.42;
    health.players = 2;
    health.restartsLastHour = 1;
    health.lastFault = Noon.addSecs(-60);
    return health;
}

// Builds a record `secondsBeforeNoon` seconds before Noon; a negative value puts it after Noon.
FaultRecord fault(int secondsBeforeNoon, const char* kind, int window, const QString& subject,
                  const QString& detail)
{
    return {Noon.addSecs(-secondsBeforeNoon), QString::fromLatin1(kind), window, subject, detail};
}

// Three records, in time order, at 11:50, 11:58 and 11:59. One subject holds a comma and non-ASCII
// text, which the CSV output below has to quote.
const QList<FaultRecord> Journal{
    fault(600, FaultRecord::Restart, 2, QStringLiteral("signal 9"), QStringLiteral("大厅")),
    fault(120, FaultRecord::Skip, 1, QStringLiteral("坏,片.mp4"), QStringLiteral("cannot decode")),
    fault(60, FaultRecord::LowDisk, 0, QStringLiteral("3.0"),
          QStringLiteral("3145728 of 104857600")),
};

// An agent of today: screen power, health and journal. `flt` records the
// argument of each "FLT" asked.
LineAgent::Script currentAgent(const wire::TerminalHealth& health,
                               const QList<FaultRecord>& journal = Journal)
{
    // Each known request line gets a fixed reply, and any other line gets an empty array.
    return [health, journal](const QByteArray& line) -> QByteArray {
        if (line == "SCR")
            return LineAgent::line("ONP");
        if (line == "HLT")
            return LineAgent::line(health.toReply());
        if (line == "HLO")
            return LineAgent::line("STB");
        // For "FLT,<since>", a range that does not parse gets "JFA". Otherwise the reply is "JOK",
        // then every record at or after `since`, then a "." line.
        if (line.startsWith("FLT,")) {
            const auto range = FaultRecord::parseRange(QString::fromLatin1(line.mid(4)));
            if (!range)
                return LineAgent::line("JFA");
            QByteArray reply = LineAgent::line("JOK");
            for (const FaultRecord& record : journal)
                if (record.time >= range->since)
                    reply += LineAgent::line(record.toLine());
            return reply + LineAgent::line(".");
        }
        return {};
    };
}

// An agent from before health: it answers only what it knows.
QByteArray olderAgent(const QByteArray& line)
{
    // Answers "HLO" with "WKG" and leaves every other request unanswered.
    return line == "HLO" ? LineAgent::line("WKG") : QByteArray();
}

// The reply time-out of 3000 ms bounds each wait for an answer.
ClientOptions optionsFor(quint16 port)
{
    ClientOptions options;
    options.port = port;
    options.replyTimeoutMs = 3000;
    return options;
}

TEST(HealthClientTest, HealthAndFaultsFromACurrentAgentAndPlainWordsFromAnOlderOne)
{
    LineAgent current(QStringLiteral("127.0.0.1"), 0, currentAgent(sampleHealth()));
    ASSERT_NE(current.port(), 0);
    CommandClient client(optionsFor(current.port()));

    std::optional<wire::TerminalHealth> health;
    const CommandResult result = client.GetHealth(QStringLiteral("127.0.0.1"), &health);
    ASSERT_EQ(result.status, CommandStatus::Succeeded) << result.error.toStdString();
    ASSERT_TRUE(health);
    EXPECT_EQ(*health, sampleHealth());

    QList<FaultRecord> records;
    // Asking from 11:55 takes the records at 11:58 and 11:59, which is Journal.mid(1).
    const CommandResult faults =
        client.GetFaults(QStringLiteral("127.0.0.1"), {Noon.addSecs(-300), {}}, records);
    ASSERT_EQ(faults.status, CommandStatus::Succeeded) << faults.error.toStdString();
    EXPECT_EQ(records, Journal.mid(1)) << "only the lines from the time asked";
    // GetHealth sends "HLT" and then "HLO" on its connection.
    EXPECT_EQ(current.requests().mid(0, 2), (QList<QByteArray>{"HLT", "HLO"}));

    // Times the agent does not take: refused, nothing appended.
    current.setScript([](const QByteArray& line) {
        // Swaps the script on the running agent, so that every "FLT" is refused.
        return line.startsWith("FLT") ? LineAgent::line("JFA") : LineAgent::line("STB");
    });
    records.clear();
    const CommandResult refused =
        client.GetFaults(QStringLiteral("127.0.0.1"), {Noon, {}}, records);
    // A "JFA" answer counts as a refusal: the reply is kept and there is no error text.
    EXPECT_EQ(refused.status, CommandStatus::Refused);
    EXPECT_EQ(refused.reply, QStringLiteral("JFA"));
    EXPECT_TRUE(refused.error.isEmpty());
    EXPECT_TRUE(records.isEmpty());

    // An older agent answers only the "HLO" behind each request: said so
    // at once, without waiting for the reply time-out.
    current.setScript(olderAgent);
    const CommandResult noHealth = client.GetHealth(QStringLiteral("127.0.0.1"), &health);
    EXPECT_EQ(noHealth.status, CommandStatus::Refused);
    EXPECT_EQ(noHealth.error, CommandClient::noHealthText());
    // `health` is reset to empty rather than left holding the value from the earlier call.
    EXPECT_FALSE(health);
    const CommandResult noJournal =
        client.GetFaults(QStringLiteral("127.0.0.1"), {Noon, {}}, records);
    EXPECT_EQ(noJournal.status, CommandStatus::Refused);
    EXPECT_EQ(noJournal.error, CommandClient::noFaultJournalText());
}

TEST(HealthClientTest, StatusPassAsksHealthOnTheSameConnectionAndNewFaultsOnlyWhenThereAreAny)
{
    QString error;
    LineAgent current(QStringLiteral("127.0.0.2"), 0, currentAgent(sampleHealth()), &error);
    ASSERT_NE(current.port(), 0) << error.toStdString();
    LineAgent older(QStringLiteral("127.0.0.3"), current.port(), olderAgent, &error);
    ASSERT_NE(older.port(), 0) << error.toStdString();
    // With an empty script, this agent never answers, so its terminal counts as not answering.
    LineAgent silent(QStringLiteral("127.0.0.4"), current.port(), {}, &error);
    ASSERT_NE(silent.port(), 0) << error.toStdString();
    ClientOptions options = optionsFor(current.port());
    // A 1000 ms reply time-out bounds how long each pass waits on the silent peer.
    options.replyTimeoutMs = 1000;
    const StatusSweep sweep(options);
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};

    std::map<qsizetype, StatusSweep::Reply> replies;
    std::optional<QDateTime> wantFrom;
    int asked = 0;
    // Runs one sweep, in which each index must report exactly once. The health callback returns
    // `wantFrom`, the time to ask faults from, or nothing if the journal should not be asked.
    auto pass = [&] {
        replies.clear();
        current.clearRequests();
        sweep.runWithHealth(
            addresses,
            [&](qsizetype index, const StatusSweep::Reply& reply) {
                EXPECT_TRUE(replies.emplace(index, reply).second);
            },
            [&](qsizetype index, const wire::TerminalHealth& health) {
                // Only index 0 reports health, so this callback runs once per pass.
                EXPECT_EQ(index, 0) << "asked only of terminals that told their health";
                EXPECT_EQ(health, sampleHealth());
                ++asked;
                return wantFrom;
            });
        EXPECT_EQ(replies.size(), 3u);
    };

    pass();
    EXPECT_EQ(asked, 1);
    // The status reply comes from "HLO", and the "ONP" answer to "SCR" becomes OnByPlan.
    EXPECT_EQ(replies[0].result.reply, QStringLiteral("STB"));
    EXPECT_EQ(replies[0].screen, wire::ScreenState::OnByPlan);
    EXPECT_EQ(replies[0].health, sampleHealth());
    EXPECT_TRUE(replies[0].healthReceived.isValid());
    EXPECT_FALSE(replies[0].faultsAsked);
    EXPECT_EQ(current.requests(), (QList<QByteArray>{"SCR", "HLT", "HLO"}))
        << "one connection, no journal when none is wanted";
    // The older agent: online, no health, no waiting for it.
    EXPECT_EQ(replies[1].result.status, CommandStatus::Succeeded);
    EXPECT_EQ(replies[1].result.reply, QStringLiteral("WKG"));
    EXPECT_FALSE(replies[1].health);
    // The silent peer is offline.
    EXPECT_EQ(replies[2].result.status, CommandStatus::NotAnswered);

    // Asking from 11:57:50 takes the records at 11:58 and 11:59, and the request carries that time
    // as "FLT,2026-12-13 11:57:50".
    wantFrom = Noon.addSecs(-130);
    pass();
    EXPECT_TRUE(replies[0].faultsAsked);
    EXPECT_TRUE(replies[0].faultsComplete);
    EXPECT_EQ(replies[0].faults, Journal.mid(1));
    EXPECT_EQ(replies[0].result.reply, QStringLiteral("STB")) << "the status stays the HLO's";
    EXPECT_EQ(current.requests(),
              (QList<QByteArray>{"SCR", "HLT", "HLO", "FLT,2026-12-13 11:57:50"}));

    // A journal reply that never ends leaves the terminal online, its
    // lines not complete.
    current.setScript([](const QByteArray& line) -> QByteArray {
        // Answers "JOK" and one record but no "." line: the client keeps the record and marks the
        // journal as not complete.
        if (line.startsWith("FLT"))
            return LineAgent::line("JOK") + LineAgent::line(Journal[0].toLine());
        // Every other request is answered as the current agent would answer it.
        return currentAgent(sampleHealth())(line);
    });
    pass();
    EXPECT_EQ(replies[0].result.status, CommandStatus::Succeeded);
    EXPECT_TRUE(replies[0].faultsAsked);
    EXPECT_FALSE(replies[0].faultsComplete);
    EXPECT_EQ(replies[0].faults, Journal.mid(0, 1));

    // A plain pass asks no health at all.
    current.clearRequests();
    // The plain run asks no health, so only "SCR" and "HLO" are sent.
    sweep.run({QStringLiteral("127.0.0.2")}, [](qsizetype, const CommandResult& result, auto) {
        EXPECT_EQ(result.reply, QStringLiteral("STB"));
    });
    EXPECT_EQ(current.requests(), (QList<QByteArray>{"SCR", "HLO"}));
}

TEST(HealthClientTest, TheListReadsEachJournalLineOnceAndStopsAskingWhenItHasThemAll)
{
    TermList list;
    TermItem item;
    item.ID = QStringLiteral("A1");
    item.IP = QStringLiteral("127.0.0.2");
    const TermList::Key key = list.append(item);
    // A local copy, so that lastFault can be moved forward to stand for new faults on the
    // terminal.
    wire::TerminalHealth health = sampleHealth();

    // First seen: from an hour before the terminal's clock.
    EXPECT_EQ(list.faultsWanted(key, health), Noon.addSecs(-TermList::FirstFaultLookSeconds));
    // All three records are new; `true` marks the reply as complete, and lastFault at 11:59 is
    // passed along.
    EXPECT_EQ(list.addFaults(key, item.IP, Journal, true, health.lastFault), Journal);
    // The newest record held (11:59) equals lastFault, so nothing more is wanted.
    EXPECT_EQ(list.faultsWanted(key, health), std::nullopt) << "nothing new";

    // A new fault: from the last line read; the lines of that second come
    // again and are not new.
    health.lastFault = Noon.addSecs(30);
    // With lastFault moved to 12:00:30, past the last record at 11:59, the next request starts at
    // 11:59 itself.
    EXPECT_EQ(list.faultsWanted(key, health), Journal.last().time);
    // fault(-30) lies at 12:00:30, the same time as the new lastFault.
    const FaultRecord later =
        fault(-30, FaultRecord::Skip, 3, QStringLiteral("x.swf"), QStringLiteral("missing"));
    // The 11:59 record comes back again and is dropped as already held, so only the later record
    // is returned.
    EXPECT_EQ(list.addFaults(key, item.IP, {Journal.last(), later}, true, health.lastFault),
              QList<FaultRecord>{later});
    EXPECT_EQ(list.faults(key), Journal + QList<FaultRecord>{later});

    // A reply cut short is asked again from where it ended.
    health.lastFault = Noon.addSecs(90);
    // fault(-60) lies at 12:01:00, before the 12:01:30 lastFault. Because it is passed with
    // `false` (reply cut short), the next request starts from this record's time.
    const FaultRecord cut = fault(-60, FaultRecord::Restart, 1, QStringLiteral("exit 3"), {});
    EXPECT_EQ(list.addFaults(key, item.IP, {cut}, false, health.lastFault).size(), 1);
    EXPECT_EQ(list.faultsWanted(key, health), cut.time);

    // A terminal without faults is never asked; an answer for an address
    // edited meanwhile is not kept.
    EXPECT_EQ(list.faultsWanted(key, wire::TerminalHealth{}), std::nullopt);
    EXPECT_TRUE(list.addFaults(key, QStringLiteral("10.0.0.1"), {later}, true, {}).isEmpty());
}

struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the quorvelctl binary at its build-time path against `port`, with a 3 s time-out, and
// blocks for up to 30 s.
CtlRun quorvelctl(quint16 port, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_PATH),
                  QStringList{QStringLiteral("--port"), QString::number(port),
                              QStringLiteral("--timeout"), QStringLiteral("3")} +
                      arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(HealthClientTest, QuorvelctlPrintsHealthAsNameValueLinesAndFaultsAsCsv)
{
    LineAgent agent(QStringLiteral("127.0.0.1"), 0, currentAgent(sampleHealth()));
    ASSERT_NE(agent.port(), 0);

    const CtlRun health = quorvelctl(agent.port(), {QStringLiteral("127.0.0.1"), "health"});
    EXPECT_EQ(health.exitCode, 0) << health.err.toStdString();
    // One "name: value" line per field, with times as yyyy-MM-dd HH:mm:ss. The sample sets no
    // temperature, so "temp" is empty.
    EXPECT_EQ(health.out, QStringLiteral("version: 1.4.0\nuptime: 3600\ntime: 2026-12-13 12:00:00\n"
                                         "free: 3145728\ntotal: 104857600\nmemfree: 812000000\n"
                                         "load: 0.42\ntemp: \nplayers: 2\nrestarts: 1\n"
                                         "lastfault: 2026-12-13 11:59:00\n"));

    const CtlRun faults = quorvelctl(
        agent.port(), {QStringLiteral("127.0.0.1"), "faults", "--since", "2026-12-13 11:55:00"});
    EXPECT_EQ(faults.exitCode, 0) << faults.err.toStdString();
    // The 11:50 record lies before --since and is absent. The subject with a comma is quoted, and
    // window 0 prints as an empty field.
    EXPECT_EQ(faults.out,
              QStringLiteral("terminal,time,kind,window,subject,detail\n"
                             "127.0.0.1,2026-12-13 11:58:00,skip,1,\"坏,片.mp4\",cannot decode\n"
                             "127.0.0.1,2026-12-13 11:59:00,lowdisk,,3.0,3145728 of 104857600\n"));
    EXPECT_TRUE(agent.requests().contains("FLT,2026-12-13 11:55:00"));

    // Without --since: the last 24 hours.
    agent.clearRequests();
    EXPECT_EQ(quorvelctl(agent.port(), {QStringLiteral("127.0.0.1"), "faults"}).exitCode, 0);
    // value(0) gives an empty array if nothing was asked, and the next assertion then reports it.
    const QByteArray asked = agent.requests().value(0);
    ASSERT_TRUE(asked.startsWith("FLT,")) << asked.toStdString();
    const auto since = PlayRecord::parseTime(QString::fromLatin1(asked.mid(4)));
    ASSERT_TRUE(since);
    // Without --since, the time asked lies 86400 s before now, give or take a minute.
    EXPECT_NEAR(double(since->secsTo(QDateTime::currentDateTime())), 86400.0, 60.0);

    // A --since value that does not parse as a time ends with exit status 1.
    EXPECT_EQ(
        quorvelctl(agent.port(), {QStringLiteral("127.0.0.1"), "faults", "--since", "gestern"})
            .exitCode,
        1);

    // An older agent: said in words, exit status 1.
    agent.setScript(olderAgent);
    const CtlRun oldHealth = quorvelctl(agent.port(), {QStringLiteral("127.0.0.1"), "health"});
    EXPECT_EQ(oldHealth.exitCode, 1);
    EXPECT_TRUE(oldHealth.out.isEmpty());
    EXPECT_TRUE(oldHealth.err.contains(QStringLiteral("does not report its health")))
        << oldHealth.err.toStdString();
    const CtlRun oldFaults = quorvelctl(agent.port(), {QStringLiteral("127.0.0.1"), "faults"});
    EXPECT_EQ(oldFaults.exitCode, 1);
    EXPECT_TRUE(oldFaults.err.contains(QStringLiteral("keeps no fault journal")))
        << oldFaults.err.toStdString();

    // The help text must name both commands, the "name: value" form and the 24-hour default.
    const CtlRun help = quorvelctl(agent.port(), {QStringLiteral("--help")});
    for (const char* word : {"health", "faults", "name: value", "24 hours"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(word))) << word;
}

} // namespace
} // namespace quorvel::test

// The command journal: what the command client writes for every command that
// acts on a terminal, against real agents on loopback, and the day files'
// defences against links and cut lines.

#include "client/commandjournal.h"
#include "client/commandround.h"
#include "client/playlogcsv.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/testfiles.h"

#include <QFile>

namespace quorvel::test
{
namespace
{

// Every journal here uses this fixed clock, so each record's time can be compared exactly.
const QDateTime Now(QDate(2026, 12, 13), QTime(9, 30, 0));

// Gives the address 127.0.0.<last>; separate loopback addresses let several agents share one port.
QString loopback(int last)
{
    return QStringLiteral("127.0.0.%1").arg(last);
}

// Creates a journal in `folder` under the program name "quorvel", with the fixed clock and a fixed
// user and machine.
std::shared_ptr<CommandJournal> journalIn(const QString& folder)
{
    auto journal = std::make_shared<CommandJournal>(folder, QStringLiteral("quorvel"));
    journal->setClock([] { return Now; });
    journal->setSender(QStringLiteral("anna"), QStringLiteral("office-pc"));
    return journal;
}

// Parses every line written since one day before Now. A line that does not parse fails the test
// and is left out of the result.
std::vector<JournalRecord> recordsOf(const CommandJournal& journal)
{
    std::vector<JournalRecord> records;
    for (const QByteArray& line : journal.folder().linesSince(Now.addDays(-1))) {
        const std::optional<JournalRecord> record = JournalRecord::fromLine(line);
        EXPECT_TRUE(record) << line.toStdString();
        if (record)
            records.push_back(*record);
    }
    return records;
}

TEST(CommandJournal, ARoundWritesOneLinePerTerminalWithItsResult)
{
    QString error;
    LoopbackAgent first(loopback(40), 0, &error);
    ASSERT_NE(first.port(), 0) << error.toStdString();
    // The second agent binds the first one's port on another address, so one options.port reaches
    // both agents.
    LoopbackAgent second(loopback(41), first.port(), &error);
    ASSERT_NE(second.port(), 0) << error.toStdString();
    first.writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    second.writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");

    QTemporaryDir dir;
    const auto journal = journalIn(dir.path() + QStringLiteral("/Journal/"));
    journal->setTerminalIds({{loopback(40), u"T40"_qs}, {loopback(41), u"T41"_qs}});
    ClientOptions options;
    options.port = first.port();
    options.replyTimeoutMs = 3000;
    options.journal = journal;
    CommandRound round(
        options, 16,
        [](const CommandClient& client, const CommandRound::Row& row, CommandRound::Task&) {
            return client.PlayTermTemplate(row.address, u"大厅"_qs);
        });
    round.addTerminal(u"T40"_qs, loopback(40));
    round.addTerminal(u"T41"_qs, loopback(41));
    round.addTerminal(u"T42"_qs, loopback(42)); // nothing listens there: off line
    round.start();
    ASSERT_TRUE(round.waitForFinished(30000));

    std::vector<JournalRecord> records = recordsOf(*journal);
    // There is one line per terminal, including the one that is off line.
    ASSERT_EQ(records.size(), 3u);
    // The workers finish in any order.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.address < b.address; });
    const struct {
        QString terminal;
        QString result;
        QString detail;
    } expected[] = {{u"T40"_qs, u"ok"_qs, u"POK"_qs},
                    {u"T41"_qs, u"ok"_qs, u"POK"_qs},
                    {QString(), u"offline"_qs, QString()}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const JournalRecord& record = records[i];
        EXPECT_EQ(record.time, Now);
        EXPECT_EQ(record.user, u"anna"_qs);
        EXPECT_EQ(record.machine, u"office-pc"_qs);
        EXPECT_EQ(record.program, u"quorvel"_qs);
        EXPECT_EQ(record.command, u"play"_qs);
        EXPECT_EQ(record.argument, u"大厅"_qs);
        EXPECT_EQ(record.address, loopback(40 + int(i)));
        EXPECT_EQ(record.terminal, expected[i].terminal);
        EXPECT_EQ(record.result, expected[i].result);
        EXPECT_EQ(record.detail, expected[i].detail);
    }
}

// Queries leave no line; a command made of several exchanges (a notice that
// sends its text, uploads its template and plays it) leaves one; a
// schedule's line names the schedule, not what it holds; a command refused
// before sending is written as such.
TEST(CommandJournal, OneLinePerCommandAndNoneForQueries)
{
    LoopbackAgent agent;
    ASSERT_NE(agent.port(), 0);
    QTemporaryDir dir;
    const auto journal = journalIn(dir.path() + QStringLiteral("/Journal/"));
    ClientOptions options;
    options.port = agent.port();
    options.journal = journal;
    const CommandClient client(options);
    const QString address = agent.address();

    // Hello, the file listing, the screen status and health are all queries, so they write
    // nothing.
    EXPECT_TRUE(client.HelloTerm(address).succeeded());
    QStringList listing;
    EXPECT_TRUE(client.GetFileList(address, listing).succeeded());
    client.ScreenPower(address, wire::ScreenRequest::Status); // this agent has no screen power
    EXPECT_TRUE(client.GetHealth(address).succeeded());
    EXPECT_TRUE(recordsOf(*journal).empty());

    const QString notice = writeFile(dir.path() + QStringLiteral("/msg.txt"), "secret text");
    const QString noticeTemplate =
        writeFile(dir.path() + QStringLiteral("/通知.mb"), "[Windows]\r\n");
    // The notice takes several exchanges but leaves a single record, whose argument is the
    // template's name without ".mb".
    EXPECT_TRUE(client.SendNoticeFile(address, notice, noticeTemplate).succeeded());
    const QString schedule =
        writeFile(dir.path() + QStringLiteral("/week.sch"), "[Task_0]\r\nTemplate=password123\r\n");
    // The result is not checked; the expected row takes records[1].result as it is, and only the
    // file name is the argument.
    client.SendScheduleFile(address, schedule);
    // Turning the screen off on an agent without screen power is recorded as "refused".
    client.ScreenPower(address, wire::ScreenRequest::Off);
    // A name with a line break is stopped before sending and recorded as "notsent", with the break
    // turned into a space.
    EXPECT_EQ(client.DeleteTermFile(address, u"x\ny"_qs).status, CommandStatus::FileError);

    const std::vector<JournalRecord> records = recordsOf(*journal);
    ASSERT_EQ(records.size(), 4u);
    const struct {
        QString command, argument, result;
    } expected[] = {{u"notice"_qs, u"通知"_qs, u"ok"_qs},
                    {u"schedule"_qs, u"week.sch"_qs, records[1].result},
                    {u"screen"_qs, u"off"_qs, u"refused"_qs},
                    {u"delete"_qs, u"x y"_qs, u"notsent"_qs}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].command, expected[i].command);
        EXPECT_EQ(records[i].argument, expected[i].argument);
        EXPECT_EQ(records[i].result, expected[i].result);
    }
    // The line holds neither the notice's text nor the schedule's.
    const QByteArray day = readFile(journal->folder().dayFile(Now.date()));
    EXPECT_FALSE(day.contains("secret")) << day.toStdString();
    EXPECT_FALSE(day.contains("password123")) << day.toStdString();
    // The name with a line break stays one line.
    EXPECT_EQ(day.count('\n'), 4);
}

TEST(CommandJournal, FieldsWithQuotesCommasAndBreaksRoundTripAsOneLine)
{
    // The fields hold quotes, commas, a line break and a leading '=', all of which must survive
    // one round trip.
    const JournalRecord record{Now,        u"a\"b"_qs, u"pc,1"_qs,   u"quorvelctl"_qs,
                               u"play"_qs, u"x\ny"_qs, u"T\"1\""_qs, u"10.0.0.1"_qs,
                               u"ok"_qs,   u"=cmd"_qs};
    const QByteArray line = record.toLine();
    EXPECT_FALSE(line.contains('\n'));
    const std::optional<JournalRecord> back = JournalRecord::fromLine(line);
    ASSERT_TRUE(back);
    JournalRecord expected = record;
    // Only the break changes on the way: "x\ny" comes back as "x y".
    expected.argument = u"x y"_qs;
    EXPECT_EQ(*back, expected);
    // Spreadsheets get no formula from the export.
    EXPECT_TRUE(journalCsvLine(*back).endsWith(u",'=cmd"_qs))
        << journalCsvLine(*back).toStdString();

    // Each variant must be rejected: the last byte cut, a cut at 40 bytes, a separator changed to
    // ';', an unquoted field, month 13 in the 21-byte quoted time, and an extra field.
    for (const QByteArray& bad :
         {line.left(line.size() - 1), line.left(40), QByteArray(line).replace("\",\"", "\";\""),
          QByteArray(line).replace("\",\"ok\"", ",ok"),
          QByteArray("\"2026-13-13 09:30:00\"") + line.mid(21), line + ",\"more\""})
        EXPECT_FALSE(JournalRecord::fromLine(bad)) << bad.toStdString();
}

TEST(CommandJournal, ALinkedDayFileIsNotFollowedAndACutLineTakesNothingAlong)
{
    QTemporaryDir dir;
    const auto journal = journalIn(dir.path() + QStringLiteral("/Journal/"));
    const CommandResult ok{CommandStatus::Succeeded, u"POK"_qs, {}};
    // The first record creates the day file for Now's date.
    ASSERT_TRUE(journal->record(u"play"_qs, u"a"_qs, u"10.0.0.1"_qs, ok));

    // Cut inside a line: the next line begins on a line of its own.
    const QString day = journal->folder().dayFile(Now.date());
    QByteArray bytes = readFile(day);
    // Appends the line's first 30 bytes, so the file ends in the middle of a line with no LF.
    writeFile(day, bytes + bytes.left(30));
    ASSERT_TRUE(journal->record(u"stop"_qs, {}, u"10.0.0.1"_qs, ok));
    // There are two records: the fragment yields no record, and the stop record is read whole from
    // a line of its own.
    const std::vector<JournalRecord> records = recordsOf(*journal);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].command, u"stop"_qs);

    // A link in the day file's place: the target is never written.
    const QString target = writeFile(dir.path() + QStringLiteral("/target"), "mine\n");
    const QString tomorrow = journal->folder().dayFile(Now.date().addDays(1));
    // Tomorrow's day file is a symbolic link to `target`, and moving the clock a day ahead makes
    // the journal write there.
    ASSERT_TRUE(QFile::link(target, tomorrow));
    journal->setClock([] { return Now.addDays(1); });
    QString error;
    EXPECT_FALSE(journal->record(u"play"_qs, u"a"_qs, u"10.0.0.1"_qs, ok, &error));
    EXPECT_TRUE(error.contains(u"symbolic link"_qs)) << error.toStdString();
    EXPECT_EQ(readFile(target), "mine\n");
    // Nor read as one.
    writeFile(target, readFile(day));
    // Even once `target` holds valid lines, reading through the link gives no lines.
    EXPECT_EQ(journal->folder().linesSince(Now.addDays(1).addSecs(-60)).size(), 0);
}

} // namespace
} // namespace quorvel::test

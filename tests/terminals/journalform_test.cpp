// The command journal's window: a journal of two days written by the
// console and by quorvelctl, filtered and exported.

#include "console/terminals/tjournalform.h"
#include "tests/terminals/testfiles.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace quorvel::test
{
namespace
{

// The first of the two journal days; the fixture writes two records on it and two on the next day.
const QDate FirstDay(2026, 12, 10);

class JournalFormTest : public ::testing::Test
{
protected:
    // Each record is written through its own CommandJournal, so program, user and clock differ
    // from record to record while all go into one folder.
    void SetUp() override
    {
        const struct {
            QDateTime time;
            const char* user;
            const char* program;
            const char* command;
            const char* argument;
            const char* address;
            CommandStatus status;
        } lines[] = {
            {QDateTime(FirstDay, QTime(10, 0)), "anna", "quorvel", "play", "大厅", "10.0.0.1",
             CommandStatus::Succeeded},
            {QDateTime(FirstDay, QTime(10, 5)), "anna", "quorvel", "stop", "", "10.0.0.2",
             CommandStatus::NotAnswered},
            {QDateTime(FirstDay.addDays(1), QTime(9, 0)), "bob", "quorvelctl", "upload", "新品",
             "10.0.0.1", CommandStatus::Succeeded},
            {QDateTime(FirstDay.addDays(1), QTime(9, 1)), "bob", "quorvelctl", "play", "新品",
             "mqtt:T03", CommandStatus::Refused},
        };
        for (const auto& line : lines) {
            CommandJournal journal(folder(), QString::fromLatin1(line.program));
            // Only the two IP addresses have ids here; the broker address has no entry, yet the
            // window still shows T03 for it.
            journal.setTerminalIds({{u"10.0.0.1"_qs, u"T01"_qs}, {u"10.0.0.2"_qs, u"T02"_qs}});
            journal.setSender(QString::fromLatin1(line.user), u"office-pc"_qs);
            journal.setClock([time = line.time] { return time; });
            ASSERT_TRUE(journal.record(QString::fromLatin1(line.command),
                                       QString::fromUtf8(line.argument),
                                       QString::fromLatin1(line.address), {line.status, {}, {}}));
        }
        // A line cut short by a full disk in the second day's file.
        QFile day(folder() + FirstDay.addDays(1).toString(u"yyyy-MM-dd'.log'"_qs));
        ASSERT_TRUE(day.open(QIODevice::Append));
        // Appends an incomplete record ending in LF. Queries must pass over it, so the counts
        // below cover four records.
        day.write("\"2026-12-11 09:02:00\",\"bob\",\"off\n");
    }
    QString folder() const { return m_dir.path() + QStringLiteral("/Journal/"); }

    QTemporaryDir m_dir;
};

TEST_F(JournalFormTest, FiltersByTerminalCommandUserAndDate)
{
    // Both dates span the two days, so the first case sees all four records.
    TJournalForm form(folder());
    form.fromDate()->setDate(FirstDay);
    form.toDate()->setDate(FirstDay.addDays(1));
    const struct {
        const char* terminal;
        const char* command;
        const char* user;
        QDate from;
        int rows;
    } cases[] = {
        {"", "", "", FirstDay, 4},         {"T01", "", "", FirstDay, 2},
        {"t03", "", "", FirstDay, 1},      // the id of a broker address, any case
        {"10.0.0.2", "", "", FirstDay, 1}, // by address
        {"", "play", "", FirstDay, 2},     {"", "", "BOB", FirstDay, 2},
        {"", "play", "bob", FirstDay, 1},  {"", "", "", FirstDay.addDays(1), 2},
        {"", "", "carl", FirstDay, 0},
    };
    // Each case sets every filter, so no value carries over from the case before.
    for (const auto& c : cases) {
        form.terminalFilter()->setText(QString::fromLatin1(c.terminal));
        form.userFilter()->setText(QString::fromLatin1(c.user));
        form.fromDate()->setDate(c.from);
        // The command is chosen by item data; the empty text selects the item with empty data, and
        // that case shows all four rows.
        form.commandFilter()->setCurrentIndex(
            form.commandFilter()->findData(QString::fromLatin1(c.command)));
        form.query();
        EXPECT_EQ(form.model()->rowCount(), c.rows)
            << c.terminal << "|" << c.command << "|" << c.user << "|"
            << c.from.toString().toStdString();
    }
    // The cut line is passed over; the rows are in time order, in the
    // window's words.
    form.terminalFilter()->clear();
    form.userFilter()->clear();
    form.fromDate()->setDate(FirstDay);
    form.commandFilter()->setCurrentIndex(0);
    form.query();
    ASSERT_EQ(form.model()->rowCount(), 4);
    EXPECT_EQ(form.statusText(), u"4 条记录"_qs);
    auto cell = [&](int row, int column) {
        return form.model()->index(row, column).data().toString();
    };
    // Row 0 is the 10:00 play on the first day, and the command and result columns hold the
    // window's words rather than the journal's.
    EXPECT_EQ(cell(0, JournalModel::CommandColumn), u"播放模板"_qs);
    EXPECT_EQ(cell(1, JournalModel::ResultColumn), u"未联机"_qs);
    EXPECT_EQ(cell(3, JournalModel::TerminalColumn), u"T03"_qs);
    EXPECT_EQ(cell(3, JournalModel::ResultColumn), u"被拒绝"_qs);
}

TEST_F(JournalFormTest, ExportsTheRowsShownAsCsv)
{
    TJournalForm form(folder());
    form.fromDate()->setDate(FirstDay);
    form.toDate()->setDate(FirstDay.addDays(1));
    form.userFilter()->setText(u"bob"_qs);
    form.query();
    const QString path = m_dir.path() + QStringLiteral("/out.csv");
    // The picker returns `path` directly, so no dialog is opened.
    form.setSavePathPicker([&](QWidget*) { return path; });
    // Only bob's two rows are shown, so only those two are exported.
    form.exportClicked();
    // The expected file is three leading bytes, then a header and one line per row, each ending in
    // CR LF. T01 is filled in from the address 10.0.0.1.
    EXPECT_EQ(
        readFile(path),
        "\xEF\xBB\xBF" +
            u"time,user,machine,program,command,argument,terminal,address,result,detail\r\n"
            "2026-12-11 09:00:00,bob,office-pc,quorvelctl,upload,新品,T01,10.0.0.1,ok,\r\n"
            "2026-12-11 09:01:00,bob,office-pc,quorvelctl,play,新品,T03,mqtt:T03,refused,\r\n"_qs
                .toUtf8());
}

} // namespace
} // namespace quorvel::test

// The play record window against two real agents on loopback addresses.

#include "console/terminals/playlogmodel.h"
#include "console/terminals/tplaylogform.h"
#include "core/playlogfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/streamingpeer.h"
#include "tests/terminals/testfiles.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>

namespace quorvel::test {
namespace {

// Appends one record to the folder beside the agent's repository, with template 大厅, window 1 and
// mode 2, ending the given number of seconds after it begins. A failed ASSERT ends only this
// helper, not the calling test.
void addRecord(const LoopbackAgent& agent, const QDateTime& begin, int seconds,
               const QString& source, const char* how = PlayRecord::Played,
               const QString& reason = {})
{
    ASSERT_TRUE(PlayLogFolder::besideRepository(agent.repoPath())
                    .append(PlayRecord{begin, begin.addSecs(seconds), QStringLiteral("大厅"), 1, 2,
                                       source, QString::fromLatin1(how), reason}));
}

class PlayLogFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Two agents on different loopback addresses. The second is made to use the first's port
        // because the client takes one port for every terminal.
        m_first = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.2"), 0, &error);
        ASSERT_NE(m_first->port(), 0) << error.toStdString();
        m_second =
            std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.3"), m_first->port(), &error);
        ASSERT_NE(m_second->port(), 0) << error.toStdString();
        m_options.port = m_first->port();
        m_options.replyTimeoutMs = 3000;
    }

    // Both terminals share every field but ID and IP. The form fetches as soon as it is built, and
    // the wait holds the return until that fetch is over. It is an EXPECT, so a timeout is
    // reported but the form is still returned.
    std::unique_ptr<TPlayLogForm> openForm()
    {
        TermItem a;
        a.ID = QStringLiteral("A1");
        a.IP = QStringLiteral("127.0.0.2");
        a.Online = true;
        TermItem b = a;
        b.ID = QStringLiteral("B2");
        b.IP = QStringLiteral("127.0.0.3");
        auto form = std::make_unique<TPlayLogForm>(CommandClient(m_options), std::vector{a, b});
        EXPECT_TRUE(waitUntil([&] { return !form->isFetching(); }));
        return form;
    }

    // Reads through the view's own model, the sorted and filtered one, so rows come in the order
    // shown on screen.
    static QStringList column(const TPlayLogForm& form, int column)
    {
        QStringList texts;
        const QAbstractItemModel* shown = form.recordView()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, column).data().toString();
        return texts;
    }

    ClientOptions m_options;
    std::unique_ptr<LoopbackAgent> m_first;
    std::unique_ptr<LoopbackAgent> m_second;
    QTemporaryDir m_dir;
};

TEST_F(PlayLogFormTest, RowsOfBothTerminalsSortFilterTotalAndExport)
{
    const QDateTime today(QDate::currentDate(), QTime(8, 0));
    // On A1 there are plays at 08:00:00–08:00:15 and 08:00:20–08:00:35, and a skip at 08:00:16. On
    // B2 there is a play at 08:00:05–08:00:30 and one from yesterday.
    addRecord(*m_first, today, 15, QStringLiteral("新品.mp4"));
    addRecord(*m_first, today.addSecs(16), 0, QStringLiteral("broken.avi"), PlayRecord::Skipped,
              QStringLiteral("no frames, at all"));
    addRecord(*m_first, today.addSecs(20), 15, QStringLiteral("新品.mp4"));
    addRecord(*m_second, today.addSecs(5), 25, QStringLiteral("promo.mp4"));
    addRecord(*m_second, today.addDays(-1), 10, QStringLiteral("yesterday.mp4"));

    const auto form = openForm();
    // The form opens on today, so yesterday's record is not among the rows at first.
    EXPECT_EQ(form->fromDate()->date(), QDate::currentDate());
    // By begin time across both terminals: 08:00:00 on A1, 08:00:05 on B2, 08:00:16 on A1, then
    // 08:00:20 on A1.
    EXPECT_EQ(column(*form, PlayLogModel::SourceColumn),
              QStringList({"新品.mp4", "promo.mp4", "broken.avi", "新品.mp4"}))
        << "by begin, both terminals together";
    EXPECT_EQ(column(*form, PlayLogModel::TerminalColumn), QStringList({"A1", "B2", "A1", "A1"}));
    // The table speaks Chinese; the reason stays as the terminal gave it.
    const QStringList how = column(*form, PlayLogModel::HowColumn);
    // Row 2 is the skipped clip. Its text is the table's word for skipped, a full-width colon and
    // the reason exactly as the terminal recorded it.
    EXPECT_EQ(how[2], "跳过：no frames, at all");
    EXPECT_TRUE(how.contains(QStringLiteral("播放完毕"))) << how.join(u'|').toStdString();

    form->recordView()->sortByColumn(PlayLogModel::EndColumn, Qt::DescendingOrder);
    EXPECT_EQ(column(*form, PlayLogModel::EndColumn).first(),
              PlayRecord::timeText(today.addSecs(35)));
    // Ends 08:00:35, 08:00:30, 08:00:16 and 08:00:15 happen to give the same source order as the
    // begin times did.
    EXPECT_EQ(column(*form, PlayLogModel::SourceColumn),
              QStringList({"新品.mp4", "promo.mp4", "broken.avi", "新品.mp4"}));
    form->recordView()->sortByColumn(PlayLogModel::SourceColumn, Qt::AscendingOrder);
    // In ascending order broken.avi sorts ahead of promo.mp4 and 新品.mp4.
    EXPECT_EQ(column(*form, PlayLogModel::SourceColumn).first(), "broken.avi");

    // A skipped clip counts for neither figure.
    auto totals = [&] {
        QStringList rows;
        QTableWidget* table = form->totalsView();
        // Sorting by the first column gives the rows a fixed order to compare.
        table->sortItems(0);
        for (int row = 0; row < table->rowCount(); ++row)
            rows << QStringLiteral("%1 %2 %3").arg(table->item(row, 0)->text(),
                                                   table->item(row, 1)->text(),
                                                   table->item(row, 2)->text());
        return rows;
    };
    // Columns are source, plays and seconds. 新品.mp4 has two 15 s plays, so 2 and 30. broken.avi
    // still gets a row, with 0 and 0.
    EXPECT_EQ(totals(), QStringList({"broken.avi 0 0", "promo.mp4 1 25", "新品.mp4 2 30"}));

    form->sourceFilter()->setText(QStringLiteral("新品"));
    // The filter narrows the rows to the two 新品.mp4 plays, and the totals follow the filter.
    EXPECT_EQ(column(*form, PlayLogModel::SourceColumn), QStringList({"新品.mp4", "新品.mp4"}));
    EXPECT_EQ(totals(), QStringList({"新品.mp4 2 30"}));

    form->recordView()->sortByColumn(PlayLogModel::BeginColumn, Qt::AscendingOrder);
    const QString path = m_dir.filePath(QStringLiteral("记录.csv"));
    // The picker returns the path directly, so exportClicked writes the file without a dialog.
    form->setSavePathPicker([&](QWidget*) { return path; });
    form->exportClicked();
    const QByteArray csv = readFile(path);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "a byte-order mark for spreadsheets";
    // After the three bytes of the mark, lines end in CRLF. The filtered rows come in begin order
    // with fixed English names and an empty reason.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), "terminal,begin,end,template,window,mode,source,how,reason");
    EXPECT_EQ(lines.value(1), QStringLiteral("A1,%1,%2,大厅,1,video,新品.mp4,played,")
                                  .arg(PlayRecord::timeText(today),
                                       PlayRecord::timeText(today.addSecs(15))));
    // The header, two rows, and the empty part after the last CRLF make four parts.
    EXPECT_EQ(lines.size(), 4) << "two rows and the last line end";

    // An earlier day on request.
    form->sourceFilter()->clear();
    // With the filter cleared and the start moved to yesterday, a new query fetches from both
    // terminals again and shows all five records.
    form->fromDate()->setDate(QDate::currentDate().addDays(-1));
    form->query();
    ASSERT_TRUE(waitUntil([&] { return !form->isFetching(); }));
    EXPECT_EQ(form->model()->rowCount(), 5);
}

TEST_F(PlayLogFormTest, ATerminalThatKeepsNoRecordIsNamed)
{
    addRecord(*m_first, QDateTime::currentDateTime().addSecs(-60), 5, QStringLiteral("a.mp4"));
    m_second.reset(); // nobody at 127.0.0.3
    const auto form = openForm();
    EXPECT_EQ(form->model()->rowCount(), 1);
    // The status line names the silent terminal by its ID, not its address, followed by the form's
    // words for no answer.
    EXPECT_TRUE(form->statusText().contains(QStringLiteral("B2：终端没有应答")))
        << form->statusText().toStdString();
}

TEST_F(PlayLogFormTest, ClosingCancelsAFetchThatTrickles)
{
    // A record every 200 ms for half a minute keeps the fetch going; the
    // window goes at once all the same, and its fetch with it.
    StreamingPeer peer("LOK\r\n", recordLine, 200, 30000);
    m_options.port = peer.port();
    TermItem term;
    term.ID = QStringLiteral("T1");
    term.IP = QStringLiteral("127.0.0.1");
    term.Online = true;
    auto form = std::make_unique<TPlayLogForm>(CommandClient(m_options), std::vector{term});
    // Waiting for the connection makes sure the reset below comes in the middle of the fetch, not
    // before its request.
    ASSERT_TRUE(waitUntil([&] { return peer.clientConnected(); }));
    EXPECT_TRUE(form->isFetching());
    // Destroying the form must end its fetch. The peer is given up to 20 s to see its connection
    // end.
    form.reset();
    ASSERT_TRUE(peer.waitForEnded(1, 20000));
    EXPECT_TRUE(peer.clientLeftFirst()) << "the fetch ended with its window, not with the peer";
}

TEST_F(PlayLogFormTest, AnOverlongLineIsNamedAndTheRestShown)
{
    // One 20 000-byte line, over the client's line limit, between two valid record lines.
    const QByteArray overlong = "\"" + QByteArray(20000, 'x') + "\",a\r\n";
    FakeAgent peer([&](const FakeAgent::Exchange&) {
        return "LOK\r\n" + recordLine(1) + overlong + recordLine(2) + ".\r\n";
    });
    m_options.port = peer.port();
    TermItem term;
    term.ID = QStringLiteral("T1");
    term.IP = QStringLiteral("127.0.0.1");
    term.Online = true;
    TPlayLogForm form(CommandClient(m_options), std::vector{term});
    ASSERT_TRUE(waitUntil([&] { return !form.isFetching(); }));
    // Two rows are shown, and the status names the terminal with a count of one line passed over.
    EXPECT_EQ(form.model()->rowCount(), 2);
    EXPECT_TRUE(form.statusText().contains(QStringLiteral("T1：跳过了 1 行过长的记录")))
        << form.statusText().toStdString();
}

} // namespace
} // namespace quorvel::test

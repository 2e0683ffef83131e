// Alerts in the console: the terminal list's status passes against
// scripted agents on loopback addresses raise and clear them, the alert
// window lists, acknowledges and exports them, the settings dialog sets the
// rules and the mail.

#include "console/terminals/alertcenter.h"
#include "console/terminals/talertsetform.h"
#include "console/terminals/talertsform.h"
#include "console/terminals/ttermsform.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "core/uilanguage.h"
#include "tests/terminals/lineagent.h"
#include "tests/terminals/nextmodal.h"
#include "tests/terminals/promptscript.h"
#include "tests/terminals/testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>
#include <memory>
#include <set>

namespace quorvel::test
{
namespace
{

// Runs the console's terminal form against scripted terminals on loopback addresses. Each pass()
// runs the form's status pass, whose answers feed the alert center and its engine. The tests then
// read the engine's list, the terminal list's row colours and health column, and the alert window.
// The AlertsTest fixture writes a settings file with one [Term_n] section per terminal and an
// [Alerts] body, loads it, builds the form, and catches mails and desktop notices through
// setPoster and setNotifier instead of sending them. Several tests drive AlertCenter directly with
// observations and chosen times to test restarts and the alert list file.
constexpr int HealthColumn = 7;

// What a tooltip shows: Qt reads a text that looks like markup as rich
// text, anything else as it is.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}
// Text of the mail column in the first row, which is used to show that a long mail failure
// overflows its column.
QString item0Mail(const QTreeWidget& view)
{
    return view.topLevelItem(0)->text(TAlertsForm::MailColumn);
}

// The console's texts in English while it lives (the catalogs of the
// build), in Chinese again after.
class EnglishTexts
{
public:
    // Loads the English catalogs from the folder beside the test binary, with Chinese as the
    // fallback passed to install().
    EnglishTexts()
    {
        const QString folder = uilanguage::catalogFolder(QCoreApplication::applicationDirPath());
        EXPECT_TRUE(uilanguage::install(uilanguage::English, folder, uilanguage::Chinese));
    }
    // Restores Chinese, the language in which the other tests' expected texts are written.
    ~EnglishTexts()
    {
        uilanguage::install(uilanguage::Chinese,
                            uilanguage::catalogFolder(QCoreApplication::applicationDirPath()),
                            uilanguage::Chinese);
    }
};

// Row backgrounds in the terminal list: the first for a terminal with a holding alert, the second
// for one whose listed alerts have all cleared. A terminal with no listed alert has no brush.
const QColor ActiveAlertColour(255, 205, 205);
const QColor ClearedAlertColour(255, 240, 200);

// One scripted terminal whose answers the test changes between passes.
class Terminal
{
public:
    // Current answers every request below. Older answers only HLO, with WKG, so it reports no
    // health. Silent answers nothing, so the console counts the terminal as off line.
    enum class Kind { Current, Older, Silent };

    // With port 0 the agent picks a free port. The fixture gives later terminals the first one's
    // port, so every terminal listens on one port at its own loopback address, the single port the
    // settings file holds.
    Terminal(const QString& address, quint16 port)
    {
        QString error;
        m_agent = std::make_unique<LineAgent>(
            address, port, [this](const QByteArray& line) { return answer(line); }, &error);
        // A port of 0 means the agent could not listen, and error then says why.
        EXPECT_NE(m_agent->port(), 0) << error.toStdString();
    }
    ~Terminal() { m_agent.reset(); }

    quint16 port() const { return m_agent->port(); }
    void setKind(Kind kind)
    {
        QMutexLocker lock(&m_mutex);
        m_kind = kind;
    }
    void setRestarts(int restarts)
    {
        QMutexLocker lock(&m_mutex);
        m_restarts = restarts;
    }
    void setFreePercent(int percent)
    {
        QMutexLocker lock(&m_mutex);
        m_freePercent = percent;
    }
    void setClockOffset(int seconds)
    {
        QMutexLocker lock(&m_mutex);
        m_clockOffset = seconds;
    }
    void setVersion(const QString& version)
    {
        QMutexLocker lock(&m_mutex);
        m_version = version;
    }
    void addFault(const FaultRecord& record)
    {
        QMutexLocker lock(&m_mutex);
        m_journal.append(record);
    }

private:
    // Builds the reply to one request line under the mutex, so setters called between passes never
    // overlap a reply. An empty reply is what a Silent terminal gives for everything.
    QByteArray answer(const QByteArray& line)
    {
        QMutexLocker lock(&m_mutex);
        switch (m_kind) {
        case Kind::Silent:
            return {};
        case Kind::Older:
            return line == "HLO" ? LineAgent::line("WKG") : QByteArray();
        case Kind::Current:
            break;
        }
        // SCR and HLO get fixed replies; only HLT and FLT depend on what the test set.
        if (line == "SCR")
            return LineAgent::line("ONP");
        if (line == "HLO")
            return LineAgent::line("STB");
        // The clock is shifted by the set offset, and free space is given out of 100 bytes, so
        // setFreePercent sets a percentage. lastFault is the time of the newest journal record, if
        // there is one.
        if (line == "HLT") {
            wire::TerminalHealth health;
            health.version = m_version;
            health.time = QDateTime::currentDateTime().addSecs(m_clockOffset);
            health.freeBytes = m_freePercent;
            health.totalBytes = 100;
            health.restartsLastHour = m_restarts;
            if (!m_journal.isEmpty())
                health.lastFault = m_journal.last().time;
            return LineAgent::line(health.toReply());
        }
        // A range that does not parse gets JFA. Otherwise the reply is JOK, then every journal
        // record at or after range->since, then a line holding a single dot to end the list.
        if (line.startsWith("FLT,")) {
            const auto range = FaultRecord::parseRange(QString::fromLatin1(line.mid(4)));
            if (!range)
                return LineAgent::line("JFA");
            QByteArray reply = LineAgent::line("JOK");
            for (const FaultRecord& record : std::as_const(m_journal))
                if (record.time >= range->since)
                    reply += LineAgent::line(record.toLine());
            return reply + LineAgent::line(".");
        }
        return {};
    }

    QMutex m_mutex;
    Kind m_kind = Kind::Current;
    int m_restarts = 0;
    int m_freePercent = 50;
    int m_clockOffset = 0;
    QString m_version = QStringLiteral("1.4.0");
    QList<FaultRecord> m_journal;
    std::unique_ptr<LineAgent> m_agent;
};

class AlertsTest : public ::testing::Test
{
protected:
    // `count` terminals on 127.0.0.<first>, 127.0.0.<first + 1>, ..., named
    // by `names` (or T<n>); `alerts` is the [Alerts] section's body.
    void start(int count, int first, const QStringList& names = {},
               const QString& alerts = QStringLiteral("OfflineMinutes=0\r\n"))
    {
        // The settings point the repository into the temporary folder, give the shared agent port
        // and a ReplyTimeout of 1, add the caller's [Alerts] body, and then list one terminal
        // section per agent with its ID, IP and a MAC ending in i + 10.
        QString sections;
        for (int i = 0; i < count; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(first + i);
            m_terminals.push_back(
                std::make_unique<Terminal>(address, i == 0 ? 0 : m_terminals.front()->port()));
            m_terminals.back()->setKind(m_initialKind);
            sections += QStringLiteral("[Term_%1]\r\nID=%2\r\nIP=%3\r\nMAC=00E04C0000%4\r\n")
                            .arg(i)
                            .arg(names.value(i, QStringLiteral("T%1").arg(i)), address)
                            .arg(i + 10);
        }
        // The whole file is encoded with toGb18030, so Chinese terminal names in the sections are
        // stored in that encoding.
        writeFile(iniPath(),
                  toGb18030(QStringLiteral("[Repositories]\r\npath=%1/repo\r\n[Network]\r\n"
                                           "Port=%2\r\nReplyTimeout=1\r\n[Alerts]\r\n%3")
                                .arg(m_dir.path())
                                .arg(m_terminals.front()->port())
                                .arg(alerts) +
                            sections));
        m_settings = ConsoleSettings::load(m_dir.path());
        m_form = std::make_unique<TTermsForm>(m_settings, m_powerTasks);
        // Mails and notices are appended to the fixture's lists instead of going to a mail server
        // or the desktop.
        m_form->alerts().setPoster([this](const AlertMail& mail) { m_mails.append(mail); });
        m_form->alerts().setNotifier(
            [this](const QString& title, const QString&) { m_notices.append(title); });
    }
    // The console ends and starts again on the same folder.
    void restartConsole()
    {
        // The old form is destroyed before the new one is built, so the new one starts from what
        // the old left in the same folder's settings and alert list file.
        m_form.reset();
        m_form = std::make_unique<TTermsForm>(m_settings, m_powerTasks);
        m_form->alerts().setPoster([this](const AlertMail& mail) { m_mails.append(mail); });
        m_form->alerts().setNotifier(
            [this](const QString& title, const QString&) { m_notices.append(title); });
    }
    QString iniPath() const { return m_dir.path() + QStringLiteral("/quorvel.ini"); }
    QString listPath() const
    {
        return m_dir.path() + u'/' + QString::fromLatin1(AlertListFile::FileName);
    }
    Terminal& terminal(int i) { return *m_terminals[size_t(i)]; }
    // One status pass of the terminal list over every terminal, with alerts raised or cleared as
    // it goes.
    void pass() { m_form->Action13Execute(); }

    // (terminal, rule) of every listed alert, and of those still holding.
    std::set<std::pair<QString, AlertRule>> listed(bool activeOnly = false) const
    {
        std::set<std::pair<QString, AlertRule>> alerts;
        for (const Alert& alert : m_form->alerts().engine().alerts())
            if (!activeOnly || !alert.cleared())
                alerts.insert({alert.terminal, alert.rule});
        return alerts;
    }
    // Background of a row's first column in the terminal list; an invalid QColor stands for no
    // brush.
    QColor rowColour(int row) const
    {
        const QBrush brush = m_form->listView()->topLevelItem(row)->background(0);
        return brush.style() == Qt::NoBrush ? QColor() : brush.color();
    }
    // Texts of one column in the alert window, top to bottom.
    QStringList windowColumn(TAlertsForm& window, int column) const
    {
        QStringList texts;
        for (int row = 0; row < window.listView()->topLevelItemCount(); ++row)
            texts << window.listView()->topLevelItem(row)->text(column);
        return texts;
    }

    QTemporaryDir m_dir;
    Terminal::Kind m_initialKind = Terminal::Kind::Current;
    std::vector<std::unique_ptr<Terminal>> m_terminals;
    ConsoleSettings m_settings;
    PowerTaskList m_powerTasks;
    std::unique_ptr<TTermsForm> m_form;
    QList<AlertMail> m_mails;
    QStringList m_notices;
};

TEST_F(AlertsTest, EachRuleRaisesAnAlertAndClearsIt)
{
    // The names give each terminal's row its role: silent, too many restarts, low disk, clock off,
    // skipping a source.
    const QStringList names{"OFF", "RST", "DSK", "CLK", "SKP"};
    start(5, 2, names);
    // With all five well, the passes made while the form was built left no alert, and every health
    // cell shows the normal text.
    EXPECT_TRUE(listed().empty()) << "all well at the first pass";
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(m_form->listView()->topLevelItem(row)->text(HealthColumn),
                  QStringLiteral("正常"));

    terminal(0).setKind(Terminal::Kind::Silent);
    // Restarts one above the default maximum, free space two points below the default minimum, the
    // clock ten minutes ahead, and a skip five seconds before the pass.
    terminal(1).setRestarts(AlertRules::DefaultMaxRestarts + 1);
    terminal(2).setFreePercent(AlertRules::DefaultMinFreePercent - 2);
    terminal(3).setClockOffset(10 * 60);
    terminal(4).addFault({QDateTime::currentDateTime().addSecs(-5),
                          QString::fromLatin1(FaultRecord::Skip), 2, QStringLiteral("坏片.mp4"),
                          QStringLiteral("cannot decode")});
    pass();
    const std::set<std::pair<QString, AlertRule>> all{
        {"OFF", AlertRule::Offline}, {"RST", AlertRule::Restarts},      {"DSK", AlertRule::LowDisk},
        {"CLK", AlertRule::Clock},   {"SKP", AlertRule::SkippedSource},
    };
    EXPECT_EQ(listed(true), all);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(rowColour(row), ActiveAlertColour) << row;
    EXPECT_EQ(m_form->listView()->topLevelItem(2)->text(HealthColumn),
              alertRuleName(AlertRule::LowDisk));
    // The alert window lists all five alerts, each in the not-cleared state, and the skip alert's
    // detail names the file that could not be played.
    TAlertsForm* window = m_form->showAlerts();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->listView()->topLevelItemCount(), 5);
    EXPECT_EQ(windowColumn(*window, TAlertsForm::StateColumn), QStringList(5, "未恢复"));
    const QStringList details = windowColumn(*window, TAlertsForm::DetailColumn);
    EXPECT_TRUE(details.join(u'|').contains(QStringLiteral("坏片.mp4")));
    EXPECT_EQ(m_mails.size(), 5);
    // Five new alerts in one pass send five mails but only one desktop notice.
    EXPECT_EQ(m_notices.size(), 1) << "more than a few new alerts: one notice for them all";

    // Well again: each clears, the skipped source once its rule is
    // switched off in the settings dialog (otherwise after a quiet hour).
    terminal(0).setKind(Terminal::Kind::Current);
    terminal(1).setRestarts(0);
    terminal(2).setFreePercent(50);
    terminal(3).setClockOffset(0);
    // This pass clears the offline, restart, disk and clock alerts. The skip alert holds, because
    // its quiet hour counts from a skip only seconds old.
    pass();
    EXPECT_EQ(listed(true),
              (std::set<std::pair<QString, AlertRule>>{{"SKP", AlertRule::SkippedSource}}));
    EXPECT_EQ(listed(), all) << "cleared alerts stay until acknowledged";
    {
        // Accepting the dialog writes the rules to the settings file and gives them to the engine,
        // so the next pass clears the switched-off skip alert at once.
        TAlertSetForm dialog(m_form->alerts());
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckSkipped"))->setChecked(false);
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckFetchFailed"))->setChecked(false);
        dialog.accept();
    }
    EXPECT_FALSE(AlertRules::read(ProfileFile(iniPath())).skipped);
    EXPECT_FALSE(AlertRules::read(ProfileFile(iniPath())).fetchFailed);
    pass();
    EXPECT_TRUE(listed(true).empty());
    // The window opened earlier follows the changes: all five rows now show the cleared state.
    EXPECT_EQ(
        windowColumn(*window, TAlertsForm::StateColumn).filter(QStringLiteral("已恢复")).size(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(rowColour(row), ClearedAlertColour) << row;
    // Five raise mails from the first pass plus one cleared mail each now give ten mails, five of
    // them marking a clear.
    int clearedMails = 0;
    for (const AlertMail& mail : std::as_const(m_mails))
        clearedMails += mail.cleared ? 1 : 0;
    EXPECT_EQ(clearedMails, 5) << "a mail per new and per cleared alert";
}

TEST_F(AlertsTest, AcknowledgingKeepsAClearedAlertOutOfTheListAndAReturnRaisesANewOne)
{
    start(1, 40);
    terminal(0).setKind(Terminal::Kind::Silent);
    pass();
    TAlertsForm* window = m_form->showAlerts();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 1);
    const quint64 first = window->alertIdAt(0);

    // Acknowledged while it holds: it stays, marked.
    window->listView()->topLevelItem(0)->setSelected(true);
    // Button1Click acknowledges the selected rows.
    window->Button1Click();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 1);
    EXPECT_EQ(windowColumn(*window, TAlertsForm::StateColumn),
              QStringList{QStringLiteral("未恢复（已确认）")});

    // Its mail could not go: the server's reason, and that it is retried.
    emit m_form->alerts().mailer().failed({first},
                                          QStringLiteral("535 5.7.8 Authentication failed"));
    // The mailer's failed signal, carrying the alert's id, makes the mail column show the server's
    // text and say that the mail is retried.
    const QString mailText = windowColumn(*window, TAlertsForm::MailColumn).value(0);
    EXPECT_TRUE(mailText.contains(QStringLiteral("535 5.7.8 Authentication failed")));
    EXPECT_TRUE(mailText.contains(QStringLiteral("重试")));

    const QString csv = m_dir.path() + QStringLiteral("/告警.csv");
    // The picker replaces the save dialog with a fixed path. The export is UTF-8 with a byte order
    // mark and CRLF lines: a header, then one row per alert starting with terminal, address and
    // rule name, with the mail failure included.
    window->setSavePathPicker([&](QWidget*) { return csv; });
    window->Button2Click();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray exported = file.readAll();
    EXPECT_TRUE(exported.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(exported.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), TAlertsForm::csvHeader());
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("T0,127.0.0.40,离线,")))
        << lines.value(1).toStdString();
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("535 5.7.8")));

    // It clears: acknowledged, so it leaves the list.
    terminal(0).setKind(Terminal::Kind::Current);
    pass();
    // Acknowledged and now cleared, the row leaves the window, and the terminal's row in the list
    // loses its colour.
    EXPECT_EQ(window->listView()->topLevelItemCount(), 0);
    EXPECT_EQ(rowColour(0), QColor()) << "no colour without an alert";

    // Off line again: a new alert; cleared, it stays until acknowledged.
    terminal(0).setKind(Terminal::Kind::Silent);
    // The new outage gets a new id, because the acknowledged alert left the list when it cleared.
    pass();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 1);
    EXPECT_NE(window->alertIdAt(0), first);
    terminal(0).setKind(Terminal::Kind::Current);
    pass();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 1);
    EXPECT_TRUE(windowColumn(*window, TAlertsForm::StateColumn)
                    .value(0)
                    .startsWith(QStringLiteral("已恢复")));
    window->listView()->topLevelItem(0)->setSelected(true);
    // Cleared first and then acknowledged, the alert leaves the window at once, and a later pass
    // does not bring it back.
    window->Button1Click();
    EXPECT_EQ(window->listView()->topLevelItemCount(), 0);
    pass();
    EXPECT_EQ(window->listView()->topLevelItemCount(), 0) << "stays out";
}

TEST_F(AlertsTest, AnOlderAgentRaisesNothingAndIsSaidNotToReportHealth)
{
    // Limits every current terminal would break.
    m_initialKind = Terminal::Kind::Older;
    // Limits that any health report would break, yet an Older agent sends none, so nothing is
    // judged. Its answer to HLO counts as being on line, so OfflineMinutes=0 raises nothing
    // either.
    start(2, 50, {"OLD1", "OLD2"},
          QStringLiteral("OfflineMinutes=0\r\nMaxRestarts=0\r\nMinFreePercent=100\r\n"
                         "MaxClockSeconds=1\r\n"));
    pass();
    pass();
    EXPECT_TRUE(listed().empty());
    for (int row = 0; row < 2; ++row) {
        // Column 4 still shows the play state, so the terminals were reached, while the health
        // column says that the terminal program reports no health.
        EXPECT_EQ(m_form->listView()->topLevelItem(row)->text(4), QStringLiteral("播放"));
        EXPECT_EQ(m_form->listView()->topLevelItem(row)->text(HealthColumn),
                  QStringLiteral("不报告（终端程序较旧）"));
    }
    TAlertsForm* window = m_form->showAlerts();
    // healthNote names the terminals that send no health, joined the Chinese way here and as "A
    // and B" under English texts.
    EXPECT_TRUE(window->healthNote().contains(QStringLiteral("不报告运行状况")));
    EXPECT_TRUE(window->healthNote().endsWith(QStringLiteral("OLD1和OLD2")))
        << window->healthNote().toStdString();
    EXPECT_TRUE(m_mails.isEmpty());

    // In English, the list is written as English writes it.
    const EnglishTexts english;
    // A second window built after English is installed, so that its note is made with the English
    // catalog.
    const TAlertsForm inEnglish(m_form->alerts());
    EXPECT_TRUE(inEnglish.healthNote().endsWith(QStringLiteral(": OLD1 and OLD2")))
        << inEnglish.healthNote().toStdString();
}

TEST_F(AlertsTest, InEnglishEveryCellOfTheAlertWindowFitsOrHasItsWholeTextInItsTooltip)
{
    const EnglishTexts english;
    // A long terminal name, a long skipped path and a long decoder error, so that some cells
    // cannot fit their columns.
    start(1, 70, {QStringLiteral("Entrance hall, left screen")});
    terminal(0).addFault({QDateTime::currentDateTime().addSecs(-5),
                          QString::fromLatin1(FaultRecord::Skip), 2,
                          QStringLiteral("/media/campaigns/2026/winter/main-entrance-loop.mp4"),
                          QStringLiteral("the decoder gave up at frame 1200 of 4800")});
    terminal(0).setRestarts(AlertRules::DefaultMaxRestarts + 3);
    // Restarts raise an alert, clear it and raise it again, so with the skip alert the window ends
    // with two rows: one re-raised and one acknowledged below.
    pass();
    terminal(0).setRestarts(0);
    pass();
    terminal(0).setRestarts(AlertRules::DefaultMaxRestarts + 3);
    pass();
    TAlertsForm* window = m_form->showAlerts();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 2);
    window->listView()->topLevelItem(0)->setSelected(true);
    window->Button1Click();
    // A long mail failure on both alerts, longer than any column is made.
    emit m_form->alerts().mailer().failed(
        {window->alertIdAt(0), window->alertIdAt(1)},
        QStringLiteral("SSL certificate problem: unable to get local issuer certificate (the "
                       "server's certificate was issued by an authority this system does not "
                       "know)"));
    // The window is shown and events are processed so that columns get their real widths before
    // anything is measured.
    window->show();
    QApplication::processEvents();

    // The tooltip shown where the pointer rests on a cell.
    QTreeWidget& view = *window->listView();
    auto toolTipAt = [&](int row, int column) {
        return shownToolTip(window->cellToolTip(view.model()->index(row, column)));
    };
    QStringList cut;
    for (int row = 0; row < view.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = view.topLevelItem(row);
        for (int column = 0; column < view.columnCount(); ++column) {
            const QString text = item->text(column);
            // As the view draws a cell: a margin either side of the text.
            const int margins =
                2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
            const bool fits =
                view.fontMetrics().horizontalAdvance(text) + margins <= view.columnWidth(column);
            // Every cell that is cut short and lacks its whole text in its tooltip is collected,
            // so one failure lists all of them.
            if (!fits && !toolTipAt(row, column).contains(text))
                cut << QStringLiteral("%1/%2: %3").arg(row).arg(column).arg(text);
        }
    }
    // The mail column's text is longer than any column is made.
    EXPECT_GT(view.fontMetrics().horizontalAdvance(item0Mail(view)),
              view.columnWidth(TAlertsForm::MailColumn));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    // Header texts must fit their columns as they are.
    for (int column = 0; column < view.columnCount(); ++column) {
        const QString header = view.headerItem()->text(column);
        EXPECT_LE(view.fontMetrics().horizontalAdvance(header), view.columnWidth(column))
            << header.toStdString();
    }
    // A column the operator made narrow shows its cells whole in tooltips;
    // one that fits shows none.
    view.setColumnWidth(TAlertsForm::TerminalColumn, 40);
    // At 40 pixels the terminal name no longer fits, so its tooltip holds the whole name; the rule
    // column still fits, so its tooltip is empty.
    EXPECT_EQ(toolTipAt(0, TAlertsForm::TerminalColumn),
              QStringLiteral("Entrance hall, left screen"));
    EXPECT_EQ(toolTipAt(0, TAlertsForm::RuleColumn), QString());
}

TEST_F(AlertsTest, TheAlertListOutlivesARestartWithoutRaisingOrMailingAnythingAgain)
{
    // OFF goes silent, ACK restarts too often, and CLR runs low on disk and recovers in the second
    // pass, leaving three alerts, one of them cleared.
    start(3, 100, {"OFF", "ACK", "CLR"});
    terminal(0).setKind(Terminal::Kind::Silent);
    terminal(1).setRestarts(AlertRules::DefaultMaxRestarts + 1);
    terminal(2).setFreePercent(AlertRules::DefaultMinFreePercent - 2);
    pass();
    terminal(2).setFreePercent(50);
    pass();
    const QList<Alert> before = m_form->alerts().engine().alerts();
    ASSERT_EQ(before.size(), 3);
    // Their numbers follow the order the answers came in.
    const auto idOf = [&](const QString& terminal) {
        for (const Alert& alert : before)
            if (alert.terminal == terminal)
                return alert.id;
        return quint64(0);
    };
    // Alert ids rise in the order the answers came, so ids are looked up by terminal name instead
    // of being assumed.
    const quint64 acknowledged = idOf(QStringLiteral("ACK"));
    ASSERT_TRUE(m_form->alerts().acknowledge(acknowledged));
    // The three raise mails plus CLR's cleared mail, which must carry when the alert cleared.
    ASSERT_EQ(m_mails.size(), 4); // three raised, one cleared
    EXPECT_TRUE(m_mails.last().cleared);
    EXPECT_TRUE(m_mails.last().clearedAt.isValid()) << "a cleared mail says when";
    // The alert list file exists and can be read neither by the group nor by others.
    EXPECT_TRUE(QFile::exists(listPath()));
    EXPECT_EQ(QFileInfo(listPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());

    // Started again while the conditions hold: the same list, nothing new.
    const qsizetype notices = m_notices.size();
    // Two passes after the restart send no mail or notice. The list keeps its ids, names, rules,
    // since times and cleared states, and timesRaised stays at 1, so loading did not raise
    // anything again.
    restartConsole();
    pass();
    pass();
    EXPECT_EQ(m_mails.size(), 4) << "nothing raised or mailed again";
    EXPECT_EQ(m_notices.size(), notices);
    const QList<Alert> after = m_form->alerts().engine().alerts();
    ASSERT_EQ(after.size(), 3);
    for (qsizetype i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].terminal, before[i].terminal);
        EXPECT_EQ(after[i].rule, before[i].rule);
        EXPECT_EQ(after[i].since, before[i].since);
        EXPECT_EQ(after[i].cleared(), before[i].cleared());
        EXPECT_EQ(after[i].timesRaised, 1);
    }
    EXPECT_TRUE(m_form->alerts().engine().alert(acknowledged)->acknowledged);
    // The restored list also colours the terminal list: OFF is still holding and CLR is cleared.
    EXPECT_EQ(rowColour(0), ActiveAlertColour) << "the terminal list shows them too";
    EXPECT_EQ(rowColour(2), ClearedAlertColour);

    // What ends now clears the alert it had; one that comes back is that
    // alert again; a new alert is numbered after the kept ones.
    terminal(0).setKind(Terminal::Kind::Current);
    terminal(1).setRestarts(0);
    terminal(2).setFreePercent(AlertRules::DefaultMinFreePercent - 2);
    terminal(2).setClockOffset(10 * 60);
    // OFF answers and clears, ACK's restarts end and its acknowledged alert leaves, CLR's listed
    // disk alert is raised again, and its clock raises a new alert: four more mails, eight in all.
    pass();
    ASSERT_EQ(m_mails.size(), 8);
    // Searches only this pass's mails, after the first four.
    const auto offMail = std::find_if(m_mails.begin() + 4, m_mails.end(), [](const AlertMail& m) {
        return m.terminal == QStringLiteral("OFF");
    });
    ASSERT_NE(offMail, m_mails.end());
    EXPECT_TRUE(offMail->cleared);
    EXPECT_EQ(offMail->alertId, idOf(QStringLiteral("OFF")));
    EXPECT_FALSE(m_form->alerts().engine().alert(acknowledged)) << "acknowledged, now cleared";
    // CLR's old disk alert comes back with the same id and a count of 2.
    const std::optional<Alert> back = m_form->alerts().engine().alert(idOf(QStringLiteral("CLR")));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->cleared());
    EXPECT_EQ(back->timesRaised, 2);
    // The new clock alert's id is higher than every id kept from before the restart.
    for (const Alert& alert : m_form->alerts().engine().alerts())
        if (alert.rule == AlertRule::Clock)
            EXPECT_GT(alert.id, before.last().id);

    // Acknowledged before the next start: gone for good.
    for (const Alert& alert : m_form->alerts().engine().alerts())
        m_form->alerts().acknowledge(alert.id);
    // After everything is acknowledged, OFF's cleared alert is gone and CLR's two holding alerts
    // survive the restart, still acknowledged.
    restartConsole();
    EXPECT_EQ(m_form->alerts().engine().alertCount(), 2) << "the two that hold";
    for (const Alert& alert : m_form->alerts().engine().alerts())
        EXPECT_TRUE(alert.acknowledged);
}

// The conditions judged over time go on from where they stood, whatever
// the restart took: an offline count that began before it, the quiet hour
// of skipped sources.
TEST_F(AlertsTest, ARestartKeepsTheTimeAnOfflineTerminalOrASkippingOneWasFirstSeen)
{
    // OfflineMinutes=10 makes the offline count span the restart; the form is dropped so that
    // AlertCenter is driven directly with chosen times.
    start(1, 110, {}, QStringLiteral("OfflineMinutes=10\r\n"));
    m_form.reset();
    const QDateTime t0(QDate(2026, 12, 13), QTime(9, 0));
    auto center = std::make_unique<AlertCenter>(iniPath());
    QList<AlertMail> mails;
    const auto startCenter = [&] {
        center = std::make_unique<AlertCenter>(iniPath());
        center->setPoster([&](const AlertMail& mail) { mails.append(mail); });
        center->setNotifier([](const QString&, const QString&) {});
    };
    startCenter();
    const FaultRecord skip{t0, QString::fromLatin1(FaultRecord::Skip), 1, QStringLiteral("a.mp4"),
                           QStringLiteral("cannot decode")};
    TerminalObservation offline{1, QStringLiteral("OFF"), QStringLiteral("10.1.0.1"), false, {}, {},
                                {}};
    TerminalObservation skipping{
        2, QStringLiteral("SKP"), QStringLiteral("10.1.0.2"), true, {}, {}, {skip}};
    // At t0, OFF is unanswered and SKP reports one skip, raising SkippedSource. At ten minutes OFF
    // reaches its limit, which makes two mails.
    center->takePass({offline, skipping}, t0);
    skipping.newFaults.clear();
    center->takePass({offline, skipping}, t0.addSecs(10 * 60));
    ASSERT_EQ(mails.size(), 2);
    // The offline alert comes second in the list, after the skip alert raised at t0.
    const QString offlineDetail = center->engine().alerts().value(1).detail;

    // Keys are the terminal list's own and change from run to run: the
    // alerts find their terminals by ID and address.
    startCenter();
    // The keys differ after the restart; the kept alerts still attach to these terminals.
    offline.key = 7;
    skipping.key = 8;
    // Passes at 11 and 40 minutes raise and mail nothing, and the offline detail still names the
    // time of the first unanswered pass, so the count was kept across the restart.
    center->takePass({offline, skipping}, t0.addSecs(11 * 60));
    center->takePass({offline, skipping}, t0.addSecs(40 * 60));
    EXPECT_EQ(mails.size(), 2) << "both still hold";
    EXPECT_EQ(center->engine().activeRules(7), QList<AlertRule>{AlertRule::Offline});
    EXPECT_EQ(center->engine().activeRules(8), QList<AlertRule>{AlertRule::SkippedSource});
    EXPECT_EQ(center->engine().alerts().value(1).detail, offlineDetail)
        << "off line since the first pass without an answer";
    // Sixty-one minutes after the skip at t0, SKP's quiet hour is over and it clears; OFF keeps
    // holding.
    center->takePass({offline, skipping}, t0.addSecs(61 * 60));
    ASSERT_EQ(mails.size(), 3) << "the quiet hour is over";
    EXPECT_EQ(mails.last().terminal, QStringLiteral("SKP"));
    EXPECT_TRUE(mails.last().cleared);
}

TEST_F(AlertsTest, TheAlertListFileStaysBoundedAndLosesOnlyALineCutShort)
{
    start(1, 120);
    m_form.reset();
    QList<AlertMail> mails;
    auto center = std::make_unique<AlertCenter>(iniPath());
    center->setPoster([&](const AlertMail& mail) { mails.append(mail); });
    center->setNotifier([](const QString&, const QString&) {});
    // Ten terminals that go off and on line at every pass, for a day of
    // passes: a line at every change.
    const QDateTime t0(QDate(2026, 12, 13), QTime(0, 0));
    // Counts newline bytes, so a final line without one is not counted; -1 means the file could
    // not be opened.
    const auto lineCount = [&] {
        QFile file(listPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    qsizetype mostLines = 0;
    // Two thousand passes ten seconds apart. Terminals are off line on even passes, so with
    // OfflineMinutes 0 each pass raises or clears all ten alerts and writes a line for each
    // change.
    for (int i = 0; i < 2000; ++i) {
        QList<TerminalObservation> pass;
        for (int t = 0; t < 10; ++t)
            pass.append({quint64(t + 1),
                         QStringLiteral("T%1").arg(t),
                         QStringLiteral("10.2.0.%1").arg(t),
                         i % 2 == 1,
                         {},
                         {},
                         {}});
        center->takePass(pass, t0.addSecs(i * 10));
        // Sampling every fifty passes, the file never grows past MinLinesBeforeCompact plus 20
        // lines, so it is compacted as it grows.
        if (i % 50 == 0)
            mostLines = qMax(mostLines, lineCount());
    }
    EXPECT_LE(mostLines, AlertListFile::MinLinesBeforeCompact + 20);
    const QList<Alert> listed = center->engine().alerts();
    ASSERT_EQ(listed.size(), 10);

    // The console is stopped in the middle of a line; a line is garbled.
    center.reset();
    {
        QFile file(listPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A complete line that does not parse, and a last line cut short without a newline.
        file.write("{\"id\": 3, \"gone\": tr\n");
        file.write("{\"id\":99,\"terminal\":\"T9\",\"rule\":\"offl");
    }
    // The reload restores all ten alerts with their counts and states, skips the two bad lines,
    // and rewrites the file with one line per alert.
    center = std::make_unique<AlertCenter>(iniPath());
    center->setPoster([&](const AlertMail& mail) { mails.append(mail); });
    const QList<Alert> restored = center->engine().alerts();
    ASSERT_EQ(restored.size(), listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(restored[i].id, listed[i].id);
        EXPECT_EQ(restored[i].timesRaised, listed[i].timesRaised);
        EXPECT_EQ(restored[i].cleared(), listed[i].cleared());
    }
    EXPECT_EQ(lineCount(), listed.size()) << "written anew at the start, one line an alert";

    // A file that is not one is set aside, and a new list begins.
    center.reset();
    // One byte over MaxFileBytes: the file is set aside with the .bad suffix, and the center
    // starts with an empty list.
    writeFile(listPath(), QByteArray(AlertListFile::MaxFileBytes + 1, 'x'));
    center = std::make_unique<AlertCenter>(iniPath());
    EXPECT_EQ(center->engine().alertCount(), 0);
    EXPECT_TRUE(QFile::exists(listPath() + QStringLiteral(".bad")));
}

TEST_F(AlertsTest, TwentyTerminalsOffLineInOnePassPostTwentyMailsAtOnce)
{
    start(20, 60);
    ASSERT_TRUE(m_mails.isEmpty());
    for (int i = 0; i < 20; ++i)
        terminal(i).setKind(Terminal::Kind::Silent);
    // Whatever the pass posts is posted before control goes back to the
    // event loop, so the mailer's batch timer has not run in between.
    int postedBeforeEventLoop = -1;
    // The queued call runs only when events are next processed. Because it is still -1 after
    // pass() returns, the pass never went back to the event loop, and all twenty mails were posted
    // before it did.
    QMetaObject::invokeMethod(
        qApp, [&] { postedBeforeEventLoop = int(m_mails.size()); }, Qt::QueuedConnection);
    pass();
    EXPECT_EQ(postedBeforeEventLoop, -1);
    QApplication::processEvents();
    EXPECT_EQ(postedBeforeEventLoop, 20);
    std::set<QString> terminals;
    for (const AlertMail& mail : std::as_const(m_mails)) {
        terminals.insert(mail.terminal);
        EXPECT_FALSE(mail.cleared);
        // Each mail is for a raised alert, not a cleared one, names the Offline rule, and comes
        // from a different terminal.
        EXPECT_EQ(mail.rule, alertRuleName(AlertRule::Offline));
    }
    EXPECT_EQ(terminals.size(), 20u);
    // Twenty new alerts give one notice whose title carries the count.
    EXPECT_EQ(m_notices, QStringList{QStringLiteral("20 个新告警")});
}

TEST_F(AlertsTest, TheSettingsDialogKeepsRulesAndMailInTheSettingsFileButNoPassword)
{
    start(1, 80);
    PromptScript prompts;
    // Three merged menu groups: the third holds the alert settings action and the first holds the
    // action that opens the alert window.
    const QList<MenuGroup> menus = m_form->mergedMenus();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[2].menu->title(), QStringLiteral("设置"));
    EXPECT_TRUE(menus[2].menu->actions().contains(m_form->alertSettingsAction()));
    EXPECT_EQ(m_form->alertSettingsAction()->text(), QStringLiteral("告警设置…"));
    EXPECT_TRUE(menus[0].menu->actions().contains(m_form->alertsAction()));

    TAlertSetForm dialog(m_form->alerts());
    // The dialog starts from the rules in the file, which set OfflineMinutes to 0, and uses
    // defaults for everything else.
    EXPECT_EQ(dialog.rules().offlineMinutes, 0) << "as the file has it";
    EXPECT_EQ(dialog.rules().maxRestarts, AlertRules::DefaultMaxRestarts);
    // Not set: the test message is not tried.
    dialog.ButtonTestClick();
    EXPECT_TRUE(dialog.testResult().contains(QStringLiteral("SMTP")));

    AlertRules rules;
    rules.offlineMinutes = 15;
    rules.restarts = false;
    rules.maxClockSeconds = 30;
    dialog.setRules(rules);
    dialog.findChild<QLineEdit*>(QStringLiteral("EditServer"))
        ->setText(QStringLiteral("smtp.example.com"));
    dialog.findChild<QSpinBox*>(QStringLiteral("SpinPort"))->setValue(465);
    // Only the path of a password file is given, and that path is what the settings file keeps.
    dialog.findChild<QLineEdit*>(QStringLiteral("EditPasswordFile"))
        ->setText(m_dir.path() + QStringLiteral("/pw"));
    dialog.findChild<QLineEdit*>(QStringLiteral("EditSender"))
        ->setText(QStringLiteral("signage@example.com"));
    dialog.findChild<QLineEdit*>(QStringLiteral("EditRecipients"))
        ->setText(QStringLiteral("ops@example.com, lead@example.com"));
    dialog.accept();

    const ProfileFile ini(iniPath());
    EXPECT_EQ(AlertRules::read(ini), rules);
    // The dialog's rules reach the engine when it is accepted, and the mail settings reach the
    // mailer the same way.
    EXPECT_EQ(m_form->alerts().engine().rules(), rules) << "taken at once";
    EXPECT_EQ(ini.readString(u"Mail", u"Server"), QStringLiteral("smtp.example.com"));
    EXPECT_EQ(ini.readString(u"Mail", u"PasswordFile"), m_dir.path() + QStringLiteral("/pw"));
    EXPECT_EQ(m_form->alerts().mailer().settings().recipients,
              (QStringList{"ops@example.com", "lead@example.com"}));
    EXPECT_EQ(m_form->alerts().mailer().settings().port, 465);
    // Writing the dialog's sections leaves the terminal sections in place.
    EXPECT_TRUE(ini.sectionExists(u"Term_0")) << "the terminals stay";
}

TEST_F(AlertsTest, MarkupFromATerminalIsShownAsWrittenInTooltipsNoticesAndMessages)
{
    // What a terminal sends could be anything: its version, a journal line.
    const QString markup = QStringLiteral(
        "<font size=40 color=red>SCREEN HACKED - CALL 555-0100</font><img src=\"/tmp/x.png\">");
    // The terminal's name is markup-like as well, so every place that shows the name must not
    // render it.
    start(1, 90, {QStringLiteral("<b>T</b>")});
    QStringList noticeTexts;
    m_form->alerts().setNotifier(
        [&](const QString& title, const QString& text) { noticeTexts << title << text; });
    terminal(0).setVersion(markup);
    terminal(0).addFault({QDateTime::currentDateTime().addSecs(-5),
                          QString::fromLatin1(FaultRecord::Skip), 1, markup, markup});
    pass();

    // The terminal list's health tooltip.
    const QString health = m_form->listView()->topLevelItem(0)->toolTip(HealthColumn);
    // Once rendered, the health tooltip shows the version as written, so markup inside it is
    // escaped instead of being interpreted.
    EXPECT_TRUE(shownToolTip(health).contains(QStringLiteral("version: ") + markup))
        << health.toStdString();

    // The alert window's detail tooltip.
    TAlertsForm* window = m_form->showAlerts();
    ASSERT_EQ(window->listView()->topLevelItemCount(), 1);
    const QString detail = window->listView()->topLevelItem(0)->toolTip(TAlertsForm::DetailColumn);
    const QString shown = shownToolTip(detail);
    // Subject and detail, in the cell's text and in the skip line.
    EXPECT_EQ(shown.count(markup), 4) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar::ObjectReplacementCharacter)) << "no picture";

    // A failed mail's tooltip, which quotes the server.
    const quint64 id = window->alertIdAt(0);
    // The failure text quoted from the server is shown as written in the mail column's tooltip.
    emit m_form->alerts().mailer().failed({id}, markup);
    EXPECT_TRUE(shownToolTip(window->listView()->topLevelItem(0)->toolTip(TAlertsForm::MailColumn))
                    .contains(markup));

    // The desktop notice: the characters that make markup are gone, the
    // words are there.
    ASSERT_EQ(noticeTexts.size(), 2);
    // The notice's title and text are both checked: the characters that make markup are removed
    // instead of escaped, and the words remain.
    for (const QString& text : std::as_const(noticeTexts)) {
        EXPECT_FALSE(text.contains(u'<') || text.contains(u'>') || text.contains(u'&'))
            << text.toStdString();
    }
    EXPECT_TRUE(noticeTexts[1].contains(QStringLiteral("SCREEN HACKED - CALL 555-0100")));

    // A message box that quotes it.
    Qt::TextFormat format = Qt::RichText;
    QString boxText;
    // Handles the next modal dialog. format starts as RichText, so if no message box comes the
    // plain-text check fails.
    onNextModal([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        boxText = box->text();
        box->accept();
    });
    prompts::warning(nullptr, QStringLiteral("x"), markup);
    // prompts::warning shows the quoted text as plain text, so the markup appears exactly as
    // written.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(boxText, markup);
}

} // namespace
} // namespace quorvel::test

// Commands to several terminals as one round, from the terminal list: the
// round window against real agents, listeners that never accept, and an
// agent whose connection is cut in the middle of a file.

#include "bench/terminals/silentlistener.h"
#include "console/terminals/tcfmapplyform.h"
#include "console/terminals/troundform.h"
#include "console/terminals/ttermsform.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "tests/terminals/lineagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/nextmodal.h"
#include "tests/terminals/promptscript.h"
#include "tests/terminals/testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <future>

namespace quorvel::test
{
namespace
{

// Builds a loopback IPv4 address so that each fake terminal can have its own address while agents,
// silent listeners and the proxy all bind the same port m_port; for example, address(1, 12) gives
// 127.0.1.12.
QString address(int third, int last)
{
    return QStringLiteral("127.0.%1.%2").arg(third).arg(last);
}

// Builds one [Term_N] section of the console's ini. The arg calls fill %1 first, then %2 and %3
// with id and ip, then %4 with the index padded to two digits; for example, index 3 gives [Term_3]
// and MAC=00E04C000003.
QString terminal(int index, const QString& id, const QString& ip)
{
    return QStringLiteral("[Term_%1]\r\nID=%2\r\nIP=%3\r\nMAC=00E04C0000%4\r\nGROUP=1\r\n")
        .arg(index)
        .arg(id, ip)
        .arg(index, 2, 10, QLatin1Char('0'));
}

// Finds a child by object name. When the child is absent, the EXPECT records a failure that names
// the missing object, the test goes on, and the caller receives nullptr.
template <class T> T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs the window's events until `done` or 60 s.
template <typename Done> bool processUntil(Done done)
{
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // processEvents returns once no events are pending or after 20 ms, so done() is polled at
        // least that often until the 60 s deadline.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Collects one column's text from every top-level row, in row order, so that whole columns can be
// compared against expected lists.
QStringList column(QTreeWidget* view, int column)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts << view->topLevelItem(i)->text(column);
    return texts;
}

// Between a client and an agent: passes everything on, but cuts both
// connections once `limit` bytes have come from the client. Lives on the
// window's thread.
class CuttingProxy : public QObject
{
public:
    // Listens on address:port and forwards each connection to target on the same port. listening()
    // reports whether the bind succeeded.
    CuttingProxy(const QString& address, quint16 port, const QString& target, qint64 limit)
        : m_target(target), m_port(port), m_limit(limit)
    {
        m_listening = m_server.listen(QHostAddress(address), port);
        connect(&m_server, &QTcpServer::newConnection, this, &CuttingProxy::take);
    }
    bool listening() const { return m_listening; }
    int cuts() const { return m_cuts; }

private:
    void take()
    {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            // The upstream socket is parented to the client, so deleting the client also deletes
            // its upstream.
            auto* upstream = new QTcpSocket(client);
            upstream->connectToHost(m_target, m_port);
            // One counter per client connection. Its shared_ptr is copied into the lambda, so the
            // count survives across readyRead calls.
            auto passed = std::make_shared<qint64>(0);
            connect(client, &QTcpSocket::readyRead, upstream, [=, this] {
                const QByteArray bytes = client->readAll();
                *passed += bytes.size();
                // Only bytes from the client count toward the limit. The chunk that crosses it is
                // dropped whole, so the agent receives at most m_limit bytes. With a limit of
                // 200000, a chunk that brings the total to 200001 is never forwarded.
                if (*passed > m_limit) {
                    ++m_cuts;
                    // abort() drops both sides at once without flushing, so the agent sees the
                    // transfer break mid-file rather than end.
                    upstream->abort();
                    client->abort();
                    client->deleteLater();
                    return;
                }
                upstream->write(bytes);
            });
            // Replies from the agent pass straight back to the client and are not counted.
            connect(upstream, &QTcpSocket::readyRead, client,
                    [=] { client->write(upstream->readAll()); });
            // When the agent closes its side, the client is closed gracefully rather than aborted.
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            // A closed client deletes itself, and through parenting its upstream socket too.
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QString m_target;
    quint16 m_port;
    qint64 m_limit;
    bool m_listening = false;
    int m_cuts = 0;
};

class RoundUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("models"));
        QDir(m_dir.path()).mkpath(QStringLiteral("repo"));
        // Binding port 0 asks the system for a free port. The probe closes when SetUp returns, and
        // that port then serves every agent, listener and the console's settings in the test.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(address(1, 1)), 0));
        m_port = probe.serverPort();
    }
    // Both paths end in a slash; writeTemplate relies on this when it joins repo() to the clip
    // name in Source_0.
    QString repo() const { return m_dir.path() + QStringLiteral("/repo/"); }
    QString models() const { return m_dir.path() + QStringLiteral("/models/"); }

    // Writes quorvel.ini in GB18030: the repository path, the port, the extra network lines, and
    // then the given terminal sections. It then loads the settings and builds the list. Selecting
    // every row makes the list's actions apply to all the terminals.
    std::unique_ptr<TTermsForm> makeForm(const QString& terminals,
                                         const QString& network = u"ReplyTimeout=5\r\n"_qs)
    {
        writeFile(
            m_dir.path() + QStringLiteral("/quorvel.ini"),
            toGb18030(QStringLiteral("[Repositories]\r\npath=%1/repo\r\n[Network]\r\nPort=%2\r\n"
                                     "%3")
                          .arg(m_dir.path())
                          .arg(m_port)
                          .arg(network) +
                      terminals));
        m_settings = ConsoleSettings::load(m_dir.path());
        auto form = std::make_unique<TTermsForm>(m_settings, m_powerTasks);
        form->listView()->selectAll();
        return form;
    }
    // A port of 0 means the agent could not bind; the error text then explains why.
    std::unique_ptr<LoopbackAgent> agentAt(const QString& ip)
    {
        QString error;
        auto agent = std::make_unique<LoopbackAgent>(ip, m_port, &error);
        EXPECT_NE(agent->port(), 0) << error.toStdString();
        return agent;
    }
    // Writes a media clip of clipSize pattern bytes and a one-window template whose Source_0 names
    // that clip by its absolute path in repo(). The upload test counts both files in a round's
    // bytes.
    void writeTemplate(qsizetype clipSize)
    {
        writeFile(repo() + QStringLiteral("clip.avi"), patternBytes(clipSize));
        writeFile(
            models() + QStringLiteral("大厅.mb"),
            toGb18030(QStringLiteral("[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n"
                                     "[Window1]\r\nMode=2\r\nSource_0=[F]%1clip.avi\r\n")
                          .arg(repo())));
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    // Kept as a member because the form is given these settings and outlives makeForm.
    ConsoleSettings m_settings;
    PowerTaskList m_powerTasks;
    // Its texts() show which prompts the console raised; most tests expect none.
    PromptScript m_prompts;
};

TEST_F(RoundUiTest, PlayToThirtyWithTenSilentThenRetryAndExport)
{
    std::vector<std::unique_ptr<LoopbackAgent>> agents;
    std::vector<std::unique_ptr<bench::SilentListener>> silent;
    QString terminals;
    for (int i = 0; i < 30; ++i) {
        const QString ip = address(1, 10 + i);
        terminals += terminal(i, QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), ip);
        if (i % 3 == 2) {
            silent.push_back(std::make_unique<bench::SilentListener>());
            ASSERT_EQ(silent.back()->open(ip, m_port), QString());
        } else {
            agents.push_back(agentAt(ip));
            // Each live agent holds the template in its repository, so PLAY succeeds there.
            agents.back()->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
        }
    }
    writeTemplate(1000);
    const auto form = makeForm(terminals);

    // The window's own thread must keep turning while the round runs.
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QTimer tick;
    tick.setInterval(10);
    // Each tick records the gap since the previous one. A long gap means the window's thread was
    // blocked.
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestWait = std::max(longestWait, sinceTick.restart()); });

    // Accepts the template chooser that Action15Execute opens.
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    form->Action15Execute();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    EXPECT_FALSE(round->isModal());
    sinceTick.start();
    tick.start();
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    // One more pass lets the last row and total updates reach the widgets after the round stops.
    QApplication::processEvents();
    tick.stop();

    auto* label = child<QLabel>(round, "TotalLabel");
    EXPECT_EQ(label->text(), u"成功 20，失败 0，未联机 10"_qs);
    QStringList expected;
    QStringList states;
    for (int i = 0; i < 30; ++i) {
        expected << (i % 3 == 2 ? u"未联机"_qs : u"成功"_qs);
        states << (i % 3 == 2 ? u"未联机"_qs : u"完成"_qs);
    }
    // Column 4 holds the result and column 2 the state.
    EXPECT_EQ(column(round->rowsView(), 4), expected);
    // One word for one state: the rows say off line as the totals do.
    EXPECT_EQ(column(round->rowsView(), 2), states);
    EXPECT_TRUE(m_prompts.texts().isEmpty());
    // A round that blocked this thread would stand still for a whole
    // connect time-out at least; the figure itself is the benchmark's.
    EXPECT_LT(longestWait, wire::ConnectTimeoutMs);

    // The silent ten come on; the retry reaches only them.
    silent.clear();
    // Agents now take the same ten addresses the silent listeners held, i = 2, 5, …, 29, on the
    // freed port.
    for (int i = 2; i < 30; i += 3) {
        agents.push_back(agentAt(address(1, 10 + i)));
        agents.back()->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    }
    auto* retry = child<QPushButton>(round, "RetryButton");
    EXPECT_TRUE(retry->isEnabled());
    retry->click();
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(label->text(), u"成功 30，失败 0，未联机 0"_qs);
    // Once nothing has failed or stayed off line, there is nothing left to retry.
    EXPECT_FALSE(retry->isEnabled());
    // Exactly one PLAY per agent shows that the retry skipped the 20 terminals that had already
    // succeeded.
    for (const auto& agent : agents)
        EXPECT_EQ(agent->commands().commands().count(u"PLAY=大厅"_qs), 1);

    const QString csv = m_dir.path() + u"/rows.csv"_qs;
    // Replaces the file dialog with a fixed path, so the export runs without a modal.
    round->setExportPicker([&](QWidget*) { return csv; });
    child<QPushButton>(round, "ExportButton")->click();
    const QByteArray written = readFile(csv);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF")); // UTF-8, as spreadsheet programs read it
    const QStringList lines = QString::fromUtf8(written).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // One header line plus one line for each of the 30 rows.
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(lines[0], u"终端ID,IP地址,状态,已发送字节,总字节,执行结果"_qs);
    // lines[3] is row index 2, T02, the first silent terminal. It succeeded on the retry, and a
    // play sends no file bytes, so both byte counts are 0.
    EXPECT_EQ(lines[3], u"T02,127.0.1.12,完成,0,0,成功"_qs);
}

TEST_F(RoundUiTest, UploadWhereOneConnectionIsCutMidFile)
{
    auto first = agentAt(address(1, 50));
    auto second = agentAt(address(1, 51));
    auto behind = agentAt(address(2, 52)); // reached through the proxy only
    // A known old content shows later whether the broken upload replaced the file.
    behind->writeRepoFile(u"clip.avi"_qs, "old clip");
    // A 200000-byte limit is far below the 3 MiB clip, so the cut falls in the middle of the file.
    CuttingProxy proxy(address(1, 52), m_port, address(2, 52), 200000);
    ASSERT_TRUE(proxy.listening());
    // 3 << 20 is 3145728 bytes, which is 3 MiB.
    const qsizetype clipSize = 3 << 20;
    writeTemplate(clipSize);
    const auto form = makeForm(terminal(0, "A", address(1, 50)) + terminal(1, "B", address(1, 51)) +
                               terminal(2, "C", address(1, 52)));

    onNextModal([](QDialog* chooser) {
        EXPECT_EQ(chooser->windowTitle(), u"选择要上传的模板"_qs);
        chooser->accept();
    });
    // Queued so that the handler for the second dialog is set only once events run, after the
    // chooser's handler above.
    QTimer::singleShot(0, [&] {
        onNextModal([&](QDialog* dialog) {
            child<QCheckBox>(dialog, "CheckBox1")->setChecked(true); // send every file
            child<QPushButton>(dialog, "Button1")->click();
        });
    });
    form->Action5Execute();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();

    EXPECT_EQ(column(round->rowsView(), 2), (QStringList{u"完成"_qs, u"完成"_qs, u"失败"_qs}));
    const QStringList results = column(round->rowsView(), 4);
    EXPECT_EQ(results.mid(0, 2), (QStringList{u"成功（发送 1）"_qs, u"成功（发送 1）"_qs}));
    EXPECT_FALSE(results[2].isEmpty());
    EXPECT_NE(results[2], u"成功"_qs);
    EXPECT_EQ(proxy.cuts(), 1);
    // 6.0 MiB is two successful agents × 3 MiB of clip; each template file adds only a few dozen
    // bytes, which the one-decimal figure hides.
    EXPECT_EQ(child<QLabel>(round, "TotalLabel")->text(), u"成功 2，失败 1，未联机 0；从控制台 6.0 MiB，从内容库 0.0 MiB"_qs);
    for (LoopbackAgent* agent : {first.get(), second.get()}) {
        EXPECT_EQ(agent->repoFile(u"clip.avi"_qs), patternBytes(clipSize));
        EXPECT_TRUE(agent->repoHas(u"大厅.mb"_qs));
    }
    // Waits for the agent behind the proxy to drop its connection before its repository is
    // inspected.
    ASSERT_TRUE(processUntil([&] { return behind->connectionCount() == 0; }));
    // The broken transfer left the old clip in place and did not add the template.
    EXPECT_EQ(behind->repoFile(u"clip.avi"_qs), "old clip");
    EXPECT_FALSE(behind->repoHas(u"大厅.mb"_qs));
    EXPECT_TRUE(m_prompts.texts().isEmpty());

    // The bytes of a round count the template file with its media.
    const qint64 all = clipSize + QFileInfo(models() + u"大厅.mb"_qs).size();
    for (int row : {0, 1}) {
        EXPECT_EQ(round->round().row(row).total, all) << row;
        EXPECT_EQ(round->round().row(row).sent, all) << row;
    }
    EXPECT_EQ(round->round().row(2).total, all);
    // The cut row had the same total but sent less than all of it.
    EXPECT_LT(round->round().row(2).sent, all);
    const QString csv = m_dir.path() + u"/upload.csv"_qs;
    round->setExportPicker([&](QWidget*) { return csv; });
    child<QPushButton>(round, "ExportButton")->click();
    const QStringList lines =
        QString::fromUtf8(readFile(csv)).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // QString::arg fills both %1 placeholders with the same value.
    EXPECT_EQ(lines[1], u"A,127.0.1.50,完成,%1,%1,成功（发送 1）"_qs.arg(all));
}

// Play a template to a selection with a terminal off line and one without
// the template: the command is offered, and each row says in words what
// happened to it.
TEST_F(RoundUiTest, PlayToASelectionWithAnOfflineTerminalAndOneWithoutTheTemplate)
{
    auto has = agentAt(address(1, 80));
    has->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    auto lacks = agentAt(address(1, 81));
    writeTemplate(10);
    const auto form = makeForm(terminal(0, "H", address(1, 80)) + terminal(1, "L", address(1, 81)) +
                               terminal(2, "O", address(1, 82)));
    form->Action13Execute();
    form->listView()->selectAll();
    // After Action13Execute the rows are reselected and the actions recomputed, so action 15's
    // enabled state reflects all three terminals.
    form->UpdateActions();
    EXPECT_TRUE(form->action(15)->isEnabled());

    onNextModal([](QDialog* chooser) {
        EXPECT_EQ(chooser->windowTitle(), u"选择要播放的模板"_qs);
        chooser->accept();
    });
    form->action(15)->trigger();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(column(round->rowsView(), 2), (QStringList{u"完成"_qs, u"失败"_qs, u"未联机"_qs}));
    EXPECT_EQ(column(round->rowsView(), 4),
              (QStringList{u"成功"_qs, u"终端上没有这个名称的模板（PFA）"_qs, u"未联机"_qs}));
    EXPECT_EQ(child<QLabel>(round, "TotalLabel")->text(), u"成功 1，失败 1，未联机 1"_qs);
    // Every result reads whole in its column.
    QTreeWidget* rows = round->rowsView();
    // Compares the column width with each row's text width in the view's own font.
    for (int row = 0; row < rows->topLevelItemCount(); ++row)
        EXPECT_GE(rows->columnWidth(4), rows->fontMetrics().horizontalAdvance(
                                            rows->topLevelItem(row)->text(4)))
            << row;
}

TEST_F(RoundUiTest, AGroupedTemplatePlaysFromOneInstantAndOnAnOlderAgentAtOnce)
{
    auto current = agentAt(address(1, 90));
    current->writeRepoFile(u"大厅.mb"_qs, "[Windows]\r\n");
    QString error;
    // This agent speaks a line protocol: it answers HLO with STB and any line starting PLY, with
    // POK, and stays silent on everything else.
    LineAgent older(address(1, 91), m_port, [](const QByteArray& line) {
        if (line.startsWith("PLY,"))
            return LineAgent::line("POK");
        return line == "HLO" ? LineAgent::line("STB") : QByteArray();
    }, &error);
    ASSERT_NE(older.port(), 0) << error.toStdString();
    // The template names a sync group and a Mode=0 window with no source, so playing it needs no
    // media.
    writeFile(models() + QStringLiteral("大厅.mb"),
              toGb18030(u"[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n"
                        "Sync Group=大厅墙\r\n[Window1]\r\nMode=0\r\n"_qs));
    const auto form =
        makeForm(terminal(0, "C", address(1, 90)) + terminal(1, "O", address(1, 91)));
    form->Action13Execute();
    form->listView()->selectAll();
    form->UpdateActions();

    onNextModal([](QDialog* chooser) { chooser->accept(); });
    // The two timestamps bracket the trigger, setting the range the agent's instant must fall
    // within.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    form->action(15)->trigger();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(column(round->rowsView(), 2), (QStringList{u"完成"_qs, u"完成"_qs}));
    EXPECT_EQ(column(round->rowsView(), 4).value(1),
              u"终端版本较旧，不能同步播放：已立即播放（PLY）"_qs);

    // The current agent got the instant: now and the default lead of 2 s.
    const QStringList queued = current->commands().commands();
    ASSERT_EQ(queued.size(), 2) << queued.join(u' ').toStdString();
    EXPECT_EQ(queued[0], u"EXIT=NULL"_qs);
    ASSERT_TRUE(queued[1].startsWith(u"PLAT="_qs) && queued[1].endsWith(u",大厅"_qs))
        << queued[1].toStdString();
    // mid(5) skips "PLAT=", and section takes the text before the first comma; for example,
    // "PLAT=5000,大厅" gives 5000.
    const qint64 instant = queued[1].mid(5).section(u',', 0, 0).toLongLong();
    // The instant must lie 2000 ms after some moment between before and after.
    EXPECT_GE(instant, before + 2000);
    EXPECT_LE(instant, after + 2000);
}

TEST_F(RoundUiTest, CancelStopsTheRoundAndItsFailedRowsCanRunAgain)
{
    QString terminals;
    // All six terminals share one address, so one listener answers for them all.
    for (int i = 0; i < 6; ++i)
        terminals += terminal(i, QStringLiteral("M%1").arg(i), address(1, 60));
    // Parallel=2 limits how many rows run at once, so some rows are still waiting when Cancel is
    // pressed.
    const auto form = makeForm(terminals, u"Parallel=2\r\nReplyTimeout=60\r\n"_qs);
    // Takes every connection from now on and never answers (the list's
    // first status queries found nothing there).
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress(address(1, 60)), m_port));
    // Action7Execute issues the command that the journal test below records as "stop".
    form->Action7Execute();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    // Row 1 connecting shows the round is under way against the mute listener.
    ASSERT_TRUE(processUntil(
        [&] { return round->round().row(1).state == CommandRound::State::Connecting; }));
    auto* cancel = child<QPushButton>(round, "CancelButton");
    EXPECT_TRUE(cancel->isEnabled());
    cancel->click();
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();
    // Every row, running or still waiting, ends as cancelled.
    EXPECT_EQ(column(round->rowsView(), 2), QStringList(6, u"已取消"_qs));
    EXPECT_EQ(child<QLabel>(round, "TotalLabel")->text(), u"成功 0，失败 0，未联机 0，已取消 6"_qs);

    // A real agent where the mute one was: all six go again and succeed.
    mute.close();
    auto agent = agentAt(address(1, 60));
    child<QPushButton>(round, "RetryButton")->click();
    ASSERT_TRUE(processUntil([&] { return !round->isRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(round, "TotalLabel")->text(), u"成功 6，失败 0，未联机 0"_qs);
}

TEST_F(RoundUiTest, OneTerminalKeepsItsSingleAnswer)
{
    const auto form = makeForm(terminal(0, "X", address(1, 70)));
    form->Action7Execute();
    // With a single off-line terminal no round window opens; a prompt names its address instead.
    EXPECT_EQ(form->lastRound(), nullptr);
    EXPECT_EQ(m_prompts.texts(), QStringList{u"终端127.0.1.70未联机，不能接受指令！"_qs});
}

// A round from the list to three terminals, one off line: the journal has a
// line for each under its id, and the console's /metrics counts the round
// and shows the fleet as the list does.
TEST_F(RoundUiTest, ARoundIsJournalledAndCountedInTheMetrics)
{
    const auto first = agentAt(address(1, 70));
    const auto second = agentAt(address(1, 71));
    // Binding port 0 and closing again yields a port that the metrics server can take.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const quint16 metricsPort = free.serverPort();
    free.close();
    const auto form = makeForm(terminal(0, u"A1"_qs, address(1, 70)) +
                                   terminal(1, u"A2"_qs, address(1, 71)) +
                                   terminal(2, u"A3"_qs, address(1, 72)), // nothing there
                               u"ReplyTimeout=5\r\n[Metrics]\r\nListen=127.0.0.1:%1\r\n"_qs.arg(
                                   metricsPort));
    ASSERT_NE(form->metricsServer(), nullptr);
    EXPECT_EQ(form->metricsServer()->port(), metricsPort);
    form->Action7Execute();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    // Waits until no row is still open, so that the journal holds every line.
    ASSERT_TRUE(processUntil([&] { return round->round().totals().open == 0; }));
    QApplication::processEvents();

    CommandJournal journal(CommandJournal::folderIn(m_dir.path()), u"quorvel"_qs);
    std::vector<JournalRecord> records;
    for (const QByteArray& line : journal.folder().linesSince(QDateTime::currentDateTime().addDays(-1)))
        if (const auto record = JournalRecord::fromLine(line))
            records.push_back(*record);
    ASSERT_EQ(records.size(), 3u);
    // Sorting by terminal id makes the check independent of the order in which the rows finished.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.terminal < b.terminal; });
    const QString results[] = {u"ok"_qs, u"ok"_qs, u"offline"_qs};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].terminal, u"A%1"_qs.arg(i + 1));
        EXPECT_EQ(records[i].address, address(1, 70 + int(i)));
        EXPECT_EQ(records[i].command, u"stop"_qs);
        EXPECT_EQ(records[i].result, results[i]);
        EXPECT_EQ(records[i].user, CommandJournal::currentUser());
        EXPECT_EQ(records[i].program, u"quorvel"_qs);
    }

    // The scrape, from a thread of its own while the window serves.
    auto scrape = std::async(std::launch::async, [metricsPort] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, metricsPort);
        // An empty reply on a failed connect makes the status check below fail.
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write("GET /metrics HTTP/1.0\r\n\r\n");
        QByteArray reply;
        // The last series of the text ends the reply.
        while (!reply.contains("quorvel_console_terminal_playing{terminal=\"A3\"") &&
               socket.waitForReadyRead(10000))
            reply += socket.readAll();
        return reply + socket.readAll();
    });
    // Polls the future without blocking, so the metrics server still gets its events.
    ASSERT_TRUE(processUntil(
        [&] { return scrape.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    const QByteArray reply = scrape.get();
    EXPECT_TRUE(reply.startsWith("HTTP/1.0 200") || reply.startsWith("HTTP/1.1 200"))
        << reply.toStdString();
    // Each series must appear as a whole line, value and trailing newline included.
    for (const char* line : {"quorvel_console_rounds_total 1\n",
                             "quorvel_console_round_terminals_total{result=\"succeeded\"} 2\n",
                             "quorvel_console_round_terminals_total{result=\"offline\"} 1\n",
                             "quorvel_console_terminal_up{terminal=\"A3\",address=\"127.0.1.72\"} 0\n"})
        EXPECT_TRUE(reply.contains(line)) << line << reply.toStdString();
}

} // namespace
} // namespace quorvel::test

// The terminal list's commands and the file manager, against real agents on
// loopback addresses (and a scripted one where a reply must be odd).

#include "agent/agenthost.h"
#include "agent/repository.h"
#include "client/noticetemplate.h"
#include "console/terminals/tcfmapplyform.h"
#include "console/terminals/tcmfpowerform.h"
#include "console/terminals/tfilebrowsform.h"
#include "console/terminals/tnotifyform.h"
#include "console/terminals/troundform.h"
#include "console/terminals/ttermsform.h"
#include "core/dostime.h"
#include "core/textcodec.h"
#include "core/wirescreen.h"
#include "platform/system/chronyclocksync.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/nextmodal.h"
#include "tests/terminals/promptscript.h"
#include "tests/terminals/testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace quorvel::test {
namespace {


// Looks up a child widget by object name, so the tests can drive the console's forms by the names
// their designers gave them. A missing child is recorded as a test failure that names it, and
// nullptr is returned.
template <class T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Builds one terminal section of the console's settings file, with CRLF line ends. Index 2 with id
// "X1" gives "[Term_2]", "ID=X1", a MAC ending in "000002" and group 1. With a one-digit index the
// MAC has twelve hex digits.
QString terminal(int index, const QString& id, const QString& ip)
{
    return QStringLiteral("[Term_%1]\r\nID=%2\r\nIP=%3\r\nMAC=00E04C00000%1\r\nGROUP=1\r\n").arg(index).arg(id, ip);
}

// Every test gets two real agents on loopback addresses, plus a temporary directory holding the
// console's settings, its template folder "models" and its media repository "repo".
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The agents write into this string when they fail to start, and the assertions print it.
        QString error;
        // Port 0 lets the first agent take any free port. The second agent binds that same port on
        // another address, because the console reaches every terminal through the single Port
        // entry written by makeForm.
        m_stopped = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.2"), 0, &error);
        ASSERT_NE(m_stopped->port(), 0) << error.toStdString();
        m_playing = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.3"), m_stopped->port(), &error);
        ASSERT_NE(m_playing->port(), 0) << error.toStdString();
        // The status this agent reports makes it the playing terminal. Later tests depend on it:
        // uploads then disable overwriting, and the file manager locks its buttons.
        m_playing->host().setStatus("WKG");
        // The settings written by makeForm point the repository at this "repo" folder.
        // writeTemplate puts templates in "models" and media in "repo".
        QDir(m_dir.path()).mkpath(QStringLiteral("models"));
        QDir(m_dir.path()).mkpath(QStringLiteral("repo"));
    }

    QString repo() const { return m_dir.path() + QStringLiteral("/repo/"); }
    QString models() const { return m_dir.path() + QStringLiteral("/models/"); }

    // The console's settings with `terminals`; all agents share one port.
    std::unique_ptr<TTermsForm> makeForm(const QString& terminals, quint16 port = 0)
    {
        writeFile(m_dir.path() + QStringLiteral("/quorvel.ini"),
                  toGb18030(QStringLiteral("[Repositories]\r\npath=%1/repo\r\n[Network]\r\nPort=%2\r\n"
                                           "ReplyTimeout=3\r\n")
                                .arg(m_dir.path())
                                .arg(port ? port : m_stopped->port())
                            + terminals));
        // The settings are loaded again on every call, so a test can rebuild the form with other
        // terminals.
        m_settings = ConsoleSettings::load(m_dir.path());
        auto form = std::make_unique<TTermsForm>(m_settings, m_powerTasks);
        // Every row starts selected, so a command reaches all terminals unless select() narrows
        // the choice.
        form->listView()->selectAll();
        return form;
    }
    // Waits for the round the last command started, and gives each row's
    // result, in the order of the selection.
    QStringList finishRound(TTermsForm& form)
    {
        // A command given to more than one terminal runs as a round window; the console keeps the
        // last one it opened.
        TRoundForm* round = form.lastRound();
        EXPECT_NE(round, nullptr);
        if (!round)
            return {};
        QElapsedTimer waited;
        waited.start();
        // The round is polled in 20 ms event slices for up to 60 seconds. That is far above the
        // three-second reply timeout, so each offline row has time to finish.
        while (round->isRunning() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers the events that the round's last replies posted, before the rows
        // are read.
        QApplication::processEvents();
        QStringList results;
        // Column 4 of each round row holds that terminal's result text. Rows follow the list's
        // order, not the order in which select() marked them: selecting {2, 0} yields S1's row
        // before X1's.
        for (int i = 0; i < round->rowsView()->topLevelItemCount(); ++i)
            results << round->rowsView()->topLevelItem(i)->text(4);
        // The round is closed, so the next command opens a fresh one and lastRound() points to it.
        round->close();
        return results;
    }
    // A stopped (S1), a playing (P1) and an offline (X1) terminal.
    std::unique_ptr<TTermsForm> threeTerminals()
    {
        return makeForm(terminal(0, "S1", "127.0.0.2") + terminal(1, "P1", "127.0.0.3")
                        + terminal(2, "X1", "127.0.0.9"));
    }
    void select(TTermsForm& form, std::initializer_list<int> rows)
    {
        form.listView()->clearSelection();
        for (int row : rows)
            form.listView()->topLevelItem(row)->setSelected(true);
    }
    // A template "大厅" playing one media file of the console's repository.
    void writeTemplate()
    {
        // The template names this media file by its full console path. Uploading it must therefore
        // send both clip.avi and the template "大厅.mb".
        writeFile(repo() + QStringLiteral("clip.avi"), patternBytes(30000));
        writeFile(models() + QStringLiteral("大厅.mb"),
                  toGb18030(QStringLiteral("[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n"
                                           "[Window1]\r\nMode=2\r\nSource_0=[F]%1clip.avi\r\n")
                                .arg(repo())));
    }

    // The temporary directory lives as long as the fixture and is removed with it, along with
    // settings, templates and repository.
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackAgent> m_stopped;
    std::unique_ptr<LoopbackAgent> m_playing;
    ConsoleSettings m_settings;
    // Timed power tasks made by the power dialog land here instead of being sent.
    // TimedShutDownAddsATaskPerTerminalAndSendsNothing reads them back.
    PowerTaskList m_powerTasks;
    // Collects the message boxes the console shows (texts, asked) and gives the answers queued
    // with answer(). forget() clears what has been collected.
    PromptScript m_prompts;
};

TEST_F(CommandsTest, UploadToOfflineTerminalsOnlySaysSoAndSendsNothing)
{
    writeTemplate();
    const auto form = threeTerminals();
    select(*form, {2});
    // The first modal dialog is the template chooser. Accepting it picks its preselected template,
    // which is "大厅", the only one written.
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    form->Action5Execute();
    // With only offline terminals selected, the command stops at one prompt and the upload dialog
    // never opens.
    EXPECT_EQ(m_prompts.texts(), QStringList{u"所选定的终端均未联机，不能接受指令！"_qs});
    // The command must leave the status thread running, even though it stopped early.
    EXPECT_FALSE(form->StatusThread().Paused());
}

TEST_F(CommandsTest, UploadShowsEachResultAndReachesTheEnd)
{
    writeTemplate();
    const auto form = threeTerminals();
    select(*form, {0});
    QString result;
    int progressAtEnd = -1;
    // The chooser's handler is queued first. The upload dialog's handler is queued from a
    // zero-delay timer, so it is set up only once an event loop runs, after the chooser has
    // opened.
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    QTimer::singleShot(0, [&] {
        onNextModal([&](QDialog* dialog) {
            EXPECT_EQ(child<QLabel>(dialog, "Label1")->text(),
                      u"模板\"大厅\"将被上传到以下终端控制器,点击\"应用\"按钮确认."_qs);
            // Button1 applies the upload. Once click() returns, the row's result is in column 3
            // and the progress bar is full.
            child<QPushButton>(dialog, "Button1")->click();
            result = child<QTreeWidget>(dialog, "lvTerms")->topLevelItem(0)->text(3);
            progressAtEnd = child<QProgressBar>(dialog, "ProgressBar1")->value();
            auto* close = child<QPushButton>(dialog, "Button2");
            // After the upload the cancel button becomes a close button.
            EXPECT_EQ(close->text(), u"关闭"_qs);
            close->click();
        });
    });
    form->Action5Execute();
    EXPECT_EQ(result, u"成功"_qs);
    EXPECT_EQ(progressAtEnd, 100);
    // The agent's copy must match byte for byte; patternBytes builds the same 30000 bytes both
    // times.
    EXPECT_EQ(m_stopped->repoFile(u"clip.avi"_qs), patternBytes(30000));
    EXPECT_TRUE(m_stopped->repoHas(u"大厅.mb"_qs));
    EXPECT_FALSE(form->StatusThread().Paused());
}

TEST_F(CommandsTest, UploadToSeveralIsARoundWithARowEach)
{
    writeTemplate();
    const auto form = threeTerminals();
    bool overwriteEnabled = true;
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    // Without select(), all three rows are chosen, so the upload runs as a round instead of inside
    // the dialog.
    QTimer::singleShot(0, [&] {
        onNextModal([&](QDialog* dialog) {
            // The overwrite box starts unchecked. With a playing terminal selected, it is also
            // disabled.
            auto* overwrite = child<QCheckBox>(dialog, "CheckBox1");
            overwriteEnabled = overwrite->isEnabled();
            EXPECT_FALSE(overwrite->isChecked());
            child<QPushButton>(dialog, "Button1")->click();
        });
    });
    form->Action5Execute();
    // The playing one keeps every media file of this upload as it is.
    EXPECT_FALSE(overwriteEnabled);
    // Each terminal that answers reports one file sent. Only clip.avi counts, not the template.
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功（发送 1）"_qs, u"成功（发送 1）"_qs, u"未联机"_qs}));
    // A round keeps the list's selection as it was.
    EXPECT_EQ(form->listView()->selectedItems().size(), 3);
    for (LoopbackAgent* agent : {m_stopped.get(), m_playing.get()}) {
        EXPECT_EQ(agent->repoFile(u"clip.avi"_qs), patternBytes(30000));
        EXPECT_TRUE(agent->repoHas(u"大厅.mb"_qs));
    }
    // A round answers in its own window, so no message box appears.
    EXPECT_TRUE(m_prompts.texts().isEmpty());
}

TEST_F(CommandsTest, UploadCancelledBeforeApplySendsNothing)
{
    writeTemplate();
    const auto form = threeTerminals();
    select(*form, {0});
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    QTimer::singleShot(0, [&] {
        onNextModal([](QDialog* dialog) {
            // With only the stopped terminal selected, overwriting can be offered.
            EXPECT_TRUE(child<QCheckBox>(dialog, "CheckBox1")->isEnabled());
            // Button2 before applying cancels the upload. Neither the media nor the template
            // reaches the agent.
            child<QPushButton>(dialog, "Button2")->click();
        });
    });
    form->Action5Execute();
    EXPECT_FALSE(m_stopped->repoHas(u"clip.avi"_qs));
    EXPECT_FALSE(m_stopped->repoHas(u"大厅.mb"_qs));
    EXPECT_TRUE(m_prompts.texts().isEmpty());
}

TEST_F(CommandsTest, ChoosersClosedWithoutChoosingDoNothing)
{
    writeTemplate();
    writeFile(repo() + u"night.sch"_qs, "[TASK_1]\r\nTIME=22:00\r\nCMD=1\r\n");
    const auto form = threeTerminals();
    // The schedule picker: a row is chosen, but Button2 closes the picker without assigning it.
    onNextModal([](QDialog* picker) {
        auto* list = child<QListWidget>(picker, "ScheList");
        list->setCurrentRow(0);
        child<QPushButton>(picker, "Button2")->click();
    });
    form->Action11Execute();
    // The template chooser closed rather than accepted counts as no choice, so nothing is played.
    onNextModal([](QDialog* chooser) { chooser->close(); });
    form->Action15Execute();
    EXPECT_TRUE(m_prompts.texts().isEmpty());
    EXPECT_FALSE(m_stopped->repoHas(u"playlist.ini"_qs));
    // The agent's command log must stay empty after both commands.
    EXPECT_TRUE(m_stopped->commands().commands().isEmpty());
}

TEST_F(CommandsTest, AssignScheduleNamesTheTerminalsThatFailed)
{
    // An empty MODULE entry is part of the schedule.
    writeFile(repo() + u"night.sch"_qs, "[TASK_1]\r\nTIME=22:00\r\nCMD=1\r\nMODULE=\r\n");
    // Four terminals, two of them offline, interleaved so that results are checked row by row in
    // list order.
    const auto form = makeForm(terminal(0, "001", "127.0.0.2") + terminal(1, "003", "127.0.0.9")
                               + terminal(2, "005", "127.0.0.3") + terminal(3, "007", "127.0.0.10"));
    onNextModal([](QDialog* picker) {
        // Button5 assigns the chosen schedule and must be shown here.
        EXPECT_FALSE(child<QPushButton>(picker, "Button5")->isHidden());
        child<QListWidget>(picker, "ScheList")->setCurrentRow(0);
        child<QPushButton>(picker, "Button5")->click();
    });
    form->Action11Execute();
    // Each online terminal receives the schedule as playlist.ini in its repository; each offline
    // row is reported as such.
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功"_qs, u"未联机"_qs, u"成功"_qs, u"未联机"_qs}));
    EXPECT_TRUE(m_prompts.texts().isEmpty());
    EXPECT_TRUE(m_stopped->repoHas(u"playlist.ini"_qs));
    EXPECT_TRUE(m_playing->repoHas(u"playlist.ini"_qs));
    EXPECT_FALSE(form->StatusThread().Paused());
}

TEST_F(CommandsTest, ClockWithEveryTerminalAnswering)
{
    const auto form = threeTerminals();
    // With one terminal selected, clock setting answers in a message box, not a round.
    select(*form, {0});
    form->Action14Execute();
    EXPECT_EQ(m_prompts.texts(), QStringList{u"校正时间成功！"_qs});
    select(*form, {1});
    form->Action14Execute();
    // The second run hit P1 only, so each agent recorded exactly one clock setting.
    EXPECT_EQ(m_stopped->clock().recorded().size(), 1);
    EXPECT_EQ(m_playing->clock().recorded().size(), 1);
}

TEST_F(CommandsTest, AClockThatChronyKeepsIsReportedAsLeftUnchanged)
{
    // S1's chronyd is synchronised; P1 has none.
    const QString chronyc = m_dir.filePath(QStringLiteral("chronyc"));
    writeFile(chronyc, "#!/bin/sh\necho 'C0A80001,192.168.0.1,3,1797155000.1,0.000012345,0,0,0,0,"
                       "0,0,0,64.0,Normal'\n");
    // Only the owner may run it; the script must be executable to be run at all.
    ASSERT_TRUE(QFile::setPermissions(chronyc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_stopped->system().setClockSync(std::make_unique<ChronyClockSync>(chronyc));
    const auto form = threeTerminals();
    select(*form, {0});
    form->Action14Execute();
    // A single terminal's answer is prefixed with its ID.
    EXPECT_EQ(m_prompts.texts(), QStringList{u"终端S1：终端时钟由 chrony 校准，未改动"_qs});
    select(*form, {0, 1});
    form->Action14Execute();
    // In a round the same answer appears without the prefix, while P1, with no chrony, sets its
    // clock normally.
    EXPECT_EQ(finishRound(*form), (QStringList{u"终端时钟由 chrony 校准，未改动"_qs, u"成功"_qs}));
    // The synchronised agent leaves its clock alone, so nothing is recorded.
    EXPECT_TRUE(m_stopped->clock().recorded().isEmpty());
    EXPECT_EQ(m_playing->clock().recorded().size(), 1);
}

TEST_F(CommandsTest, RunStopAndPlayReportOfflineAndFailedTerminals)
{
    const auto form = threeTerminals();
    // Both online agents refuse this command with the reply word shown in brackets; the offline
    // row is reported as offline.
    form->Action6Execute();
    EXPECT_EQ(finishRound(*form),
              (QStringList{u"终端拒绝（BFA）"_qs, u"终端拒绝（BFA）"_qs, u"未联机"_qs}));
    form->Action7Execute();
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功"_qs, u"成功"_qs, u"未联机"_qs}));

    writeTemplate();
    // Only S1 gets a template named "大厅". Playing it therefore succeeds on S1, and P1 answers with
    // the reply word in brackets.
    m_stopped->writeRepoFile(u"大厅.mb"_qs, "[Common]\r\nWindows Number=0\r\n");
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    form->Action15Execute();
    EXPECT_EQ(finishRound(*form),
              (QStringList{u"成功"_qs, u"终端上没有这个名称的模板（PFA）"_qs, u"未联机"_qs}));
    EXPECT_TRUE(m_prompts.texts().isEmpty());

    // One terminal: its answer in a message, as ever.
    select(*form, {1});
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    form->Action15Execute();
    // For one terminal, a failed play becomes a message that names the terminal by IP.
    EXPECT_EQ(m_prompts.texts(),
              QStringList{u"终端127.0.0.3播放模板大厅失败，请确认该模板在该终端上是否存在！"_qs});
}

// "关机..." offers shutting down now first, as it says; restarting is chosen.
TEST_F(CommandsTest, PowerOffOffersShutDownNowAndRestartsWhenChosen)
{
    const auto form = threeTerminals();
    select(*form, {0, 1});
    // Shutting down now (RadioButton3) is preselected. The time field and GroupBox1 stay disabled
    // until a timed choice is made.
    onNextModal([](QDialog* dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "RadioButton3")->isChecked());
        EXPECT_FALSE(child<QRadioButton>(dialog, "RadioButton5")->isChecked());
        EXPECT_FALSE(child<QWidget>(dialog, "GroupBox1")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(dialog, "MaskEdit2")->isEnabled());
        child<QRadioButton>(dialog, "RadioButton5")->setChecked(true);
        child<QPushButton>(dialog, "Button1")->click();
    });
    form->Action10Execute();
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功"_qs, u"成功"_qs}));
    // Restart is posted once to each selected agent, and no timed task is added.
    EXPECT_EQ(m_stopped->host().posted(), QList<int>{AgentCmdRestart});
    EXPECT_EQ(m_playing->host().posted(), QList<int>{AgentCmdRestart});
    EXPECT_EQ(m_powerTasks.size(), 0);
}

TEST_F(CommandsTest, TimedShutDownAddsATaskPerTerminalAndSendsNothing)
{
    const auto form = threeTerminals();
    // Tomorrow at 21:45, so the time lies in the future whenever the test runs.
    const QDateTime when(QDate::currentDate().addDays(1), QTime(21, 45));
    onNextModal([&](QDialog* dialog) {
        // RadioButton4 is the timed choice; it enables the time field.
        child<QRadioButton>(dialog, "RadioButton4")->setChecked(true);
        auto* field = child<QLineEdit>(dialog, "MaskEdit2");
        EXPECT_TRUE(field->isEnabled());
        // timeFieldText writes the date in the field's own format, so the dialog reads back
        // exactly this time.
        field->setText(TcmfPowerForm::timeFieldText(when));
        child<QPushButton>(dialog, "Button1")->click();
    });
    form->Action10Execute();
    const QList<TASK_REC> tasks = m_powerTasks.tasks();
    // One task per selected row, offline X1 included, in list order. Timed tasks are stored, not
    // sent.
    ASSERT_EQ(tasks.size(), 3);
    QStringList addresses;
    for (const TASK_REC& task : tasks) {
        EXPECT_FALSE(task.PowerOn);
        EXPECT_EQ(task.When, when);
        addresses << task.IP;
    }
    EXPECT_EQ(addresses, (QStringList{u"127.0.0.2"_qs, u"127.0.0.3"_qs, u"127.0.0.9"_qs}));
    EXPECT_TRUE(m_stopped->host().posted().isEmpty());
    EXPECT_TRUE(m_playing->host().posted().isEmpty());
}

// S1 has screen power, P1 is an agent from before it, X1 is off line.
TEST_F(CommandsTest, ScreenOnAndOffAreARoundForSeveralAndOneAnswerForOne)
{
    // S1 reports a screen state and so supports screen power. P1's agent reports none.
    m_stopped->host().setScreenState(wire::ScreenState::OnByPlan);
    const auto form = threeTerminals();
    form->listView()->clearSelection();
    // With nothing selected, both screen actions are disabled.
    form->UpdateActions();
    EXPECT_FALSE(form->screenOffAction()->isEnabled());
    EXPECT_FALSE(form->screenOnAction()->isEnabled());
    form->listView()->selectAll();
    form->UpdateActions();
    // An offline terminal among the selection does not disable the action.
    ASSERT_TRUE(form->screenOffAction()->isEnabled()) << "with a terminal off line among them";

    form->screenOffAction()->trigger();
    ASSERT_NE(form->lastRound(), nullptr);
    EXPECT_EQ(form->lastRound()->windowTitle(), u"关闭屏幕"_qs);
    const QString noScreenPower = u"终端不支持屏幕开关（它的终端程序没有屏幕开关功能）"_qs;
    EXPECT_EQ(finishRound(*form), (QStringList{u"屏幕已关闭（手动，到下一个屏幕时间为止）"_qs,
                                               noScreenPower, u"未联机"_qs}));
    // Only S1 received an Off request; P1's agent was never sent one it cannot handle.
    EXPECT_EQ(m_stopped->host().screenRequests().count(wire::ScreenRequest::Off), 1);
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << "a round answers in its window";

    form->screenOnAction()->trigger();
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->windowTitle(), u"打开屏幕"_qs);
    // The round is waited on here, instead of in finishRound, so its totals line can be read
    // before it is closed.
    while (round->isRunning())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    // P1's lack of screen power counts as a failure, and X1 counts as offline.
    EXPECT_EQ(round->totalsText(), u"成功 1，失败 1，未联机 1"_qs);
    EXPECT_EQ(finishRound(*form), (QStringList{u"屏幕已打开（手动，到下一个屏幕时间为止）"_qs,
                                               noScreenPower, u"未联机"_qs}));

    // One terminal: one answer box, whatever the answer.
    struct Case {
        int row;
        bool on;
        QString answer;
    };
    // For one terminal the answer names it by ID, whether success or failure. An offline one is
    // named by IP, and the command is not sent.
    const Case cases[] = {
        {0, false, u"ID为S1的终端：屏幕已关闭（手动，到下一个屏幕时间为止）"_qs},
        {0, true, u"ID为S1的终端：屏幕已打开（手动，到下一个屏幕时间为止）"_qs},
        {1, false, u"ID为P1的终端："_qs + noScreenPower},
        {2, true, u"终端127.0.0.9未联机，不能接受指令！"_qs},
    };
    // The prompts are forgotten before each trigger, so each case sees only its own message box.
    for (const Case& c : cases) {
        select(*form, {c.row});
        m_prompts.forget();
        (c.on ? form->screenOnAction() : form->screenOffAction())->trigger();
        EXPECT_EQ(m_prompts.texts(), QStringList{c.answer}) << c.row << c.on;
    }
    // Two Off and two On requests reached S1: one from each round and one from each
    // single-terminal case.
    EXPECT_EQ(m_stopped->host().screenRequests().count(wire::ScreenRequest::Off), 2);
    EXPECT_EQ(m_stopped->host().screenRequests().count(wire::ScreenRequest::On), 2);
}

TEST_F(CommandsTest, ImpossibleDateKeepsThePowerDialogOpen)
{
    // The Chinese locale orders the field year, month, day. The default locale is reset at the end
    // so that later tests get C formatting.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The dialog is given 9:10, and the field is expected to be preset thirty minutes later, at
    // 9:40.
    TcmfPowerForm dialog(TcmfPowerForm::Group::PowerOff, nullptr, QDateTime(QDate(2026, 12, 12), QTime(9, 10)));
    auto* field = child<QLineEdit>(&dialog, "MaskEdit2");
    // The field follows the locale's date order; here year, month, day.
    EXPECT_EQ(field->displayText(), TcmfPowerForm::timeFieldText(QDateTime(QDate(2026, 12, 12), QTime(9, 40))));
    // The year has its four digits.
    EXPECT_TRUE(field->displayText().startsWith(u"2026")) << field->displayText().toStdString();
    // Characters 5 and 6 of the year-first text are the month. Replacing "12" with "13" gives
    // month 13, which no date has.
    field->setText(TcmfPowerForm::timeFieldText(QDateTime(QDate(2026, 12, 12), QTime(9, 40))).replace(5, 2, u"13"_qs));
    dialog.show();
    // Button1 with an impossible date shows one error box and leaves the dialog open and not
    // accepted.
    child<QPushButton>(&dialog, "Button1")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().at(0).kind, prompts::Kind::Error);
    // A place left unfilled is no date either.
    field->setText(QString());
    child<QPushButton>(&dialog, "Button1")->click();
    EXPECT_TRUE(dialog.isVisible());
    QLocale::setDefault(QLocale::c());
}

TEST_F(CommandsTest, NoticeNeedsTextAndCaptionGoesToOnlineTerminals)
{
    {
        // A notice form built on its own, to check that its send button follows the text.
        TNotifyForm dialog;
        auto* send = child<QPushButton>(&dialog, "Button2");
        EXPECT_FALSE(send->isEnabled());
        child<QPlainTextEdit>(&dialog, "Memo1")->setPlainText(u"x"_qs);
        EXPECT_TRUE(send->isEnabled());
        child<QPlainTextEdit>(&dialog, "Memo1")->clear();
        EXPECT_FALSE(send->isEnabled());
    }
    const auto form = threeTerminals();
    // S1 and the offline X1 are selected. Rows are reported in list order, so S1's result comes
    // first.
    select(*form, {2, 0});
    onNextModal([](QDialog* dialog) {
        // Action17 opens the notice dialog titled for a scrolling caption.
        EXPECT_EQ(dialog->windowTitle(), u"发送滚动字幕"_qs);
        child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(u"今日特价\n欢迎光临"_qs);
        child<QPushButton>(dialog, "Button2")->click();
    });
    form->Action17Execute();
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功"_qs, u"未联机"_qs}));
    EXPECT_TRUE(m_prompts.texts().isEmpty());
    // Each line ends in CRLF, including the last, and the text is encoded in GB18030.
    const QByteArray expected = toGb18030(u"今日特价\r\n欢迎光临\r\n"_qs);
    // The caption file is written in the console's repository and then sent to the agent.
    EXPECT_EQ(readFile(repo() + u"_scroll.txt"_qs), expected);
    EXPECT_EQ(m_stopped->repoFile(u"_scroll.txt"_qs), expected);
    EXPECT_TRUE(m_stopped->commands().commands().isEmpty()) << "a caption plays nothing";
}

// A notice to a terminal that has no "通知" template brings the console's
// there and plays; a terminal with a notice template of its own keeps it.
TEST_F(CommandsTest, NoticeBringsTheTemplateWhereThereIsNone)
{
    // Writes the console's notice template into models, with its media in the console's
    // repository.
    ASSERT_TRUE(NoticeTemplate::ensure(models() + u"通知.mb"_qs, repo()));
    const QByteArray own = "[Common]\r\nWindows Number=0\r\n";
    // P1 already has a notice template, which must survive the command unchanged.
    m_playing->writeRepoFile(u"通知.mb"_qs, own);
    const auto form = makeForm(terminal(0, "S1", "127.0.0.2") + terminal(1, "P1", "127.0.0.3"));
    onNextModal([](QDialog* dialog) {
        child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(u"今日闭馆"_qs);
        child<QPushButton>(dialog, "Button2")->click();
    });
    form->Action16Execute();
    EXPECT_EQ(finishRound(*form), (QStringList{u"成功"_qs, u"成功"_qs}));
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join(u'|').toStdString();

    const QByteArray text = toGb18030(u"今日闭馆\r\n"_qs);
    for (LoopbackAgent* agent : {m_stopped.get(), m_playing.get()}) {
        EXPECT_EQ(agent->repoFile(u"_msg.txt"_qs), text);
        // Each agent's last command plays the notice template by name, without its extension.
        EXPECT_EQ(agent->commands().commands().last(), u"PLAY=通知"_qs);
    }
    // S1 had no notice template, so it was sent the console's copy. That copy refers to _msg.txt
    // by bare name, not by a console path.
    const QString stored = fromGb18030(m_stopped->repoFile(u"通知.mb"_qs));
    EXPECT_TRUE(stored.contains(u"Source_0=[F]_msg.txt"_qs)) << stored.toStdString();
    EXPECT_TRUE(stored.contains(u"Effect=3"_qs));
    EXPECT_EQ(m_playing->repoFile(u"通知.mb"_qs), own);
}

// Where the template cannot be brought, or the terminal has one it cannot
// play, the terminal is reported and nothing is played a second time.
TEST_F(CommandsTest, NoticeThatStillCannotPlayReportsTheTerminal)
{
    ASSERT_TRUE(NoticeTemplate::ensure(models() + u"通知.mb"_qs, repo()));
    struct Case {
        // FEN stands for the template being absent, so it is uploaded. FEY stands for the template
        // being present, so nothing is uploaded.
        QByteArray fex; // the answer to "FEX,通知.mb"
        bool uploaded;
    };
    // c is captured by reference in the agent's handler. The agent is destroyed at the end of each
    // pass, while c is still alive.
    for (const Case& c : {Case{"FEN", true}, Case{"FEY", false}}) {
        m_prompts.forget();
        // A scripted agent with one reply per request word: it answers status queries and accepts
        // files, but every play fails, and unknown words get "DFA".
        FakeAgent refusing([&](const FakeAgent::Exchange& exchange) -> QByteArray {
            const QByteArray word = exchange.line.left(3);
            if (word == "HLO")
                return FakeAgent::line("STB");
            if (word == "FIL")
                return FakeAgent::line("FOK");
            if (word == "FEX")
                return FakeAgent::line(exchange.line.contains(".mb") ? c.fex : QByteArray("FEY"));
            if (word == "PLY")
                return FakeAgent::line("PFA");
            return FakeAgent::line("DFA");
        });
        const auto form = makeForm(terminal(0, "F1", "127.0.0.1"), refusing.port());
        onNextModal([](QDialog* dialog) {
            child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(u"今日闭馆"_qs);
            child<QPushButton>(dialog, "Button2")->click();
        });
        form->Action16Execute();
        // A play that still fails ends in one prompt naming the terminal by IP, in both cases.
        EXPECT_EQ(m_prompts.texts(),
                  QStringList{u"终端127.0.0.1播放通知失败，请确认通知模板在该终端上是否存在！"_qs});
        // The request words are collected in order, to show how far each case went.
        QList<QByteArray> words;
        // The status queries (HLO, and SCR before it) are not the notice's.
        for (const QByteArray& line : refusing.requestLines())
            if (!line.startsWith("HLO") && !line.startsWith("SCR"))
                words << line.left(3);
        // This agent passes over the question for digests ("DIG"): by name.
        const QList<QByteArray> expected =
            c.uploaded ? QList<QByteArray>{"FIL", "PLY", "FEX", "DIG", "FEX", "DAT"}
                       : QList<QByteArray>{"FIL", "PLY", "FEX"};
        // When uploaded, the play is not repeated after the upload: PLY appears once in both
        // cases.
        EXPECT_EQ(words, expected) << c.fex.constData();
    }
}

TEST_F(CommandsTest, FileManagerListsDeletesAndClears)
{
    // The English locale fixes how sizes and dates are written; it is reset at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The agent keeps a small margin of its free space for itself.
    m_stopped->disk().setFigures(DiskFigures{81920000, 20480000 + Repository::UploadMargin});
    const QDateTime stamp(QDate(2026, 3, 7), QTime(9, 5, 4));
    for (const char* name : {"b.txt", "a,b c.jpg", "noext"})
        m_stopped->writeRepoFile(QString::fromUtf8(name), "12345");
    {
        QFile file(m_stopped->repoPath() + u"b.txt"_qs);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set on b.txt only, so its row can be checked for the date and the seconds.
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const auto form = threeTerminals();
    select(*form, {0});
    onNextModal([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), u"终端文件存储管理"_qs);
        // The header shows S1's ID, IP and stopped status.
        EXPECT_EQ(child<QLabel>(dialog, "Label4")->text(), u"终端ID：S1    IP：127.0.0.2    状态：停止"_qs);
        // Sizes as the locale writes them (this test's locale writes "78.1").
        EXPECT_EQ(child<QLabel>(dialog, "StaticText1")->text(), u"78.1 MiB"_qs);
        EXPECT_EQ(child<QLabel>(dialog, "StaticText2")->text(), u"58.6 MiB"_qs);
        EXPECT_EQ(child<QLabel>(dialog, "StaticText3")->text(), u"19.5 MiB"_qs);
        auto* files = child<QTreeWidget>(dialog, "lvFiles");
        QStringList names;
        // Each row is joined as name, size, extension and kept in name order. The extension keeps
        // its dot and is empty when the name has none.
        for (int i = 0; i < files->topLevelItemCount(); ++i)
            names << files->topLevelItem(i)->text(0) + u'|' + files->topLevelItem(i)->text(1) + u'|'
                         + files->topLevelItem(i)->text(2);
        EXPECT_EQ(names, (QStringList{u"a,b c.jpg|5 bytes|.jpg"_qs, u"b.txt|5 bytes|.txt"_qs,
                                      u"noext|5 bytes|"_qs}));
        // The date with its four-digit year, the time to the second.
        const QString when = files->topLevelItem(1)->text(3);
        EXPECT_TRUE(when.contains(QString::number(stamp.date().year()))) << when.toStdString();
        EXPECT_TRUE(when.contains(u"9:05:04"_qs)) << when.toStdString();
        auto* remove = child<QPushButton>(dialog, "Button3");
        // Delete stays disabled until a row is selected.
        EXPECT_FALSE(remove->isEnabled());
        files->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(remove->isEnabled());
        // The comma inside the listed name must not split it into two names, or the wrong file
        // would be deleted.
        remove->click();
        EXPECT_FALSE(m_stopped->repoHas(u"a,b c.jpg"_qs)) << "a name with a comma is one name";
        EXPECT_TRUE(m_stopped->repoHas(u"b.txt"_qs));
        EXPECT_EQ(files->topLevelItemCount(), 2);

        // Button2 clears everything, but only after the confirmation. Answering No leaves the
        // files in place.
        m_prompts.answer(prompts::Answer::No);
        child<QPushButton>(dialog, "Button2")->click();
        EXPECT_TRUE(m_stopped->repoHas(u"b.txt"_qs));
        m_prompts.answer(prompts::Answer::Yes);
        child<QPushButton>(dialog, "Button2")->click();
        EXPECT_FALSE(m_stopped->repoHas(u"b.txt"_qs));
        EXPECT_EQ(files->topLevelItemCount(), 0);
        EXPECT_EQ(m_prompts.asked().last().text, u"全部清除将删除播放列表，终端将退回初始状态，是否继续？"_qs);
        EXPECT_EQ(m_prompts.asked().last().title, u"终端文件存储管理"_qs);
        // Status polling is paused while the file manager is open. Action4Execute returns only
        // after this dialog closes, and the pause is then lifted.
        EXPECT_TRUE(form->StatusThread().Paused());
        dialog->accept();
    });
    form->Action4Execute();
    EXPECT_FALSE(form->StatusThread().Paused());
    QLocale::setDefault(QLocale::c());
}

TEST_F(CommandsTest, FileManagerOfAPlayingTerminalOffersNothingAndAddsFiles)
{
    TermItem playing;
    playing.ID = u"P1"_qs;
    playing.IP = u"127.0.0.3"_qs;
    playing.Online = true;
    playing.Status = TermStatus::Playing;
    ClientOptions options;
    // A client built directly with the shared port talks to the agents without a terminal list.
    options.port = m_stopped->port();
    const CommandClient client(options);
    // P1's repository gets one file, so the first dialog has a row to select.
    m_playing->writeRepoFile(u"a.txt"_qs, "1");
    {
        TfileBrowsForm dialog(client, playing);
        child<QTreeWidget>(&dialog, "lvFiles")->topLevelItem(0)->setSelected(true);
        // For a playing terminal, none of the three buttons is enabled, even with a row selected.
        for (const char* name : {"Button2", "Button3", "Button4"})
            EXPECT_FALSE(child<QPushButton>(&dialog, name)->isEnabled()) << name;
    }
    TermItem stopped = playing;
    stopped.IP = u"127.0.0.2"_qs;
    stopped.Status = TermStatus::Stopped;
    TfileBrowsForm dialog(client, stopped);
    EXPECT_TRUE(child<QPushButton>(&dialog, "Button4")->isEnabled());
    const QString local = writeFile(m_dir.path() + u"/pick/新文件.png"_qs, "PNG");
    // The file picker is replaced, so Button4 uploads this local file without a file dialog.
    dialog.setFilePicker([&](QWidget*) { return local; });
    child<QPushButton>(&dialog, "Button4")->click();
    EXPECT_EQ(m_stopped->repoFile(u"新文件.png"_qs), QByteArray("PNG"));
    // After the upload the list is read again and shows the new file. Panel1 stays hidden.
    EXPECT_EQ(child<QTreeWidget>(&dialog, "lvFiles")->topLevelItemCount(), 1);
    EXPECT_TRUE(child<QWidget>(&dialog, "Panel1")->isHidden());
}

TEST(FileBrowsRows, StorageFiguresAndListingLines)
{
    // Sizes and dates as each locale writes them, years with four digits.
    struct Case {
        QLocale locale;
        QStringList figures;
        QString size;
        QString date;
        QString dateTime;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {u"78.1 MiB"_qs, u"58.6 MiB"_qs, u"19.5 MiB"_qs}, u"12 bytes"_qs, u"3/7/2008"_qs,
         u"3/7/2008 9:05:04 AM"_qs},
        {QLocale(QLocale::Chinese, QLocale::China),
         {u"78.1 MiB"_qs, u"58.6 MiB"_qs, u"19.5 MiB"_qs}, u"12 字节"_qs, u"2008/3/7"_qs,
         u"2008/3/7 09:05:04"_qs},
        {QLocale(QLocale::German, QLocale::Germany),
         {u"78,1 MiB"_qs, u"58,6 MiB"_qs, u"19,5 MiB"_qs}, u"12 Bytes"_qs, u"07.03.2008"_qs,
         u"07.03.2008 09:05:04"_qs},
    };
    const QString dash = u"-"_qs;
    // DOS date-times keep seconds in steps of two, so 9:05:04 survives exactly. A midnight stamp
    // is shown as the date alone.
    const uint32_t midnight = toDosDateTime(QDateTime(QDate(2008, 3, 7), QTime(0, 0)));
    const uint32_t morning = toDosDateTime(QDateTime(QDate(2008, 3, 7), QTime(9, 5, 4)));
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        // A refusal reply or an empty one gives three dashes instead of figures.
        EXPECT_EQ(TfileBrowsForm::storageFigures(u"SFA"_qs), (QStringList{dash, dash, dash}));
        EXPECT_EQ(TfileBrowsForm::storageFigures(QString()), (QStringList{dash, dash, dash}));
        // From "SOK,total,free" come total, used (total minus free) and free. Here no margin is
        // subtracted: 20480000 free shows as 19.5 MiB.
        EXPECT_EQ(TfileBrowsForm::storageFigures(u"SOK,81920000,20480000"_qs), c.figures);
        // A quoted name keeps its comma and space. The extension is taken from the last dot only,
        // so "x, y.tar.gz" gives ".gz".
        EXPECT_EQ(TfileBrowsForm::listingRow(QStringLiteral("\"x, y.tar.gz\",12,%1").arg(midnight)),
                  (QStringList{u"x, y.tar.gz"_qs, c.size, u".gz"_qs, c.date}));
        EXPECT_EQ(TfileBrowsForm::listingRow(QStringLiteral("b.txt,12,%1").arg(morning)).value(3),
                  c.dateTime);
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(CommandsTest, ErrorInsideAnExchangeEndsTheCommandAndLiftsThePause)
{
    // Every exchange with this agent ends with the connection closed.
    FakeAgent broken([](const FakeAgent::Exchange&) { return FakeAgent::Close; });
    writeTemplate();
    const auto form = makeForm(terminal(0, "B1", "127.0.0.1"), broken.port());
    // Assigning a schedule asks no status first: the exchange itself breaks.
    writeFile(repo() + u"night.sch"_qs, "[TASK_1]\r\nTIME=22:00\r\nCMD=1\r\n");
    onNextModal([](QDialog* picker) {
        child<QListWidget>(picker, "ScheList")->setCurrentRow(0);
        child<QPushButton>(picker, "Button5")->click();
    });
    form->Action11Execute();
    // The broken exchange must end in a message box and lift the pause the command set.
    ASSERT_FALSE(m_prompts.asked().isEmpty());
    EXPECT_FALSE(form->StatusThread().Paused());
}

} // namespace
} // namespace quorvel::test

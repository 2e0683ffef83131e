#include "agent/app/tsgagentform.h"
#include "agent/schexecutor.h"
#include "core/faultlogfolder.h"
#include "core/uilanguage.h"
#include "platform/display/recordingdisplaypower.h"
#include "platform/windows/fakewindowsystem.h"
#include "tests/agentapp/waituntil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QWaitCondition>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include <optional>

namespace
{

using quorvel::AgentSettings;
using quorvel::FaultRecord;
using quorvel::TsgAgentForm;

// The repository folder one level down in `dir`, so that what the agent
// keeps beside it (the fault journal) stays in `dir` too.
QString repositoryIn(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Repositories/"));
    QDir().mkpath(path);
    return path;
}

// The fault journal's events of the given kinds beside that repository, as
// "kind subject detail".
QStringList journaled(const QTemporaryDir& dir, const QStringList& kinds)
{
    QStringList found;
    const quorvel::FaultLogFolder folder(dir.filePath(QStringLiteral("FaultLog/")));
    for (const QByteArray& line : folder.linesSince(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))) {
        const std::optional<FaultRecord> event = FaultRecord::fromLine(line);
        if (event && kinds.contains(event->kind))
            found << QStringList{event->kind, event->subject, event->detail}.join(u' ');
    }
    return found;
}

struct MenuItem {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    bool inPreview; // enabled in preview mode
};

TEST(TsgAgentFormTest, PopupMenuHasEveryItemInBothModes)
{
    const MenuItem items[] = {
        {"start1", "start", QKeySequence(Qt::CTRL | Qt::Key_S), false},
        {"stop1", "stop", QKeySequence(Qt::CTRL | Qt::Key_E), false},
        // Shows the key that works from anywhere on the display.
        {"stopshow1", "stop, show agent", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q), false},
        {"run1", "run...", QKeySequence(Qt::CTRL | Qt::Key_R), true},
        {"N1", "", QKeySequence(), true},
        {"resetip1", "reset_ip", QKeySequence(), false},
        {"exit1", "exit", QKeySequence(Qt::Key_F10), true},
    };
    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "127.0.0.1";
    settings.port = 0; // any free port
    quorvel::FakeWindowSystem desktop;

    for (const std::optional<QString>& preview :
         {std::optional<QString>(), std::optional<QString>("t.mb")}) {
        SCOPED_TRACE(preview ? "preview" : "normal");
        TsgAgentForm form(settings, dir.path(), preview, desktop);
        EXPECT_EQ(form.windowTitle(), "Server");
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(form.serverError(), "");
        EXPECT_EQ(form.serverPort() != 0, !preview) << "only the normal agent serves";

        auto* menu = form.findChild<QMenu*>("PopupMenu1");
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), std::size(items));
        for (size_t i = 0; i < std::size(items); ++i) {
            SCOPED_TRACE(items[i].name);
            EXPECT_EQ(actions[i]->objectName(), items[i].name);
            EXPECT_EQ(actions[i]->text(), items[i].caption);
            EXPECT_EQ(actions[i]->shortcut(), items[i].shortcut);
            EXPECT_EQ(actions[i]->isSeparator(), QByteArray(items[i].name) == "N1");
            EXPECT_EQ(actions[i]->isEnabled(), !preview || items[i].inPreview);
        }
    }
}

TEST(TsgAgentFormTest, APortInUseIsShownAndTheAgentRunsOn)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "127.0.0.1";
    settings.port = taken.serverPort();
    quorvel::FakeWindowSystem desktop;

    TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
    EXPECT_NE(form.serverError(), "");
    EXPECT_EQ(form.serverPort(), 0);
    QCoreApplication::processEvents();
    auto* box = form.findChild<QMessageBox*>("ServerErrorBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QString::number(settings.port)));
    EXPECT_EQ(form.GetPlayStatus(), "STB") << "the window works without its server";
    box->close();
}

TEST(TsgAgentFormTest, AServerOpenToEveryHostSaysSoAtStart)
{
    struct Case {
        const char* bind;
        const char* allow;
        bool open;
    };
    const Case cases[] = {
        {"", "", true}, // every address, every host
        {"0.0.0.0", "", true},
        {"127.0.0.1", "", false},       // only this PC reaches it
        {"0.0.0.0", "10.0.0.5", false}, // the consoles are named
        {"", "192.168.1.0/24", false},
    };
    QTemporaryDir dir;
    quorvel::FakeWindowSystem desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bind) + " / " + c.allow);
        AgentSettings settings;
        settings.RepositoryPath = repositoryIn(dir);
        settings.bindAddress = QString::fromLatin1(c.bind);
        settings.port = 0; // any free port
        settings.serverLimits.allow = *quorvel::AllowList::parse(QString::fromLatin1(c.allow));
        EXPECT_EQ(settings.servesEveryHost(), c.open);
        TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
        ASSERT_EQ(form.serverError(), "");
        const auto labels = form.findChildren<QLabel*>("OpenServerLabel");
        ASSERT_EQ(labels.size(), c.open ? 1 : 0);
        if (c.open) {
            EXPECT_TRUE(labels[0]->text().contains(QString::number(form.serverPort())));
            EXPECT_TRUE(labels[0]->text().contains("Allow"));
        }
    }
}

// With the English catalog (what [Player] Language=en installs at start)
// the window's menu and its message on screen are English.
TEST(TsgAgentFormTest, InEnglishTheMenuAndTheMessageOnScreenAreEnglish)
{
    const QString folder =
        quorvel::uilanguage::catalogFolder(QCoreApplication::applicationDirPath());
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral("quorvel_en"), folder)) << folder.toStdString();
    QCoreApplication::installTranslator(&english);
    struct Removal {
        QTranslator* translator;
        ~Removal() { QCoreApplication::removeTranslator(translator); }
    } removal{&english};

    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "0.0.0.0"; // open to every host: the warning shows
    settings.port = 0;
    quorvel::FakeWindowSystem desktop;
    TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
    ASSERT_EQ(form.serverError(), "");

    auto* menu = form.findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions,
              (QStringList{"Start", "Stop", "Stop, show agent", "Run...", "Reset IP", "Exit"}));

    const auto labels = form.findChildren<QLabel*>("OpenServerLabel");
    ASSERT_EQ(labels.size(), 1);
    const QString warning = labels[0]->text();
    EXPECT_TRUE(warning.contains(QString::number(form.serverPort())));
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}]"));
    EXPECT_FALSE(warning.contains(cjk)) << warning.toStdString();
}

// The agent window's screen power on a schedule clock of the test's own,
// with a recording display: off at the off time (players stopped, the black
// window over the screen, the display asleep), on at the on time with the
// plan of the moment; by hand until the next screen time.
TEST(TsgAgentFormTest, TheScreenGoesOffAndOnByPlanAndByHand)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(repositoryIn(dir) + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("A.mb", "[Common]\r\nWindows Number=0\r\n");
    write("playlist.ini", "[TASK_1]\r\nTIME=00:00\r\nCMD=0\r\nMODULE=A\r\n"
                          "[SCREEN]\r\nMON=08:00-20:00\r\nTUE=08:00-20:00\r\n");
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    quorvel::FakeWindowSystem desktop;
    TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
    auto display = std::make_unique<quorvel::RecordingDisplayPower>();
    quorvel::RecordingDisplayPower* recorded = display.get();
    quorvel::DisplayRetries retries;
    retries.firstMs = 20;
    retries.mostMs = 100;
    form.setDisplayPower(std::move(display), retries);
    form.show();
    // The driver runs on a thread of its own.
    const auto requestsAre = [&](const QStringList& requests) {
        return waitUntil([&] { return recorded->requests() == requests; });
    };

    QDateTime now(QDate(2024, 6, 10), QTime(7, 0)); // a Monday
    quorvel::TSchExecutor* runner = form.scheduleRunner();
    runner->setClock([&] { return now; });
    ASSERT_TRUE(runner->LoadPlaylist());
    auto* image = form.findChild<QLabel*>("Image1");
    QWidget* black = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BlackScreen")
            black = w;
    ASSERT_NE(black, nullptr);
    const auto tickAt = [&](QTime time, int day = 0) {
        now = QDateTime(QDate(2024, 6, 10).addDays(day), time);
        runner->CheckTasks();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    using quorvel::wire::ScreenState;

    tickAt(QTime(7, 0));
    EXPECT_EQ(form.screenState(), ScreenState::OffByPlan);
    EXPECT_TRUE(requestsAre({"off"})) << recorded->requests().join(u' ').toStdString();
    EXPECT_TRUE(black->isVisible());
    EXPECT_EQ(black->geometry(), form.screen()->geometry());
    EXPECT_TRUE(image->isHidden());
    tickAt(QTime(7, 0, 3)); // the 00:00 task is due, but nothing plays to a dark screen
    EXPECT_TRUE(image->isHidden());
    EXPECT_TRUE(black->isVisible());

    tickAt(QTime(8, 0));
    EXPECT_EQ(form.screenState(), ScreenState::OnByPlan);
    EXPECT_TRUE(requestsAre({"off", "on"}));
    EXPECT_FALSE(black->isVisible());
    EXPECT_TRUE(image->isHidden()) << "the plan of the moment, A, plays";

    // By hand: off until the next screen time.
    EXPECT_EQ(form.screenRequest(quorvel::wire::ScreenRequest::Off), ScreenState::OffByHand);
    QCoreApplication::processEvents();
    EXPECT_TRUE(black->isVisible());
    tickAt(QTime(12, 0));
    EXPECT_EQ(form.screenState(), ScreenState::OffByHand);
    tickAt(QTime(20, 0));
    EXPECT_EQ(form.screenState(), ScreenState::OffByPlan);
    EXPECT_EQ(form.screenRequest(quorvel::wire::ScreenRequest::On), ScreenState::OnByHand);
    QCoreApplication::processEvents();
    EXPECT_FALSE(black->isVisible());
    tickAt(QTime(23, 0));
    EXPECT_EQ(form.screenState(), ScreenState::OnByHand) << "on by hand through the night";
    EXPECT_TRUE(requestsAre({"off", "on", "off", "on"}));

    // Tuesday 08:00 is no change (already on); Tuesday 20:00 is.
    tickAt(QTime(8, 0), 1);
    tickAt(QTime(20, 0), 1);
    EXPECT_EQ(form.screenState(), ScreenState::OffByPlan);

    EXPECT_TRUE(requestsAre({"off", "on", "off", "on", "off"}));
    EXPECT_EQ(form.displayPower()->state, "off");

    // A driver that fails (a monitor that left the bus as it slept) is
    // asked again: "on" goes on being tried, "off" a few times while the
    // black window darkens the screen; the health reply tells the state.
    recorded->setFailure("no display here");
    EXPECT_EQ(form.screenRequest(quorvel::wire::ScreenRequest::On), ScreenState::OnByHand);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return recorded->requests().count("on") >= 5; }));
    EXPECT_EQ(form.displayPower()->error, "no display here");
    EXPECT_EQ(form.screenRequest(quorvel::wire::ScreenRequest::Off), ScreenState::OffByHand);
    QCoreApplication::processEvents();
    EXPECT_TRUE(black->isVisible()) << "the black window still darkens the screen";
    EXPECT_TRUE(waitUntil([&] { return form.displayPower()->state == "failed" &&
                                       recorded->requests().mid(recorded->requests().size() - 3) ==
                                           QStringList({"off", "off", "off"}); }));
    recorded->setFailure({});
    EXPECT_EQ(form.screenRequest(quorvel::wire::ScreenRequest::On), ScreenState::OnByHand);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return form.displayPower()->state == "on"; }));
    EXPECT_EQ(recorded->requests().last(), "on") << "a failed off never keeps the on back";
    EXPECT_EQ(form.displayPower()->driver, "recording");
    EXPECT_EQ(form.displayPower()->error, "");

    // Every switch is in the journal, with the driver asked and who asked;
    // a row of failures is one line.
    EXPECT_EQ(journaled(dir, {FaultRecord::ScreenOff, FaultRecord::ScreenOn,
                              FaultRecord::ScreenFailed}).join(u'|').toStdString(),
              QStringList({"screenoff recording schedule", "screenon recording schedule",
                           "screenoff recording console", "screenon recording console",
                           "screenoff recording schedule", "screenon recording console",
                           "screenfail recording on: no display here",
                           "screenoff recording console",
                           "screenfail recording off: no display here",
                           "screenon recording console"}).join(u'|').toStdString());
}

namespace
{
// A display whose driver takes as long as the test wants: each call waits
// until it is let go.
class StuckDisplayPower : public quorvel::DisplayPower
{
public:
    QString name() const override { return QStringLiteral("stuck"); }
    bool setDisplayOn(bool on, QString* error) override
    {
        QMutexLocker lock(&m_mutex);
        m_requests << (on ? QStringLiteral("on") : QStringLiteral("off"));
        m_free.wait(&m_mutex, QDeadlineTimer(60000));
        if (error)
            *error = QStringLiteral("no answer within 15 s");
        return m_answer;
    }
    bool unanswered() const override { return !m_answer; }
    QStringList requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    // Lets the call under way end: with an answer, or with none.
    void letGo(bool answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answer = answer;
        m_free.wakeAll();
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_free;
    QStringList m_requests;
    bool m_answer = false;
};
} // namespace

// A driver that hangs holds neither the window nor the screen's state: the
// screen goes off and on again while its call is under way, a call without
// an answer is no verdict, and the driver is asked again.
TEST(TsgAgentFormTest, AHangingDisplayDriverHoldsNotTheWindow)
{
    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    quorvel::FakeWindowSystem desktop;
    TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
    auto display = std::make_unique<StuckDisplayPower>();
    StuckDisplayPower* stuck = display.get();
    quorvel::DisplayRetries retries;
    retries.firstMs = 20;
    form.setDisplayPower(std::move(display), retries);
    form.show();
    QWidget* black = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BlackScreen")
            black = w;
    ASSERT_NE(black, nullptr);
    using quorvel::wire::ScreenRequest;

    form.screenRequest(ScreenRequest::Off);
    ASSERT_TRUE(waitUntil([&] { return black->isVisible() && stuck->requests() == QStringList{"off"}; }));
    EXPECT_EQ(form.displayPower()->state, "switching");
    // The window's thread serves the queue while the driver hangs.
    form.screenRequest(ScreenRequest::On);
    EXPECT_TRUE(waitUntil([&] { return !black->isVisible(); }));
    EXPECT_EQ(stuck->requests(), QStringList{"off"}) << "still in the first call";
    // No answer: the newer wish is what is sent next.
    stuck->letGo(false);
    ASSERT_TRUE(waitUntil([&] { return stuck->requests() == QStringList({"off", "on"}); }));
    stuck->letGo(false);
    ASSERT_TRUE(waitUntil([&] { return form.displayPower()->state == "noanswer" ||
                                       stuck->requests().size() > 2; }));
    ASSERT_TRUE(waitUntil([&] { return stuck->requests().size() >= 3; }))
        << "an unanswered on is asked again";
    EXPECT_EQ(stuck->requests().last(), "on");
    stuck->letGo(true);
    EXPECT_TRUE(waitUntil([&] { return form.displayPower()->state == "on"; }));
    EXPECT_TRUE(journaled(dir, {FaultRecord::ScreenFailed}).value(0).startsWith(
        "screenfail stuck on: no answer"));
}

TEST(TsgAgentFormTest, TheJournalTellsTheRunAndATaskThatCouldNotStartItsTemplate)
{
    QTemporaryDir dir;
    {
        QFile plan(repositoryIn(dir) + "playlist.ini");
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("[TASK_1]\r\nTIME=00:00\r\nCMD=0\r\nMODULE=Gone\r\n");
    }
    AgentSettings settings;
    settings.RepositoryPath = repositoryIn(dir);
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    quorvel::FakeWindowSystem desktop;
    {
        TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
        form.show();
        quorvel::TSchExecutor* runner = form.scheduleRunner();
        const QDateTime now(QDate(2024, 6, 10), QTime(7, 0));
        runner->setClock([&] { return now; });
        ASSERT_TRUE(runner->LoadPlaylist());
        runner->CheckTasks();
        QCoreApplication::processEvents();
        form.findChild<QAction*>("exit1")->trigger();
    }
    const QStringList events =
        journaled(dir, {FaultRecord::Start, FaultRecord::Stop, FaultRecord::TaskFailed});
    ASSERT_EQ(events.size(), 3) << events.join(u'\n').toStdString();
    EXPECT_TRUE(events[0].startsWith("start ")) << events[0].toStdString();
    EXPECT_EQ(events[1], "taskfail Gone no such template");
    EXPECT_EQ(events[2], "stop menu ");
    // Previewing is no run of the terminal: nothing in the journal.
    {
        TsgAgentForm preview(settings, dir.path(), QStringLiteral("A.mb"), desktop);
    }
    EXPECT_EQ(journaled(dir, {FaultRecord::Start, FaultRecord::Stop}).size(), 2);
}

} // namespace

int main(int argc, char** argv)
{
    // The window's logic needs no screen; the real windows are tested with
    // the program itself.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

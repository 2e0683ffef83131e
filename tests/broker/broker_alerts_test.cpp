// Alerts of a terminal reached through a real mosquitto: the real agent
// (its TCP port off) on an X server of the test's own, the console's
// terminal list and alert window.
#include "console/terminals/talertsform.h"
#include "console/terminals/ttermsform.h"
#include "core/textcodec.h"
#include "model/consolesettings.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"
#include "tests/broker/mosquittobroker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

constexpr int StatusColumn = 4;
constexpr int HealthColumn = 7;

bool waitShown(const std::function<bool()>& done, int timeoutMs)
{
    return waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        timeoutMs);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Broker terminals are asked for their health once a minute, not in every
// pass: the passes in between learn nothing of it, and a terminal that has
// answered it is never listed among those that do not report health.
TEST(BrokerAlerts, ABrokerTerminalThatToldItsHealthCountsAsReportingItBetweenItsHealthPasses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    MosquittoBroker broker;
    ASSERT_TRUE(broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                             QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                             {QStringLiteral("desk")}, &error))
        << error.toStdString();
    XvfbServer server;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    TerminalFolder terminal(dir.filePath(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                 broker.section(QStringLiteral("hall")), &error))
        << error.toStdString();
    {
        QFile ini(terminal.path(QStringLiteral("tarrow.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("[Server]\r\n", "[Server]\r\nListen=0\r\n");
        ASSERT_TRUE(writeFile(ini.fileName(), text));
    }
    QProcessEnvironment environment = server.environment();
    environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
    ASSERT_TRUE(terminal.startAgent(environment, false));

    const QString consoleDir = dir.filePath(QStringLiteral("console/"));
    ASSERT_TRUE(QDir().mkpath(consoleDir));
    ASSERT_TRUE(writeFile(consoleDir + QStringLiteral("quorvel.ini"),
                          toGb18030(QStringLiteral("[Network]\r\nReplyTimeout=10\r\n") +
                                    broker.section(QStringLiteral("desk")) +
                                    QStringLiteral("[Term_0]\r\nID=hall\r\nIP=mqtt:hall\r\n"
                                                   "MAC=\r\nGROUP=1\r\n"))));
    const ConsoleSettings settings = ConsoleSettings::load(consoleDir);
    PowerTaskList powerTasks;
    TTermsForm form(settings, powerTasks);
    QTreeWidgetItem* row = form.listView()->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitShown([&] { return row->text(StatusColumn) == QStringLiteral("停止"); }, 30000))
        << row->text(StatusColumn).toStdString();

    // The first pass asks its health; the next ones, within the minute, do not.
    form.StatusThread().CheckAll();
    ASSERT_TRUE(waitShown([&] { return row->text(HealthColumn) == QStringLiteral("正常"); }, 5000))
        << row->text(HealthColumn).toStdString();
    form.StatusThread().CheckAll();
    form.StatusThread().CheckAll();
    QApplication::processEvents();
    EXPECT_TRUE(form.alerts().terminalsWithoutHealth().isEmpty());
    TAlertsForm* window = form.showAlerts();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->healthNote().isEmpty()) << window->healthNote().toStdString();
    EXPECT_EQ(row->text(HealthColumn), QStringLiteral("正常"));
    terminal.stop();
}

} // namespace
} // namespace quorvel::test

// The console's side of the broker: its "代理服务器" dialog, and the terminal
// list against a real mosquitto of the test's own and the real agent and
// player, the agent's TCP port off, on an X server of the test's own.
#include "agent/brokerserver.h"
#include "client/brokerstatuswatch.h"
#include "client/termlistfile.h"
#include "client/termscreenshot.h"
#include "broker/mqttclient.h"
#include "client/powertasks.h"
#include "model/consolesettings.h"
#include "console/terminals/tbrokerform.h"
#include "console/terminals/tcheckstatusthread.h"
#include "console/terminals/ttermsform.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"
#include "tests/broker/mosquittobroker.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/promptscript.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace quorvel::test
{
namespace
{

constexpr int StatusColumn = 4;
constexpr int ScreenColumn = 6;
constexpr int HealthColumn = 7;

bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// A self-signed client certificate and its key (readable by its owner
// alone), made by openssl as an operator would.
bool makeClientCertificate(const QString& cert, const QString& key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=desk"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0 && ::chmod(QFile::encodeName(key).constData(), 0600) == 0;
}

// Waits with the window thread's events served, as the console does.
bool waitShown(const std::function<bool()>& done, int timeoutMs)
{
    return waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        timeoutMs);
}

class BrokerConsole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_broker.setUp(QStringLiteral(QUORVEL_BROKER_SETUP),
                                   QStringLiteral(QUORVEL_BROKER_CONF), {QStringLiteral("hall")},
                                   {QStringLiteral("desk")}, &error))
            << error.toStdString();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    MosquittoBroker m_broker;
    PromptScript m_prompts;
};

TEST_F(BrokerConsole, DialogRefusesWhatCannotBeUsedTestsTheConnectionAndKeepsNoPassword)
{
    const QString ini = path(QStringLiteral("quorvel.ini"));
    ASSERT_TRUE(writeFile(ini, "[Broker]\r\nId=desk-7\r\nKeepAlive=20\r\n"));
    const BrokerSettings desk = m_broker.account(QStringLiteral("desk"));
    QFile passwordFile(desk.passwordFile);
    ASSERT_TRUE(passwordFile.open(QIODevice::ReadOnly));
    const QByteArray secret = passwordFile.readLine().trimmed();
    ASSERT_FALSE(secret.isEmpty());
    const QString open = path(QStringLiteral("open.password"));
    ASSERT_TRUE(writeFile(open, secret + '\n', 0644));
    const QString wrong = path(QStringLiteral("wrong.password"));
    ASSERT_TRUE(writeFile(wrong, "not-the-password\n", 0600));
    const QString cert = path(QStringLiteral("desk.crt"));
    const QString key = path(QStringLiteral("desk.key"));
    ASSERT_TRUE(makeClientCertificate(cert, key));
    const QString otherCert = path(QStringLiteral("other.crt"));
    const QString otherKey = path(QStringLiteral("other.key"));
    ASSERT_TRUE(makeClientCertificate(otherCert, otherKey));
    const QString openKey = path(QStringLiteral("open.key"));
    ASSERT_TRUE(QFile::copy(key, openKey));
    ASSERT_EQ(::chmod(QFile::encodeName(openKey).constData(), 0644), 0);
    const QString missing = path(QStringLiteral("missing.pem"));

    TBrokerForm dialog(ini);
    dialog.setTestTimeout(10000);
    auto field = [&](const char* name) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    };
    auto* allowPlain = dialog.findChild<QCheckBox*>(QStringLiteral("CheckAllowPlain"));
    ASSERT_NE(allowPlain, nullptr);
    auto* keepAlive = dialog.findChild<QSpinBox*>(QStringLiteral("SpinKeepAlive"));
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_EQ(field("EditPrefix")->text(), QStringLiteral("quorvel"));
    EXPECT_EQ(keepAlive->value(), 20) << "what the file has";
    EXPECT_FALSE(allowPlain->isChecked());
    field("EditUrl")->setText(desk.url);
    field("EditUser")->setText(desk.user);
    field("EditCaFile")->setText(desk.caFile);

    const QString plainUrl = QStringLiteral("mqtt://127.0.0.1:1883");
    struct Case {
        const char* name;
        QString url;
        bool allowPlain;
        QString passwordFile;
        QString certFile;
        QString keyFile;
        QString says; // a part of the message
    };
    auto enter = [&](const Case& c) {
        field("EditUrl")->setText(c.url);
        allowPlain->setChecked(c.allowPlain);
        field("EditPasswordFile")->setText(c.passwordFile);
        field("EditCertFile")->setText(c.certFile);
        field("EditKeyFile")->setText(c.keyFile);
    };
    const QString password = desk.passwordFile;
    const Case refused[] = {
        {"readable by others", desk.url, false, open, {}, {}, QStringLiteral("其他用户也能读取")},
        {"no password file", desk.url, false, {}, {}, {}, QStringLiteral("密码文件")},
        {"plain text without its box",
         plainUrl,
         false,
         password,
         {},
         {},
         QStringLiteral("允许不加密的连接")},
        {"not a broker address even with the box",
         QStringLiteral("https://127.0.0.1"),
         true,
         password,
         {},
         {},
         QStringLiteral("mqtts://")},
        {"certificate without its key",
         desk.url,
         false,
         password,
         cert,
         {},
         QStringLiteral("同时指定")},
        {"key without its certificate",
         desk.url,
         false,
         password,
         {},
         key,
         QStringLiteral("同时指定")},
        {"certificate that cannot be read", desk.url, false, password, missing, key,
         QStringLiteral("无法读取客户端证书")},
        {"key that cannot be read", desk.url, false, password, cert, missing,
         QStringLiteral("无法读取私钥文件")},
        {"key readable by others", desk.url, false, password, cert, openKey,
         QStringLiteral("私钥文件 %1 其他用户也能读取").arg(openKey)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        m_prompts.forget();
        enter(c);
        dialog.show();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "OK refused";
        ASSERT_EQ(m_prompts.texts().size(), 1);
        EXPECT_TRUE(m_prompts.texts().first().contains(c.says))
            << m_prompts.texts().first().toStdString();
    }
    // Ticked, the box lets the same plain address through.
    enter({"plain text with its box", plainUrl, true, password, {}, {}, {}});
    EXPECT_EQ(dialog.CheckInput(), QString());

    // The client certificate is the one entered: a key that is not the
    // certificate's own stops the connection.
    enter({"mismatched certificate and key", desk.url, false, password, cert, otherKey, {}});
    m_prompts.forget();
    EXPECT_NE(dialog.TestConnection(), QString());
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().first().kind, prompts::Kind::Warning);
    field("EditCertFile")->clear();
    field("EditKeyFile")->clear();

    // The test button connects as entered and says what failed.
    field("EditUrl")->setText(desk.url);
    field("EditPasswordFile")->setText(wrong);
    m_prompts.forget();
    const QString refusal = dialog.TestConnection();
    EXPECT_TRUE(refusal.contains(QStringLiteral("拒绝"))) << refusal.toStdString();
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().first().kind, prompts::Kind::Warning);
    EXPECT_TRUE(m_prompts.texts().first().contains(refusal));

    field("EditPasswordFile")->setText(desk.passwordFile);
    field("EditCertFile")->setText(cert);
    field("EditKeyFile")->setText(key);
    m_prompts.forget();
    EXPECT_EQ(dialog.TestConnection(), QString());
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().first().kind, prompts::Kind::Information);

    m_prompts.forget();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(m_prompts.asked().isEmpty());
    const ProfileFile saved(ini);
    EXPECT_EQ(saved.readString(u"Broker", u"Url"), desk.url);
    EXPECT_EQ(saved.readString(u"Broker", u"User"), desk.user);
    EXPECT_EQ(saved.readString(u"Broker", u"PasswordFile"), desk.passwordFile);
    EXPECT_EQ(saved.readString(u"Broker", u"CaFile"), desk.caFile);
    EXPECT_EQ(saved.readString(u"Broker", u"CertFile"), cert);
    EXPECT_EQ(saved.readString(u"Broker", u"KeyFile"), key);
    EXPECT_EQ(saved.readString(u"Broker", u"KeepAlive"), QStringLiteral("20"));
    EXPECT_FALSE(saved.valueExists(u"Broker", u"AllowPlain")) << "off is left unwritten";
    EXPECT_EQ(saved.readString(u"Broker", u"Id"), QStringLiteral("desk-7"))
        << "keys the dialog does not show stay";
    QFile written(ini);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains(secret)) << "the password stays in its own file";
}

// What the dialog saves, the console and the agent read back and the
// dialog shows again; a box turned off takes its key away, and the rest of
// the file stays as it was. Each case is saved over the one before.
TEST(BrokerDialog, SavesPlainTextTheClientCertificateAndKeepAliveAndShowsThemAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PromptScript prompts;
    const QString ini = dir.filePath(QStringLiteral("quorvel.ini"));
    ASSERT_TRUE(writeFile(ini, "[Network]\r\nReplyTimeout=10\r\n"
                               "[Broker]\r\nUrl=mqtts://old.example\r\nId=desk-7\r\n"));
    const QString cert = dir.filePath(QStringLiteral("desk.crt"));
    const QString key = dir.filePath(QStringLiteral("desk.key"));
    ASSERT_TRUE(makeClientCertificate(cert, key));

    struct Case {
        const char* name;
        QString url;
        bool allowPlain;
        QString certFile;
        QString keyFile;
        int keepAlive;
    };
    const Case cases[] = {
        {"plain text with a certificate", QStringLiteral("mqtt://broker.example:1883"), true, cert,
         key, 45},
        {"encrypted again, no certificate",
         QStringLiteral("mqtts://broker.example"),
         false,
         {},
         {},
         3600},
        {"the shortest keep-alive", QStringLiteral("mqtts://broker.example"), false, cert, key, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TBrokerForm dialog(ini);
            dialog.findChild<QLineEdit*>(QStringLiteral("EditUrl"))->setText(c.url);
            dialog.findChild<QCheckBox*>(QStringLiteral("CheckAllowPlain"))
                ->setChecked(c.allowPlain);
            dialog.findChild<QLineEdit*>(QStringLiteral("EditCertFile"))->setText(c.certFile);
            dialog.findChild<QLineEdit*>(QStringLiteral("EditKeyFile"))->setText(c.keyFile);
            dialog.findChild<QSpinBox*>(QStringLiteral("SpinKeepAlive"))->setValue(c.keepAlive);
            prompts.forget();
            dialog.show();
            dialog.accept();
            ASSERT_FALSE(dialog.isVisible()) << prompts.texts().join(u'\n').toStdString();
        }
        const ProfileFile saved(ini);
        const BrokerSettings read = BrokerSettings::read(saved, QStringLiteral("console"));
        EXPECT_EQ(read.url, c.url);
        EXPECT_EQ(read.allowPlain, c.allowPlain);
        EXPECT_EQ(saved.valueExists(u"Broker", u"AllowPlain"), c.allowPlain);
        EXPECT_EQ(read.certFile, c.certFile);
        EXPECT_EQ(read.keyFile, c.keyFile);
        EXPECT_EQ(read.keepAliveSeconds, c.keepAlive);
        EXPECT_EQ(read.id, QStringLiteral("desk-7"));
        EXPECT_EQ(saved.readString(u"Network", u"ReplyTimeout"), QStringLiteral("10"));

        TBrokerForm again(ini);
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("EditUrl"))->text(), c.url);
        EXPECT_EQ(again.findChild<QCheckBox*>(QStringLiteral("CheckAllowPlain"))->isChecked(),
                  c.allowPlain);
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("EditCertFile"))->text(), c.certFile);
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("EditKeyFile"))->text(), c.keyFile);
        EXPECT_EQ(again.findChild<QSpinBox*>(QStringLiteral("SpinKeepAlive"))->value(),
                  c.keepAlive);
    }
}

// The road of a broker terminal, in the terminal list, with the agent's
// TCP port off: its status comes from the broker's subscription alone (the
// monitor never runs here), then upload, play on screen, screen shot, play
// record, file list and delete all go through the broker; the broker
// restarted while the template plays; the agent stopped answering.
TEST_F(BrokerConsole, ABrokerTerminalInTheListFromUploadToStopWithItsPortOff)
{
    QString error;
    XvfbServer server;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(server.startWindowManager(&error)) << error.toStdString();
    X11WindowSystem windows(server.display());

    // The agent's keep-alive is short here, so that a silent agent is
    // found out soon: the broker gives it up after 1.5 times that.
    constexpr int KeepAlive = 5;
    TerminalFolder terminal(path(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM,
                                 m_broker.section(QStringLiteral("hall"), KeepAlive), &error))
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
    environment.remove(QStringLiteral("QUORVEL_MPV_VO"));
    environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
    ASSERT_TRUE(terminal.startAgent(environment, false));

    // The console: its broker account, and the terminal by its broker
    // address.
    const QString consoleDir = path(QStringLiteral("console/"));
    ASSERT_TRUE(QDir().mkpath(consoleDir + QStringLiteral("models")));
    ASSERT_TRUE(writeFile(consoleDir + QStringLiteral("quorvel.ini"),
                          toGb18030(QStringLiteral("[Network]\r\nReplyTimeout=10\r\n") +
                                    m_broker.section(QStringLiteral("desk")) +
                                    QStringLiteral("[Term_0]\r\nID=大厅\r\nIP=mqtt:hall\r\n"
                                                   "MAC=\r\nGROUP=1\r\n"))));
    const ConsoleSettings settings = ConsoleSettings::load(consoleDir);
    PowerTaskList powerTasks;
    TTermsForm form(settings, powerTasks);
    ASSERT_EQ(form.listView()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.listView()->topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("mqtt:hall"));
    auto status = [&] { return row->text(StatusColumn); };
    ASSERT_TRUE(waitShown([&] { return status() == QStringLiteral("停止"); }, 30000))
        << status().toStdString();
    ASSERT_FALSE(form.StatusThread().isRunning()) << "no polling";
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, terminal.port());
        EXPECT_FALSE(probe.waitForConnected(1000)) << "Listen=0 opens no port";
    }
    // Its status comes from the broker; its health and screen are asked
    // through it, in a pass.
    form.StatusThread().CheckAll();
    EXPECT_TRUE(waitShown([&] { return row->text(HealthColumn) == QStringLiteral("正常"); }, 5000))
        << row->text(HealthColumn).toStdString();
    EXPECT_FALSE(row->toolTip(HealthColumn).isEmpty());
    EXPECT_EQ(row->text(ScreenColumn), QStringLiteral("开"));

    // A template with a picture, uploaded and played through the broker.
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QString picture = path(QStringLiteral("green.jpg"));
    ASSERT_TRUE(green.save(picture, "JPEG"));
    const QString model = consoleDir + QStringLiteral("models/hall.mb");
    ASSERT_TRUE(writeFile(
        model, toGb18030(QStringLiteral(
                             "[Common]\r\nWidth=1024\r\nHeight=768\r\nWindows Number=1\r\n"
                             "Panels Number=0\r\n"
                             "[Window1]\r\nMode=7\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\n"
                             "Rectangle=100,100,500,400\r\nHorizMargin=0\r\nVertMargin=0\r\n"
                             "Font=\"宋体\"/[]/9/0\r\nLoop=1\r\nBgColor=0\r\nSource_0=[F]%1\r\n")
                             .arg(picture))));
    const CommandClient& client = form.client();
    const QString address = QStringLiteral("mqtt:hall");
    QString text;
    CommandResult result = client.UploadTemplate(address, model, nullptr, true, 100, &text);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    EXPECT_TRUE(QFile::exists(terminal.path(QStringLiteral("Repositories/green.jpg"))));
    ASSERT_TRUE(client.PlayTermTemplate(address, QStringLiteral("hall")).succeeded());

    auto greenOnScreen = [&] {
        const qint64 pixel = server.pixel(300, 250);
        return pixel >= 0 && qGreen(QRgb(pixel)) > 150 && qRed(QRgb(pixel)) < 80;
    };
    EXPECT_TRUE(waitShown([&] { return status() == QStringLiteral("播放"); }, 30000))
        << "the agent's new word comes through the subscription: " << status().toStdString();
    ASSERT_TRUE(waitShown(greenOnScreen, 30000))
        << "the picture on the terminal's screen: " << std::hex << server.pixel(300, 250);
    EXPECT_EQ(client.HelloTerm(address).reply, QStringLiteral("WKG"));
    // The new word, and a pass that does not ask for health again, leave
    // what the health pass learnt of the screen.
    form.StatusThread().CheckAll();
    QApplication::processEvents();
    EXPECT_EQ(row->text(ScreenColumn), QStringLiteral("开"));

    // The screen through the tunnel.
    const TermScreenshot shot = TermScreenshot::take(client.options(), address);
    QImage image;
    ASSERT_TRUE(image.loadFromData(shot.jpeg, "JPEG"));
    const QRgb middle = image.pixel(image.width() * 300 / 1024, image.height() * 250 / 768);
    EXPECT_GT(qGreen(middle), 150);

    QList<PlayRecord> records;
    result =
        client.GetPlayLog(address, {QDateTime(QDate::currentDate(), QTime(0, 0)), {}}, records);
    EXPECT_TRUE(result.succeeded()) << result.error.toStdString();

    ASSERT_TRUE(writeFile(path(QStringLiteral("spare.bin")), QByteArray(70000, 's')));
    EXPECT_TRUE(client.SendFile(address, path(QStringLiteral("spare.bin"))).succeeded());
    QStringList listing;
    ASSERT_TRUE(client.GetFileList(address, listing).succeeded());
    EXPECT_TRUE(listing.join(u'\n').contains(QStringLiteral("spare.bin")));
    EXPECT_TRUE(client.DeleteTermFile(address, QStringLiteral("spare.bin")).succeeded());
    EXPECT_FALSE(QFile::exists(terminal.path(QStringLiteral("Repositories/spare.bin"))));

    // The broker goes away while the template plays: the console can no
    // longer tell, the screen goes on; back, the agent reconnects and the
    // list shows it playing again.
    const QList<qint64> players = playerProcesses(terminal.path(QString()));
    ASSERT_FALSE(players.isEmpty());
    m_broker.stop();
    EXPECT_TRUE(waitShown([&] { return status() == QStringLiteral("--"); }, 15000))
        << status().toStdString();
    QThread::msleep(2000);
    EXPECT_TRUE(greenOnScreen());
    ASSERT_TRUE(m_broker.start(&error)) << error.toStdString();
    EXPECT_TRUE(waitShown([&] { return status() == QStringLiteral("播放"); }, 90000))
        << status().toStdString();
    EXPECT_EQ(playerProcesses(terminal.path(QString())), players) << "playing did not stop";
    EXPECT_TRUE(greenOnScreen());

    ASSERT_TRUE(client.StopPlay(address).succeeded());
    EXPECT_TRUE(waitShown([&] { return status() == QStringLiteral("停止"); }, 30000))
        << status().toStdString();

    // An agent that stops answering without closing its connection (a
    // frozen machine, a cut cable): the broker gives it up after 1.5 times
    // its keep-alive and publishes its last will; the list shows it off
    // line. The bound here is loose: the time itself is measured by the
    // broker benchmark.
    const pid_t agent = pid_t(terminal.agentPid());
    ASSERT_GT(agent, 0);
    ::kill(agent, SIGSTOP);
    const bool off =
        waitShown([&] { return status() == QStringLiteral("--"); }, KeepAlive * 1000 * 4);
    ::kill(agent, SIGCONT);
    EXPECT_TRUE(off) << status().toStdString();
    terminal.stop();
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test
{
namespace
{

// A status word that toggles fast through the broker queues one update of
// its row at a time on the window's thread, not one per word.
TEST_F(BrokerConsole, AFastTogglingStatusQueuesItsRowOnce)
{
    TermList list;
    TermItem item;
    item.ID = QStringLiteral("hall");
    item.IP = QStringLiteral("mqtt:hall");
    const TermList::Key key = list.append(item);
    PowerTaskList tasks;
    ClientOptions options;
    options.broker = m_broker.account(QStringLiteral("desk"));
    const CommandClient client(options);
    QTreeWidget view;
    view.setColumnCount(8);
    view.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("hall")}));
    int updates = 0;
    {
        TCheckStatusThread status(list, tasks, client, &view);
        status.setRowUpdated([&] { ++updates; });
        ASSERT_TRUE(status.ApplyBrokerStatus(key));

        MqttClient hall(m_broker.account(QStringLiteral("hall")));
        QString error;
        ASSERT_TRUE(hall.start(QStringLiteral("hall-toggle"), std::nullopt, false, &error))
            << error.toStdString();
        const QString topic = m_broker.account(QStringLiteral("hall")).statusTopic(QStringLiteral("hall"));
        constexpr int Words = 400;
        int acknowledged = 0;
        bool connected = false;
        const QDeadlineTimer deadline(60000);
        int sent = 0;
        // The window's thread serves no events meanwhile, as when it is busy.
        while (acknowledged < Words && hall.waitForEvents(deadline)) {
            for (const MqttClient::Event& e : hall.takeEvents()) {
                connected = connected || e.kind == MqttClient::Event::Kind::Connected;
                acknowledged += e.kind == MqttClient::Event::Kind::Published;
            }
            while (connected && sent < Words)
                hall.publish(topic, sent++ % 2 ? "WKG" : "STB", true);
        }
        ASSERT_EQ(acknowledged, Words);
        QThread::msleep(1500);
        waitShown([] { return false; }, 500);
        std::cout << Words << " words, " << updates << " row updates" << std::endl;
        EXPECT_GE(updates, 1);
        EXPECT_LT(updates, Words / 10);
        status.stopAndWait();
    }
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test
{
namespace
{

// A status word a console subscribing later will not hear: cleared once the
// agent put it there (as a broker that keeps retained words from wildcard
// subscriptions would have it).
bool clearStatusWord(const BrokerSettings& console, const QString& terminal)
{
    MqttClient client(console);
    QString error;
    if (!client.start(QStringLiteral("test-clearer"), std::nullopt, false, &error))
        return false;
    const QString topic = console.statusTopic(terminal);
    int cleared = -1;
    const QDeadlineTimer deadline(30000);
    while (client.waitForEvents(deadline)) {
        for (const MqttClient::Event& e : client.takeEvents()) {
            int id = 0;
            if (e.kind == MqttClient::Event::Kind::Connected && !client.subscribe(topic, &id))
                return false;
            if (e.kind == MqttClient::Event::Kind::Message && e.topic == topic &&
                !e.payload.isEmpty() && cleared < 0 &&
                !client.publish(topic, QByteArray(), true, &cleared))
                return false;
            if (e.kind == MqttClient::Event::Kind::Published && e.id == cleared)
                return true;
        }
    }
    return false;
}

// A broker terminal whose word the list never heard is asked "HLO" through
// the broker: on line with what it answered, and off line once the answer
// fails, not before.
TEST_F(BrokerConsole, AListedTerminalWhoseWordWasNeverHeardIsAskedThroughTheBroker)
{
    LoopbackAgent agent;
    auto server = std::make_unique<BrokerServer>(agent.context(),
                                                 m_broker.account(QStringLiteral("hall")),
                                                 ServerLimits{});
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    ASSERT_TRUE(clearStatusWord(m_broker.account(QStringLiteral("desk")), QStringLiteral("hall")));

    TermList list;
    TermItem item;
    item.ID = QStringLiteral("hall");
    item.IP = QStringLiteral("mqtt:hall");
    const TermList::Key key = list.append(item);
    PowerTaskList tasks;
    ClientOptions options;
    options.broker = m_broker.account(QStringLiteral("desk"));
    options.replyTimeoutMs = 5000;
    const CommandClient client(options);
    QTreeWidget view;
    view.setColumnCount(8);
    view.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("hall")}));
    TCheckStatusThread status(list, tasks, client, &view);
    ASSERT_TRUE(status.ApplyBrokerStatus(key));
    EXPECT_FALSE(list.item(key)->Online);
    // Passes until the watch's connection stands and a pass has asked.
    ASSERT_TRUE(waitShown(
        [&] {
            status.CheckAll();
            return list.item(key)->Online;
        },
        30000));
    EXPECT_EQ(view.topLevelItem(0)->text(StatusColumn), QStringLiteral("停止"));
    // Its health too, in the same ask.
    EXPECT_TRUE(list.item(key)->Health.has_value());

    // Passes within the minute keep what it answered.
    status.CheckAll();
    EXPECT_TRUE(list.item(key)->Online);
    status.stopAndWait();
}

// The watch subscribes to each listed terminal's own status topic, so that a
// broker that gives retained words only to such subscriptions gives them at
// once; after a reconnect too. Here the wildcard is left out, so that only
// those subscriptions can bring the words.
TEST_F(BrokerConsole, TheWatchHearsListedTerminalsOnTheirOwnTopicsAcrossAReconnect)
{
    LoopbackAgent agent;
    BrokerServer server(agent.context(), m_broker.account(QStringLiteral("hall")), ServerLimits{});
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    BrokerStatusWatch watch(m_broker.account(QStringLiteral("desk")));
    watch.setWildcard(false);
    std::mutex mutex;
    QList<QByteArray> heard;
    watch.setHandler([&](const QString& id, const QByteArray& word) {
        std::lock_guard lock(mutex);
        if (id == QStringLiteral("hall"))
            heard.append(word);
    });
    auto last = [&] {
        std::lock_guard lock(mutex);
        return heard.isEmpty() ? QByteArray("(none)") : heard.last();
    };
    ASSERT_TRUE(watch.start(&error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return watch.connected(); }, 30000));
    QThread::msleep(500);
    EXPECT_EQ(last(), QByteArray("(none)")) << "not listed yet";
    watch.watchTerminals({QStringLiteral("hall"), QStringLiteral("lobby")});
    EXPECT_TRUE(waitUntil([&] { return last() == "STB"; }, 10000)) << last().toStdString();
    EXPECT_EQ(watch.word(QStringLiteral("hall")), QByteArray("STB"));

    m_broker.stop();
    EXPECT_TRUE(waitUntil([&] { return last().isEmpty(); }, 15000)) << last().toStdString();
    ASSERT_TRUE(m_broker.start(&error)) << error.toStdString();
    EXPECT_TRUE(waitUntil([&] { return last() == "STB"; }, 90000)) << last().toStdString();
    watch.stop();
}

} // namespace
} // namespace quorvel::test

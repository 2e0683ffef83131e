// The agent's side of upgrading the terminal package: "UPG", the state in
// "HLT", the outcome file read once into the fault journal, and the call to
// systemd over D-Bus, made here to a recording double of systemd's manager
// on a private bus.

#include "agent/upgradekeeper.h"
#include "core/wirehealth.h"
#include "platform/system/recordingpackageupgrade.h"
#include "platform/system/systemdpackageupgrade.h"
#include "tests/agent/agentfixture.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <thread>

namespace quorvel::test {
namespace {

// QSaveFile writes to a temporary file and renames it on commit, so a keeper reading the status
// file sees either the old content or the whole new content, never half of it.
void writeOutcome(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    ASSERT_TRUE(file.commit());
}

// Current UTC time in ISO form, for started/finished values newer than the request just made.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// A server fixture with an UpgradeKeeper wired to a recording upgrader, the fixture's disk figures
// and a marker file in the repository folder. The keeper reports faults into the host's journal
// with number 0, which shows as "kind|0|subject|detail".
class UpgradeServer : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        makeKeeper();
    }
    // A new keeper stands for a restarted agent: it gets the same upgrader, status file and marker
    // path, so it reads the on-disk state afresh. limits.folders is set here whatever the caller
    // passed.
    void makeKeeper(UpgradeKeeper::Limits limits = {})
    {
        limits.folders = {repoPath()};
        m_keeper = std::make_unique<UpgradeKeeper>(
            m_upgrade, m_disk, m_repoDir.path() + QStringLiteral("/.upgrade-reported"),
            [this](const QString& kind, const QString& subject, const QString& detail) {
                m_host.recordFault(kind, 0, subject, detail);
            },
            limits);
        m_server->setUpgrades(m_keeper.get());
    }
    QString statusPath() const { return m_repoDir.path() + QStringLiteral("/status"); }
    // A reply that does not parse fails the test with the raw line, and the test goes on with a
    // default health.
    wire::TerminalHealth health()
    {
        const QByteArray line = exchangeLine("HLT");
        const auto parsed = wire::TerminalHealth::fromReply(line);
        EXPECT_TRUE(parsed) << line.constData();
        return parsed.value_or(wire::TerminalHealth{});
    }

    // Base-class members are built before this one, so statusPath() can already use the fixture's
    // repository folder; 2.0.0-1 is the version reported as installed.
    RecordingPackageUpgrade m_upgrade{QStringLiteral("2.0.0-1"), statusPath()};
    std::unique_ptr<UpgradeKeeper> m_keeper;
};

TEST(UpgradeVersion, OnlyDebianVersionsAreTaken)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Accepts an epoch, revision, ~ and +. Rejects empty text, a trailing hyphen, a non-digit
    // epoch and characters such as space, semicolon, comma, slash, underscore and backslash.
    const Case cases[] = {
        {"2.1.0", true},         {"2.1.0-3", true},       {"1:2.1.0-3+b1", true},
        {"2.1.0~rc1-1", true},   {"2.1-0-1", true},       {"1:2:3-1", true},
        {"", false},             {"v2.1", false},         {"2.1 0", false},
        {"2.1.0-", false},       {"2.1:0", false},        {"a:2.1", false},
        {"2.1.0-1_x", false},    {"../../etc", false},    {"2.1;reboot", false},
        {"2.1\\x2d", false},     {"2.1.0,1", false},      {"-1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpgradeKeeper::isDebianVersion(QString::fromLatin1(c.text)), c.valid) << c.text;
    // 101 digits are refused for length alone.
    EXPECT_FALSE(UpgradeKeeper::isDebianVersion(QString(101, u'1')));
}

TEST(UpgradeVersion, TheUnitNameIsEscapedAsSystemdDoes)
{
    const QStringList versions{QStringLiteral("2.1.0"), QStringLiteral("1:2.1.0-3+b1"),
                               QStringLiteral("2.1.0~rc1-1")};
    // '-' and '+' are escaped as \x2d and \x2b, while ':', '.' and '~' stay. This fixed check runs
    // even where systemd-escape is missing; GTEST_SKIP only skips the comparison below.
    EXPECT_EQ(SystemdPackageUpgrade::unitName(versions[1]),
              QStringLiteral("quorvel-upgrade@1:2.1.0\\x2d3\\x2bb1.service"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-escape"));
    if (tool.isEmpty())
        GTEST_SKIP() << "systemd-escape is not installed";
    for (const QString& version : versions) {
        QProcess escape;
        escape.start(tool, {QStringLiteral("--template=quorvel-upgrade@.service"), version});
        ASSERT_TRUE(escape.waitForFinished(10000));
        EXPECT_EQ(SystemdPackageUpgrade::unitName(version),
                  QString::fromUtf8(escape.readAllStandardOutput()).trimmed());
    }
}

TEST_F(UpgradeServer, BadRequestsAreRefusedWithAReason)
{
    EXPECT_TRUE(exchangeLine("UPG,2.1;rm").startsWith("UFA,not a Debian version"));
    EXPECT_TRUE(exchangeLine("UPG").startsWith("UFA,"));
    // 100 GiB and 10 MiB are refused for space; 100 GiB and 50 GiB pass, so the next refusal comes
    // from the upgrader.
    m_disk.setFigures(DiskFigures{100LL << 30, 10LL << 20});
    const QByteArray full = exchangeLine("UPG,2.1.0-1");
    EXPECT_TRUE(full.startsWith("UFA,not enough free disk space")) << full.constData();
    m_disk.setFigures(DiskFigures{100LL << 30, 50LL << 30});
    m_upgrade.setRefusal(QStringLiteral("Access denied\nby polkit"));
    // The newline in the upgrader's reason becomes a space in the one-line UFA reply.
    EXPECT_EQ(exchangeLine("UPG,2.1.0-1"), "UFA,Access denied by polkit");
    EXPECT_TRUE(m_upgrade.started().isEmpty());
    // The refused start is the terminal's state and an event of its journal.
    const wire::TerminalHealth refused = health();
    EXPECT_EQ(refused.upgradeState, QStringLiteral("failed"));
    EXPECT_EQ(refused.upgradeError, QStringLiteral("Access denied by polkit"));
    EXPECT_EQ(m_host.faults(),
              QStringList{QStringLiteral("upgradefail|0|2.1.0-1|Access denied by polkit")});
}

// One upgrade end to end: a single start, a second request refused while it runs, and no outcome
// file keeping it running. Then an ok outcome and the new running version; two check() calls and a
// fresh keeper on the same marker path still give one journal line.
TEST_F(UpgradeServer, AnUpgradeRunsOnceAndItsOutcomeIsJournaledOnce)
{
    // Before any upgrade the reply keeps its old items.
    EXPECT_FALSE(exchangeLine("HLT").contains("upgrade"));
    EXPECT_EQ(exchangeLine("UPG,2.1.0-1"), "UOK");
    EXPECT_EQ(m_upgrade.started(), QStringList{QStringLiteral("2.1.0-1")});
    EXPECT_TRUE(exchangeLine("UPG,2.2.0-1").startsWith("UFA,an upgrade to 2.1.0-1 is running"));
    m_keeper->check(); // the unit has not written yet: still starting
    wire::TerminalHealth running = health();
    EXPECT_EQ(running.upgrade, QStringLiteral("2.1.0-1"));
    EXPECT_EQ(running.upgradeState, QStringLiteral("running"));
    EXPECT_EQ(running.version, QStringLiteral("2.0.0-1"));

    // started and finished are now, so the outcome is newer than the request.
    writeOutcome(statusPath(), {"version=2.1.0-1", "previous=2.0.0-1", "result=ok",
                                "started=" + nowText(), "finished=" + nowText()});
    m_upgrade.setRunningVersion(QStringLiteral("2.1.0-1"));
    m_keeper->check();
    m_keeper->check();
    const wire::TerminalHealth done = health();
    EXPECT_EQ(done.version, QStringLiteral("2.1.0-1"));
    EXPECT_EQ(done.upgradeState, QStringLiteral("ok"));
    EXPECT_TRUE(done.upgradeError.isEmpty());
    // The agent that the upgrade brings up reads the same outcome again.
    makeKeeper();
    m_keeper->check();
    // The subject is the previous version and the detail the new one.
    EXPECT_EQ(m_host.faults(), QStringList{QStringLiteral("upgrade|0|2.0.0-1|2.1.0-1")});
    EXPECT_EQ(health().upgradeState, QStringLiteral("ok"));
    // A new request is taken once the last one ended.
    EXPECT_EQ(exchangeLine("UPG,2.0.0-1"), "UOK");
}

// A failed result brings its reason into HLT and the journal, and the version stays the old one.
// Then a status file left saying "running": while the upgrader reports an active unit the fresh
// keeper keeps it running, and once inactive it becomes a failure naming the version still
// running.
TEST_F(UpgradeServer, AFailureAndACutOffRunAreFailuresWithTheirReason)
{
    EXPECT_EQ(exchangeLine("UPG,2.1.0-1"), "UOK");
    writeOutcome(statusPath(), {"version=2.1.0-1", "previous=2.0.0-1", "result=failed",
                                "reason=E: Version '2.1.0-1' for 'quorvel-terminal' was not found",
                                "started=" + nowText(), "finished=" + nowText()});
    m_keeper->check();
    const wire::TerminalHealth failed = health();
    EXPECT_EQ(failed.upgradeState, QStringLiteral("failed"));
    EXPECT_TRUE(failed.upgradeError.contains(QStringLiteral("was not found")));
    EXPECT_EQ(failed.version, QStringLiteral("2.0.0-1"));

    // Power lost during the install: the file still says "running", and the
    // agent of the next boot finds no unit at work.
    writeOutcome(statusPath(), {"version=2.2.0-1", "previous=2.0.0-1", "result=running",
                                "started=2026-12-13T09:00:00Z"});
    m_upgrade.setActive(true);
    makeKeeper();
    m_keeper->check();
    EXPECT_EQ(health().upgradeState, QStringLiteral("running"));
    m_upgrade.setActive(false);
    m_keeper->check();
    const wire::TerminalHealth cut = health();
    EXPECT_EQ(cut.upgradeState, QStringLiteral("failed"));
    EXPECT_TRUE(cut.upgradeError.contains(QStringLiteral("stopped before it finished")));
    EXPECT_TRUE(cut.upgradeError.contains(QStringLiteral("running 2.0.0-1")));
    // A third keeper reads the same files; exactly two journal entries show that neither failure
    // was written again.
    makeKeeper();
    m_keeper->check();
    const QStringList faults = m_host.faults();
    ASSERT_EQ(faults.size(), 2) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("upgradefail|0|2.1.0-1|E: Version")));
    EXPECT_TRUE(faults[1].startsWith(QStringLiteral("upgradefail|0|2.2.0-1|the upgrade to")));
}

TEST_F(UpgradeServer, AUnitThatEndsWithoutAWordIsAFailure)
{
    // A grace of 0 seconds lets the first check() after UPG decide at once.
    makeKeeper(UpgradeKeeper::Limits{.startGraceSeconds = 0});
    // An outcome of an earlier upgrade to the same version is no answer.
    writeOutcome(statusPath(), {"version=2.1.0-1", "previous=2.0.0-1", "result=ok",
                                "started=2026-01-01T00:00:00Z", "finished=2026-01-01T00:01:00Z"});
    // The outcome on disk is for the same version but has times long before this request, so the
    // run counts as ended without an answer.
    EXPECT_EQ(exchangeLine("UPG,2.1.0-1"), "UOK");
    m_keeper->check();
    const wire::TerminalHealth failed = health();
    EXPECT_EQ(failed.upgradeState, QStringLiteral("failed"));
    EXPECT_TRUE(failed.upgradeError.contains(QStringLiteral("without writing its outcome")));
}

class PlainServer : public ServerFixture {};

// A fixture without an upgrade keeper: UPG gets no reply at all, and HLT carries no upgrade items.
TEST_F(PlainServer, AnAgentThatCannotUpgradeGivesNoReply)
{
    EXPECT_TRUE(noReplyTo("UPG,2.1.0-1"));
    EXPECT_FALSE(exchangeLine("HLT").contains("upgrade"));
}

} // namespace

// What systemd's manager offers on the bus, as far as the agent uses it:
// StartUnit records the unit and the mode, GetUnit gives a unit object whose
// ActiveState the test sets.
class SystemdUnitDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString ActiveState READ activeState)
public:
    // Locked because D-Bus reads this on the service thread while the test thread sets it; it
    // starts as "activating" so a just-started unit reads as active.
    QString activeState() const
    {
        QMutexLocker lock(&m_mutex);
        return m_state;
    }
    void setActiveState(const QString& state)
    {
        QMutexLocker lock(&m_mutex);
        m_state = state;
    }

private:
    mutable QMutex m_mutex;
    QString m_state = QStringLiteral("activating");
};

// QDBusContext gives the slots message() and sendErrorReply() for the call being served.
class SystemdManagerDouble : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    // The path GetUnit hands back, where the fixture registers the unit double.
    static constexpr char UnitPath[] = "/org/freedesktop/systemd1/unit/quorvel_2dupgrade";
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void refuse(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_refuse = refuse;
    }

public slots:
    // Records "name mode", plus " interactive" when the caller allowed interactive authorization;
    // the recorded name becomes the only unit GetUnit knows. When refusing, the error reply
    // replaces the empty path returned.
    QDBusObjectPath StartUnit(const QString& name, const QString& mode)
    {
        QMutexLocker lock(&m_mutex);
        if (m_refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Access denied"));
            return {};
        }
        m_calls << name + u' ' + mode +
                       (message().isInteractiveAuthorizationAllowed() ? QStringLiteral(" interactive")
                                                                      : QString());
        m_loaded = name;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }
    // Answers NoSuchUnit for anything not started, as systemd does for a unit that is not loaded.
    QDBusObjectPath GetUnit(const QString& name)
    {
        QMutexLocker lock(&m_mutex);
        if (name != m_loaded) {
            sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                           QStringLiteral("Unit %1 not loaded.").arg(name));
            return {};
        }
        return QDBusObjectPath(QLatin1String(UnitPath));
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
    QString m_loaded;
    bool m_refuse = false;
};

namespace {

// Runs a private dbus-daemon and takes the address it prints as its first line. The doubles are
// moved to their own thread so calls to them are served there, not on the test thread.
class DBusUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
        ASSERT_TRUE(m_bus.waitForStarted(10000)) << m_bus.errorString().toStdString();
        // Waits until a whole line is buffered, or until 10 seconds pass with no new output.
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        m_serviceThread.start();
        m_manager.moveToThread(&m_serviceThread);
        m_unit.moveToThread(&m_serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, ServiceConnection);
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(QLatin1String(SystemdPackageUpgrade::Path), &m_manager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerObject(QLatin1String(SystemdManagerDouble::UnitPath), &m_unit,
                                           QDBusConnection::ExportAllProperties));
        // The well-known name is claimed last, so it appears only once both objects are exported.
        ASSERT_TRUE(service.registerService(QLatin1String(SystemdPackageUpgrade::Service)));
    }
    void TearDown() override
    {
        // Disconnects first, so no call reaches the doubles while their thread stops.
        QDBusConnection::disconnectFromBus(ServiceConnection);
        m_serviceThread.quit();
        m_serviceThread.wait();
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    static constexpr char ServiceConnection[] = "systemd-double";
    QProcess m_bus;
    QString m_address;
    QThread m_serviceThread;
    SystemdManagerDouble m_manager;
    SystemdUnitDouble m_unit;
};

TEST_F(DBusUpgrade, StartUnitAsksForTheEscapedTemplateUnitAndItsStateIsRead)
{
    SystemdPackageUpgrade upgrade(QStringLiteral("2.0.0-1"), {m_address, {}, 5000});
    // Not started yet: systemd knows no such unit, so it does not run.
    EXPECT_EQ(upgrade.upgradeActive(QStringLiteral("2.1.0-1")), false);
    QString error;
    bool started = false;
    // From a connection's thread, as "UPG" arrives.
    std::thread request([&] { started = upgrade.startUpgrade(QStringLiteral("2.1.0-1"), &error); });
    request.join();
    ASSERT_TRUE(started) << error.toStdString();
    // The version is escaped into the template name, the mode is replace, and there is no "
    // interactive" suffix.
    EXPECT_EQ(m_manager.calls(),
              QStringList{QStringLiteral("quorvel-upgrade@2.1.0\\x2d1.service replace")});
    EXPECT_EQ(upgrade.upgradeActive(QStringLiteral("2.1.0-1")), true);
    // The unit now reads inactive, so the same version counts as not running.
    m_unit.setActiveState(QStringLiteral("inactive"));
    EXPECT_EQ(upgrade.upgradeActive(QStringLiteral("2.1.0-1")), false);

    m_manager.refuse(true);
    EXPECT_FALSE(upgrade.startUpgrade(QStringLiteral("2.2.0-1"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Access denied"))) << error.toStdString();
}

// With no bus reachable, starting fails with a reason, and the active state is unknown (nullopt)
// rather than false.
TEST(DBusUpgradeBus, NoBusIsARefusalWithAReason)
{
    SystemdPackageUpgrade upgrade(QStringLiteral("2.0.0-1"),
                                  {QStringLiteral("unix:path=/nonexistent/bus"), {}, 2000});
    QString error;
    EXPECT_FALSE(upgrade.startUpgrade(QStringLiteral("2.1.0-1"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(upgrade.upgradeActive(QStringLiteral("2.1.0-1")), std::nullopt);
}

} // namespace
} // namespace quorvel::test

#include "upgrade_test.moc"

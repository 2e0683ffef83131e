/*
 * Tests the agent's settings loader against ini files written into a temporary program folder:
 * defaults when nothing is set, keys read in any letter case, folders resolved against the program
 * folder, out-of-range values falling back, and problems reported for screen and content values it
 * cannot use. The same settings are handed to AgentPlatform::fromSettings to check that the clock,
 * power and display drivers follow them; small shell scripts run by those drivers leave mark files
 * for the tests to find. A last test queries StatvfsDiskSpace on a real folder.
 */
#include "agent/agentplatform.h"
#include "agent/agentsettings.h"
#include "core/textcodec.h"
#include "platform/system/commandpowercontrol.h"
#include "platform/system/commandsystemclock.h"
#include "platform/system/statvfsdiskspace.h"
#include "tests/agent/qtprinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// A program folder with its own "tarrow.ini".
class Settings : public ::testing::Test {
protected:
    // Returns the temporary folder's path, so every file and script a test makes here is removed
    // with the fixture.
    QString programDir() const { return m_dir.path(); }

    // Writes the whole file encoded as GB18030, truncating any earlier one, then loads it. The
    // non-ASCII folder names below must come back intact through that encoding.
    AgentSettings loadWith(const QString& ini) const
    {
        QFile file(AgentSettings::fileFor(programDir()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(toGb18030(ini));
        file.close();
        return AgentSettings::load(programDir());
    }

    // A shell script in the program folder; its path is returned.
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = programDir() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        // Owner read, write and execute only, so the script can be run directly through its
        // #!/bin/sh line.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A detached command runs on its own time: wait for its mark.
    static bool appears(const QString& path)
    {
        // Polls every 10 ms for up to 10 s; the final exists() check decides the result.
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(path) && timer.elapsed() < 10000)
            QThread::msleep(10);
        return QFile::exists(path);
    }

    QTemporaryDir m_dir;
};

TEST_F(Settings, NoFileGivesTheDefaults)
{
    const AgentSettings settings = AgentSettings::load(programDir());
    // By default the repository is a Repositories folder inside the program folder, with a
    // trailing slash.
    EXPECT_EQ(settings.RepositoryPath, programDir() + "/Repositories/");
    EXPECT_EQ(settings.sharedPath, "");
    EXPECT_EQ(settings.port, 5004);
    EXPECT_EQ(settings.bindAddress, "");
    EXPECT_EQ(settings.shutdownCommand, "systemctl poweroff");
    EXPECT_EQ(settings.rebootCommand, "systemctl reboot");
    EXPECT_EQ(settings.setClockCommand, "");
    EXPECT_EQ(settings.stopTimeoutSeconds, 30);
}

TEST_F(Settings, EveryKeyIsRead)
{
    const AgentSettings settings =
        loadWith("[Repositories]\r\npath=/srv/signage/repo\r\nshared=/mnt/z\\\r\n"
                 "[Server]\r\nPort=5010\r\nBind=127.0.0.2\r\n"
                 "[System]\r\nShutdown=/bin/echo off\r\nReboot=/bin/echo again\r\n"
                 "SetClock=sudo /usr/local/bin/setclock\r\nStopTimeout=5\r\n");
    EXPECT_EQ(settings.RepositoryPath, "/srv/signage/repo/");
    EXPECT_EQ(settings.sharedPath, "/mnt/z/");
    EXPECT_EQ(settings.port, 5010);
    EXPECT_EQ(settings.bindAddress, "127.0.0.2");
    EXPECT_EQ(settings.shutdownCommand, "/bin/echo off");
    EXPECT_EQ(settings.rebootCommand, "/bin/echo again");
    EXPECT_EQ(settings.setClockCommand, "sudo /usr/local/bin/setclock");
    EXPECT_EQ(settings.stopTimeoutSeconds, 5);
}

TEST_F(Settings, AByteOrderMarkIsNoPartOfTheFirstSection)
{
    QFile file(AgentSettings::fileFor(programDir()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // UTF-8 with a byte order mark before the first header: the header must still be recognised,
    // and the non-ASCII path must come through.
    file.write("\xEF\xBB\xBF" + QStringLiteral("[Repositories]\r\npath=/srv/节目\r\n").toUtf8());
    file.close();
    EXPECT_EQ(AgentSettings::load(programDir()).RepositoryPath, QStringLiteral("/srv/节目/"));
}

TEST_F(Settings, FoldersAreTakenFromTheProgramFolder)
{
    struct Case {
        QString value;
        QString path; // below the program folder unless absolute
    };
    const Case cases[] = {
        {"data", "/data/"},
        {"data/", "/data/"},
        {"data\\", "/data/"},
        {"..\\Terminal\\Repositories\\", "/../Terminal/Repositories/"},
        {"./a/../b", "/b/"},
        {"\"with blanks\"", "/with blanks/"},
        {"节目库", "/节目库/"},
        {"/abs/olute", "/abs/olute/"},
    };
    for (const Case& c : cases) {
        // Section and key names are matched regardless of letter case.
        const AgentSettings settings = loadWith("[REPOSITORIES]\r\nPath=" + c.value +
                                                "\r\nSHARED=" + c.value + "\r\n");
        // The one absolute case is picked out by its /abs prefix.
        const QString expected = c.path.startsWith(QLatin1String("/abs"))
                                     ? c.path
                                     : QDir::cleanPath(programDir() + c.path) + u'/';
        EXPECT_EQ(settings.RepositoryPath, expected) << c.value.toStdString();
        EXPECT_EQ(settings.sharedPath, expected) << c.value.toStdString();
    }
}

TEST_F(Settings, ValuesOutOfRangeGiveTheDefaults)
{
    // Ports outside 1..65535 and non-numbers give 5004; plain LF line ends are read as well.
    for (const char* port : {"0", "65536", "-1", "abc", ""})
        EXPECT_EQ(loadWith(QStringLiteral("[Server]\nPort=%1\n").arg(port)).port, 5004) << port;
    // 65535 is inside the range and is kept.
    EXPECT_EQ(loadWith("[Server]\nPort=65535\n").port, 65535);
    // Stop timeouts of zero or below, or values that are not numbers, give 30.
    for (const char* timeout : {"0", "-5", "x"})
        EXPECT_EQ(loadWith(QStringLiteral("[System]\nStopTimeout=%1\n").arg(timeout))
                      .stopTimeoutSeconds,
                  30)
            << timeout;
    // An empty command keeps the default rather than leaving no command.
    const AgentSettings settings = loadWith("[System]\nShutdown=\nReboot=\nSetClock=\n");
    EXPECT_EQ(settings.shutdownCommand, "systemctl poweroff");
    EXPECT_EQ(settings.rebootCommand, "systemctl reboot");
    // SetClock has no default, so empty stays empty.
    EXPECT_EQ(settings.setClockCommand, "");
}

// [Screen]: which driver puts the display to sleep, and on which device. A
// driver the agent does not know still darkens the screen (the black window
// alone) and is named once at start.
TEST_F(Settings, ScreenPowerAndDeviceAreRead)
{
    struct Case {
        const char* section;
        const char* power;  // what the settings hold
        const char* driver; // the platform's display driver; "" for none
        const char* device;
        bool problem;
    };
    // A missing or empty Power means dpms. Values are trimmed and matched without regard to case,
    // so " CEC " reads as cec, and Device is trimmed too. black has no display driver. An unknown
    // value such as hdmi falls back to black, keeps its Device and yields one problem.
    const Case cases[] = {
        {"", "dpms", "dpms", "", false},
        {"[Screen]\r\n", "dpms", "dpms", "", false},
        {"[Screen]\r\nPower=\r\nDevice=\r\n", "dpms", "dpms", "", false},
        {"[Screen]\r\nPower=dpms\r\n", "dpms", "dpms", "", false},
        {"[Screen]\r\nPower=cec\r\nDevice=/dev/cec1\r\n", "cec", "cec", "/dev/cec1", false},
        {"[SCREEN]\r\nPOWER= CEC \r\n", "cec", "cec", "", false},
        {"[Screen]\r\nPower=ddc\r\nDevice= 2 \r\n", "ddc", "ddc", "2", false},
        {"[Screen]\r\nPower=black\r\n", "black", "", "", false},
        {"[Screen]\r\nPower=hdmi\r\nDevice=/dev/cec0\r\n", "black", "", "/dev/cec0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const AgentSettings settings = loadWith(QString::fromLatin1(c.section));
        EXPECT_EQ(settings.screenPower, c.power);
        EXPECT_EQ(settings.screenDevice, c.device);
        // ASSERT, so problems[0] below is only read when it exists.
        ASSERT_EQ(settings.problems.size(), c.problem ? 1 : 0)
            << settings.problems.join(u'|').toStdString();
        if (c.problem) {
            EXPECT_TRUE(settings.problems[0].contains(QLatin1String("[Screen] Power")));
            EXPECT_TRUE(settings.problems[0].contains(QLatin1String("\"hdmi\"")));
        }
        // The platform built from these settings picks its display driver from screenPower; none
        // is expected for black.
        const AgentPlatform platform = AgentPlatform::fromSettings(settings);
        EXPECT_EQ(platform.display ? platform.display->name() : QString(), c.driver);
    }

    // The files that ship, their comments and all, read without a problem.
    for (const char* shipped : {QUORVEL_FOLDER_INI, QUORVEL_PACKAGE_INI}) {
        SCOPED_TRACE(shipped);
        QFile file(QString::fromUtf8(shipped));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const AgentSettings settings = loadWith(QString::fromUtf8(file.readAll()));
        EXPECT_EQ(settings.screenPower, "dpms");
        EXPECT_EQ(settings.screenDevice, "");
        EXPECT_TRUE(settings.problems.isEmpty()) << settings.problems.join(u'|').toStdString();
    }
}

TEST_F(Settings, MetricsAreWrittenOnlyWhereAFolderIsNamed)
{
    // An empty or absent TextfileDir means no metrics folder. A value is trimmed and given a
    // trailing slash, and a relative one is joined to the program folder.
    const std::pair<const char*, QString> cases[] = {
        {"", QString()},
        {"[Metrics]\r\nTextfileDir=\r\n", QString()},
        {"[Metrics]\r\nTextfileDir= /var/lib/prometheus/node-exporter \r\n",
         QStringLiteral("/var/lib/prometheus/node-exporter/")},
        {"[Metrics]\r\nTextfileDir=metrics\r\n", programDir() + QStringLiteral("/metrics/")},
    };
    for (const auto& [ini, folder] : cases)
        EXPECT_EQ(loadWith(QString::fromUtf8(ini)).metricsFolder, folder) << ini;
    for (const char* shipped : {QUORVEL_FOLDER_INI, QUORVEL_PACKAGE_INI}) {
        QFile file(QString::fromUtf8(shipped));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(loadWith(QString::fromUtf8(file.readAll())).metricsFolder, QString()) << shipped;
    }
}

TEST_F(Settings, TheContentStoreIsReadAndAStoreItMayNotUseIsSaid)
{
    // The Url gains a trailing slash, the relative CaFile is joined to the program folder without
    // one, and [Network] TotalReplyTimeout becomes stallSeconds.
    const AgentSettings set = loadWith(
        "[Content]\r\nUrl=https://store.example:8443/store\r\nCaFile=ca.crt\r\n"
        "AccountFile=/etc/quorvel/store-account\r\nMaxRate=1048576\r\nRetries=2\r\n"
        "[Network]\r\nTotalReplyTimeout=45\r\n");
    EXPECT_EQ(set.content.url, "https://store.example:8443/store/");
    EXPECT_EQ(set.content.caFile, programDir() + "/ca.crt");
    EXPECT_EQ(set.content.accountFile, "/etc/quorvel/store-account");
    EXPECT_EQ(set.content.maxRate, 1048576);
    EXPECT_FALSE(set.content.allowPlain);
    EXPECT_EQ(set.content.retries, 2);
    EXPECT_EQ(set.content.stallSeconds, 45);
    EXPECT_TRUE(set.problems.isEmpty()) << set.problems.join(u'|').toStdString();

    // Shipped: no store, and nothing to say about it.
    for (const char* shipped : {QUORVEL_FOLDER_INI, QUORVEL_PACKAGE_INI}) {
        QFile file(QString::fromUtf8(shipped));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const AgentSettings none = loadWith(QString::fromUtf8(file.readAll()));
        EXPECT_EQ(none.content.url, QString()) << shipped;
        // Without a value, retries takes the class's named default.
        EXPECT_EQ(none.content.retries, ContentSettings::DefaultRetries);
        EXPECT_TRUE(none.problems.isEmpty()) << shipped;
    }

    // Each yields exactly one problem: plain http without AllowPlain, a file URL even with
    // AllowPlain, and a MaxRate that is not a number.
    const char* unusable[] = {
        "[Content]\r\nUrl=http://store.example/store/\r\n",
        "[Content]\r\nUrl=file:///var/lib/quorvel/store/\r\nAllowPlain=true\r\n",
        "[Content]\r\nUrl=https://store.example/\r\nMaxRate=fast\r\n",
    };
    for (const char* ini : unusable)
        EXPECT_EQ(loadWith(QString::fromUtf8(ini)).problems.size(), 1) << ini;
    // With AllowPlain=true, plain http is accepted without a problem.
    EXPECT_TRUE(loadWith("[Content]\r\nUrl=http://store.example/store/\r\nAllowPlain=true\r\n")
                    .problems.isEmpty());
}

TEST_F(Settings, TheClockCommandGetsTheNewLocalTime)
{
    // The script writes its first two arguments, joined by |, into clock.txt beside itself.
    const QString setter =
        script("setclock.sh", "printf '%s|%s' \"$1\" \"$2\" > \"$(dirname \"$0\")/clock.txt\"\n");
    AgentSettings settings = AgentSettings::load(programDir());
    // Extra words in the command come first; the new time follows them.
    settings.setClockCommand = setter + " --local";
    const AgentPlatform platform = AgentPlatform::fromSettings(settings);
    QString error;
    ASSERT_TRUE(platform.clock->setLocalTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), &error))
        << error.toStdString();
    QFile written(programDir() + "/clock.txt");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The date and time arrive together in $2, separated by a blank, so the time is passed as a
    // single argument.
    EXPECT_EQ(written.readAll(), "--local|2024-03-05 14:07:09");

    // A nonzero exit fails the call, and the exit code appears in the error.
    CommandSystemClock failing(script("refuse.sh", "exit 3\n"));
    EXPECT_FALSE(failing.setLocalTime(QDateTime::currentDateTime(), &error));
    EXPECT_TRUE(error.contains("3")) << error.toStdString();
    // A program that does not exist fails with a non-empty error.
    CommandSystemClock absent(programDir() + "/no-such-program");
    error.clear();
    EXPECT_FALSE(absent.setLocalTime(QDateTime::currentDateTime(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Settings, PowerCommandsComeFromTheSettings)
{
    AgentSettings settings = AgentSettings::load(programDir());
    // The quoted path holds a blank, so the command line must keep it as one argument.
    settings.shutdownCommand = QStringLiteral("/usr/bin/touch \"%1/off mark\"").arg(programDir());
    settings.rebootCommand = QStringLiteral("/usr/bin/touch %1/restart").arg(programDir());
    const AgentPlatform platform = AgentPlatform::fromSettings(settings);
    QString error;
    ASSERT_TRUE(platform.power->powerOff(&error)) << error.toStdString();
    // The command runs detached, so the test waits for its mark.
    EXPECT_TRUE(appears(programDir() + "/off mark"));
    // powerOff must not also run the reboot command.
    EXPECT_FALSE(QFile::exists(programDir() + "/restart"));
    ASSERT_TRUE(platform.power->restart(&error)) << error.toStdString();
    EXPECT_TRUE(appears(programDir() + "/restart"));

    // An empty shutdown command and a missing reboot program both fail with an error.
    CommandPowerControl unusable(QString(), programDir() + "/no-such-program");
    error.clear();
    EXPECT_FALSE(unusable.powerOff(&error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(unusable.restart(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DiskSpaceLayer, FiguresOfARealFolder)
{
    QTemporaryDir dir;
    // Total must be above zero and available within 0..total; a path that does not exist gives no
    // figures.
    const StatvfsDiskSpace disk;
    const std::optional<DiskFigures> figures = disk.query(dir.path());
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->totalBytes, 0);
    EXPECT_GE(figures->availableBytes, 0);
    EXPECT_LE(figures->availableBytes, figures->totalBytes);
    EXPECT_FALSE(disk.query(dir.path() + "/missing"));
}

} // namespace
} // namespace quorvel::test

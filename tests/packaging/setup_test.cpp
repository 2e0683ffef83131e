// quorvel-terminal-setup --allow: the consoles go into the agent's settings
// as the agent reads them, every other line stays, and anything that is no
// list of addresses leaves the file as it was.

#include "agent/agentsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using quorvel::AgentSettings;

// Runs the setup script with its output forwarded to the test's own, so a refusal message shows in
// the log. Failing to start within 10 s, not finishing within 30 s, or a crash all give -1, so
// callers that compare with 0 or check for non-zero count each of them as a failure.
int runSetup(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(QUORVEL_SETUP_SCRIPT), arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A missing or unreadable file reads as an empty array, so a file the script deleted compares
// equal to one it emptied.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TerminalSetup, AllowWritesTheConsolesTheAgentServes)
{
    QTemporaryDir dir;
    const QString ini = AgentSettings::fileFor(dir.path());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SHIPPED_INI), ini));
    // No group or other write bits are set here, so the check after the rewrite shows the script
    // added none.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
    const QByteArray shipped = contents(ini);
    // As shipped, any host may command the terminal.
    EXPECT_TRUE(AgentSettings::load(dir.path()).servesEveryHost());

    ASSERT_EQ(runSetup({"--allow", "10.0.0.5, 192.168.1.0/24", "--settings", ini}), 0);
    const AgentSettings settings = AgentSettings::load(dir.path());
    EXPECT_TRUE(settings.problems.isEmpty()) << settings.problems.join(u'\n').toStdString();
    EXPECT_FALSE(settings.servesEveryHost());
    EXPECT_TRUE(settings.serverLimits.allow.allows(QHostAddress("10.0.0.5")));
    EXPECT_TRUE(settings.serverLimits.allow.allows(QHostAddress("192.168.1.77")));
    EXPECT_FALSE(settings.serverLimits.allow.allows(QHostAddress("10.0.0.6")));
    EXPECT_EQ(settings.RepositoryPath, "/var/lib/quorvel/Repositories/");
    // Only the one line changed.
    QByteArray expected = shipped;
    // If the shipped file had no empty Allow line, replace would change nothing and the comparison
    // below would fail against the rewritten file.
    expected.replace("\nAllow=\n", "\nAllow=10.0.0.5,192.168.1.0/24\n");
    EXPECT_EQ(contents(ini), expected);
    EXPECT_EQ(QFile::permissions(ini) & (QFile::WriteGroup | QFile::WriteOther), 0);

    // Not an address list: refused, the file untouched.
    for (const char* bad : {"", " , ", "10.0.0.5;reboot", "consoles.example\nAllow=", "$(id)"})
        EXPECT_NE(runSetup({"--allow", bad, "--settings", ini}), 0) << bad;
    // Checked once after all five refusals, so a change by any one of them fails the test: empty
    // input, separators alone, a shell separator, a newline that would add a second Allow line,
    // and command substitution.
    EXPECT_EQ(contents(ini), expected);
}

TEST(TerminalSetup, AllowAddsTheServerSectionWhereThereIsNone)
{
    QTemporaryDir dir;
    const QString ini = AgentSettings::fileFor(dir.path());
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // CRLF endings and no [Server] section; the expected result keeps the CRLF endings and
        // appends the section, in the same style, at the end.
        file.write("[Repositories]\r\npath=store/\r\n[System]\r\nStopTimeout=5\r\n");
    }
    ASSERT_EQ(runSetup({"--allow", "fd00::/8", "--settings", ini}), 0);
    EXPECT_EQ(contents(ini), "[Repositories]\r\npath=store/\r\n[System]\r\nStopTimeout=5\r\n"
                             "[Server]\r\nAllow=fd00::/8\r\n");
    const AgentSettings settings = AgentSettings::load(dir.path());
    EXPECT_TRUE(settings.serverLimits.allow.allows(QHostAddress("fd00::1")));
    // StopTimeout from the untouched [System] section is still read after the append.
    EXPECT_EQ(settings.stopTimeoutSeconds, 5);
}

} // namespace

TEST(TerminalSetup, MetricsRefusesAFolderThatIsNotThereOrNoFolderAtAll)
{
    QTemporaryDir dir;
    const QString ini = AgentSettings::fileFor(dir.path());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SHIPPED_INI), ini));
    const QByteArray shipped = contents(ini);
    // node_exporter's folder is node_exporter's to make; a relative or odd
    // path is no folder of its.
    for (const QString& folder : {dir.filePath(QStringLiteral("textfile")),
                                  QStringLiteral("textfile"), dir.path() + "/a b",
                                  dir.path() + "/$(id)"})
        EXPECT_NE(runSetup({"--metrics-dir", folder, "--settings", ini}), 0)
            << folder.toStdString();
    // The cases are an absolute folder that does not exist, a relative one, one with a space and
    // one with command substitution; refusing the first must not create it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("textfile"))));
    EXPECT_EQ(contents(ini), shipped);
    EXPECT_EQ(AgentSettings::load(dir.path()).metricsFolder, QString());
}

// --ntp into a system image being made (--root): chrony's snippet is written
// there and no service of this machine is touched.
TEST(TerminalSetup, NtpWritesChronysServerBelowTheRootAndNoNtpTakesItAway)
{
    QTemporaryDir root;
    const QString conf = root.filePath(QStringLiteral("etc/chrony/conf.d/quorvel.conf"));
    ASSERT_EQ(runSetup({"--ntp", "time.site.example", "--root", root.path()}), 0);
    const QByteArray written = contents(conf);
    // Blank lines and lines starting with # are dropped, so the comments the script writes can
    // change without failing the exact comparison of directives below.
    const QList<QByteArray> directives = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& line : written.split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                lines << line;
        return lines;
    }();
    EXPECT_EQ(directives, (QList<QByteArray>{"server time.site.example iburst prefer", "makestep 1 3"}));
    EXPECT_EQ(QFile::permissions(conf) & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_TRUE(QFile::permissions(conf) & QFile::ReadOther) << "chronyd reads it";

    // Nothing that could carry another directive or an option.
    for (const char* bad : {"", "-x", "time.site.example\nallow all", "a b", "$(id)", "ntp;x"})
        EXPECT_NE(runSetup({"--ntp", bad, "--root", root.path()}), 0) << bad;
    // The bad names, among them -x, which would read as an option, and a newline that would add an
    // allow directive, leave the earlier snippet unchanged byte for byte.
    EXPECT_EQ(contents(conf), written);
    EXPECT_NE(runSetup({"--root", root.path()}), 0) << "--root alone does nothing";

    // A plain IPv4 address is accepted as well and is written into the same snippet.
    ASSERT_EQ(runSetup({"--ntp", "192.168.0.1", "--root", root.path()}), 0);
    EXPECT_TRUE(contents(conf).contains("\nserver 192.168.0.1 iburst prefer\n"));
    ASSERT_EQ(runSetup({"--no-ntp", "--root", root.path()}), 0);
    // --no-ntp removes the snippet file itself rather than emptying it.
    EXPECT_FALSE(QFileInfo::exists(conf));
}

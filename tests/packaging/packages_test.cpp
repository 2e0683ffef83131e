// scripts/package.sh makes both Debian packages from this build; they are
// read as dpkg and apt would read them, without installing anything here.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct Outcome {
    // Stays -1 when the program did not start or did not exit normally.
    int status = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start gives -1 and the start error. The lintian test relies on this to
    // tell a missing tool from a failing one.
    if (!process.waitForStarted(10000))
        return {-1, program + QStringLiteral(": ") + process.errorString()};
    process.waitForFinished(timeoutMs);
    // A crash also gives -1, so a zero status means a clean exit with code 0.
    Outcome result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAll())};
    return result;
}

// The packages are made once for all the tests of this program.
class DebianPackages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The script is told which build to package through QUORVEL_BUILD_DIR.
        environment.insert(QStringLiteral("QUORVEL_BUILD_DIR"), QStringLiteral(QUORVEL_BUILD_DIR));
        // Kept on the heap so it is made once in SetUpTestSuite and freed in TearDownTestSuite.
        // Packaging gets up to 1100000 ms.
        made = new Outcome(run(QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/package.sh"), {},
                               environment, 1100000));
    }
    static void TearDownTestSuite()
    {
        delete made;
        made = nullptr;
    }

    // Every test stops at once, showing the script's output, if packaging failed.
    void SetUp() override { ASSERT_EQ(made->status, 0) << made->output.toStdString(); }

    static QString deb(const QString& name)
    {
        // Expects name_version_amd64.deb in the build's packages folder, with the version fixed at
        // build time.
        return QStringLiteral(QUORVEL_BUILD_DIR "/packages/%1_" QUORVEL_VERSION "_amd64.deb")
            .arg(name);
    }

    static QString field(const QString& package, const QString& name)
    {
        // dpkg-deb -f prints one control field; trimming drops its trailing newline.
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb(package), name})
            .output.trimmed();
    }

    // "path" or "path -> target" for every entry, without the leading ".".
    static QStringList contents(const QString& package)
    {
        QStringList entries;
        const QString listing =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb(package)}).output;
        for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
            // drwxr-xr-x root/root 0 2026-12-12 10:00 ./opt/quorvel/
            const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
            if (fields.size() < 6)
                continue;
            QString entry = fields.mid(5).join(u' ');
            // Turns "./opt/quorvel/" into "/opt/quorvel/".
            if (entry.startsWith(u'.'))
                entry.remove(0, 1);
            // Drops the trailing slash only for directories, so paths compare without it.
            entries << (fields[0].startsWith(u'd') && entry.endsWith(u'/') ? entry.chopped(1)
                                                                           : entry);
            // Keyed by path alone, without any link target. A directory keeps its trailing slash
            // here, because entry has not been chopped.
            modes.insert(entry.section(QStringLiteral(" -> "), 0, 0), fields[0]);
        }
        return entries;
    }

    static inline Outcome* made = nullptr;
    // Filled only as a side effect of contents() and shared by every listing, so a test reads
    // modes only after listing the package.
    static inline QHash<QString, QString> modes;
};

TEST_F(DebianPackages, TerminalHoldsTheAgentItsPlayersAndTheSession)
{
    const QStringList files = contents(QStringLiteral("quorvel-terminal"));
    for (const char* expected : {
             "/opt/quorvel/Terminal/tarrow",
             // The agent's and the players' languages.
             "/opt/quorvel/Terminal/translations/quorvel_en.qm",
             "/opt/quorvel/Terminal/browser",
             "/opt/quorvel/Terminal/browser-full",
             "/opt/quorvel/Terminal/Xlators/PPVIEW32.EXE",
             "/opt/quorvel/Terminal/Xlators/swfrunner.EXE",
             "/opt/quorvel/Terminal/Xlators/vidrunner.EXE",
             "/opt/quorvel/Terminal/ruffle/ruffle.js",
             "/opt/quorvel/Terminal/tarrow.ini -> /etc/quorvel/tarrow.ini",
             "/etc/quorvel/tarrow.ini",
             "/usr/bin/quorvel-terminal-session",
             "/usr/sbin/quorvel-terminal-setup",
             // The upgrade the agent starts through systemd.
             "/usr/lib/quorvel/quorvel-upgrade",
             "/lib/systemd/system/quorvel-upgrade@.service",
             "/usr/share/xsessions/quorvel-terminal.desktop",
             "/usr/share/doc/quorvel-terminal/copyright",
             "/usr/share/doc/quorvel-terminal/changelog.gz",
         })
        EXPECT_TRUE(files.contains(QString::fromUtf8(expected))) << expected;
    // The x bits show the session script and the upgrade helper can be executed.
    EXPECT_TRUE(modes.value(QStringLiteral("/usr/bin/quorvel-terminal-session")).contains(u'x'));
    EXPECT_TRUE(modes.value(QStringLiteral("/usr/lib/quorvel/quorvel-upgrade")).contains(u'x'));
    // The console and the writable folders are not the terminal's; the
    // repository is made by the package's script, so removing the package
    // never takes uploaded media with it.
    for (const QString& file : files) {
        // The /opt/quorvel/quorvel prefix covers the console and quorvelctl alike.
        EXPECT_FALSE(file.startsWith(QStringLiteral("/opt/quorvel/quorvel"))) << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("Repositories"))) << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("/models"))) << file.toStdString();
        EXPECT_FALSE(file.startsWith(QStringLiteral("/var"))) << file.toStdString();
        EXPECT_FALSE(file.endsWith(QStringLiteral(".map"))) << file.toStdString();
    }
    EXPECT_FALSE(files.contains(QStringLiteral("/opt/quorvel/Terminal/tarrow.desktop")));

    EXPECT_EQ(field(QStringLiteral("quorvel-terminal"), QStringLiteral("Version")),
              QUORVEL_VERSION);
    const QString depends = field(QStringLiteral("quorvel-terminal"), QStringLiteral("Depends"));
    // From the programs' libraries, and those needed but not linked.
    for (const char* expected :
         {"libqt6widgets6", "libmpv2", "libqt6webenginecore6 ", "libqt6webenginecore6-bin",
          "fonts-wqy-microhei", "fonts-arphic-ukai", "fonts-arphic-uming", "x11-xserver-utils",
          "adduser", "systemd", "polkitd"})
        EXPECT_TRUE(depends.contains(QString::fromUtf8(expected).trimmed()))
            << depends.toStdString();
    // The package does not depend on libcap2-bin, in keeping with the check below that no script
    // runs setcap.
    EXPECT_FALSE(depends.contains(QStringLiteral("libcap2-bin"))) << depends.toStdString();
    EXPECT_TRUE(field(QStringLiteral("quorvel-terminal"), QStringLiteral("Recommends"))
                    .contains(QStringLiteral("libreoffice-impress")));
    EXPECT_TRUE(field(QStringLiteral("quorvel-terminal"), QStringLiteral("Recommends"))
                    .contains(QStringLiteral("chrony")));
}

TEST_F(DebianPackages, ConsoleDependsOnTheTerminalAndIsOnThePath)
{
    const QStringList files = contents(QStringLiteral("quorvel-console"));
    for (const char* expected : {
             "/opt/quorvel/quorvel",
             "/opt/quorvel/quorvelctl",
             "/usr/bin/quorvel -> /opt/quorvel/quorvel",
             "/usr/bin/quorvelctl -> /opt/quorvel/quorvelctl",
             "/usr/share/applications/quorvel.desktop",
             "/usr/share/icons/hicolor/256x256/apps/quorvel.png",
             "/usr/share/doc/quorvel-console/copyright",
             // The guide, where "帮助内容" looks for it and among the docs.
             "/opt/quorvel/help/zh_CN/index.html",
             "/opt/quorvel/help/en/index.html",
             // The console's and quorvelctl's languages.
             "/opt/quorvel/translations/quorvel_en.qm",
             "/opt/quorvel/translations/quorvel_zh_CN.qm",
             "/usr/share/doc/quorvel-console/help/zh_CN/index.html",
             // The broker for terminals across sites.
             "/usr/sbin/quorvel-broker-setup",
             "/usr/share/quorvel/broker/mosquitto.conf",
             "/usr/share/quorvel/broker/acl",
             "/usr/share/man/man8/quorvel-broker-setup.8.gz",
             "/opt/quorvel/help/zh_CN/broker.html",
             "/opt/quorvel/help/en/broker.html",
             // For the fleet's Prometheus and Grafana.
             "/usr/share/quorvel/prometheus/quorvel-terminals.rules.yml",
             "/usr/share/quorvel/grafana/quorvel-terminals.dashboard.json",
             "/opt/quorvel/help/zh_CN/metrics.html",
             "/opt/quorvel/help/en/metrics.html",
             // The fleet's HTTPS site: the apt repository and the content store.
             "/usr/sbin/quorvel-repo-setup",
             "/usr/sbin/quorvel-store-setup",
             "/usr/share/quorvel/web/https-site.sh",
             "/usr/share/man/man8/quorvel-repo-setup.8.gz",
             "/usr/share/man/man8/quorvel-store-setup.8.gz",
             "/opt/quorvel/help/en/upgrades.html",
             "/opt/quorvel/help/zh_CN/content-store.html",
         })
        EXPECT_TRUE(files.contains(QString::fromUtf8(expected))) << expected;
    for (const QString& file : files) {
        EXPECT_FALSE(file.startsWith(QStringLiteral("/opt/quorvel/Terminal/")))
            << file.toStdString();
        EXPECT_FALSE(file.contains(QStringLiteral("quorvel.ini"))) << file.toStdString();
        EXPECT_FALSE(file.startsWith(QStringLiteral("/opt/quorvel/models"))) << file.toStdString();
    }
    const QString depends = field(QStringLiteral("quorvel-console"), QStringLiteral("Depends"));
    // The console pins the terminal at exactly its own version.
    EXPECT_TRUE(depends.contains(QStringLiteral("quorvel-terminal (= " QUORVEL_VERSION ")")))
        << depends.toStdString();
    EXPECT_TRUE(depends.contains(QStringLiteral("libqt6widgets6"))) << depends.toStdString();
}

TEST_F(DebianPackages, TerminalScriptsMakeTheGroupAndRepositoryAndPolkitGrantsTheClock)
{
    QTemporaryDir control;
    // -e extracts only the control files and maintainer scripts.
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"),
                  {QStringLiteral("-e"), deb(QStringLiteral("quorvel-terminal")), control.path()})
                  .status,
              0);
    // A missing control file reads as empty, so the checks on it fail rather than crash.
    const auto read = [&](const QString& name) {
        QFile file(control.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The settings file must be the only conffile.
    EXPECT_EQ(read(QStringLiteral("conffiles")).trimmed(),
              QStringLiteral("/etc/quorvel/tarrow.ini"));
    const QString postinst = read(QStringLiteral("postinst"));
    EXPECT_TRUE(postinst.contains(QStringLiteral("addgroup --quiet --system quorvel")));
    EXPECT_TRUE(postinst.contains(QStringLiteral("chmod 2775 \"$folder\"")));
    EXPECT_TRUE(postinst.contains(QStringLiteral("playlog=/var/lib/quorvel/PlayLog")));
    EXPECT_TRUE(postinst.contains(QStringLiteral("faultlog=/var/lib/quorvel/FaultLog")));
    // No file capability: a capable tarrow lends it to any local user who
    // runs it with plugins of their own.
    for (const QString& script : {QStringLiteral("preinst"), QStringLiteral("postinst")})
        EXPECT_FALSE(read(script).contains(QStringLiteral("setcap"))) << script.toStdString();
    // Only a purge takes the repository, and never a console's content
    // store or apt repository beside it.
    const QString postrm = read(QStringLiteral("postrm"));
    // The purge branch must test that /var/lib/quorvel exists before it removes anything.
    EXPECT_TRUE(postrm.contains(
        QRegularExpression(QStringLiteral("purge\\)\\s+if \\[ -d /var/lib/quorvel \\]"))));
    EXPECT_TRUE(postrm.contains(QStringLiteral("! -name store ")));
    EXPECT_TRUE(postrm.contains(QStringLiteral("! -name apt ")));
    for (const QString& script : {QStringLiteral("postinst"), QStringLiteral("postrm")}) {
        EXPECT_TRUE(QFileInfo(control.filePath(script)).isExecutable()) << script.toStdString();
        // sh -n parses each script without running it.
        const Outcome check =
            run(QStringLiteral("sh"), {QStringLiteral("-n"), control.filePath(script)});
        EXPECT_EQ(check.status, 0) << check.output.toStdString();
    }

    // The settings the agent reads through its link.
    QTemporaryDir tree;
    // -x unpacks the files without running any maintainer script.
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"),
                  {QStringLiteral("-x"), deb(QStringLiteral("quorvel-terminal")), tree.path()})
                  .status,
              0);
    QFile ini(tree.filePath(QStringLiteral("etc/quorvel/tarrow.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The repository path must end with a slash and be followed by a newline.
    EXPECT_TRUE(ini.readAll().contains("path=/var/lib/quorvel/Repositories/\n"));

    // The clock is set by systemd-timedated for the group "quorvel" alone:
    // the package's polkit rule, run as polkitd runs it.
    const QString rule =
        tree.filePath(QStringLiteral("usr/share/polkit-1/rules.d/50-quorvel-terminal.rules"));
    ASSERT_TRUE(QFile::exists(rule));
    const char* const evaluate = R"(
        const rules = [];
        const polkit = { Result: { YES: "yes", NO: "no" }, addRule: (r) => rules.push(r) };
        eval(require("fs").readFileSync(process.argv[1], "utf8"));
        const answer = (id, groups) => {
            const subject = { isInGroup: (g) => groups.includes(g), user: "u", local: true, active: true };
            for (const r of rules) { const a = r({ id: id }, subject); if (a !== undefined) return a; }
            return "none";
        };
        console.log([
            answer("org.freedesktop.timedate1.set-time", ["quorvel"]),
            answer("org.freedesktop.timedate1.set-time", ["users"]),
            answer("org.freedesktop.timedate1.set-timezone", ["quorvel"]),
            answer("org.freedesktop.login1.reboot", ["quorvel"]),
        ].join(" "));)";
    const Outcome answers =
        run(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(evaluate), rule});
    ASSERT_EQ(answers.status, 0) << answers.output.toStdString();
    // Only set-time by a member of quorvel is granted. The other group, the timezone and reboot
    // are left to polkit's other rules.
    EXPECT_EQ(answers.output.trimmed(), QStringLiteral("yes none none none"));
}

TEST_F(DebianPackages, LintianFindsNoErrors)
{
    for (const QString& package :
         {QStringLiteral("quorvel-terminal"), QStringLiteral("quorvel-console")}) {
        const Outcome lint =
            run(QStringLiteral("lintian"),
                {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb(package)},
                QProcessEnvironment::systemEnvironment(), 600000);
        // A status of -1 means lintian could not be started at all.
        ASSERT_NE(lint.status, -1) << "lintian is needed (scripts/setup.sh installs it)";
        // Only lines starting with "E: " fail the test, so warnings are allowed; MultilineOption
        // lets ^ match at each line.
        EXPECT_FALSE(lint.output.contains(
            QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)))
            << lint.output.toStdString();
    }
}

} // namespace

// quorvel-broker-setup as an administrator runs it: the passwords it makes
// never appear on a command line (any local user reads those), and folders
// and addresses that look special to a shell or to sed come out as given.
#include "broker/brokersettings.h"
#include "broker/mqttclient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

using quorvel::BrokerSettings;
using quorvel::MqttClient;

namespace
{

// The outcome of one setup run; exitCode stays -1 when the run does not finish in time, so every
// check that expects 0 fails instead of reading half-written output.
struct SetupRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The setup script, traced when `trace` names a file: every program it
// starts, with its arguments, goes there.
SetupRun setup(const QStringList& args, const QString& trace = {})
{
    QProcess process;
    // The script is run through sh, so it does not need its execute bit; QUORVEL_BROKER_SETUP is
    // the script's path, given at build time.
    QStringList command{QStringLiteral(QUORVEL_BROKER_SETUP)};
    command += args;
    if (trace.isEmpty()) {
        process.start(QStringLiteral("sh"), command);
    } else {
        // With -f, strace also follows every child the script forks, and trace=execve records only
        // program starts with their full argument lists. -s 100000 lifts strace's usual cut of
        // long strings, so a password can't be hidden by being cut off. -qq keeps strace's own
        // notices out, and -o sends the record to `trace`, away from the script's own output.
        process.start(QStringLiteral("strace"),
                      QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                                  QStringLiteral("trace=execve"), QStringLiteral("-s"),
                                  QStringLiteral("100000"), QStringLiteral("-o"), trace,
                                  QStringLiteral("sh")} +
                          command);
    }
    SetupRun run;
    // After two minutes the run counts as failed: `run` goes back with exitCode -1 and no output.
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// MultilineOption lets ^ and $ match at each line of the printed text, so the first line that
// starts with "Url=" gives the rest of that line; with no such line the result is empty.
QString urlOf(const QString& printed)
{
    const QRegularExpression urlLine(QStringLiteral("^Url=(.*)$"),
                                     QRegularExpression::MultilineOption);
    return urlLine.match(printed).captured(1);
}

} // namespace

TEST(BrokerSetup, NoGeneratedPasswordEverReachesACommandLine)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("etc"));
    // init makes the folder and its certificates; every account run below expects them to be there
    // already.
    ASSERT_EQ(setup({QStringLiteral("--dir"), dir, QStringLiteral("init"),
                     QStringLiteral("broker.example")})
                  .exitCode,
              0);
    struct Account {
        const char* kind;
        const char* name;
    };
    // "hall" twice: an account made again gets a new password, and the
    // list keeps one line for it.
    const Account accounts[] = {{"terminal", "hall"}, {"terminal", "lobby"},
                                {"console", "desk"},  {"console", "office"},
                                {"terminal", "hall"}};
    QStringList traces;
    QStringList passwords;
    for (const Account& a : accounts) {
        // Each run gets its own trace file, trace-0 to trace-4, so a password can be looked for in
        // every run, not only the last.
        const QString trace = tmp.filePath(QStringLiteral("trace-%1").arg(traces.size()));
        const SetupRun run = setup({QStringLiteral("--dir"), dir, QString::fromLatin1(a.kind),
                               QString::fromLatin1(a.name)},
                              trace);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        traces << trace;
        // The file ends in a newline, which trimmed() drops so the password can be compared as a
        // plain string.
        const QByteArray password =
            readAll(dir + QStringLiteral("/accounts/%1.password").arg(QLatin1String(a.name)))
                .trimmed();
        ASSERT_GE(password.size(), 16);
        passwords << QString::fromLatin1(password);
        // What the script prints is read by people and logs, so the password may only be reached
        // through its file.
        EXPECT_FALSE(run.out.contains(QString::fromLatin1(password)));
    }
    for (int i = 0; i < traces.size(); ++i) {
        const QString trace = QString::fromUtf8(readAll(traces[i]));
        // Without this, a trace that recorded nothing (strace missing or failing) would pass every
        // check below without testing anything.
        ASSERT_TRUE(trace.contains(QStringLiteral("mosquitto_passwd")))
            << "the trace sees the programs started";
        // Every trace is checked against every password, including the first "hall" password that
        // the rerun replaced.
        for (const QString& password : passwords)
            EXPECT_FALSE(trace.contains(password)) << "run " << i << " shows a password";
    }
    // The list holds each account once, hashed, and only its owner reads it.
    const QStringList lines = QString::fromLatin1(readAll(dir + QStringLiteral("/passwords")))
                                  .split(u'\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines) {
        names << line.section(u':', 0, 0);
        // The part after the first ':' must be a hash as mosquitto_passwd writes it, starting with
        // '$', never the password in clear.
        EXPECT_TRUE(line.section(u':', 1).startsWith(u'$')) << line.toStdString();
        for (const QString& password : passwords)
            EXPECT_FALSE(line.contains(password));
    }
    names.sort();
    // "hall" appears once although it was made twice: making an account again replaces its line
    // rather than adding a second one.
    EXPECT_EQ(names, (QStringList{QStringLiteral("desk"), QStringLiteral("hall"),
                                  QStringLiteral("lobby"), QStringLiteral("office")}));
    // Both group and other read bits must be clear on the password list, whatever the umask.
    EXPECT_EQ(QFile::permissions(dir + QStringLiteral("/passwords")) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // No working file is left behind.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral(".account*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(BrokerSetup, FoldersAndAddressesAreWrittenAsGiven)
{
    struct Case {
        const char* folder; // under the test's own folder
        const char* host;
        const char* url; // what the settings say
        const char* urlHost;
    };
    // The folders hold '&', '|', '\' and spaces, which a shell or a sed replacement would
    // otherwise treat as special. The hosts cover a name, IPv4, a bare IPv6 address and a
    // bracketed one: each IPv6 host comes out in brackets exactly once in the Url, and the parsed
    // endpoint's host has no brackets.
    const Case cases[] = {
        {"plain", "broker.example", "mqtts://broker.example:8883", "broker.example"},
        {"a&b", "10.0.0.9", "mqtts://10.0.0.9:8883", "10.0.0.9"},
        {"x|y\\z &&", "::1", "mqtts://[::1]:8883", "::1"},
        {"brackets", "[fd00::7]", "mqtts://[fd00::7]:8883", "fd00::7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir tmp;
        // `folder` is a single path part inside the temporary folder, so `dir` does not exist yet
        // and init has to make it.
        const QString dir = tmp.filePath(QString::fromUtf8(c.folder));
        SetupRun run = setup({QStringLiteral("--dir"), dir, QStringLiteral("init"),
                         QString::fromLatin1(c.host)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString conf = QString::fromUtf8(readAll(dir + QStringLiteral("/mosquitto.conf")));
        for (const char* file : {"passwords", "acl", "ca.crt", "broker.crt", "broker.key"}) {
            const QString path = dir + u'/' + QLatin1String(file);
            // A leading space and a trailing newline make the path the whole rest of its line, so
            // a path cut short or escaped in the wrong way does not match.
            EXPECT_TRUE(conf.contains(u' ' + path + u'\n')) << path.toStdString();
        }
        // No trace of the default folder may be left, so every place that named it was rewritten.
        EXPECT_FALSE(conf.contains(QStringLiteral("/etc/mosquitto/quorvel")));

        run = setup({QStringLiteral("--dir"), dir, QStringLiteral("terminal"),
                     QStringLiteral("hall")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QRegularExpression urlLine(QStringLiteral("^Url=(.*)$"),
                                         QRegularExpression::MultilineOption);
        BrokerSettings settings;
        // The Url is read the way a terminal's settings would hold it, and the endpoint parse that
        // follows shows the printed value can be used as it stands.
        settings.url = urlLine.match(run.out).captured(1);
        EXPECT_EQ(settings.url, QString::fromLatin1(c.url));
        QString error;
        const auto endpoint = settings.endpoint(&error);
        ASSERT_TRUE(endpoint) << error.toStdString();
        EXPECT_EQ(endpoint->host, QString::fromLatin1(c.urlHost));
    }
}

TEST(BrokerSetup, PortIsTheListenersAndTheAccountsUrls)
{
    QTemporaryDir tmp;
    // mosquitto started as root reads its files as the user mosquitto.
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    // Listening on port 0 lets the system pick a free port. The server closes at the end of the
    // block, which frees the port for mosquitto to bind.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
        port = probe.serverPort();
    }
    const QString dir = tmp.filePath(QStringLiteral("etc"));
    // The listener should take this port instead of the default 8883.
    SetupRun run = setup({QStringLiteral("--port"), QString::number(port), QStringLiteral("--dir"),
                          dir, QStringLiteral("init"), QStringLiteral("127.0.0.1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString conf = QString::fromUtf8(readAll(dir + QStringLiteral("/mosquitto.conf")));
    // Newlines on both sides make sure the listener line is exactly the port, with no address
    // after it.
    EXPECT_TRUE(conf.contains(QStringLiteral("\nlistener %1\n").arg(port))) << conf.toStdString();
    EXPECT_FALSE(conf.contains(QStringLiteral("8883")));

    // The accounts name the port init was given; --port names another, as
    // where terminals reach the broker through a forwarded port.
    run = setup({QStringLiteral("--dir"), dir, QStringLiteral("terminal"), QStringLiteral("hall")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(urlOf(run.out), QStringLiteral("mqtts://127.0.0.1:%1").arg(port));
    // Here --port comes after --dir in its "=" form: it changes only the Url printed for this
    // account and leaves the broker's listener as init wrote it.
    const SetupRun forwarded = setup({QStringLiteral("--dir"), dir, QStringLiteral("--port=443"),
                                      QStringLiteral("console"), QStringLiteral("desk")});
    ASSERT_EQ(forwarded.exitCode, 0) << forwarded.err.toStdString();
    EXPECT_EQ(urlOf(forwarded.out), QStringLiteral("mqtts://127.0.0.1:443"));

    // The broker so set up takes the terminal's account at the printed Url.
    QProcess mosquitto;
    // The broker's output is merged into one channel so the failure message below can show all of
    // it.
    mosquitto.setProcessChannelMode(QProcess::MergedChannels);
    mosquitto.start(QStringLiteral("mosquitto"),
                    {QStringLiteral("-c"), dir + QStringLiteral("/mosquitto.conf")});
    ASSERT_TRUE(mosquitto.waitForStarted());
    BrokerSettings settings;
    settings.url = urlOf(run.out);
    settings.id = QStringLiteral("hall");
    settings.user = QStringLiteral("hall");
    settings.passwordFile = dir + QStringLiteral("/accounts/hall.password");
    settings.caFile = dir + QStringLiteral("/ca.crt");
    bool connected = false;
    QString error;
    // mosquitto takes a moment to listen: the client connects again.
    MqttClient client(settings);
    // The arguments after the client id are no last will and reconnect on, so attempts made before
    // mosquitto listens are repeated until the deadline.
    ASSERT_TRUE(client.start(QStringLiteral("hall-test"), std::nullopt, true, &error))
        << error.toStdString();
    const QDeadlineTimer deadline(20000);
    // The loop takes events until a Connected one arrives or the 20-second deadline passes.
    while (!connected && client.waitForEvents(deadline))
        for (const MqttClient::Event& e : client.takeEvents())
            connected = connected || e.kind == MqttClient::Event::Kind::Connected;
    // The client stops before the broker is terminated, so the broker's end does not reach the
    // client as a loss during the test.
    client.stop();
    mosquitto.terminate();
    mosquitto.waitForFinished(10000);
    EXPECT_TRUE(connected) << client.lastError().toStdString() << "\n"
                           << mosquitto.readAll().toStdString();
}

TEST(BrokerSetup, APortOutOfRangeIsRefusedBeforeAnythingIsMade)
{
    // Cases: zero, one above 65535, trailing letters, a negative number, an empty value, and a
    // number too big for any integer type.
    for (const char* port : {"0", "65536", "8883x", "-1", "", "99999999999999999999"}) {
        SCOPED_TRACE(port);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("etc"));
        const SetupRun run = setup({QStringLiteral("--dir"), dir, QStringLiteral("--port"),
                                    QString::fromLatin1(port), QStringLiteral("init"),
                                    QStringLiteral("127.0.0.1")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("port"))) << run.err.toStdString();
        // The folder must not exist afterwards: the port is checked before init makes any file.
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

// For RabbitMQ: the accounts' commands take the password on standard input,
// never on a command line, and a certificate for a cluster's names gives a
// Url that lists them all, in order.
TEST(BrokerSetup, RabbitMqAccountsKeepThePasswordOffCommandLinesAndNameEveryNode)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("etc"));
    // The two cluster names are given comma-separated, the second as a bracketed IPv6 address.
    const SetupRun init = setup({QStringLiteral("--dir"), dir, QStringLiteral("--rabbitmq"),
                                 QStringLiteral("init"), QStringLiteral("mq1.example,[::1]")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    // For RabbitMQ the script prints the commands for the administrator to run instead of writing
    // mosquitto's files.
    EXPECT_TRUE(init.out.contains(QStringLiteral("rabbitmq-plugins enable rabbitmq_mqtt")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/acl"))) << "no mosquitto files";

    const QString trace = tmp.filePath(QStringLiteral("trace"));
    const SetupRun run = setup({QStringLiteral("--dir"), dir, QStringLiteral("--rabbitmq"),
                                QStringLiteral("terminal"), QStringLiteral("t.1")},
                               trace);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString password =
        QString::fromLatin1(readAll(dir + QStringLiteral("/accounts/t.1.password")).trimmed());
    ASSERT_GE(password.size(), 16);
    EXPECT_FALSE(run.out.contains(password));
    EXPECT_FALSE(QString::fromUtf8(readAll(trace)).contains(password));
    // The printed command feeds the password file to rabbitmqctl through a redirection, quoted so
    // that the folder and the name are taken as given.
    EXPECT_TRUE(run.out.contains(QStringLiteral("rabbitmqctl add_user 't.1' < '") + dir +
                                 QStringLiteral("/accounts/t.1.password'")))
        << run.out.toStdString();
    // The plugin writes a topic's "/" as "." and its "." as "/".
    EXPECT_TRUE(run.out.contains(QStringLiteral("'^quorvel\\.t/1\\.(rep\\..+|status|agent)$'")))
        << run.out.toStdString();

    const QRegularExpression urlLine(QStringLiteral("^Url=(.*)$"),
                                     QRegularExpression::MultilineOption);
    BrokerSettings settings;
    settings.url = urlLine.match(run.out).captured(1);
    QString error;
    // endpoints() splits the Url at its commas, keeping their order; the second host loses its
    // brackets.
    const auto endpoints = settings.endpoints(&error);
    ASSERT_TRUE(endpoints) << error.toStdString();
    ASSERT_EQ(endpoints->size(), 2);
    EXPECT_EQ(endpoints->at(0).host, QStringLiteral("mq1.example"));
    EXPECT_EQ(endpoints->at(1).host, QStringLiteral("::1"));
}

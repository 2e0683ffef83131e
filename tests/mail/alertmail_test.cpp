/*
 * Drives AlertMailer against a real local SMTP server in its starttls, tls and stall modes, then
 * checks what reaches the server's spool. The checks cover twenty posted alerts going as one
 * base64 UTF-8 message, raised and cleared alerts under separate headings, refusals reported with
 * the server's answer and kept for retry, the bound on kept alerts, and unsent alerts written to a
 * file when the mailer is destroyed and sent at the next start. The AlertMail fixture builds
 * MailSettings for a given server and writes the password file, owner-only, into its own temporary
 * directory. Two further tests check that the unsent-mail reader sets bad files aside and that
 * MailSettings survives a round trip through an INI file.
 */
#include "client/alertmail.h"
#include "client/unsentmailfile.h"
#include "tests/mail/smtpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using namespace quorvel;
using quorvel::test::SmtpServer;

// These equal SmtpServer::Account and SmtpServer::Secret, which the server is started with, so a
// login with them succeeds and any other password is refused.
constexpr char Account[] = "signage@example.test";
constexpr char Secret[] = "s3cret-pass";

// The file is truncated so a shorter password fully replaces a longer one, and permissions are set
// after writing so tests can switch a file between owner-only and others-readable. An ASSERT
// inside this void helper returns only from the helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

// The body of a message sent base64 in UTF-8, decoded.
QString decodedBody(const QString& message)
{
    // The headers end at the first blank line (CRLF CRLF), and everything after it is decoded as
    // one base64 block; fromBase64 in its default mode skips line breaks inside the block.
    const qsizetype blank = message.indexOf("\r\n\r\n");
    return QString::fromUtf8(QByteArray::fromBase64(message.mid(blank + 4).toLatin1()));
}

class AlertMail : public ::testing::Test
{
protected:
    // Points the mailer at the loopback server on the port it announced, with the given security
    // mode and two recipients. The server's certificate is passed as caFile, so the TLS handshake
    // is verified against it. Each call rewrites the same password file with a trailing newline,
    // so a later writeFile in a test replaces it.
    MailSettings settingsFor(const SmtpServer& server, MailSettings::Security security)
    {
        MailSettings s;
        s.server = "127.0.0.1";
        s.port = server.port();
        s.security = security;
        s.user = QString::fromLatin1(Account);
        s.passwordFile = m_dir.filePath("mail-password");
        writeFile(s.passwordFile, QByteArray(Secret) + '\n', QFile::ReadOwner | QFile::WriteOwner);
        s.sender = "signage@example.test";
        s.recipients = {"ops@example.test", "lead@example.test"};
        s.caFile = server.certificate();
        s.batchSeconds = 1;
        return s;
    }

    // Holds the password file and the unsent file; each test's server and certificates go in a
    // separate directory of its own.
    QTemporaryDir m_dir;
};

// The test runs once per security mode with a fresh directory and server, so the one-message check
// applies to each mode separately.
TEST_F(AlertMail, TwentyAlertsRaisedTogetherGoAsOneMessageOverEitherTls)
{
    for (const auto& [mode, security] : {std::pair{"starttls", MailSettings::Security::StartTls},
                                         std::pair{"tls", MailSettings::Security::Tls}}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        SmtpServer server(QString::fromLatin1(mode), dir);
        ASSERT_GT(server.port(), 0);
        AlertMailer mailer;
        mailer.setSettings(settingsFor(server, security));
        QSignalSpy delivered(&mailer, &AlertMailer::delivered);
        QSignalSpy failed(&mailer, &AlertMailer::failed);
        // Ids run from 1 to 20, and names are padded to two digits. The sixth field is the detail
        // (empty here) and the seventh is the cleared flag (false).
        for (int i = 1; i <= 20; ++i)
            mailer.post({quint64(i),
                         QStringLiteral("大厅-%1").arg(i, 2, 10, QChar(u'0')),
                         QStringLiteral("10.0.0.%1").arg(i),
                         QStringLiteral("离线超过 10 分钟"),
                         QDateTime::currentDateTime(),
                         {},
                         false});
        // On a timeout, the reason from the failed signal (its second argument) is printed instead
        // of a bare timeout.
        ASSERT_TRUE(delivered.wait(60000))
            << (failed.isEmpty() ? std::string("no answer")
                                 : failed.first().at(1).toString().toStdString());
        // The delivered signal carries the ids that were sent; all twenty in the first emission
        // shows the batch was not split.
        EXPECT_EQ(delivered.first().first().value<QList<quint64>>().size(), 20);

        const QStringList messages = server.messages();
        ASSERT_EQ(messages.size(), 1);
        // The spool file begins with an X-Rcpt line of the recipients, in the order settingsFor
        // lists them.
        EXPECT_TRUE(messages.first().startsWith("X-Rcpt: ops@example.test,lead@example.test"));
        // The subject is sent as a UTF-8 base64 encoded word.
        EXPECT_TRUE(messages.first().contains("Subject: =?UTF-8?B?"));
        const QString body = decodedBody(messages.first());
        for (int i = 1; i <= 20; ++i)
            EXPECT_TRUE(body.contains(
                QStringLiteral("大厅-%1 (10.0.0.%2)").arg(i, 2, 10, QChar(u'0')).arg(i)))
                << i;
    }
}

TEST_F(AlertMail, RaisedAndClearedAreToldApartAndTheTestMessageGoes)
{
    QTemporaryDir dir;
    SmtpServer server("starttls", dir);
    AlertMailer mailer;
    mailer.setSettings(settingsFor(server, MailSettings::Security::StartTls));
    QSignalSpy delivered(&mailer, &AlertMailer::delivered);
    // This raised alert has the detail "3.2 %", which must appear in the body.
    mailer.post({1, "A", "10.0.0.1", "磁盘空间不足", QDateTime::currentDateTime(), "3.2 %", false});
    const QDateTime clearedAt(QDate(2026, 12, 13), QTime(17, 13, 5));
    // This alert has the cleared flag true and a fixed clear time, so its formatted text can be
    // matched exactly.
    mailer.post({2, "B", "10.0.0.2", "离线", QDateTime::currentDateTime(), {}, true, 1, clearedAt});
    ASSERT_TRUE(delivered.wait(60000));
    // The spy is made before sendTest so an emission during the call is not missed.
    QSignalSpy tested(&mailer, &AlertMailer::testFinished);
    mailer.sendTest();
    ASSERT_TRUE(tested.wait(60000));
    EXPECT_TRUE(tested.first().first().toBool()) << tested.first().at(1).toString().toStdString();

    const QStringList messages = server.messages();
    // The first spool message holds both alerts; the second is the test message.
    ASSERT_EQ(messages.size(), 2);
    const QString body = decodedBody(messages.first());
    const qsizetype raised = body.indexOf("A (10.0.0.1)");
    const qsizetype cleared = body.indexOf("B (10.0.0.2)");
    ASSERT_GE(raised, 0);
    ASSERT_GE(cleared, 0);
    // Order check: "新告警" comes before the raised alert, and "已解除" comes after it and before the
    // cleared one, so each alert sits under its own heading.
    EXPECT_LT(body.indexOf("新告警"), raised);
    EXPECT_LT(raised, body.indexOf("已解除"));
    EXPECT_LT(body.indexOf("已解除"), cleared);
    EXPECT_TRUE(body.contains("3.2 %"));
    // Searched from the cleared alert's position on, its line carries clearedAt formatted as
    // yyyy-MM-dd HH:mm:ss after "恢复于".
    EXPECT_TRUE(body.mid(cleared).contains("恢复于 2026-12-13 17:13:05")) << body.toStdString();
}

TEST_F(AlertMail, AMessageThatCannotGoSaysWhyAndIsKeptForTheRetry)
{
    QTemporaryDir dir;
    SmtpServer server("starttls", dir);
    MailSettings s = settingsFor(server, MailSettings::Security::StartTls);
    // This overwrites the password the fixture wrote, so the server refuses the login.
    writeFile(s.passwordFile, "wrong-password\n", QFile::ReadOwner | QFile::WriteOwner);
    AlertMailer mailer;
    mailer.setSettings(s);
    QSignalSpy failed(&mailer, &AlertMailer::failed);
    mailer.post({7, "A", "10.0.0.1", "离线", QDateTime::currentDateTime(), {}, false});
    ASSERT_TRUE(failed.wait(60000));
    // The failed signal carries the ids of the alerts not sent, here only 7.
    EXPECT_EQ(failed.first().first().value<QList<quint64>>(), QList<quint64>{7});
    const QString reason = failed.first().at(1).toString();
    EXPECT_TRUE(reason.contains("535")) << reason.toStdString(); // the server's own answer
    // The reason must not echo the password read from the file.
    EXPECT_FALSE(reason.contains("wrong-password"));
    EXPECT_TRUE(server.messages().isEmpty());

    // A password file others may read is not read at all.
    writeFile(s.passwordFile, QByteArray(Secret) + '\n',
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QSignalSpy tested(&mailer, &AlertMailer::testFinished);
    mailer.sendTest();
    // sendTest may refuse the world-readable file at once and emit testFinished before it returns,
    // so a signal already recorded counts; otherwise the test waits.
    ASSERT_TRUE(tested.count() == 1 || tested.wait(60000));
    EXPECT_FALSE(tested.first().first().toBool());
    // The reason tells how to set the permissions right.
    EXPECT_TRUE(tested.first().at(1).toString().contains("chmod 600"));
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST_F(AlertMail, RetriesHoldOneLinePerAlertAndNoMoreThanTheBound)
{
    QTemporaryDir dir;
    SmtpServer server("starttls", dir);
    MailSettings s = settingsFor(server, MailSettings::Security::StartTls);
    writeFile(s.passwordFile, "wrong-password\n", QFile::ReadOwner | QFile::WriteOwner);
    AlertMailer mailer;
    mailer.setSettings(s);
    QSignalSpy failed(&mailer, &AlertMailer::failed);
    const QDateTime now = QDateTime::currentDateTime();
    // One alert raised, cleared and raised again, and another.
    mailer.post({1, "A", "10.0.0.1", "离线", now, {}, false});
    // The same id 1 is cleared, then raised again with an extra field of 2; the failure still
    // lists id 1 once.
    mailer.post({1, "A", "10.0.0.1", "离线", now, {}, true});
    mailer.post({1, "A", "10.0.0.1", "离线", now, {}, false, 2});
    mailer.post({2, "B", "10.0.0.2", "离线", now, {}, false});
    ASSERT_TRUE(failed.wait(60000));
    // Failed ids come out one per alert, in first-posted order, however many posts each alert had.
    EXPECT_EQ(failed.takeFirst().first().value<QList<quint64>>(), (QList<quint64>{1, 2}));

    // Failed, then more of the same and one new: still a line each.
    mailer.post({2, "B", "10.0.0.2", "离线", now, {}, true});
    mailer.post({3, "C", "10.0.0.3", "离线", now, {}, false});
    ASSERT_TRUE(failed.wait(60000));
    // Alert 2's clear joins its kept entry and 3 is new, so there are three ids and three kept
    // alerts.
    EXPECT_EQ(failed.takeFirst().first().value<QList<quint64>>(), (QList<quint64>{1, 2, 3}));
    EXPECT_EQ(mailer.unsentCount(), 3);

    // Past the bound the oldest are dropped, and the next mail says so.
    writeFile(s.passwordFile, QByteArray(Secret) + '\n', QFile::ReadOwner | QFile::WriteOwner);
    QSignalSpy dropped(&mailer, &AlertMailer::dropped);
    QSignalSpy delivered(&mailer, &AlertMailer::delivered);
    // Three kept alerts plus MaxUnsent new ones exceed the bound by three. The three oldest (1, 2
    // and 3) are dropped.
    for (quint64 id = 4; id < 4 + AlertMailer::MaxUnsent; ++id)
        mailer.post({id, QStringLiteral("T%1").arg(id), {}, "离线", now, {}, false});
    QList<quint64> droppedIds;
    // dropped may fire once or several times, so the ids are gathered across every emission.
    for (const QList<QVariant>& signal : std::as_const(dropped))
        droppedIds += signal.first().value<QList<quint64>>();
    EXPECT_EQ(droppedIds, (QList<quint64>{1, 2, 3}));
    EXPECT_EQ(mailer.unsentCount(), AlertMailer::MaxUnsent);
    ASSERT_TRUE(delivered.wait(60000));
    // The batch that goes is exactly the MaxUnsent alerts still kept.
    EXPECT_EQ(delivered.first().first().value<QList<quint64>>().size(), AlertMailer::MaxUnsent);
    ASSERT_EQ(server.messages().size(), 1);
    // The body notes the three dropped alerts as "另有 3 条".
    EXPECT_TRUE(decodedBody(server.messages().first()).contains("另有 3 条"));
}

TEST_F(AlertMail, EndingWhileTheServerStallsTakesSecondsAndTheAlertsGoAtTheNextStart)
{
    QTemporaryDir dir;
    // The unsent file lives in the fixture's directory, apart from dir, which the second server
    // reuses.
    const QString unsent = m_dir.filePath(QString::fromLatin1(unsentmail::FileName));
    {
        SmtpServer server("stall", dir);
        auto mailer = std::make_unique<AlertMailer>();
        mailer->setSettings(settingsFor(server, MailSettings::Security::StartTls));
        // This is where the mailer keeps the alerts it could not send.
        mailer->setUnsentPath(unsent);
        for (int i = 1; i <= 3; ++i)
            mailer->post({quint64(i),
                          QStringLiteral("大厅-%1").arg(i),
                          {},
                          "离线",
                          QDateTime::currentDateTime(),
                          QStringLiteral("<b>%1</b>").arg(i),
                          false});
        // Waits for the server's stalled marker, so the mailer is surely mid-transfer when it is
        // destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalled(); }, 60000));
        QElapsedTimer ending;
        ending.start();
        // Destroying the mailer mid-transfer must finish within ten seconds and leave all three
        // alerts in the unsent file.
        mailer.reset();
        // The transfer's own time-out is minutes.
        EXPECT_LT(ending.elapsed(), 10000);
    }

    QFileInfo kept(unsent);
    ASSERT_TRUE(kept.exists());
    // The file holds alert text, so group and others must have neither read nor write permission.
    EXPECT_EQ(kept.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QString error;
    // The kept file parses back to three alerts in posting order; the third keeps its name and its
    // markup detail unchanged.
    const auto read = unsentmail::read(unsent, &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(read->at(2).terminal, QStringLiteral("大厅-3"));
    EXPECT_EQ(read->at(2).detail, QStringLiteral("<b>3</b>"));

    // The next start sends them, and the file goes.
    SmtpServer server("starttls", dir);
    AlertMailer mailer;
    // The spy is connected before the settings and path are given, so a delivery they start is not
    // missed.
    QSignalSpy delivered(&mailer, &AlertMailer::delivered);
    mailer.setSettings(settingsFor(server, MailSettings::Security::StartTls));
    mailer.setUnsentPath(unsent);
    ASSERT_TRUE(delivered.wait(60000));
    ASSERT_EQ(server.messages().size(), 1);
    const QString body = decodedBody(server.messages().first());
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(body.contains(QStringLiteral("大厅-%1").arg(i))) << body.toStdString();
    // After delivery the unsent file is removed.
    EXPECT_FALSE(QFile::exists(unsent));
}

TEST(UnsentMailFile, AFileThatIsNotOneIsSetAsideAndNothingIsSent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(unsentmail::FileName));
    // The three cases are text that is not JSON, a version the reader rejects, and alerts given as
    // an object instead of an array.
    const QByteArray cases[] = {
        "not json",
        R"({"version": 9, "alerts": []})",
        R"({"version": 1, "alerts": {}})",
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        // The same path is used each round; each bad file must be moved off it for the existence
        // check below to hold.
        writeFile(path, content, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        EXPECT_FALSE(unsentmail::read(path, &error));
        EXPECT_FALSE(error.isEmpty());

        MailSettings s;
        s.server = "127.0.0.1";
        s.port = 9; // nothing is sent
        s.sender = "q@example.test";
        s.recipients = {"a@example.test"};
        AlertMailer mailer;
        mailer.setSettings(s);
        // Giving the path makes the mailer read the file; a bad file yields no kept alerts and no
        // longer exists at that path.
        mailer.setUnsentPath(path);
        EXPECT_EQ(mailer.unsentCount(), 0);
        EXPECT_FALSE(QFile::exists(path));
    }
    // Each kept as it was, none overwritten.
    QStringList aside;
    // Set-aside files carry ".bad" in their names. Three files whose contents match the three
    // cases show that none was overwritten.
    for (const QString& name : QDir(dir.path()).entryList({"*.bad*"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        aside.append(QString::fromUtf8(file.readAll()));
    }
    // Both lists are sorted, since the directory listing order need not match the case order.
    aside.sort();
    QStringList expected;
    for (const QByteArray& content : cases)
        expected.append(QString::fromUtf8(content));
    expected.sort();
    EXPECT_EQ(aside, expected);
}

TEST(MailSettings, ReadsWhatItWritesAndFillsInDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quorvel.ini");
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("Mail/Server", "smtp.example.test");
        ini.setValue("Mail/Security", "TLS");
        ini.setValue("Mail/To", "a@example.test");
        ini.setValue("Mail/From", "q@example.test");
        // A negative batch length, which read replaces with the default.
        ini.setValue("Mail/BatchSeconds", "-3");
    }
    QSettings ini(path, QSettings::IniFormat);
    MailSettings s = MailSettings::read(ini);
    EXPECT_TRUE(s.isSet());
    EXPECT_EQ(s.security, MailSettings::Security::Tls);
    // No port was written, so with Security set to TLS, read gives 465.
    EXPECT_EQ(s.port, 465);
    EXPECT_EQ(s.recipients, QStringList{"a@example.test"});
    EXPECT_EQ(s.batchSeconds, MailSettings::DefaultBatchSeconds);

    s.recipients = {"a@example.test", "b@example.test"};
    s.port = 2525;
    s.write(ini);
    // Flushed to disk so the second QSettings reads the written values.
    ini.sync();
    QSettings again(path, QSettings::IniFormat);
    const MailSettings back = MailSettings::read(again);
    EXPECT_EQ(back.recipients, s.recipients);
    EXPECT_EQ(back.port, 2525);
    EXPECT_EQ(back.server, s.server);

    // A default MailSettings is not set, while the INI above with a server, To and From is.
    EXPECT_FALSE(MailSettings{}.isSet());
}

} // namespace

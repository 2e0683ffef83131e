// The alert settings dialog against a real mail server (aiosmtpd) whose
// certificate comes from a certificate authority of the site's own.
#include "client/mailsettingsfile.h"
#include "console/terminals/alertcenter.h"
#include "console/terminals/talertsetform.h"
#include "core/profilefile.h"
#include "tests/agentapp/waituntil.h"
#include "tests/mail/smtpserver.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

// Pumps events in 20 ms slices until the dialog's result no longer starts with the in-progress
// text "正在发送", for up to 60 s. The text is returned either way, so a timeout surfaces in the
// caller's checks as that text.
QString waitForTestResult(const TAlertSetForm& dialog)
{
    waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return !dialog.testResult().startsWith(QStringLiteral("正在发送"));
        },
        60000);
    return dialog.testResult();
}

TEST(AlertSettingsDialog, TheCaFileIsShownUsedForTheTestMessageAndKeptOnOk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With privateCa true, the server's certificate is signed by a CA the test makes, so it
    // verifies only when that CA file is trusted.
    SmtpServer server(QStringLiteral("starttls"), dir, true);
    ASSERT_GT(server.port(), 0);
    const QString password = dir.filePath(QStringLiteral("mail-password"));
    {
        QFile file(password);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(SmtpServer::Secret) + '\n');
        file.close();
        // Owner-only permissions, since a password file others can read is refused.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString iniPath = dir.filePath(QStringLiteral("quorvel.ini"));
    MailSettings saved;
    saved.server = QStringLiteral("127.0.0.1");
    saved.port = server.port();
    saved.user = QString::fromLatin1(SmtpServer::Account);
    saved.passwordFile = password;
    saved.sender = QStringLiteral("signage@example.test");
    saved.recipients = {QStringLiteral("ops@example.test")};
    saved.caFile = server.certificate();
    {
        // The settings go through ProfileFile and writeMailSettings, so AlertCenter loads them
        // from iniPath.
        ProfileFile ini(iniPath);
        writeMailSettings(ini, saved);
        QString error;
        ASSERT_TRUE(ini.save(&error)) << error.toStdString();
    }

    AlertCenter center(iniPath);
    TAlertSetForm dialog(center);
    auto* caFile = dialog.findChild<QLineEdit*>(QStringLiteral("EditCaFile"));
    ASSERT_NE(caFile, nullptr);
    // The dialog's field shows the CA file from the settings it loaded.
    EXPECT_EQ(caFile->text(), server.certificate()) << "as the settings file has it";

    // The system's authorities alone do not know the site's.
    caFile->clear();
    // With the field empty, the test send has only the system's authorities and must be refused.
    dialog.ButtonTestClick();
    const QString refused = waitForTestResult(dialog);
    // The refusal names the missing issuer certificate, as the TLS verification reports it.
    EXPECT_TRUE(refused.contains(QStringLiteral("issuer certificate"))) << refused.toStdString();
    EXPECT_TRUE(server.messages().isEmpty());

    // With the CA file back, the same send must succeed and reach the spool.
    caFile->setText(server.certificate());
    dialog.ButtonTestClick();
    const QString sent = waitForTestResult(dialog);
    EXPECT_EQ(sent, QStringLiteral("测试邮件已发出"));
    EXPECT_EQ(server.messages().size(), 1);

    // Accepting saves the CA path both to the INI file and to the running mailer's settings.
    dialog.accept();
    EXPECT_EQ(readMailSettings(ProfileFile(iniPath)).caFile, server.certificate());
    EXPECT_EQ(center.mailer().settings().caFile, server.certificate());
}

TEST(AlertSettingsDialog, ALongTestResultWrapsAndTheDialogGrowsToShowIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AlertCenter center(dir.filePath(QStringLiteral("quorvel.ini")));
    TAlertSetForm dialog(center);
    dialog.show();
    QApplication::processEvents();
    const QString reason =
        QStringLiteral("SSL certificate problem: unable to get local issuer certificate "
                       "(the server 127.0.0.1 said: 454 4.7.0 TLS not available due to a "
                       "temporary reason, try again later or ask the postmaster)");
    // Emitting the mailer's testFinished directly drives the dialog's result label without any
    // server.
    emit center.mailer().testFinished(false, reason);
    QApplication::processEvents();
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("LabelTest"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().endsWith(reason));
    // The layout and the window follow as their events come.
    auto labelBottom = [&] { return label->mapTo(&dialog, QPoint(0, label->height())).y(); };
    // Layout and resize arrive as events, so the test waits up to 5 s for the label's bottom to
    // fit inside the dialog.
    waitUntil([&] { return labelBottom() <= dialog.height(); }, 5000);
    // The label is at least as tall as its wrapped text needs at its width, so no line is cut off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
        << "every line of it is shown";
    EXPECT_LE(labelBottom(), dialog.height());
}

} // namespace
} // namespace quorvel::test

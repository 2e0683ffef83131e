/*
 * Dialog for the alert rules and the alert mail settings of an AlertCenter. Both are read from the
 * center's settings file when the dialog opens. Sending a test mail pushes the dialog's mail
 * settings into the center's mailer, and testFinished reports the outcome beside the button.
 * accept writes rules and mail settings to the file and then has the center reload them. reject
 * reloads as well, so the settings a test pushed into the mailer do not outlive the dialog.
 */
#include "console/terminals/talertsetform.h"

#include "client/mailsettingsfile.h"
#include "console/common/plaintext.h"
#include "console/common/prompts.h"
#include "console/terminals/alertcenter.h"
#include "core/profilefile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

namespace quorvel
{
namespace
{

// A spin box with a fixed range and unit suffix; the object name lets the widget be found by name.
QSpinBox* spinBox(QWidget* parent, const char* name, int lowest, int highest, const QString& suffix)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(lowest, highest);
    box->setSuffix(suffix);
    return box;
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

TAlertSetForm::TAlertSetForm(AlertCenter& center, QWidget* parent)
    : QDialog(parent), m_center(center)
{
    setObjectName(QStringLiteral("AlertSetForm"));
    setWindowTitle(tr("告警设置"));

    auto* rulesBox = new QGroupBox(tr("告警规则"), this);
    auto* grid = new QGridLayout(rulesBox);
    // Every rule checkbox is parented to the rules group box.
    auto check = [&](const char* name, const QString& text) {
        auto* box = new QCheckBox(text, rulesBox);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    CheckOffline = check("CheckOffline", tr("终端离线超过"));
    // 7 × 24 × 60 = 10080 minutes, one week at most.
    SpinOffline = spinBox(rulesBox, "SpinOffline", 0, 7 * 24 * 60, tr(" 分钟"));
    CheckRestarts = check("CheckRestarts", tr("一小时内播放程序重启超过"));
    SpinRestarts = spinBox(rulesBox, "SpinRestarts", 0, 10000, tr(" 次"));
    CheckLowDisk = check("CheckLowDisk", tr("磁盘剩余空间低于"));
    SpinLowDisk = spinBox(rulesBox, "SpinLowDisk", 0, 100, tr(" %"));
    CheckSkipped = check("CheckSkipped", tr("有节目被跳过"));
    CheckClock = check("CheckClock", tr("终端时钟与控制台相差超过"));
    // From 1 second up to 86400, one day.
    SpinClock = spinBox(rulesBox, "SpinClock", 1, 86400, tr(" 秒"));
    CheckFetchFailed = check("CheckFetchFailed", tr("从内容库下载文件失败"));
    grid->addWidget(CheckOffline, 0, 0);
    grid->addWidget(SpinOffline, 0, 1);
    grid->addWidget(CheckRestarts, 1, 0);
    grid->addWidget(SpinRestarts, 1, 1);
    grid->addWidget(CheckLowDisk, 2, 0);
    grid->addWidget(SpinLowDisk, 2, 1);
    grid->addWidget(CheckSkipped, 3, 0);
    grid->addWidget(CheckClock, 4, 0);
    grid->addWidget(SpinClock, 4, 1);
    grid->addWidget(CheckFetchFailed, 5, 0);
    // Each numbered rule's spin box is usable only while its checkbox is ticked; the skipped and
    // fetch-failed rules have no figure.
    for (auto [box, spin] :
         {std::pair{CheckOffline, SpinOffline}, std::pair{CheckRestarts, SpinRestarts},
          std::pair{CheckLowDisk, SpinLowDisk}, std::pair{CheckClock, SpinClock}})
        connect(box, &QCheckBox::toggled, spin, &QWidget::setEnabled);

    auto* mailBox = new QGroupBox(tr("告警邮件"), this);
    auto* form = new QFormLayout(mailBox);
    EditServer = lineEdit(mailBox, "EditServer");
    SpinPort = spinBox(mailBox, "SpinPort", 1, 65535, {});
    ComboSecurity = new QComboBox(mailBox);
    ComboSecurity->setObjectName(QStringLiteral("ComboSecurity"));
    // The item order matters: index 0 means StartTls and index 1 means Tls in both mailSettings
    // and setMailSettings.
    ComboSecurity->addItem(tr("STARTTLS（通常为端口 587）"));
    ComboSecurity->addItem(tr("TLS（通常为端口 465）"));
    EditUser = lineEdit(mailBox, "EditUser");
    EditPasswordFile = lineEdit(mailBox, "EditPasswordFile");
    EditPasswordFile->setToolTip(
        tr("保存邮箱密码的文件，只有本用户可读（chmod 600）；密码本身不写入设置文件"));
    auto* browse = new QPushButton(tr("浏览…"), mailBox);
    browse->setObjectName(QStringLiteral("ButtonBrowse"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(EditPasswordFile);
    passwordRow->addWidget(browse);
    EditCaFile = lineEdit(mailBox, "EditCaFile");
    EditCaFile->setPlaceholderText(tr("留空则只信任系统的证书"));
    EditCaFile->setToolTip(tr("邮件服务器的证书由本单位自己的证书机构签发时，"
                              "在这里指定该机构的 CA 证书（PEM 格式）"));
    auto* browseCa = new QPushButton(tr("浏览…"), mailBox);
    browseCa->setObjectName(QStringLiteral("ButtonBrowseCa"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(EditCaFile);
    caRow->addWidget(browseCa);
    EditSender = lineEdit(mailBox, "EditSender");
    EditRecipients = lineEdit(mailBox, "EditRecipients");
    EditRecipients->setPlaceholderText(tr("多个地址用逗号分开"));
    // 0 to 3600 seconds for collecting alerts into one mail.
    SpinBatch = spinBox(mailBox, "SpinBatch", 0, 3600, tr(" 秒"));
    SpinBatch->setToolTip(tr("这段时间内产生的告警合在一封邮件里发出"));
    ButtonTest = new QPushButton(tr("发送测试邮件"), mailBox);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    LabelTest = new QLabel(mailBox);
    LabelTest->setObjectName(QStringLiteral("LabelTest"));
    LabelTest->setWordWrap(true);
    LabelTest->setTextFormat(Qt::PlainText); // quotes the mail server
    form->addRow(tr("SMTP 服务器："), EditServer);
    form->addRow(tr("端口："), SpinPort);
    form->addRow(tr("加密方式："), ComboSecurity);
    form->addRow(tr("账号："), EditUser);
    form->addRow(tr("密码文件："), passwordRow);
    form->addRow(tr("CA 证书："), caRow);
    form->addRow(tr("发件人："), EditSender);
    form->addRow(tr("收件人："), EditRecipients);
    form->addRow(tr("合并发送时间："), SpinBatch);
    form->addRow(ButtonTest, LabelTest);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ButtonOk"));
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rulesBox);
    layout->addWidget(mailBox);
    layout->addWidget(buttons);
    // Room for file names and for the test's answer beside its button.
    resize(560, sizeHint().height());

    // These are the overridden accept and reject, so OK saves and Cancel restores.
    connect(buttons, &QDialogButtonBox::accepted, this, &TAlertSetForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TAlertSetForm::reject);
    connect(ButtonTest, &QPushButton::clicked, this, &TAlertSetForm::ButtonTestClick);
    // A cancelled file dialog returns an empty path, which leaves the field as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, tr("选择密码文件"), EditPasswordFile->text());
        if (!path.isEmpty())
            EditPasswordFile->setText(path);
    });
    connect(browseCa, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("选择 CA 证书"), EditCaFile->text(), tr("证书 (*.crt *.pem);;所有文件 (*)"));
        if (!path.isEmpty())
            EditCaFile->setText(path);
    });
    // The connection is tied to this dialog, so it ends when the dialog is destroyed. The handler
    // re-enables the test button, which ButtonTestClick disables.
    connect(&m_center.mailer(), &AlertMailer::testFinished, this,
            [this](bool ok, const QString& reason) {
                ButtonTest->setEnabled(true);
                showTestResult(ok ? tr("测试邮件已发出") : tr("测试邮件未能发出：%1").arg(reason));
            });

    // Read from the file rather than from the running center, so the dialog opens with the saved
    // values.
    const ProfileFile ini(m_center.settingsPath());
    setRules(AlertRules::read(ini));
    setMailSettings(readMailSettings(ini));
}

AlertRules TAlertSetForm::rules() const
{
    AlertRules rules;
    // Each figure is read whether or not its rule is ticked, so a disabled rule still keeps its
    // number.
    rules.offline = CheckOffline->isChecked();
    rules.offlineMinutes = SpinOffline->value();
    rules.restarts = CheckRestarts->isChecked();
    rules.maxRestarts = SpinRestarts->value();
    rules.lowDisk = CheckLowDisk->isChecked();
    rules.minFreePercent = SpinLowDisk->value();
    rules.skipped = CheckSkipped->isChecked();
    rules.clock = CheckClock->isChecked();
    rules.fetchFailed = CheckFetchFailed->isChecked();
    rules.maxClockSeconds = SpinClock->value();
    return rules;
}

void TAlertSetForm::setRules(const AlertRules& rules)
{
    CheckOffline->setChecked(rules.offline);
    SpinOffline->setValue(rules.offlineMinutes);
    // Set directly because toggled fires only on a change: a box that is already unticked would
    // leave its spin box enabled.
    SpinOffline->setEnabled(rules.offline);
    CheckRestarts->setChecked(rules.restarts);
    SpinRestarts->setValue(rules.maxRestarts);
    SpinRestarts->setEnabled(rules.restarts);
    CheckLowDisk->setChecked(rules.lowDisk);
    SpinLowDisk->setValue(rules.minFreePercent);
    SpinLowDisk->setEnabled(rules.lowDisk);
    CheckSkipped->setChecked(rules.skipped);
    CheckClock->setChecked(rules.clock);
    CheckFetchFailed->setChecked(rules.fetchFailed);
    SpinClock->setValue(rules.maxClockSeconds);
    SpinClock->setEnabled(rules.clock);
}

MailSettings TAlertSetForm::mailSettings() const
{
    MailSettings mail;
    mail.server = EditServer->text().trimmed();
    mail.port = SpinPort->value();
    // Any index other than 1 counts as StartTls.
    mail.security = ComboSecurity->currentIndex() == 1 ? MailSettings::Security::Tls
                                                       : MailSettings::Security::StartTls;
    mail.user = EditUser->text().trimmed();
    mail.passwordFile = EditPasswordFile->text().trimmed();
    mail.caFile = EditCaFile->text().trimmed();
    mail.sender = EditSender->text().trimmed();
    // Example: "a@x, ,b@y," gives ["a@x", "b@y"]. SkipEmptyParts drops only empty parts, so the
    // part " " is removed by the trimmed test.
    for (const QString& recipient : EditRecipients->text().split(u',', Qt::SkipEmptyParts))
        if (!recipient.trimmed().isEmpty())
            mail.recipients.append(recipient.trimmed());
    mail.batchSeconds = SpinBatch->value();
    return mail;
}

void TAlertSetForm::setMailSettings(const MailSettings& mail)
{
    EditServer->setText(mail.server);
    SpinPort->setValue(mail.port);
    switch (mail.security) {
    case MailSettings::Security::StartTls:
        ComboSecurity->setCurrentIndex(0);
        break;
    case MailSettings::Security::Tls:
        ComboSecurity->setCurrentIndex(1);
        break;
    }
    EditUser->setText(mail.user);
    EditPasswordFile->setText(mail.passwordFile);
    EditCaFile->setText(mail.caFile);
    EditSender->setText(mail.sender);
    // Joined with ", " so the split in mailSettings reads the same list back.
    EditRecipients->setText(mail.recipients.join(QStringLiteral(", ")));
    SpinBatch->setValue(mail.batchSeconds);
}

void TAlertSetForm::ButtonTestClick()
{
    const MailSettings mail = mailSettings();
    // When isSet refuses the settings, nothing is sent and the mailer keeps its settings.
    if (!mail.isSet()) {
        showTestResult(tr("请先填写 SMTP 服务器、发件人和收件人"));
        return;
    }
    // The test goes with the dialog's settings; Cancel puts the saved
    // ones back.
    m_center.mailer().setSettings(mail);
    // Kept disabled until testFinished arrives, so only one test runs at a time.
    ButtonTest->setEnabled(false);
    showTestResult(tr("正在发送…"));
    m_center.mailer().sendTest();
}

void TAlertSetForm::showTestResult(const QString& text)
{
    LabelTest->setText(text);
    // A long answer (a path, a server's words without blanks) may not wrap
    // where it should: the tooltip holds it whole.
    LabelTest->setToolTip(plaintext::toolTip(text));
    // The form gives the label one line's height whatever it holds: it asks
    // for the lines the text takes at its width, and the dialog grows to
    // give them.
    LabelTest->setMinimumHeight(0);
    if (layout())
        layout()->activate();
    LabelTest->setMinimumHeight(LabelTest->heightForWidth(LabelTest->width()));
    if (layout())
        layout()->activate();
}

QString TAlertSetForm::testResult() const
{
    return LabelTest->text();
}

void TAlertSetForm::accept()
{
    const MailSettings mail = mailSettings();
    // Problems with the password file or the CA file only warn; the settings are saved either way.
    if (!mail.passwordFile.isEmpty()) {
        const MailSettings::Password password = mail.readPassword();
        if (!password.error.isEmpty())
            prompts::warning(this, windowTitle(),
                             tr("密码文件 %1 不能使用：%2\n设置仍会保存，请改好密码文件。")
                                 .arg(mail.passwordFile, password.error));
    }
    if (!mail.caFile.isEmpty()) {
        const QFileInfo ca(mail.caFile);
        if (!ca.isFile() || !ca.isReadable())
            prompts::warning(
                this, windowTitle(),
                tr("无法读取 CA 证书 %1\n设置仍会保存，请改好 CA 证书的文件名。").arg(mail.caFile));
    }
    // Rules and mail settings are both written into the file at the center's settings path, then
    // saved together.
    ProfileFile ini(m_center.settingsPath());
    rules().write(ini);
    writeMailSettings(ini, mail);
    QString error;
    // When saving fails, the dialog stays open and the center is not reloaded, so the user can try
    // again or cancel.
    if (!ini.save(&error)) {
        prompts::error(this, windowTitle(),
                       tr("设置无法保存到 %1：%2").arg(m_center.settingsPath(), error));
        return;
    }
    // Reloading makes the center use the saved settings, including the mail settings a test may
    // have replaced.
    m_center.reloadSettings();
    QDialog::accept();
}

void TAlertSetForm::reject()
{
    // Reloading drops mail settings that a test pushed into the mailer but that were never saved.
    m_center.reloadSettings();
    QDialog::reject();
}

} // namespace quorvel

/*
 * Edits the console's broker settings. The constructor reads them with BrokerSettings::read into
 * m_read and fills one field per setting, and settings() lays the trimmed field values back over
 * m_read. CheckInput checks that result in a fixed order and returns the first problem it finds.
 * On OK, done runs it and then Save, so the dialog stays open until both succeed. TestConnection
 * runs the same check, then probes the broker on a worker thread while a local event loop keeps
 * the dialog painting.
 */
#include "console/terminals/tbrokerform.h"

#include "client/brokerstatuswatch.h"
#include "console/common/prompts.h"
#include "core/profilefile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace quorvel
{

// m_read is built from m_settingsPath and not from the moved-from parameter. This relies on
// m_settingsPath being declared before m_read, so it is initialised first.
TBrokerForm::TBrokerForm(QString settingsPath, QWidget* parent)
    : QDialog(parent), m_settingsPath(std::move(settingsPath)),
      m_read(BrokerSettings::read(ProfileFile(m_settingsPath), QStringLiteral("console")))
{
    setObjectName(QStringLiteral("BrokerForm"));
    setWindowTitle(tr("代理服务器"));

    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditUrl = edit("EditUrl", m_read.url);
    EditUrl->setPlaceholderText(QStringLiteral("mqtts://broker.example.com:8883"));
    CheckAllowPlain = new QCheckBox(tr("允许不加密的连接 (mqtt://)"), this);
    CheckAllowPlain->setObjectName(QStringLiteral("CheckAllowPlain"));
    CheckAllowPlain->setChecked(m_read.allowPlain);
    auto* plainWarning =
        new QLabel(tr("不加密时，账户的密码以明文经网络传输。只在可信的网络上使用。"), this);
    plainWarning->setObjectName(QStringLiteral("PlainWarning"));
    plainWarning->setWordWrap(true);
    EditUser = edit("EditUser", m_read.user);
    EditPasswordFile = edit("EditPasswordFile", m_read.passwordFile);
    EditCaFile = edit("EditCaFile", m_read.caFile);
    EditCertFile = edit("EditCertFile", m_read.certFile);
    EditKeyFile = edit("EditKeyFile", m_read.keyFile);
    SpinKeepAlive = new QSpinBox(this);
    SpinKeepAlive->setObjectName(QStringLiteral("SpinKeepAlive"));
    // The range comes from BrokerSettings. A value read from the file outside it is clamped by
    // setValue.
    SpinKeepAlive->setRange(BrokerSettings::MinKeepAliveSeconds,
                            BrokerSettings::MaxKeepAliveSeconds);
    SpinKeepAlive->setValue(m_read.keepAliveSeconds);
    SpinKeepAlive->setSuffix(tr(" 秒"));
    SpinKeepAlive->setToolTip(
        tr("控制台与代理服务器之间的心跳间隔。连接无声无息地中断（断网、断电）后，"
           "控制台最迟约在这个时间的 2 倍内发觉，经代理服务器连接的终端随即都显示未联机。"
           "终端的代理程序停止后，约在该终端 tarrow.ini 中 KeepAlive 的 1.5 倍时间内显示未联机。"));
    EditPrefix = edit("EditPrefix", m_read.prefix);

    // Each browse button is named after its field plus "Browse", for example "EditCaFileBrowse".
    // Title and filter are captured by value for the click handler.
    auto withBrowse = [this](QLineEdit* field, const QString& title, const QString& filter) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        auto* button = new QPushButton(tr("浏览..."), this);
        button->setObjectName(field->objectName() + QStringLiteral("Browse"));
        connect(button, &QPushButton::clicked, this,
                [this, field, title, filter] { browse(field, title, filter); });
        row->addWidget(button);
        return row;
    };

    auto* form = new QFormLayout;
    form->addRow(tr("地址："), EditUrl);
    auto* plain = new QVBoxLayout;
    plain->addWidget(CheckAllowPlain);
    plain->addWidget(plainWarning);
    form->addRow(QString(), plain);
    form->addRow(tr("账户："), EditUser);
    form->addRow(tr("密码文件："), withBrowse(EditPasswordFile, tr("选择密码文件"), QString()));
    form->addRow(tr("CA 证书："), withBrowse(EditCaFile, tr("选择 CA 证书"),
                                             tr("证书 (*.crt *.pem);;所有文件 (*)")));
    form->addRow(tr("客户端证书："), withBrowse(EditCertFile, tr("选择客户端证书"),
                                                tr("证书 (*.crt *.pem);;所有文件 (*)")));
    form->addRow(tr("私钥："), withBrowse(EditKeyFile, tr("选择客户端证书的私钥"),
                                          tr("私钥 (*.key *.pem);;所有文件 (*)")));
    form->addRow(tr("心跳间隔："), SpinKeepAlive);
    form->addRow(tr("主题前缀："), EditPrefix);
    auto* hint = new QLabel(tr("经代理服务器连接的终端，在终端列表中的地址写作 "
                               "mqtt:终端编号。地址留空则不使用代理服务器。"
                               "密码保存在只有本用户能读取的文件中（chmod 600），不写入设置文件。"
                               "客户端证书可选，用于要求客户端证书的代理服务器；"
                               "它的私钥文件同样只能由本用户读取。"),
                            this);
    hint->setObjectName(QStringLiteral("HintLabel"));
    hint->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    ButtonTest = buttons->addButton(tr("测试连接"), QDialogButtonBox::ActionRole);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    connect(ButtonTest, &QPushButton::clicked, this, [this] { TestConnection(); });
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    // OK reaches done(Accepted) through accept, where the override checks and saves before
    // closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());
}

void TBrokerForm::browse(QLineEdit* edit, const QString& title, const QString& filter)
{
    // The dialog opens at the path already entered. Cancelling it leaves the field unchanged.
    const QString chosen = QFileDialog::getOpenFileName(this, title, edit->text(), filter);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

BrokerSettings TBrokerForm::settings() const
{
    // Starting from m_read keeps every setting the dialog has no field for.
    BrokerSettings s = m_read;
    s.url = EditUrl->text().trimmed();
    s.allowPlain = CheckAllowPlain->isChecked();
    s.user = EditUser->text().trimmed();
    s.passwordFile = EditPasswordFile->text().trimmed();
    s.caFile = EditCaFile->text().trimmed();
    s.certFile = EditCertFile->text().trimmed();
    s.keyFile = EditKeyFile->text().trimmed();
    s.keepAliveSeconds = SpinKeepAlive->value();
    const QString prefix = EditPrefix->text().trimmed();
    // An empty prefix becomes "quorvel", so neither CheckInput nor Save ever sees an empty prefix.
    s.prefix = prefix.isEmpty() ? QStringLiteral("quorvel") : prefix;
    return s;
}

QString TBrokerForm::CheckInput() const
{
    const BrokerSettings s = settings();
    // With configured() false there is no broker, and every other field is accepted as it stands.
    if (!s.configured())
        return {}; // no broker: nothing to check
    QString error;
    if (!s.endpoint(&error)) {
        // Refused only for want of the box: say which box.
        BrokerSettings plain = s;
        plain.allowPlain = true;
        QString ignored;
        if (plain.endpoint(&ignored))
            return tr("地址 %1 不加密，只有勾选“%2”时才能使用").arg(s.url, CheckAllowPlain->text());
        return error;
    }
    // "+" and "#" are MQTT topic wildcards, so a prefix holding them cannot form literal topics.
    if (s.prefix.contains(u'+') || s.prefix.contains(u'#'))
        return tr("主题前缀不能含有“+”或“#”");
    if (!s.user.isEmpty() && s.passwordFile.isEmpty())
        return tr("请指定账户 %1 的密码文件").arg(s.user);
    if (!s.passwordFile.isEmpty()) {
        // The password is read only to prove that the file passes readPassword's checks. Its bytes
        // are zeroed straight away and never kept.
        std::optional<QByteArray> password = BrokerSettings::readPassword(s.passwordFile, &error);
        if (!password)
            return error;
        password->fill('\0');
    }
    auto readable = [](const QString& path) {
        const QFileInfo file(path);
        return file.isFile() && file.isReadable();
    };
    if (!s.caFile.isEmpty() && !readable(s.caFile))
        return tr("无法读取 CA 证书 %1").arg(s.caFile);
    // Exactly one of the two is refused; both or neither pass.
    if (s.certFile.isEmpty() != s.keyFile.isEmpty())
        return tr("客户端证书和私钥必须同时指定");
    if (!s.certFile.isEmpty() && !readable(s.certFile))
        return tr("无法读取客户端证书 %1").arg(s.certFile);
    if (!s.keyFile.isEmpty() && !BrokerSettings::checkKeyFile(s.keyFile, &error))
        return error;
    return {};
}

QString TBrokerForm::TestConnection()
{
    // Empty settings pass CheckInput but give nothing to connect to, hence the extra message for
    // the test only.
    QString error = CheckInput();
    if (error.isEmpty() && !settings().configured())
        error = tr("请填写代理服务器的地址");
    if (error.isEmpty()) {
        // On a thread of its own: the dialog keeps drawing while a far
        // broker is tried.
        ButtonTest->setEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const BrokerSettings s = settings();
        // s and timeout are copied into the lambda, so the thread reads no dialog member. error is
        // captured by reference; the thread writes it, and it is read only after wait.
        const int timeout = m_testTimeoutMs;
        QEventLoop loop;
        QThread* thread =
            QThread::create([&error, s, timeout] { error = BrokerStatusWatch::probe(s, timeout); });
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        // ExcludeUserInputEvents lets the dialog repaint while holding back clicks and keys, so it
        // cannot be closed and a second test cannot start during the probe.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // wait makes sure the thread has fully stopped after finished before it is deleted.
        thread->wait();
        delete thread;
        QGuiApplication::restoreOverrideCursor();
        ButtonTest->setEnabled(true);
    }
    if (error.isEmpty())
        prompts::information(this, windowTitle(), tr("已连接代理服务器 %1。").arg(settings().url));
    else
        prompts::warning(this, windowTitle(), tr("连接代理服务器失败：%1").arg(error));
    return error;
}

bool TBrokerForm::Save()
{
    const BrokerSettings s = settings();
    ProfileFile ini(m_settingsPath);
    // The URL is written even when empty; an empty URL is how "no broker" is saved.
    ini.writeString(u"Broker", u"Url", s.url);
    // Off is the default: a file that never had the key does not gain it.
    if (s.allowPlain)
        ini.writeInteger(u"Broker", u"AllowPlain", 1);
    else
        ini.deleteKey(u"Broker", u"AllowPlain");
    ini.writeString(u"Broker", u"User", s.user);
    ini.writeString(u"Broker", u"PasswordFile", s.passwordFile);
    ini.writeString(u"Broker", u"CaFile", s.caFile);
    ini.writeString(u"Broker", u"CertFile", s.certFile);
    ini.writeString(u"Broker", u"KeyFile", s.keyFile);
    ini.writeInteger(u"Broker", u"KeepAlive", s.keepAliveSeconds);
    ini.writeString(u"Broker", u"Prefix", s.prefix);
    QString error;
    // Returning false makes done keep the dialog open after the error is shown.
    if (ini.save(&error))
        return true;
    prompts::error(this, windowTitle(), tr("无法写入 %1：%2").arg(m_settingsPath, error));
    return false;
}

void TBrokerForm::done(int result)
{
    // A rejected dialog skips the checks, so Cancel or Escape always closes without writing
    // anything.
    if (result != QDialog::Rejected) {
        const QString error = CheckInput();
        if (!error.isEmpty()) {
            prompts::warning(this, windowTitle(), error);
            return;
        }
        if (!Save())
            return;
    }
    QDialog::done(result);
}

} // namespace quorvel

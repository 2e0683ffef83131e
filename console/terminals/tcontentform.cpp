/*
 * Edits the content-store section of a settings file. The store is either a folder or an HTTP PUT
 * address, the latter with a CA file and an account file. The constructor fills the widgets from
 * ContentStoreSettings::read, and updateEnabled keeps each entry enabled only when the store is on
 * and its kind is chosen. settings() collects the widgets back into a ContentStoreSettings. The
 * overridden done() runs CheckInput and then Save for any result other than Rejected, and leaves
 * the dialog open when either fails.
 */
#include "console/terminals/tcontentform.h"

#include "client/storepublisher.h"
#include "console/common/prompts.h"
#include "core/profilefile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel
{

TContentForm::TContentForm(QString settingsPath, QWidget* parent)
    : QDialog(parent), m_settingsPath(std::move(settingsPath))
{
    setObjectName(QStringLiteral("ContentForm"));
    setWindowTitle(tr("内容库"));
    // Reads once at construction. Later changes to the file are not picked up while the dialog is
    // open.
    const ContentStoreSettings read = ContentStoreSettings::read(ProfileFile(m_settingsPath));

    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    CheckEnabled = new QCheckBox(tr("上传模板时经内容库分发媒体文件"), this);
    CheckEnabled->setObjectName(QStringLiteral("CheckEnabled"));
    CheckEnabled->setChecked(read.enabled);
    RadioFolder = new QRadioButton(tr("文件夹："), this);
    RadioFolder->setObjectName(QStringLiteral("RadioFolder"));
    RadioPut = new QRadioButton(tr("上传地址 (PUT)："), this);
    RadioPut->setObjectName(QStringLiteral("RadioPut"));
    EditFolder = edit("EditFolder", read.folder);
    EditFolder->setPlaceholderText(QStringLiteral("/var/lib/quorvel/store"));
    EditPutUrl = edit("EditPutUrl", read.putUrl);
    EditPutUrl->setPlaceholderText(QStringLiteral("https://store.example:8443/store/"));
    (read.putUrl.isEmpty() || !read.folder.isEmpty() ? RadioFolder : RadioPut)->setChecked(true);
    EditCaFile = edit("EditCaFile", read.caFile);
    EditAccountFile = edit("EditAccountFile", read.accountFile);

    // The browse button's object name is the field's name plus "Browse", for example
    // "EditFolderBrowse". A chosen path replaces the field text, while Cancel (an empty result)
    // leaves the text alone.
    auto withBrowse = [this](QLineEdit* field, bool folder) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        auto* button = new QPushButton(tr("浏览..."), this);
        button->setObjectName(field->objectName() + QStringLiteral("Browse"));
        connect(button, &QPushButton::clicked, this, [this, field, folder] {
            const QString chosen =
                folder
                    ? QFileDialog::getExistingDirectory(this, tr("选择内容库文件夹"), field->text())
                    : QFileDialog::getOpenFileName(this, tr("选择文件"), field->text());
            if (!chosen.isEmpty())
                field->setText(chosen);
        });
        row->addWidget(button);
        return row;
    };

    auto* form = new QFormLayout;
    form->addRow(CheckEnabled);
    form->addRow(RadioFolder, withBrowse(EditFolder, true));
    form->addRow(RadioPut, EditPutUrl);
    form->addRow(tr("CA 证书："), withBrowse(EditCaFile, false));
    form->addRow(tr("账户文件："), withBrowse(EditAccountFile, false));
    auto* hint = new QLabel(
        tr("控制台把每个文件按内容（SHA-256）放入内容库一次，终端从自己的 tarrow.ini "
           "[Content] Url 下载。内容库可以是本机或挂载的文件夹，也可以是接受 HTTP PUT 的网站"
           "（只用 https；本机地址也可用 http）。账户文件的第一行是“用户名:密码”或"
           "“Bearer 令牌”，只能由本用户读取（chmod 600）。终端下载失败的文件仍由控制台直接发送。"),
        this);
    hint->setObjectName(QStringLiteral("HintLabel"));
    hint->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    // The casts give the initializer list one common element type. All three buttons share one
    // handler because every enabled state depends on all three.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(CheckEnabled), static_cast<QAbstractButton*>(RadioFolder),
          static_cast<QAbstractButton*>(RadioPut)})
        connect(button, &QAbstractButton::toggled, this, &TContentForm::updateEnabled);
    updateEnabled();
    // The width is fixed at 560 while the height follows the layout, which leaves room for the
    // wrapped hint text.
    resize(560, sizeHint().height());
}

void TContentForm::updateEnabled()
{
    const bool on = CheckEnabled->isChecked();
    RadioFolder->setEnabled(on);
    RadioPut->setEnabled(on);
    // The CA and account files matter only to the PUT kind, so they follow RadioPut just like the
    // URL field.
    EditFolder->setEnabled(on && RadioFolder->isChecked());
    EditPutUrl->setEnabled(on && RadioPut->isChecked());
    EditCaFile->setEnabled(on && RadioPut->isChecked());
    EditAccountFile->setEnabled(on && RadioPut->isChecked());
}

// The trimmed texts are returned even when the store is off, so switching it off keeps the entries
// in the saved file.
ContentStoreSettings TContentForm::settings() const
{
    ContentStoreSettings s;
    s.enabled = CheckEnabled->isChecked();
    // Only the chosen kind is kept: the store is one or the other.
    if (RadioFolder->isChecked())
        s.folder = EditFolder->text().trimmed();
    else
        s.putUrl = EditPutUrl->text().trimmed();
    // The CA and account paths are kept whichever kind is chosen; only folder and URL exclude each
    // other.
    s.caFile = EditCaFile->text().trimmed();
    s.accountFile = EditAccountFile->text().trimmed();
    return s;
}

QString TContentForm::CheckInput() const
{
    const ContentStoreSettings s = settings();
    if (!s.enabled)
        return {};
    // Only a store that is switched on gets checked, so a store switched off can be saved with
    // incomplete entries.
    return StorePublisher::checkSettings(s);
}

bool TContentForm::Save()
{
    // Loads the existing file before writing, so write changes only its own section and save keeps
    // the rest.
    ProfileFile ini(m_settingsPath);
    settings().write(ini);
    QString error;
    if (ini.save(&error))
        return true;
    prompts::error(this, windowTitle(), tr("无法写入 %1：%2").arg(m_settingsPath, error));
    return false;
}

void TContentForm::done(int result)
{
    // Covers OK and any non-reject result. Returning before QDialog::done keeps the dialog open
    // after a warning or a failed save.
    if (result != QDialog::Rejected) {
        if (const QString error = CheckInput(); !error.isEmpty()) {
            prompts::warning(this, windowTitle(), error);
            return;
        }
        if (!Save())
            return;
    }
    QDialog::done(result);
}

} // namespace quorvel

/*
 * A dialog where the operator types a notice or loads one from a text file, then sends it with
 * Accept or leaves with Reject. Loading goes through a replaceable picker, decodes the file's
 * bytes and replaces the memo's text. Each memo change turns Send on or off, so an empty notice
 * cannot be accepted. After the dialog closes, lines() splits the text and saveLines() writes it
 * as GB18030 through a QSaveFile.
 */
#include "console/terminals/tnotifyform.h"

#include "console/common/prompts.h"
#include "core/textcodec.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// A text file as the operator's editor left it: UTF-8 when it says so or
// reads as such, GB18030 otherwise.
QString decodeTextFile(const QByteArray& bytes)
{
    // A leading byte-order mark settles the question and is stripped, so it never shows up as a
    // character at the start of the memo.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Bytes are tried as UTF-8 first; any invalid sequence sets hasError and the whole file is
    // read as GB18030 instead. Pure ASCII decodes the same either way, and empty input gives an
    // empty string with no error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return fromGb18030(bytes);
}

} // namespace

TNotifyForm::TNotifyForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NotifyForm"));
    setWindowTitle(tr("播放通知"));

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setMinimumSize(420, 220);

    auto* load = new QPushButton(tr("装入文件"), this);
    load->setObjectName(QStringLiteral("Button1"));
    // None of the three buttons becomes the dialog's default, so Enter never sends or quits by
    // itself.
    load->setAutoDefault(false);
    m_send = new QPushButton(tr("发送"), this);
    m_send->setObjectName(QStringLiteral("Button2"));
    // Off until the memo holds text; Memo1Change keeps it in step after that.
    m_send->setEnabled(false);
    m_send->setAutoDefault(false);
    auto* quit = new QPushButton(tr("退出"), this);
    quit->setObjectName(QStringLiteral("Button3"));
    quit->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);

    // The default picker, which setFilePicker replaces; Cancel gives an empty path.
    m_picker = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("装入文件"), QString(),
                                            tr("文本文件 (*.TXT *.txt);;所有文件 (*)"));
    };
    connect(load, &QPushButton::clicked, this, &TNotifyForm::Button1Click);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_memo, &QPlainTextEdit::textChanged, this, &TNotifyForm::Memo1Change);
}

void TNotifyForm::Memo1Change()
{
    // A lone space or newline counts as text, so Send turns on for it.
    m_send->setEnabled(!m_memo->document()->isEmpty());
}

void TNotifyForm::Button1Click()
{
    const QString path = m_picker ? m_picker(this) : QString();
    // Cancel, or having no picker, leaves the memo as it was.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::error(this, windowTitle(),
                       tr("无法打开文件“%1”：%2").arg(path, file.errorString()));
        return;
    }
    // Replaces the whole memo; textChanged fires, so Memo1Change updates Send.
    m_memo->setPlainText(decodeTextFile(file.readAll()));
}

QStringList TNotifyForm::lines() const
{
    // A trailing newline yields a last empty string: "a\nb\n" gives "a", "b", "".
    return m_memo->toPlainText().split(u'\n');
}

bool TNotifyForm::saveLines(const QString& path, QString* error) const
{
    QByteArray bytes;
    for (const QString& line : lines())
        bytes += toGb18030(line) + "\r\n";
    QSaveFile file(path);
    // QSaveFile replaces `path` only on commit, so a failed open, short write or flush leaves any
    // existing file untouched. The reason is reported only when `error` is non-null.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel

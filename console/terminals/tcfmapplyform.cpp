/*
 * A dialog that lists the terminals a template goes to, offers to overwrite media files they
 * already hold, and can run the upload itself. addTerminal fills a row and appends its IP to
 * m_addresses in the same order, so row i and address i are the same terminal. Pressing the apply
 * button either just accepts the dialog (confirm-only mode) or uploads TemplatePath to each
 * address in turn through the shared CommandClient. During the upload it moves the progress bar
 * and writes each row's result text. When the loop ends without a broken exchange, the cancel
 * button becomes a close button.
 */
#include "console/terminals/tcfmapplyform.h"

#include "console/common/prompts.h"
#include "console/terminals/progressbarprogress.h"
#include "console/terminals/termicons.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// Tree column indexes, used both to set up the header and to fill rows, so their order must match
// the header labels and the widths array.
enum Column { IdColumn, IpColumn, StatusColumn, ResultColumn };
}

TcfmApplyForm::TcfmApplyForm(const CommandClient& client, QWidget* parent)
    : QDialog(parent)
    , m_client(client)
{
    setObjectName(QStringLiteral("cfmApplyForm"));
    setWindowTitle(tr("上传模板确认"));

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("Label1"));
    m_question->setWordWrap(true);

    m_terms = new QTreeWidget(this);
    m_terms->setObjectName(QStringLiteral("lvTerms"));
    m_terms->setRootIsDecorated(false);
    m_terms->setItemsExpandable(false);
    m_terms->setSelectionMode(QAbstractItemView::NoSelection);
    m_terms->setHeaderLabels({tr("终端ID"), tr("IP地址"), tr("状态"), tr("执行结果")});
    // Indexed by Column, so the order here must follow the enum. The ID column keeps the header's
    // default alignment, and the others are centred.
    const int widths[] = {70, 140, 100, 110};
    for (int column = IdColumn; column <= ResultColumn; ++column) {
        m_terms->setColumnWidth(column, widths[column]);
        if (column != IdColumn)
            m_terms->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    }
    m_terms->setMinimumSize(440, 200);

    m_overwrite = new QCheckBox(tr("覆盖已存在的媒体文件"), this);
    m_overwrite->setObjectName(QStringLiteral("CheckBox1"));
    m_overwrite->setChecked(false);

    m_apply = new QPushButton(tr("应用"), this);
    m_apply->setObjectName(QStringLiteral("Button1"));
    m_apply->setDefault(true);
    m_cancel = new QPushButton(tr("取消"), this);
    m_cancel->setObjectName(QStringLiteral("Button2"));
    m_cancel->setAutoDefault(false);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_overwrite);
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addWidget(m_terms, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);

    connect(m_apply, &QPushButton::clicked, this, &TcfmApplyForm::Button1Click);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TcfmApplyForm::setQuestion(const QString& text)
{
    m_question->setText(text);
}

void TcfmApplyForm::addTerminal(const TermItem& item)
{
    // The row is appended at the end of the tree, so row indexes follow the order of addTerminal
    // calls.
    auto* row = new QTreeWidgetItem(m_terms);
    row->setText(IdColumn, item.ID);
    row->setText(IpColumn, item.IP);
    row->setText(StatusColumn, StatusText(item.Status));
    for (int column = IpColumn; column <= ResultColumn; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
    row->setIcon(IdColumn, TermIcons::forOnline(item.Online));
    // Kept parallel to the rows: Button1Click uses index i for both the address and the row whose
    // result it fills.
    m_addresses << item.IP;
    // One Playing terminal unchecks and disables the overwrite box for the whole upload; adding a
    // later non-playing row does not enable it again.
    if (item.Status == TermStatus::Playing) {
        m_overwrite->setChecked(false);
        m_overwrite->setEnabled(false);
    }
}

int TcfmApplyForm::terminalCount() const
{
    return m_terms->topLevelItemCount();
}

bool TcfmApplyForm::overwrite() const
{
    return m_overwrite->isChecked();
}

void TcfmApplyForm::Button1Click()
{
    // In confirm-only mode the dialog only accepts, and the caller reads overwrite() to run the
    // upload itself.
    if (m_confirmOnly) {
        accept();
        return;
    }
    m_apply->setEnabled(false);
    m_cancel->setEnabled(false);
    const int n = terminalCount();
    if (n == 0)
        return;
    // Integer slices of 100. For example, with n = 3 each share is 33; the bar is set to 0, 33 and
    // 66 before each upload and to 33, 66 and 100 after each one, so the last step reaches 100
    // exactly.
    const int share = 100 / n;
    const bool overwrite = m_overwrite->isChecked();
    for (int i = 0; i < n; ++i) {
        // The bar shows this terminal's file progress within its share.
        const int done = i * 100 / n;
        m_progress->setValue(done);
        // Adds the base `done` to each position the upload reports, so that upload's progress
        // lands inside its own terminal's slice of the bar.
        class ShareProgress : public UploadProgress {
        public:
            ShareProgress(QProgressBar* bar, int base) : m_bar(bar), m_base(base) {}
            void setProgress(int position) override { m_bar.setProgress(m_base + position); }

        private:
            ProgressBarProgress m_bar;
            int m_base;
        } progress(m_progress, done);
        QString resultText;
        const CommandResult result =
            m_client.UploadTemplate(m_addresses[i], TemplatePath, &progress, overwrite, share, &resultText);
        // Other statuses count as a finished exchange: the reply text is shown in the row, and the
        // loop goes on to the next terminal.
        if (result.status == CommandStatus::Failed || result.status == CommandStatus::FileError) {
            // The exchange broke: the rows not reached keep no result, and
            // the close box is the way out.
            prompts::error(this, windowTitle(), result.error);
            return;
        }
        m_terms->topLevelItem(i)->setText(ResultColumn, resultText);
        m_progress->setValue((i + 1) * 100 / n);
        // Uploads run on the dialog's thread, so this lets the new result text and bar value
        // repaint before the next blocking upload.
        QApplication::processEvents();
    }
    // Reached only after every row has been served, leaving the cancel button as the one way to
    // close the dialog.
    m_cancel->setText(tr("关闭"));
    m_cancel->setEnabled(true);
}

} // namespace quorvel

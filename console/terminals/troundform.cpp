/*
 * Shows a CommandRound in a modeless window that deletes itself on close: one row per terminal,
 * with its state, a progress bar and the result text. The round starts the first time the window
 * is shown. rowChanged indexes collect in a set that a single-shot timer redraws at most every
 * RefreshMs, and the round's finished signal goes to roundEnded. m_running, set and cleared here,
 * drives Cancel and Retry, and roundStarted and roundFinished are emitted in pairs around each
 * pass, retries included. Closing or destroying the form cancels the round, and export writes
 * every row as UTF-8 CSV.
 */
#include "console/terminals/troundform.h"

#include "client/playlogcsv.h"
#include "console/common/columnfit.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

enum Column { IdColumn, IpColumn, StateColumn, ProgressColumn, ResultColumn };

// Rows are shown anew at most this often, however fast results come.
constexpr int RefreshMs = 100;

// A row's state in the words the totals use: a terminal that did not answer
// is off line there and here.
QString rowStateText(const CommandRound::Row& row)
{
    if (row.state == CommandRound::State::Failed && CommandRound::offline(row.result))
        return CommandRound::resultText(row.result);
    return CommandRound::stateText(row.state);
}

} // namespace

TRoundForm::TRoundForm(const QString& title, std::unique_ptr<CommandRound> round, QWidget* parent)
    : QDialog(parent), m_round(std::move(round))
{
    setObjectName(QStringLiteral("RoundForm"));
    setWindowTitle(title);
    setModal(false);
    // Closing deletes the form, and with it the round it owns, after the destructor has cancelled
    // it.
    setAttribute(Qt::WA_DeleteOnClose);

    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("lvRound"));
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setHeaderLabels({tr("终端ID"), tr("IP地址"), tr("状态"), tr("进度"), tr("执行结果")});
    const int widths[] = {70, 120, 80, 120, 260};
    // Indexed by the Column enum, so the array must keep the enum's order.
    for (int column = IdColumn; column <= ResultColumn; ++column)
        m_rows->setColumnWidth(column, widths[column]);
    m_rows->setMinimumSize(560, 260);
    // The results are as wide as their words, with a scroll bar past the
    // window's screen rather than words cut.
    m_rows->header()->setStretchLastSection(false);

    // Items are created in the round's row order, so an item's index is the round's row index;
    // showRow and rowChanged rely on that.
    const std::vector<CommandRound::Row> rows = m_round->rows();
    for (const CommandRound::Row& row : rows) {
        auto* item = new QTreeWidgetItem(m_rows);
        item->setText(IdColumn, row.id);
        item->setText(IpColumn, row.address);
    }
    for (int i = 0; i < int(rows.size()); ++i)
        showRow(i);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("TotalLabel"));

    m_cancel = new QPushButton(tr("取消"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_retry = new QPushButton(tr("重试失败的终端"), this);
    m_retry->setObjectName(QStringLiteral("RetryButton"));
    m_export = new QPushButton(tr("导出…"), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));
    m_close = new QPushButton(tr("关闭"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    for (QPushButton* button : {m_cancel, m_retry, m_export, m_close})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_totals, 1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_export);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rows, 1);
    layout->addLayout(buttons);

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    // The first change starts the timer and later ones only add to m_changed. Fifty changes within
    // 100 ms therefore cost one redraw.
    m_refresh->setInterval(RefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &TRoundForm::refresh);
    connect(m_round.get(), &CommandRound::rowChanged, this, &TRoundForm::rowChanged);
    connect(m_round.get(), &CommandRound::finished, this, &TRoundForm::roundEnded);
    connect(m_cancel, &QPushButton::clicked, this, &TRoundForm::cancelClicked);
    connect(m_retry, &QPushButton::clicked, this, &TRoundForm::retryClicked);
    connect(m_export, &QPushButton::clicked, this, &TRoundForm::exportClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    m_totals->setText(totalsText());
    updateButtons();
}

TRoundForm::~TRoundForm()
{
    // The round's workers may still emit; nothing here hears them any more.
    disconnect(m_round.get(), nullptr, this, nullptr);
    // The round may still be running when the form goes.
    m_round->cancel();
}

void TRoundForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, for example after a hide; the flag starts the round only once.
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    emit roundStarted();
    m_round->start();
    updateButtons();
}

void TRoundForm::closeEvent(QCloseEvent* event)
{
    // Cancelling here stops the workers before WA_DeleteOnClose deletes the form.
    m_round->cancel();
    QDialog::closeEvent(event);
}

QString TRoundForm::totalsText() const
{
    return CommandRound::totalsText(m_round->totals());
}

void TRoundForm::rowChanged(int row)
{
    m_changed.insert(row);
    if (!m_refresh->isActive())
        m_refresh->start();
}

void TRoundForm::refresh()
{
    // Emptied before drawing, so changes that arrive meanwhile start a new batch.
    const QSet<int> changed = std::exchange(m_changed, {});
    for (int row : changed)
        showRow(row);
    m_totals->setText(totalsText());
    fitWindowToRows();
}

void TRoundForm::fitWindowToRows()
{
    int columns = 0;
    for (int column = IdColumn; column <= ResultColumn; ++column)
        columns += m_rows->columnWidth(column);
    // For example, columns that add up to 650 in a 540-pixel viewport leave 110 missing, and the
    // window grows by that much, capped at the screen's width.
    const int missing = columns - m_rows->viewport()->width();
    if (missing <= 0 || !isVisible())
        return;
    const QRect room = screen()->availableGeometry();
    const int width = qMin(this->width() + missing, room.width());
    // A window already as wide as the screen is never shrunk here.
    if (width <= this->width())
        return;
    resize(width, height());
    // Kept on its screen.
    if (frameGeometry().right() > room.right())
        move(qMax(room.left(), room.right() - frameGeometry().width()), y());
}

void TRoundForm::showRow(int index)
{
    QTreeWidgetItem* item = m_rows->topLevelItem(index);
    if (!item)
        return;
    const CommandRound::Row row = m_round->row(index);
    item->setText(StateColumn, rowStateText(row));
    item->setText(ResultColumn, row.text);
    fitCell(*m_rows, *item, StateColumn);
    fitCell(*m_rows, *item, ResultColumn);
    // Rows without a known total get no bar. A bar is created the first time a row has a total.
    if (row.total <= 0)
        return;
    auto* bar = qobject_cast<QProgressBar*>(m_rows->itemWidget(item, ProgressColumn));
    if (!bar) {
        bar = new QProgressBar;
        bar->setRange(0, 1000);
        m_rows->setItemWidget(item, ProgressColumn, bar);
    }
    // Per mille: 3,500,000 of 10,000,000 bytes gives 350 of 1000. Sent is clamped to the total, so
    // an overcount shows a full bar. The text reads "3.5 / 10.0 MB" in decimal megabytes.
    bar->setValue(int(qMin<qint64>(row.sent, row.total) * 1000 / row.total));
    bar->setFormat(QStringLiteral("%1 / %2 MB")
                       .arg(double(row.sent) / 1e6, 0, 'f', 1)
                       .arg(double(row.total) / 1e6, 0, 'f', 1));
}

void TRoundForm::roundEnded()
{
    // The end of an earlier pass that arrives after a retry has begun.
    if (m_round->isRunning())
        return;
    // Rows still waiting for the timer are flushed, then every row is redrawn so none shows a
    // stale state.
    m_running = false;
    refresh();
    // Every row as it ended, whatever was still waiting for the timer.
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
        showRow(i);
    m_totals->setText(totalsText());
    fitWindowToRows();
    updateButtons();
    emit roundFinished();
}

void TRoundForm::updateButtons()
{
    const bool running = m_running;
    const CommandRound::Totals totals = m_round->totals();
    m_cancel->setEnabled(running);
    // Retry is offered only when idle and at least one row failed, was off line or was cancelled.
    m_retry->setEnabled(!running && totals.failed + totals.offline + totals.cancelled > 0);
}

void TRoundForm::cancelClicked()
{
    m_round->cancel();
    // Turned off at once; updateButtons sets the buttons again when roundEnded arrives.
    m_cancel->setEnabled(false);
}

void TRoundForm::retryClicked()
{
    if (m_running)
        return;
    m_running = true;
    emit roundStarted();
    // When there is nothing to retry, the pass ends here, still with a roundFinished for the
    // roundStarted above.
    if (!m_round->retryFailed()) {
        m_running = false;
        emit roundFinished();
        return;
    }
    // The retried rows are waiting again: the totals say so at once.
    refresh();
    updateButtons();
}

bool TRoundForm::exportCsv(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    // The header's fields are in the same order as the fields written below.
    content += tr("终端ID,IP地址,状态,已发送字节,总字节,执行结果").toUtf8() + "\r\n";
    for (const CommandRound::Row& row : m_round->rows()) {
        // The byte counts are written as bare numbers; the text fields go through csvField.
        const QStringList fields{csvField(row.id),
                                 csvField(row.address),
                                 csvField(rowStateText(row)),
                                 QString::number(row.sent),
                                 QString::number(row.total),
                                 csvField(row.text)};
        content += fields.join(u',').toUtf8() + "\r\n";
    }
    if (file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TRoundForm::exportClicked()
{
    const QString path =
        m_picker ? m_picker(this)
                 : QFileDialog::getSaveFileName(this, tr("导出执行结果"), tr("执行结果.csv"),
                                                tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportCsv(path, &error))
        QMessageBox::warning(this, windowTitle(), tr("无法写入文件 %1：%2").arg(path, error));
}

} // namespace quorvel

/*
 * Builds the alert list over an AlertCenter. fill rebuilds every row from the engine's alerts each
 * time the center emits changed, and keeps the selection by the alert id stored in each row's
 * first column. The constructor runs the first fill, then widens the window to the columns as they
 * were sized. An event filter on the list's viewport answers tooltip events through cellToolTip.
 * The confirm button hands the selected ids to the center's acknowledge, and the export button
 * writes the same alerts as UTF-8 CSV through a QSaveFile.
 */
#include "console/terminals/talertsform.h"

#include "client/playlogcsv.h"
#include "console/common/plaintext.h"
#include "console/common/prompts.h"
#include "core/playrecord.h"
#include "core/uilanguage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel
{
namespace
{

// Each row keeps its alert id under this role in the terminal column. fill, alertIdAt and
// Button1Click all read it from there, so a row is matched to its alert by id and not by position.
constexpr int AlertIdRole = Qt::UserRole + 1;
// A column holding a longer text shows the rest in the cell's tooltip.
constexpr int MaxColumnWidth = 480;
constexpr int MeasuredRows = 200;

// An invalid QDateTime gives an empty string and is never passed to PlayRecord::timeText, so an
// unset time leaves a blank cell in the list and a blank CSV field.
QString timeText(const QDateTime& time)
{
    return time.isValid() ? PlayRecord::timeText(time) : QString();
}

} // namespace

// m_center is a QPointer. If the center is destroyed before the form, fill and Button1Click return
// at once and exportCsv writes only the header line.
TAlertsForm::TAlertsForm(AlertCenter& center, QWidget* parent) : QWidget(parent), m_center(&center)
{
    setObjectName(QStringLiteral("AlertsForm"));
    setWindowTitle(tr("告警"));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A few hundred rows are measured at most: a long list costs no more.
    ListView1->header()->setResizeContentsPrecision(MeasuredRows);
    // Item views get their ToolTip events on the viewport, so eventFilter watches the viewport and
    // not the tree widget itself.
    ListView1->viewport()->installEventFilter(this);
    ListView1->setHeaderLabels(
        {tr("终端"), tr("IP地址"), tr("规则"), tr("开始时间"), tr("详情"), tr("状态"), tr("邮件")});
    const int widths[] = {80, 120, 120, 140, 260, 150, 200};
    // The loop relies on the Column enum running from 0 to 6 in the same order as the seven header
    // labels and the seven widths.
    for (int column = TerminalColumn; column <= MailColumn; ++column)
        ListView1->setColumnWidth(column, widths[column]);

    Button1 = new QPushButton(tr("确认"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(tr("确认选定的告警：已恢复的告警从列表中移除，未恢复的恢复后移除"));
    Button2 = new QPushButton(tr("导出…"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    m_healthNote = new QLabel(this);
    m_healthNote->setObjectName(QStringLiteral("HealthNote"));
    m_healthNote->setWordWrap(true);
    m_healthNote->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addWidget(m_healthNote);
    layout->addLayout(buttons);
    resize(1000, 400);

    connect(Button1, &QPushButton::clicked, this, &TAlertsForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TAlertsForm::Button2Click);
    connect(&center, &AlertCenter::changed, this, &TAlertsForm::fill);
    fill();
    // Wide enough for every column as the list stands, where there is room
    // (the console's area bounds it when it is placed).
    const QMargins margins = layout->contentsMargins();
    // The total section length, the frame on both sides, a vertical scroll bar's width (so the
    // columns still fit once it appears) and the layout's side margins. Through qMax the window
    // only grows past the 1000 pixels set above.
    const int wanted = ListView1->header()->length() + 2 * ListView1->frameWidth() +
                       ListView1->verticalScrollBar()->sizeHint().width() + margins.left() +
                       margins.right();
    resize(qMax(width(), wanted), height());
}

QString TAlertsForm::cellToolTip(const QModelIndex& index) const
{
    const QTreeWidgetItem* item = ListView1->itemFromIndex(index);
    if (!item)
        return {};
    // A tooltip that fill set itself (detail with its skip lines, a failed mail's reason) comes
    // before the cut-short text.
    if (const QString own = item->toolTip(index.column()); !own.isEmpty())
        return own;
    // A cell whose text is cut short: the whole text.
    const QString text = item->text(index.column());
    // The text fits when its advance plus this margin (the focus-frame margin plus one pixel, on
    // each side) is no wider than the cell. For example, a metric of 2 gives 6 pixels, so 100
    // pixels of text needs a cell at least 106 wide.
    const int margins =
        2 * (ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1);
    if (text.isEmpty() || ListView1->fontMetrics().horizontalAdvance(text) + margins <=
                              ListView1->visualRect(index).width())
        return {};
    return plaintext::toolTip(text);
}

bool TAlertsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only ToolTip events on the list's viewport are handled here. Every other event goes on to
    // the base class.
    if (watched != ListView1->viewport() || event->type() != QEvent::ToolTip)
        return QWidget::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = ListView1->indexAt(help->pos());
    const QString tip = cellToolTip(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, ListView1->viewport(),
                           ListView1->visualRect(index));
    // The event is consumed whether or not a tip is shown, so the view's own tooltip handling does
    // not also run. Passing the cell's rectangle makes Qt hide the tip once the pointer leaves
    // that cell.
    return true;
}

quint64 TAlertsForm::alertIdAt(int row) const
{
    const QTreeWidgetItem* item = ListView1->topLevelItem(row);
    // A row out of range gives 0.
    return item ? item->data(TerminalColumn, AlertIdRole).toULongLong() : 0;
}

QString TAlertsForm::healthNote() const
{
    return m_healthNote->text();
}

void TAlertsForm::fill()
{
    if (!m_center)
        return;
    // Ids are taken before clear deletes the items, and the selection is restored on the new rows
    // after they are added.
    QSet<quint64> selected;
    for (const QTreeWidgetItem* row : ListView1->selectedItems())
        selected.insert(row->data(TerminalColumn, AlertIdRole).toULongLong());
    ListView1->clear();
    QList<QTreeWidgetItem*> rows;
    for (const Alert& alert : m_center->engine().alerts()) {
        auto* row = new QTreeWidgetItem;
        row->setData(TerminalColumn, AlertIdRole, QVariant::fromValue(alert.id));
        row->setText(TerminalColumn, alert.terminal);
        row->setText(AddressColumn, alert.address);
        row->setText(RuleColumn, alertRuleName(alert.rule));
        row->setText(SinceColumn, timeText(alert.since));
        row->setText(DetailColumn, alert.detail);
        QStringList detailLines;
        // Each skip becomes a line of time, subject and detail, with two spaces between them.
        for (const FaultRecord& skip : alert.skips)
            detailLines
                << QStringLiteral("%1  %2  %3").arg(timeText(skip.time), skip.subject, skip.detail);
        // The detail as the cell shows it, then every skip line it stands for.
        row->setToolTip(DetailColumn,
                        plaintext::toolTip(detailLines.isEmpty()
                                               ? alert.detail
                                               : alert.detail + u'\n' + detailLines.join(u'\n')));
        QString state =
            alert.cleared() ? tr("已恢复 %1").arg(timeText(alert.clearedAt)) : tr("未恢复");
        // For example, timesRaised 3 appends "，共 3 次，最近一次 " and the time of lastRaised. A single
        // raise adds nothing.
        if (alert.timesRaised > 1)
            state += tr("，共 %1 次，最近一次 %2")
                         .arg(QString::number(alert.timesRaised), timeText(alert.lastRaised));
        if (alert.acknowledged)
            state += tr("（已确认）");
        row->setText(StateColumn, state);
        const AlertCenter::MailNote mail = m_center->mailNote(alert.id);
        row->setText(MailColumn, mailText(mail));
        // Only a failed mail gets its own tooltip, holding the text with the reason and the retry
        // note.
        if (mail.state == AlertCenter::MailState::Failed)
            row->setToolTip(MailColumn, plaintext::toolTip(row->text(MailColumn)));
        // A cleared alert is shown greyed until it is acknowledged.
        if (alert.cleared())
            for (int column = TerminalColumn; column <= MailColumn; ++column)
                row->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
        rows.append(row);
    }
    ListView1->addTopLevelItems(rows);
    for (QTreeWidgetItem* row : rows)
        if (selected.contains(row->data(TerminalColumn, AlertIdRole).toULongLong()))
            row->setSelected(true);
    // Columns widen to their content (the rows in view first) and their header, up
    // to a bound; never narrower than the operator made them. A cell cut
    // short shows its whole text as its tooltip (see eventFilter).
    for (int column = TerminalColumn; column <= MailColumn; ++column) {
        // The cast reaches the public QAbstractItemView declaration of sizeHintForColumn, and the
        // call still dispatches to the tree view's override. For example, a hint of 600 is capped
        // at 480, and a hint of 90 against a current width of 120 keeps 120.
        const int wanted =
            qMin(MaxColumnWidth,
                 qMax(static_cast<const QAbstractItemView*>(ListView1)->sizeHintForColumn(column),
                      ListView1->header()->sectionSizeHint(column)));
        if (wanted > ListView1->columnWidth(column))
            ListView1->setColumnWidth(column, wanted);
    }

    QStringList silent = m_center->terminalsWithoutHealth().values();
    // The terminals are sorted so the note lists them in the same order on every fill.
    std::sort(silent.begin(), silent.end());
    m_healthNote->setText(silent.isEmpty()
                              ? QString()
                              : tr("以下终端的终端程序不报告运行状况，只能检查是否离线：%1")
                                    .arg(uilanguage::textLocale().createSeparatedList(silent)));
    // The label is hidden when no terminal is silent, so it takes no space under the list.
    m_healthNote->setVisible(!silent.isEmpty());
}

void TAlertsForm::Button1Click()
{
    if (!m_center)
        return;
    // The ids are copied out before any acknowledge call. If the center emits changed during the
    // loop, fill deletes the items that selectedItems returned.
    QList<quint64> ids;
    for (const QTreeWidgetItem* row : ListView1->selectedItems())
        ids.append(row->data(TerminalColumn, AlertIdRole).toULongLong());
    for (quint64 id : ids)
        m_center->acknowledge(id);
}

QString TAlertsForm::mailText(const AlertCenter::MailNote& mail)
{
    switch (mail.state) {
    case AlertCenter::MailState::None:
        return {};
    case AlertCenter::MailState::Waiting:
        return tr("待发送");
    case AlertCenter::MailState::Sent:
        return tr("已发送");
    case AlertCenter::MailState::Failed:
        return tr("未能发送：%1（稍后重试）").arg(mail.reason);
    case AlertCenter::MailState::Dropped:
        return tr("未发送：等待发送的告警过多");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString TAlertsForm::csvHeader()
{
    return tr("终端,IP地址,规则,开始时间,恢复时间,详情,已确认,邮件");
}

bool TAlertsForm::exportCsv(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file at that path as it was.
    QSaveFile file(path);
    // error must point to a QString: it is written on failure without a null check.
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    content += csvHeader().toUtf8() + "\r\n";
    if (m_center) {
        for (const Alert& alert : m_center->engine().alerts()) {
            // There are eight fields in the order of csvHeader. The list's combined state text is
            // not exported; the clear time and the acknowledged flag are fields of their own.
            const QStringList fields{
                csvField(alert.terminal),
                csvField(alert.address),
                csvField(alertRuleName(alert.rule)),
                timeText(alert.since),
                timeText(alert.clearedAt),
                csvField(alert.detail),
                alert.acknowledged ? tr("是") : tr("否"),
                csvField(mailText(m_center->mailNote(alert.id))),
            };
            content += fields.join(u',').toUtf8() + "\r\n";
        }
    }
    // A short write counts as a failure and commit is then skipped, so the uncommitted temporary
    // file is discarded.
    if (file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TAlertsForm::Button2Click()
{
    // A picker set by setSavePathPicker replaces the file dialog. An empty path, such as a
    // cancelled dialog, exports nothing.
    const QString path = m_picker
                             ? m_picker(this)
                             : QFileDialog::getSaveFileName(this, tr("导出告警"), tr("告警.csv"),
                                                            tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportCsv(path, &error))
        prompts::warning(this, windowTitle(), tr("无法写入文件 %1：%2").arg(path, error));
}

} // namespace quorvel

/*
 * Builds the play-log window: a date range with a Query button, a source filter, a sortable record
 * table over PlayLogModel, and a totals table under it. query() starts one job per terminal on a
 * shared thread pool. Each job calls CommandClient::GetPlayLog and posts its outcome through the
 * FetchLink to received() on the form's side. Replies carry the query's generation, so those from
 * an earlier query are dropped. Successful records wait in m_arrived until a zero-interval timer
 * moves them into the model one terminal at a time, and finishIfDone re-enables Query, rebuilds
 * the totals and emits fetched once m_pending and m_arrived are both empty.
 */
#include "console/terminals/tplaylogform.h"

#include "client/playlogcsv.h"
#include "console/terminals/playlogmodel.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {
namespace
{

// A function-local static shared by every play-log window, handed to applicationPool together with
// ParallelFetches.
QThreadPool& fetchPool()
{
    static QPointer<QThreadPool> pool;
    return applicationPool(pool, TPlayLogForm::ParallelFetches);
}

} // namespace

TPlayLogForm::TPlayLogForm(const CommandClient& client, std::vector<TermItem> terminals,
                           QWidget* parent)
    : QDialog(parent), m_client(client.options()), m_terminals(std::move(terminals))
{
    setObjectName(QStringLiteral("PlayLogForm"));
    setWindowTitle(tr("播放记录"));
    setSizeGripEnabled(true);
    resize(960, 600);
    // A single-shot, zero-interval timer fires once control is back in the event loop, so painting
    // and input are handled between two terminals' batches.
    m_drain.setSingleShot(true);
    m_drain.setInterval(0);
    connect(&m_drain, &QTimer::timeout, this, &TPlayLogForm::drainOne);

    m_from = new QDateEdit(QDate::currentDate(), this);
    m_from->setObjectName(QStringLiteral("FromDate"));
    m_to = new QDateEdit(QDate::currentDate(), this);
    m_to->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_query = new QPushButton(tr("查询"), this);
    m_query->setObjectName(QStringLiteral("QueryButton"));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("SourceFilter"));
    m_filter->setPlaceholderText(tr("来源中含有的文字"));
    m_filter->setClearButtonEnabled(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("从"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(tr("到"), this));
    top->addWidget(m_to);
    top->addWidget(m_query);
    top->addSpacing(16);
    top->addWidget(new QLabel(tr("来源："), this));
    top->addWidget(m_filter, 1);

    m_model = new PlayLogModel(this);
    m_records = new QTableView(this);
    m_records->setObjectName(QStringLiteral("RecordView"));
    m_records->setModel(m_model);
    m_records->setSortingEnabled(true);
    m_records->sortByColumn(PlayLogModel::BeginColumn, Qt::AscendingOrder);
    m_records->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_records->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_records->verticalHeader()->hide();
    // Fixed rows sized from the font spare the view from measuring each of possibly many rows.
    m_records->verticalHeader()->setDefaultSectionSize(m_records->fontMetrics().height() + 6);
    m_records->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_records->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first seven columns; the last section stretches to fill the rest anyway.
    const int widths[] = {70, 140, 140, 100, 50, 80, 200};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_records->setColumnWidth(column, widths[column]);

    m_totals = new QTableWidget(0, 3, this);
    m_totals->setObjectName(QStringLiteral("TotalsView"));
    m_totals->setHorizontalHeaderLabels({tr("来源"), tr("播放次数"), tr("播放秒数")});
    m_totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_totals->verticalHeader()->hide();
    m_totals->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The source column, ascending, is preset so the first updateTotals already has an order to
    // apply.
    m_totals->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_totals->verticalHeader()->setDefaultSectionSize(m_records->fontMetrics().height() + 6);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_records);
    splitter->addWidget(m_totals);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText); // quotes terminals' answers
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setWordWrap(true);
    m_export = new QPushButton(tr("导出…"), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));
    auto* close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_export);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    connect(m_query, &QPushButton::clicked, this, &TPlayLogForm::query);
    // Each keystroke sets the model's filter first and then rebuilds the totals from the model.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setSourceFilter(text);
        updateTotals();
    });
    connect(m_export, &QPushButton::clicked, this, &TPlayLogForm::exportClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The window opens with today's records already being fetched.
    query();
}

TPlayLogForm::~TPlayLogForm()
{
    m_link.detach();
}

void TPlayLogForm::query()
{
    // Bumped first so that replies of the previous query, even ones already posted, fail the
    // generation check in received().
    ++m_generation;
    // Queued batches and a pending drain of the old query are thrown away, so none of them reaches
    // the new table.
    m_arrived.clear();
    m_drain.stop();
    m_model->clear();
    m_problems.clear();
    m_link.detach();
    // A fresh link for this query; the old one was detached just before.
    m_link = FetchLink<TPlayLogForm>(this);
    // A reversed range is corrected by moving the end up to the start.
    if (m_to->date() < m_from->date())
        m_to->setDate(m_from->date());
    // The end is midnight after the to-date, so the to-date is covered whole. A one-day range runs
    // from that day's 00:00 to the next day's 00:00.
    const PlayRecord::Range range{QDateTime(m_from->date(), QTime(0, 0)),
                                  QDateTime(m_to->date().addDays(1), QTime(0, 0))};
    // Set to the full count before any job starts; each received() takes one off, whatever its
    // status.
    m_pending = int(m_terminals.size());
    for (const TermItem& term : m_terminals) {
        // Plain copies, so the worker reads nothing of the form while it runs.
        const int generation = m_generation;
        const QString id = term.ID;
        const QString address = term.IP;
        const CommandClient client = m_client;
        fetchPool().start([link = m_link, client, generation, id, address, range] {
            // Fetches of a closed window, or of an earlier query, that had
            // not begun ask nothing.
            if (link.cancelled())
                return;
            QList<PlayRecord> records;
            CommandClient::PlayLogNotes notes;
            const CommandResult result =
                client.GetPlayLog(address, range, records, &notes, link.cancelFlag());
            // The records are moved into the posted call rather than copied. The generation and id
            // let the form match the reply to its query and terminal.
            link.post([generation, id, result, notes,
                       records = std::move(records)](TPlayLogForm* form) mutable {
                form->received(generation, id, result, notes, std::move(records));
            });
        });
    }
    // Query stays off until finishIfDone. With no terminals, m_pending is 0, so the finishIfDone
    // below turns it back on and emits fetched at once.
    m_query->setEnabled(false);
    updateStatus();
    updateTotals();
    finishIfDone();
}

void TPlayLogForm::received(int generation, const QString& terminal, const CommandResult& result,
                            const CommandClient::PlayLogNotes& notes, QList<PlayRecord> records)
{
    // A stale reply neither counts down m_pending nor adds problems.
    if (generation != m_generation)
        return;
    --m_pending;
    // Skipped long lines are reported whatever the status.
    if (notes.longLines > 0)
        m_problems
            << tr("%1：跳过了 %2 行过长的记录").arg(terminal, QString::number(notes.longLines));
    switch (result.status) {
    case CommandStatus::Succeeded:
        // Taken in by the drain timer, one terminal at a time: replies that
        // came together would otherwise all be taken in one go, and the
        // window would not paint nor take input meanwhile.
        m_arrived.append({terminal, std::move(records)});
        // One running timer is enough; drainOne restarts it while batches remain.
        if (!m_drain.isActive())
            m_drain.start();
        break;
    case CommandStatus::Refused:
        m_problems << tr("%1：终端拒绝了请求（%2）").arg(terminal, result.reply);
        break;
    case CommandStatus::NotAnswered:
        // A terminal that did not answer gets a generic reason when the client gave none.
        m_problems << tr("%1：%2").arg(terminal,
                                       result.error.isEmpty() ? tr("终端没有应答") : result.error);
        break;
    case CommandStatus::Failed:
    case CommandStatus::FileError:
        m_problems << tr("%1：%2").arg(terminal, result.error);
        break;
    }
    updateStatus();
    finishIfDone();
}

void TPlayLogForm::drainOne()
{
    if (m_arrived.isEmpty())
        return;
    // First in, first out: batches enter the table in the order the replies came.
    auto [terminal, records] = m_arrived.takeFirst();
    m_model->addRecords(terminal, std::move(records));
    if (!m_arrived.isEmpty())
        m_drain.start();
    updateStatus();
    finishIfDone();
}

void TPlayLogForm::finishIfDone()
{
    // isFetching stays true while batches are still queued, so fetched is emitted only after the
    // last one is in the model.
    if (isFetching())
        return;
    m_query->setEnabled(true);
    updateTotals();
    emit fetched();
}

void TPlayLogForm::updateTotals()
{
    const QList<PlayLogModel::SourceTotal> totals = m_model->totals();
    // Sorting is off while the rows are filled; with it on, each setItem could re-sort rows in the
    // middle of filling them.
    m_totals->setSortingEnabled(false);
    m_totals->setRowCount(int(totals.size()));
    for (int row = 0; row < totals.size(); ++row) {
        const PlayLogModel::SourceTotal& total = totals[row];
        m_totals->setItem(row, 0, new QTableWidgetItem(total.source));
        auto number = [](qint64 value) {
            auto* item = new QTableWidgetItem;
            // Numbers are stored as numbers, so the columns sort by value: 10 comes after 9, not
            // before it.
            item->setData(Qt::DisplayRole, value);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        m_totals->setItem(row, 1, number(total.times));
        m_totals->setItem(row, 2, number(total.seconds));
    }
    // Rebuilt in the order the operator last chose.
    m_totals->setSortingEnabled(true);
    m_totals->sortItems(m_totals->horizontalHeader()->sortIndicatorSection(),
                        m_totals->horizontalHeader()->sortIndicatorOrder());
}

void TPlayLogForm::updateStatus()
{
    // Terminals still pending plus batches still queued. With 5 terminals, 2 replies in and one of
    // them still queued, that is 3 + 1 = 4.
    QString text = isFetching()
                       ? tr("正在读取播放记录：还有 %1 个终端").arg(m_pending + m_arrived.size())
                       : tr("%1 条记录").arg(m_model->rowCount());
    // An empty selection replaces the count text, and the problems below are still appended.
    if (m_terminals.empty())
        text = tr("所选定的终端均未联机");
    // One problem per line; the label shows them as plain text.
    for (const QString& problem : std::as_const(m_problems))
        text += u'\n' + problem;
    m_status->setText(text);
}

QString TPlayLogForm::statusText() const { return m_status->text(); }

bool TPlayLogForm::exportCsv(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    // Every line, header included, ends with CR LF.
    content += playLogCsvHeader().toUtf8() + "\r\n";
    for (int row = 0; row < m_model->rowCount(); ++row) {
        content += playLogCsvLine(m_model->terminalOf(row), m_model->recordOf(row)).toUtf8();
        content += "\r\n";
    }
    if (file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TPlayLogForm::exportClicked()
{
    // A picker set through setSavePathPicker is used in place of the dialog.
    const QString path =
        m_picker ? m_picker(this)
                 : QFileDialog::getSaveFileName(this, tr("导出播放记录"), tr("播放记录.csv"),
                                                tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportCsv(path, &error))
        QMessageBox::warning(this, windowTitle(), tr("无法写入文件 %1：%2").arg(path, error));
}

} // namespace quorvel

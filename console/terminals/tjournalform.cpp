/*
 * Builds a window that lists operation-journal records from a folder of day files, filtered by
 * date range, terminal, command and user, and exports what it shows as CSV. The folder object
 * takes isDayLine as its line test. query walks the days in range, parses each line into a
 * JournalRecord, keeps those that pass matches, and stops after MaxRows. The model then holds
 * exactly the rows shown, and exportCsv writes those rows and no others. The window deletes itself
 * when closed.
 */
#include "console/terminals/tjournalform.h"

#include "client/playlogcsv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

// Passed to the folder as the test that tells whether a line has a journal record's shape.
bool isDayLine(QByteArrayView line)
{
    return JournalRecord::hasRecordShape(line);
}

} // namespace

TJournalForm::TJournalForm(const QString& journalFolder, QWidget* parent)
    : QWidget(parent), m_folder(journalFolder, &isDayLine)
{
    setObjectName(QStringLiteral("JournalForm"));
    setWindowTitle(tr("操作记录"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The default range is the last seven days, today included.
    m_from = new QDateEdit(QDate::currentDate().addDays(-6), this);
    m_to = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_terminal = new QLineEdit(this);
    m_terminal->setPlaceholderText(tr("终端ID或地址"));
    m_terminal->setClearButtonEnabled(true);
    m_command = new QComboBox(this);
    // The first entry carries empty data, which matches treats as "any command".
    m_command->addItem(tr("全部命令"), QString());
    for (const QString& command : JournalModel::commands())
        m_command->addItem(JournalModel::commandText(command), command);
    m_user = new QLineEdit(this);
    m_user->setPlaceholderText(tr("用户"));
    m_user->setClearButtonEnabled(true);
    auto* queryButton = new QPushButton(tr("查询"), this);
    auto* exportButton = new QPushButton(tr("导出…"), this);

    m_model = new JournalModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_status = new QLabel(this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("从"), this));
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(tr("到"), this));
    filters->addWidget(m_to);
    filters->addWidget(m_terminal, 1);
    filters->addWidget(m_command);
    filters->addWidget(m_user, 1);
    filters->addWidget(queryButton);
    filters->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    resize(900, 480);

    connect(queryButton, &QPushButton::clicked, this, &TJournalForm::query);
    connect(exportButton, &QPushButton::clicked, this, &TJournalForm::exportClicked);
    connect(m_terminal, &QLineEdit::returnPressed, this, &TJournalForm::query);
    connect(m_user, &QLineEdit::returnPressed, this, &TJournalForm::query);
    // Changing the command filter queries at once, while the text filters wait for Enter or the
    // query button.
    connect(m_command, &QComboBox::currentIndexChanged, this, &TJournalForm::query);
    query();
}

bool TJournalForm::matches(const JournalRecord& record) const
{
    // The terminal text matches, as a case-insensitive substring, either the terminal ID or the
    // address. Empty text matches everything.
    const QString terminal = m_terminal->text().trimmed();
    if (!terminal.isEmpty() && !record.terminal.contains(terminal, Qt::CaseInsensitive) &&
        !record.address.contains(terminal, Qt::CaseInsensitive))
        return false;
    const QString command = m_command->currentData().toString();
    // Commands must match exactly, unlike the substring tests on terminal and user.
    if (!command.isEmpty() && record.command != command)
        return false;
    const QString user = m_user->text().trimmed();
    return user.isEmpty() || record.user.contains(user, Qt::CaseInsensitive);
}

void TJournalForm::query()
{
    // A reversed range is swapped instead of giving no results.
    const QDate from = std::min(m_from->date(), m_to->date());
    const QDate to = std::max(m_from->date(), m_to->date());
    std::vector<JournalRecord> records;
    bool cut = false;
    // The end bound is midnight after the last day, so the whole of the "to" day is included.
    m_folder.forEachDaySince(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)),
                             [&](const QList<QByteArray>& lines) {
                                 for (const QByteArray& line : lines) {
                                     // Lines cut short or not of the journal's shape are passed
                                     // over.
                                     std::optional<JournalRecord> record =
                                         JournalRecord::fromLine(line);
                                     if (!record || !matches(*record))
                                         continue;
                                     // cut is set only when another matching record turns up after
                                     // MaxRows have been kept, so exactly MaxRows matches does not
                                     // count as cut. Returning false stops the folder walk.
                                     if (records.size() >= size_t(MaxRows)) {
                                         cut = true;
                                         return false;
                                     }
                                     records.push_back(std::move(*record));
                                 }
                                 return true;
                             });
    // The count is taken before the vector is moved into the model.
    const qsizetype count = qsizetype(records.size());
    m_model->setRecords(std::move(records));
    m_table->resizeColumnsToContents();
    QString text = tr("%n 条记录", nullptr, int(count));
    if (cut)
        text += tr("（只显示前 %1 条，请缩小日期范围或筛选）").arg(MaxRows);
    m_status->setText(text);
}

QString TJournalForm::statusText() const
{
    return m_status->text();
}

bool TJournalForm::exportCsv(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    // CRLF line endings after the header and after every row.
    content += journalCsvHeader().toUtf8() + "\r\n";
    // Only the model's rows are written, meaning the records the last query found, capped at
    // MaxRows.
    for (int row = 0; row < m_model->rowCount(); ++row)
        content += journalCsvLine(m_model->recordAt(row)).toUtf8() + "\r\n";
    if (file.write(content) != content.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TJournalForm::exportClicked()
{
    // A picker set on the form takes the place of the save dialog, and an empty path means cancel.
    const QString path =
        m_picker ? m_picker(this)
                 : QFileDialog::getSaveFileName(this, tr("导出操作记录"), tr("操作记录.csv"),
                                                tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportCsv(path, &error))
        QMessageBox::warning(this, windowTitle(), tr("无法写入文件 %1：%2").arg(path, error));
}

} // namespace quorvel

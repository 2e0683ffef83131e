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

bool isDayLine(QByteArrayView line)
{
    return JournalRecord::hasRecordShape(line);
}

} // namespace

void JournalModel::setRecords(std::vector<JournalRecord> records)
{
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QStringList JournalModel::commands()
{
    return {QLatin1String(JournalRecord::Upload),   QLatin1String(JournalRecord::Send),
            QLatin1String(JournalRecord::Schedule), QLatin1String(JournalRecord::Play),
            QLatin1String(JournalRecord::Begin),    QLatin1String(JournalRecord::Stop),
            QLatin1String(JournalRecord::Notice),   QLatin1String(JournalRecord::Screen),
            QLatin1String(JournalRecord::Time),     QLatin1String(JournalRecord::Delete),
            QLatin1String(JournalRecord::Wake),     QLatin1String(JournalRecord::Shutdown),
            QLatin1String(JournalRecord::Reboot)};
}

QString JournalModel::commandText(const QString& command)
{
    static const struct {
        const char* word;
        const char* text;
    } texts[] = {
        {JournalRecord::Upload, QT_TR_NOOP("上传模板")},
        {JournalRecord::Send, QT_TR_NOOP("发送文件")},
        {JournalRecord::Schedule, QT_TR_NOOP("分配播放计划")},
        {JournalRecord::Play, QT_TR_NOOP("播放模板")},
        {JournalRecord::Begin, QT_TR_NOOP("执行播放计划")},
        {JournalRecord::Stop, QT_TR_NOOP("停止播放")},
        {JournalRecord::Notice, QT_TR_NOOP("播放通知")},
        {JournalRecord::Screen, QT_TR_NOOP("屏幕开关")},
        {JournalRecord::Time, QT_TR_NOOP("校准时间")},
        {JournalRecord::Delete, QT_TR_NOOP("删除文件")},
        {JournalRecord::Wake, QT_TR_NOOP("远程开机")},
        {JournalRecord::Shutdown, QT_TR_NOOP("关机")},
        {JournalRecord::Reboot, QT_TR_NOOP("重启")},
    };
    for (const auto& entry : texts)
        if (command == QLatin1String(entry.word))
            return tr(entry.text);
    return command;
}

QString JournalModel::resultText(const QString& result)
{
    if (result == QLatin1String(JournalRecord::Ok))
        return tr("成功");
    if (result == QLatin1String(JournalRecord::Refused))
        return tr("被拒绝");
    if (result == QLatin1String(JournalRecord::Offline))
        return tr("未联机");
    if (result == QLatin1String(JournalRecord::Failed))
        return tr("失败");
    if (result == QLatin1String(JournalRecord::NotSent))
        return tr("未发送");
    return result;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || size_t(index.row()) >= m_records.size())
        return {};
    const JournalRecord& record = m_records[size_t(index.row())];
    switch (Column(index.column())) {
    case TimeColumn:
        return PlayRecord::timeText(record.time);
    case UserColumn:
        return record.user;
    case MachineColumn:
        return record.machine;
    case ProgramColumn:
        return record.program;
    case CommandColumn:
        return commandText(record.command);
    case ArgumentColumn:
        return record.argument;
    case TerminalColumn:
        return record.terminal;
    case AddressColumn:
        return record.address;
    case ResultColumn:
        return resultText(record.result);
    case DetailColumn:
        return record.detail;
    case Columns:
        break;
    }
    return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {
        QT_TR_NOOP("时间"), QT_TR_NOOP("用户"), QT_TR_NOOP("计算机"), QT_TR_NOOP("程序"),
        QT_TR_NOOP("命令"), QT_TR_NOOP("参数"), QT_TR_NOOP("终端ID"), QT_TR_NOOP("地址"),
        QT_TR_NOOP("结果"), QT_TR_NOOP("详情")};
    return section >= 0 && section < Columns ? tr(headers[section]) : QVariant();
}

TJournalForm::TJournalForm(const QString& journalFolder, QWidget* parent)
    : QWidget(parent), m_folder(journalFolder, &isDayLine)
{
    setObjectName(QStringLiteral("JournalForm"));
    setWindowTitle(tr("操作记录"));
    setAttribute(Qt::WA_DeleteOnClose);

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
    connect(m_command, &QComboBox::currentIndexChanged, this, &TJournalForm::query);
    query();
}

bool TJournalForm::matches(const JournalRecord& record) const
{
    const QString terminal = m_terminal->text().trimmed();
    if (!terminal.isEmpty() && !record.terminal.contains(terminal, Qt::CaseInsensitive) &&
        !record.address.contains(terminal, Qt::CaseInsensitive))
        return false;
    const QString command = m_command->currentData().toString();
    if (!command.isEmpty() && record.command != command)
        return false;
    const QString user = m_user->text().trimmed();
    return user.isEmpty() || record.user.contains(user, Qt::CaseInsensitive);
}

void TJournalForm::query()
{
    const QDate from = std::min(m_from->date(), m_to->date());
    const QDate to = std::max(m_from->date(), m_to->date());
    std::vector<JournalRecord> records;
    bool cut = false;
    m_folder.forEachDaySince(
        QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)),
        [&](const QList<QByteArray>& lines) {
            for (const QByteArray& line : lines) {
                // Lines cut short or not of the journal's shape are passed over.
                std::optional<JournalRecord> record = JournalRecord::fromLine(line);
                if (!record || !matches(*record))
                    continue;
                if (records.size() >= size_t(MaxRows)) {
                    cut = true;
                    return false;
                }
                records.push_back(std::move(*record));
            }
            return true;
        });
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark tells spreadsheet programs the text is UTF-8.
    QByteArray content("\xEF\xBB\xBF");
    content += journalCsvHeader().toUtf8() + "\r\n";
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

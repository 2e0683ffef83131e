/*
 * Shows command journal records as a read-only ten-column table. setRecords replaces the whole set
 * under a model reset, and data maps each column to one record field, turning command and result
 * words into texts in the console's language. The static helpers commandText, resultText and
 * commands also serve callers outside the table.
 */
#include "console/terminals/journalmodel.h"

#include "core/playrecord.h"

namespace quorvel
{

void JournalModel::setRecords(std::vector<JournalRecord> records)
{
    // A full reset: views drop their selection and re-read every row.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no rows or columns.
    return parent.isValid() ? 0 : int(m_records.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QStringList JournalModel::commands()
{
    // Same order as the texts table in commandText.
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
    // QT_TR_NOOP only marks the texts for translation; tr at lookup gives them in the current
    // language.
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
    // A linear search over the thirteen commands; an unknown word comes back unchanged, so a newer
    // program's command still shows.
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
    // Unknown results show as they are, like unknown commands.
    return result;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    // Only the display role has data; the row check keeps an out-of-range index from reading past
    // m_records.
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
    // Must stay in the order of the Column enum; a section outside 0 to 9 gets no title.
    static const char* const headers[] = {
        QT_TR_NOOP("时间"), QT_TR_NOOP("用户"), QT_TR_NOOP("计算机"), QT_TR_NOOP("程序"),
        QT_TR_NOOP("命令"), QT_TR_NOOP("参数"), QT_TR_NOOP("终端ID"), QT_TR_NOOP("地址"),
        QT_TR_NOOP("结果"), QT_TR_NOOP("详情")};
    return section >= 0 && section < Columns ? tr(headers[section]) : QVariant();
}

} // namespace quorvel

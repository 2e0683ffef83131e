#include "console/terminals/playlogmodel.h"

#include "console/terminals/playlogcsv.h"

#include <QMap>

namespace quorvel {

PlayLogModel::PlayLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlayLogModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_terminals.clear();
    m_texts.clear();
    endResetModel();
}

QString PlayLogModel::shared(const QString& text)
{
    auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd())
        return found.value();
    m_texts.insert(text, text);
    return text;
}

void PlayLogModel::addRecords(const QString& terminal, QList<PlayRecord> records)
{
    if (records.isEmpty())
        return;
    qsizetype index = m_terminals.indexOf(terminal);
    if (index < 0) {
        index = m_terminals.size();
        m_terminals.append(terminal);
    }
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + records.size() - 1));
    m_rows.reserve(m_rows.size() + records.size());
    for (PlayRecord& record : records) {
        record.templateName = shared(record.templateName);
        record.source = shared(record.source);
        record.how = shared(record.how);
        m_rows.append(Row{int(index), std::move(record)});
    }
    endInsertRows();
}

int PlayLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlayLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PlayLogModel::howText(const PlayRecord& record)
{
    if (record.reason.isEmpty())
        return record.how;
    return record.how + QStringLiteral(": ") + record.reason;
}

QVariant PlayLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::UserRole))
        return {};
    const Row& row = m_rows[index.row()];
    const PlayRecord& record = row.record;
    const bool sortKey = role == Qt::UserRole;
    switch (Column(index.column())) {
    case TerminalColumn:
        return m_terminals[row.terminal];
    case BeginColumn:
        return sortKey ? QVariant(record.begin) : QVariant(PlayRecord::timeText(record.begin));
    case EndColumn:
        return sortKey ? QVariant(record.end) : QVariant(PlayRecord::timeText(record.end));
    case TemplateColumn:
        return record.templateName;
    case WindowColumn:
        return sortKey ? QVariant(record.window) : QVariant(QString::number(record.window));
    case ModeColumn:
        return playLogModeText(record.mode);
    case SourceColumn:
        return record.source;
    case HowColumn:
        return howText(record);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant PlayLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{
        QStringLiteral("终端ID"), QStringLiteral("开始"), QStringLiteral("结束"),
        QStringLiteral("模板"),   QStringLiteral("窗口"), QStringLiteral("模式"),
        QStringLiteral("来源"),   QStringLiteral("结束方式"),
    };
    return titles.value(section);
}

bool PlayLogModel::matches(const PlayRecord& record, const QString& filter)
{
    return filter.isEmpty() || record.source.contains(filter, Qt::CaseInsensitive);
}

QList<PlayLogModel::SourceTotal> PlayLogModel::totals(const QString& filter) const
{
    QMap<QString, SourceTotal> bySource;
    for (const Row& row : m_rows) {
        const PlayRecord& record = row.record;
        if (!matches(record, filter))
            continue;
        SourceTotal& total = bySource[record.source];
        total.source = record.source;
        if (record.how == QLatin1String(PlayRecord::Skipped))
            continue;
        ++total.times;
        total.seconds += std::max<qint64>(0, record.begin.secsTo(record.end));
    }
    return bySource.values();
}

} // namespace quorvel

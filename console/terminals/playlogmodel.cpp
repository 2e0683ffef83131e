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
    for (const PlayRecord& record : std::as_const(records)) {
        m_rows.append(Row{record.begin.toSecsSinceEpoch(), record.end.toSecsSinceEpoch(),
                          record.begin.offsetFromUtc(), record.end.offsetFromUtc(), qint32(index),
                          record.window, record.mode, shared(record.templateName),
                          shared(record.source), shared(record.how), record.reason});
    }
    endInsertRows();
}

PlayRecord PlayLogModel::recordOf(int row) const
{
    const Row& r = m_rows[row];
    return PlayRecord{QDateTime::fromSecsSinceEpoch(r.begin, Qt::OffsetFromUTC, r.beginOffset),
                      QDateTime::fromSecsSinceEpoch(r.end, Qt::OffsetFromUTC, r.endOffset),
                      r.templateName,
                      r.window,
                      r.mode,
                      r.source,
                      r.how,
                      r.reason};
}

QString PlayLogModel::wallTime(qint64 seconds, qint32 offset)
{
    // The day and the time of day by arithmetic: shown for every visible
    // row on every paint.
    const qint64 wall = seconds + offset;
    const qint64 days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
    const QDate date = QDate::fromJulianDay(2440588 + days); // 1970-01-01
    const QTime time = QTime(0, 0).addSecs(int(wall - days * 86400));
    return date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"hh:mm:ss");
}

int PlayLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlayLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PlayLogModel::howText(const QString& how, const QString& reason)
{
    if (reason.isEmpty())
        return how;
    return how + QStringLiteral(": ") + reason;
}

QVariant PlayLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::UserRole))
        return {};
    const Row& row = m_rows[index.row()];
    const bool sortKey = role == Qt::UserRole;
    switch (Column(index.column())) {
    case TerminalColumn:
        return m_terminals[row.terminal];
    case BeginColumn:
        return sortKey ? QVariant(row.begin) : QVariant(wallTime(row.begin, row.beginOffset));
    case EndColumn:
        return sortKey ? QVariant(row.end) : QVariant(wallTime(row.end, row.endOffset));
    case TemplateColumn:
        return row.templateName;
    case WindowColumn:
        return sortKey ? QVariant(row.window) : QVariant(QString::number(row.window));
    case ModeColumn:
        return playLogModeText(row.mode);
    case SourceColumn:
        return row.source;
    case HowColumn:
        return howText(row.how, row.reason);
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

bool PlayLogModel::matches(const Row& row, const QString& filter)
{
    return filter.isEmpty() || row.source.contains(filter, Qt::CaseInsensitive);
}

QList<PlayLogModel::SourceTotal> PlayLogModel::totals(const QString& filter) const
{
    QMap<QString, SourceTotal> bySource;
    for (const Row& row : m_rows) {
        if (!matches(row, filter))
            continue;
        SourceTotal& total = bySource[row.source];
        total.source = row.source;
        if (row.how == QLatin1String(PlayRecord::Skipped))
            continue;
        ++total.times;
        total.seconds += std::max<qint64>(0, row.end - row.begin);
    }
    return bySource.values();
}

} // namespace quorvel

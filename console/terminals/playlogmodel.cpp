/*
 * Holds the play records of many terminals as compact rows and shows a filtered, sorted view of
 * them. m_rows only grows until clear; m_view holds indexes into m_rows of the rows whose source
 * passes the filter, kept in the order of less(). addRecords sorts just the new matching rows and
 * merges them in, while sort and setSourceFilter rebuild the view. Terminal names are stored once
 * in m_terminals and referred to by index, and repeated texts share one QString through m_texts.
 */
#include "console/terminals/playlogmodel.h"

#include <QCoreApplication>

#include "client/playlogcsv.h"

#include <QMap>
#include <algorithm>

namespace quorvel {

PlayLogModel::PlayLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlayLogModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_view.clear();
    m_terminals.clear();
    m_texts.clear();
    endResetModel();
}

QString PlayLogModel::shared(const QString& text)
{
    // The first-stored equal string is returned, so equal template, source and how texts share one
    // implicitly shared copy.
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
    QList<int> added;
    for (const PlayRecord& record : std::as_const(records)) {
        // Times are kept as epoch seconds plus UTC offset; recordOf and wallTime rebuild them from
        // these.
        m_rows.append(Row{record.begin.toSecsSinceEpoch(), record.end.toSecsSinceEpoch(),
                          record.begin.offsetFromUtc(), record.end.offsetFromUtc(), qint32(index),
                          record.window, record.mode, shared(record.templateName),
                          shared(record.source), shared(record.how), record.reason});
        // Rows that fail the filter stay in m_rows and join the view when the filter changes.
        if (matches(m_rows.back()))
            added.append(int(m_rows.size() - 1));
    }
    if (added.isEmpty())
        return;
    // The new rows sorted among themselves, then merged in: a terminal's
    // day costs its own sort and one pass over the rows shown.
    sortView(added);
    // std::merge needs m_view already sorted by the same less(); with 10 shown rows and 3 new ones
    // the result has 13 in one pass.
    QList<int> merged(m_view.size() + added.size());
    std::merge(m_view.cbegin(), m_view.cend(), added.cbegin(), added.cend(), merged.begin(),
               [this](int a, int b) { return less(a, b); });
    // A reset rather than row inserts, as merged rows can land anywhere in the view.
    beginResetModel();
    m_view.swap(merged);
    endResetModel();
}

bool PlayLogModel::matches(const Row& row) const
{
    // An empty filter matches every row; otherwise a case-insensitive substring of the source.
    return m_filter.isEmpty() || row.source.contains(m_filter, Qt::CaseInsensitive);
}

bool PlayLogModel::less(int a, int b) const
{
    const Row& x = m_rows[a];
    const Row& y = m_rows[b];
    int order = 0;
    auto compare = [](auto p, auto q) { return p < q ? -1 : (q < p ? 1 : 0); };
    switch (Column(m_sortColumn)) {
    case TerminalColumn:
        // Terminals are ordered by name, not by the order they were added.
        order = m_terminals[x.terminal].compare(m_terminals[y.terminal]);
        break;
    case BeginColumn:
        order = compare(x.begin, y.begin);
        break;
    case EndColumn:
        order = compare(x.end, y.end);
        break;
    case TemplateColumn:
        order = x.templateName.compare(y.templateName);
        break;
    case WindowColumn:
        order = compare(x.window, y.window);
        break;
    case ModeColumn:
        order = compare(x.mode, y.mode);
        break;
    case SourceColumn:
        order = x.source.compare(y.source);
        break;
    case HowColumn:
        order = x.how.compare(y.how);
        // Equal endings are ordered by their reason.
        if (order == 0)
            order = x.reason.compare(y.reason);
        break;
    case ColumnCount:
        break;
    }
    if (order != 0)
        return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    // Ties keep row order even when descending, which makes less() a strict total order, so sort
    // and merge agree.
    return a < b;
}

void PlayLogModel::sortView(QList<int>& view) const
{
    std::sort(view.begin(), view.end(), [this](int a, int b) { return less(a, b); });
}

void PlayLogModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column leaves the order as it was.
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    beginResetModel();
    sortView(m_view);
    endResetModel();
}

void PlayLogModel::setSourceFilter(const QString& filter)
{
    // The same filter again costs nothing.
    if (filter == m_filter)
        return;
    m_filter = filter;
    QList<int> view;
    for (int row = 0; row < m_rows.size(); ++row)
        if (matches(m_rows[row]))
            view.append(row);
    sortView(view);
    beginResetModel();
    m_view.swap(view);
    endResetModel();
}

PlayRecord PlayLogModel::recordOf(int row) const
{
    // `row` is a row of the view, not of m_rows.
    const Row& r = m_rows[m_view[row]];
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
    // Floor division, so times before 1970 land on the day before: wall -1 gives days -1 and time
    // 23:59:59; wall 90061 gives days 1 and time 01:01:01.
    const qint64 days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
    const QDate date = QDate::fromJulianDay(2440588 + days); // 1970-01-01
    const QTime time = QTime(0, 0).addSecs(int(wall - days * 86400));
    return date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"hh:mm:ss");
}

int PlayLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

int PlayLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PlayLogModel::howText(const QString& how, const QString& reason)
{
    // The record keeps its English words (files, CSV, scripts); the table
    // speaks the console's language. A word of a newer agent shows as it is.
    QString shown = how;
    // Known words are translated under the "PlayLogModel" context; any other word is shown
    // unchanged.
    if (how == QLatin1String(PlayRecord::Played))
        shown = QCoreApplication::translate("PlayLogModel", "播放完毕");
    else if (how == QLatin1String(PlayRecord::Stopped))
        shown = QCoreApplication::translate("PlayLogModel", "停止");
    else if (how == QLatin1String(PlayRecord::Skipped))
        shown = QCoreApplication::translate("PlayLogModel", "跳过");
    if (reason.isEmpty())
        return shown;
    // A reason is joined to the ending's text by the translated separator.
    return shown + tr("：") + reason;
}

QVariant PlayLogModel::data(const QModelIndex& index, int role) const
{
    // Only the display role has data, and the row check keeps it within the view.
    if (!index.isValid() || index.row() >= m_view.size() || role != Qt::DisplayRole)
        return {};
    const Row& row = m_rows[m_view[index.row()]];
    switch (Column(index.column())) {
    case TerminalColumn:
        return m_terminals[row.terminal];
    case BeginColumn:
        return wallTime(row.begin, row.beginOffset);
    case EndColumn:
        return wallTime(row.end, row.endOffset);
    case TemplateColumn:
        return row.templateName;
    case WindowColumn:
        return QString::number(row.window);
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
        tr("终端ID"), tr("开始"), tr("结束"), tr("模板"),
        tr("窗口"),   tr("模式"), tr("来源"), tr("结束方式"),
    };
    // A section outside the eight titles gives an empty string.
    return titles.value(section);
}

QList<PlayLogModel::SourceTotal> PlayLogModel::totals() const
{
    // QMap gives the totals sorted by source name.
    QMap<QString, SourceTotal> bySource;
    for (int index : m_view) {
        const Row& row = m_rows[index];
        SourceTotal& total = bySource[row.source];
        total.source = row.source;
        // A skipped record still lists its source, but adds no time and no play.
        if (row.how == QLatin1String(PlayRecord::Skipped))
            continue;
        ++total.times;
        // A record ending before it begins adds nothing: begin 100 and end 40 count as 0 seconds.
        total.seconds += std::max<qint64>(0, row.end - row.begin);
    }
    return bySource.values();
}

} // namespace quorvel

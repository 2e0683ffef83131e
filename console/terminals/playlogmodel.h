#pragma once

#include "core/playrecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

namespace quorvel {

// The records of several terminals as one table: terminal ID, begin, end,
// template, window, mode, source, how it ended. The model sorts and filters
// by itself, on its own compact rows: a hundred terminals' day is over a
// million rows, which a generic proxy would sort through QVariants and
// re-sort for every terminal's rows that arrive.
class PlayLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TerminalColumn,
        BeginColumn,
        EndColumn,
        TemplateColumn,
        WindowColumn,
        ModeColumn,
        SourceColumn,
        HowColumn,
        ColumnCount
    };

    // How often and how long one source was on screen.
    struct SourceTotal {
        QString source;
        int times = 0;
        qint64 seconds = 0;
    };

    explicit PlayLogModel(QObject* parent = nullptr);

    void clear();
    // The rows take their place in the order shown.
    void addRecords(const QString& terminal, QList<PlayRecord> records);
    // Shows only the records whose source holds `filter` (any case; empty:
    // all).
    void setSourceFilter(const QString& filter);
    const QString& sourceFilter() const { return m_filter; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Of the row shown at `row`.
    const QString& terminalOf(int row) const
    {
        return m_terminals[m_rows[m_view[row]].terminal];
    }
    PlayRecord recordOf(int row) const;

    // Per source among the rows shown, by source name. A skipped record
    // counts for neither figure (it was not shown), but its source is
    // listed.
    QList<SourceTotal> totals() const;

    // "played", "skipped: <reason>", "stopped".
    static QString howText(const QString& how, const QString& reason);

private:
    // A record kept small: a hundred terminals' day is millions of rows.
    // Times are seconds since the epoch with the offset from UTC they were
    // read with, so they show the terminal's wall-clock time again.
    struct Row {
        qint64 begin = 0;
        qint64 end = 0;
        qint32 beginOffset = 0;
        qint32 endOffset = 0;
        qint32 terminal = 0;
        qint32 window = 0;
        qint32 mode = 0;
        QString templateName;
        QString source;
        QString how;
        QString reason;
    };
    static QString wallTime(qint64 seconds, qint32 offset);
    bool matches(const Row& row) const;
    bool less(int a, int b) const; // rows by the sort column, ties by arrival
    void sortView(QList<int>& view) const;
    QString shared(const QString& text);

    QStringList m_terminals;
    QList<Row> m_rows;
    QList<int> m_view; // the rows shown, in the order shown
    QString m_filter;
    int m_sortColumn = BeginColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // One copy of each template and source text: a day of a busy window
    // repeats the same few names thousands of times.
    QHash<QString, QString> m_texts;
};

} // namespace quorvel

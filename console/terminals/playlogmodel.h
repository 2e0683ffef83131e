#pragma once

#include "core/playrecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

namespace quorvel {

// The records of several terminals as one table: terminal ID, begin, end,
// template, window, mode, source, how it ended. Sorting is left to a proxy;
// the sort role gives times and numbers in their own order.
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
    void addRecords(const QString& terminal, QList<PlayRecord> records);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const QString& terminalOf(int row) const { return m_terminals[m_rows[row].terminal]; }
    PlayRecord recordOf(int row) const;

    // Per source among the records whose source holds `filter` (any case;
    // empty: all), by source name. A skipped record counts for neither
    // figure (it was not shown), but its source is listed.
    QList<SourceTotal> totals(const QString& filter) const;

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
    static bool matches(const Row& row, const QString& filter);
    QString shared(const QString& text);

    QStringList m_terminals;
    QList<Row> m_rows;
    // One copy of each template and source text: a day of a busy window
    // repeats the same few names thousands of times.
    QHash<QString, QString> m_texts;
};

} // namespace quorvel

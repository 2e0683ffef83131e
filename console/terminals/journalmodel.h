#pragma once

#include "client/journalrecord.h"

#include <QAbstractTableModel>
#include <vector>

namespace quorvel
{

// The lines of the command journal as table rows.
class JournalModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        UserColumn,
        MachineColumn,
        ProgramColumn,
        CommandColumn,
        ArgumentColumn,
        TerminalColumn,
        AddressColumn,
        ResultColumn,
        DetailColumn,
        Columns
    };
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(std::vector<JournalRecord> records);
    const JournalRecord& recordAt(int row) const { return m_records[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The words the window shows for a command and a result ("播放模板",
    // "未联机"); unknown words (of a newer program) as they are.
    static QString commandText(const QString& command);
    static QString resultText(const QString& result);
    // The commands the journal knows, in the order the filter offers them.
    static QStringList commands();

private:
    std::vector<JournalRecord> m_records;
};

} // namespace quorvel

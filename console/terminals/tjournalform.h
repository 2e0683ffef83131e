#pragma once

#include "client/commandjournal.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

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

// "操作记录": the command journal of this console's folder (the console's
// commands and quorvelctl's), over a range of days, filtered by terminal
// (its id or address), command and user, newest last, and exported as CSV.
class TJournalForm : public QWidget
{
    Q_OBJECT
public:
    // At most this many lines are shown: a year of a busy fleet is read in
    // a few seconds, and a narrower range or filter shows the rest.
    static constexpr int MaxRows = 200000;

    TJournalForm(const QString& journalFolder, QWidget* parent = nullptr);

    // Reads the days chosen again, with the filters.
    void query();
    bool exportCsv(const QString& path, QString* error) const;
    void setSavePathPicker(std::function<QString(QWidget*)> picker) { m_picker = std::move(picker); }
    void exportClicked();

    JournalModel* model() const { return m_model; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QLineEdit* terminalFilter() const { return m_terminal; }
    QComboBox* commandFilter() const { return m_command; }
    QLineEdit* userFilter() const { return m_user; }
    QString statusText() const;

private:
    bool matches(const JournalRecord& record) const;

    DayLogFolder m_folder;
    std::function<QString(QWidget*)> m_picker;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLineEdit* m_terminal = nullptr;
    QComboBox* m_command = nullptr;
    QLineEdit* m_user = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_status = nullptr;
    JournalModel* m_model = nullptr;
};

} // namespace quorvel

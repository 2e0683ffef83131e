#pragma once

#include "client/commandjournal.h"
#include "console/terminals/journalmodel.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace quorvel
{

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
    void setSavePathPicker(std::function<QString(QWidget*)> picker)
    {
        m_picker = std::move(picker);
    }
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

#pragma once

#include "client/commandclient.h"
#include "console/terminals/fetchlink.h"
#include "client/termitem.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace quorvel {

class PlayLogModel;

// "播放记录": what the selected terminals showed over a range of days, as
// one table that sorts by any column, a filter by source, the totals per
// source and an export to CSV. The records are fetched on worker threads,
// several terminals at once; the window takes each terminal's records as
// they come and stays usable all the while. It never waits for a fetch: a
// new query, or closing the window, cancels the fetches under way.
class TPlayLogForm : public QDialog {
    Q_OBJECT
public:
    // At most this many terminals are asked at once.
    static constexpr int ParallelFetches = 8;

    TPlayLogForm(const CommandClient& client, std::vector<TermItem> terminals,
                 QWidget* parent = nullptr);
    // Cancels the fetches under way and returns at once.
    ~TPlayLogForm() override;

    // Asks every terminal again for the days chosen; the records shown go.
    void query();
    bool isFetching() const { return m_pending > 0 || !m_arrived.isEmpty(); }

    // Writes the rows as they are shown (filtered, in the table's order) as
    // UTF-8 CSV with a byte-order mark; false with the reason on failure.
    bool exportCsv(const QString& path, QString* error) const;
    // Picks the file for "导出…"; empty for Cancel. The default asks with
    // the save-file dialog.
    void setSavePathPicker(std::function<QString(QWidget*)> picker) { m_picker = std::move(picker); }
    void exportClicked();

    PlayLogModel* model() const { return m_model; }
    QTableView* recordView() const { return m_records; }
    QTableWidget* totalsView() const { return m_totals; }
    QLineEdit* sourceFilter() const { return m_filter; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QString statusText() const;

signals:
    // Every terminal of the last query has answered or failed.
    void fetched();

private:
    void received(int generation, const QString& terminal, const CommandResult& result,
                  const CommandClient::PlayLogNotes& notes, QList<PlayRecord> records);
    void drainOne();
    void finishIfDone();
    void updateTotals();
    void updateStatus();

    CommandClient m_client;
    std::vector<TermItem> m_terminals;
    std::function<QString(QWidget*)> m_picker;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QPushButton* m_query = nullptr;
    QLineEdit* m_filter = nullptr;
    QTableView* m_records = nullptr;
    QTableWidget* m_totals = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_export = nullptr;
    PlayLogModel* m_model = nullptr;
    int m_generation = 0;
    int m_pending = 0;
    QStringList m_problems;
    // Records fetched and not yet in the table, by terminal.
    QList<std::pair<QString, QList<PlayRecord>>> m_arrived;
    QTimer m_drain;
    // The fetches of the last query.
    FetchLink<TPlayLogForm> m_link{this};
};

} // namespace quorvel

#pragma once

#include "client/commandround.h"

#include <QDialog>
#include <QSet>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quorvel
{

// The window of one command round: a row per terminal with its ID, address,
// state, the bytes of its upload and its result in words, the totals, and
// "取消", "重试失败的终端", "导出…". Not modal: the console stays usable
// while the round runs. Closing the window cancels a round under way.
class TRoundForm : public QDialog
{
    Q_OBJECT
public:
    // Takes the round (its terminals added, not yet started) and starts it
    // once shown.
    TRoundForm(const QString& title, std::unique_ptr<CommandRound> round,
               QWidget* parent = nullptr);
    ~TRoundForm() override;

    CommandRound& round() { return *m_round; }
    QTreeWidget* rowsView() const { return m_rows; }
    QString totalsText() const;
    // True from the start of the round, or of a retry, until the window has
    // shown its end. The round's own isRunning() turns false a moment before
    // its end reaches this window.
    bool isRunning() const { return m_running; }

    // Writes the rows as CSV (UTF-8 with a byte-order mark).
    bool exportCsv(const QString& path, QString* error) const;
    // Where "导出…" asks for the file: a save dialog unless set.
    void setExportPicker(std::function<QString(QWidget*)> picker) { m_picker = std::move(picker); }

    void cancelClicked();
    void retryClicked();
    void exportClicked();

signals:
    // When the round, or a retry of it, begins and once it has ended.
    void roundStarted();
    void roundFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rowChanged(int row);
    void refresh();
    void showRow(int row);
    // Widens the window, up to its screen, until every column shows whole.
    void fitWindowToRows();
    void roundEnded();
    void updateButtons();

    std::unique_ptr<CommandRound> m_round;
    QTreeWidget* m_rows = nullptr;
    QLabel* m_totals = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_refresh = nullptr;
    QSet<int> m_changed;
    bool m_started = false;
    bool m_running = false;
    std::function<QString(QWidget*)> m_picker;
};

} // namespace quorvel

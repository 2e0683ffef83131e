#pragma once

#include "client/clientoptions.h"
#include "client/upgraderepository.h"
#include "client/upgraderound.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace quorvel
{

// The window of an upgrade round, built like the command round's window: a
// row per terminal with its ID, address, stage, state, the version before
// and after, and what it is doing or why it failed. Before the round begins
// it asks for the version (from the repository's list, or typed), the
// stage plan, the quiet window and the settle time.
//
// The round is not the window's: closing the window leaves it running in
// the console (see Keep), and a round that stopped offers "回滚".
class TUpgradeForm : public QDialog
{
    Q_OBJECT
public:
    // Hands a round to the console, which keeps it running while it runs.
    using Keep = std::function<void(std::shared_ptr<UpgradeRound>)>;

    // A new round for `terminals` (their versions left empty).
    TUpgradeForm(const QList<UpgradeRound::Target>& terminals, const UpgradeRepository& repository,
                 const QString& folder, const ClientOptions& options, Keep keep,
                 QWidget* parent = nullptr);
    // A round there is: running, stopped, or interrupted by the console's end.
    TUpgradeForm(std::shared_ptr<UpgradeRound> round, const ClientOptions& options, Keep keep,
                 QWidget* parent = nullptr);
    ~TUpgradeForm() override;

    std::shared_ptr<UpgradeRound> round() const { return m_round; }
    QTreeWidget* rowsView() const { return m_rows; }
    QComboBox* versionBox() const { return m_version; }
    QString summaryText() const;
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* rollbackButton() const { return m_rollback; }
    // Where a refusal is shown: a message box unless set (tests).
    void setTeller(std::function<void(const QString&)> tell) { m_tell = std::move(tell); }

    // The plan as the fields give it; std::nullopt, with the reason, for
    // fields that are not one.
    std::optional<UpgradeRound::Options> plan(QString* error) const;
    void setStagePlan(const QString& text);
    void setQuiet(bool quiet);
    void setSettleMinutes(int minutes);

    void startClicked();
    void stopClicked();
    void resumeClicked();
    void rollbackClicked();
    void putAsideClicked();

private:
    void build(bool planning);
    void versionsRead(const QStringList& versions, const QString& error);
    void adopt(std::shared_ptr<UpgradeRound> round);
    void refresh();
    void tell(const QString& text);

    QList<UpgradeRound::Target> m_targets;
    QString m_folder;
    ClientOptions m_options;
    Keep m_keep;
    std::shared_ptr<UpgradeRound> m_round;
    std::function<void(const QString&)> m_tell;
    // Tests take the plan's timing from here.
    std::optional<UpgradeRound::Options> m_timing;

    QGroupBox* m_planBox = nullptr;
    QComboBox* m_version = nullptr;
    QLabel* m_versionNote = nullptr;
    QLineEdit* m_stages = nullptr;
    QComboBox* m_quiet = nullptr;
    QSpinBox* m_settle = nullptr;
    QTreeWidget* m_rows = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_rollback = nullptr;
    QPushButton* m_putAside = nullptr;
    QPushButton* m_close = nullptr;

public:
    // The timing a test wants (poll, bounds) under the fields' plan.
    void setTiming(const UpgradeRound::Options& timing) { m_timing = timing; }
};

} // namespace quorvel

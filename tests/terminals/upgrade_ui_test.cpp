// The upgrade round's window against real agents on loopback addresses: a
// round chosen and started from the window, one that stops and is rolled
// back, and one left interrupted by the console's end.

#include "console/terminals/tupgradeform.h"
#include "tests/terminals/loopbackagent.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace quorvel::test
{
namespace
{

constexpr char Old[] = "2.0.0-1";
constexpr char New[] = "2.1.0-1";

// Pumps Qt events in 20 ms slices until done() holds, giving up after 60 s. Returning false lets
// an ASSERT fail instead of hanging. Processing events is what lets the form's queued updates and
// deferred deletion happen while the test waits.
template <typename Done> bool processUntil(Done done)
{
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Collects one column's text from every top-level row, in row order, so a whole column can be
// compared with a QStringList.
QStringList column(QTreeWidget* view, int column)
{
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts << view->topLevelItem(i)->text(column);
    return texts;
}

// Indices of the rows view's columns as the tests read them. For example, BeforeColumn is 4 and
// AfterColumn is 5.
enum Column { IdColumn, IpColumn, StageColumn, StateColumn, BeforeColumn, AfterColumn, ResultColumn };

class UpgradeUiTest : public ::testing::Test
{
protected:
    // An agent whose upgrade unit installs what it is asked for, or fails.
    LoopbackAgent& addAgent(bool upgrades)
    {
        QString error;
        const QString address = QStringLiteral("127.0.0.%1").arg(60 + m_agents.size());
        // While m_options.port is still 5004, the first agent passes 0. Every later agent reuses
        // the port the first one got, which works because their addresses differ.
        auto agent = std::make_unique<LoopbackAgent>(address, m_options.port == 5004 ? 0 : m_options.port,
                                                     &error);
        EXPECT_NE(agent->port(), 0) << error.toStdString();
        m_options.port = agent->port();
        LoopbackAgent& ref = *agent;
        RecordingPackageUpgrade& upgrade = ref.enableUpgrades(QLatin1String(Old));
        // ref and upgrade are captured by reference. They stay valid because the agent is owned by
        // m_agents for the fixture's life. The outcome records the version running before the
        // start. Only a succeeding agent moves its running version, so a failing one stays at Old.
        upgrade.setOnStart([&ref, &upgrade, upgrades](const QString& version) {
            const QString before = upgrade.runningVersion();
            if (upgrades) {
                ref.writeUpgradeOutcome(version, before, QStringLiteral("ok"));
                upgrade.setRunningVersion(version);
            } else {
                ref.writeUpgradeOutcome(version, before, QStringLiteral("failed"),
                                        QStringLiteral("E: Sub-process /usr/bin/dpkg returned an error code (1)"));
            }
        });
        m_agents.push_back(std::move(agent));
        return ref;
    }

    QList<UpgradeRound::Target> targets() const
    {
        QList<UpgradeRound::Target> list;
        for (const auto& agent : m_agents)
            list << UpgradeRound::Target{QStringLiteral("T%1").arg(list.size() + 1), agent->address(), {}};
        return list;
    }

    // Shortened waits and polling so a whole round finishes well inside the tests' 60 s limits.
    static UpgradeRound::Options timing()
    {
        UpgradeRound::Options options;
        options.settleSeconds = 1;
        options.pollMs = 50;
        options.comeBackSeconds = 5;
        options.oldVersionSeconds = 2;
        return options;
    }

    TUpgradeForm* newForm(const UpgradeRepository& repository = {})
    {
        // Every round the form starts is handed to the keeper and kept in m_kept. This lets tests
        // count rounds and keeps each round alive after its window is gone.
        auto* form = new TUpgradeForm(
            targets(), repository, folder(), m_options,
            [this](std::shared_ptr<UpgradeRound> round) { m_kept.push_back(std::move(round)); });
        form->setTiming(timing());
        form->setQuiet(false);
        // Messages the form shows are collected in m_told, so a refusal can be seen as one more
        // entry.
        form->setTeller([this](const QString& text) { m_told << text; });
        form->show();
        return form;
    }

    QString folder() const { return m_dir.path() + QStringLiteral("/UpgradeRounds"); }

    QTemporaryDir m_dir;
    ClientOptions m_options;
    std::vector<std::unique_ptr<LoopbackAgent>> m_agents;
    std::vector<std::shared_ptr<UpgradeRound>> m_kept;
    QStringList m_told;
};

TEST_F(UpgradeUiTest, TheVersionComesFromTheRepositoryAndTheRoundOutlivesItsWindow)
{
    addAgent(true);
    addAgent(true);
    QTemporaryDir repo;
    const QString index = repo.path() + QStringLiteral("/apt/dists/quorvel/main/binary-amd64");
    ASSERT_TRUE(QDir().mkpath(index));
    QFile packages(index + QStringLiteral("/Packages"));
    ASSERT_TRUE(packages.open(QIODevice::WriteOnly));
    // Two stanzas for the same package. The version box is expected to list both, with the newer
    // one first.
    packages.write("Package: quorvel-terminal\nVersion: 2.0.0-1\n\n"
                   "Package: quorvel-terminal\nVersion: 2.1.0-1\n");
    packages.close();
    UpgradeRepository repository;
    // The index directory above sits under this URL as dists/quorvel/main/binary-amd64.
    repository.url = QStringLiteral("file://") + repo.path() + QStringLiteral("/apt/");

    QPointer<TUpgradeForm> form = newForm(repository);
    ASSERT_TRUE(processUntil([&] { return form->versionBox()->count() == 2; }));
    EXPECT_EQ(form->versionBox()->itemText(0), QLatin1String(New));
    // A version that is none is refused before anything is sent.
    form->versionBox()->setEditText(QStringLiteral("2.1; reboot"));
    form->startClicked();
    EXPECT_EQ(m_told.size(), 1);
    EXPECT_FALSE(form->round());

    form->versionBox()->setEditText(QLatin1String(New));
    // With two targets, the plan "50" ends up as two stages of one terminal each, which the stage
    // column "1", "2" later confirms.
    form->setStagePlan(QStringLiteral("50"));
    form->startClicked();
    ASSERT_TRUE(form->round()) << m_told.join(u'\n').toStdString();
    const std::shared_ptr<UpgradeRound> round = form->round();
    ASSERT_EQ(m_kept.size(), 1u);
    // Closing the window does not end the round.
    form->close();
    ASSERT_TRUE(processUntil([&] { return form.isNull(); }));
    ASSERT_TRUE(round->waitForFinished(60000));
    EXPECT_EQ(round->state(), UpgradeRound::State::Finished) << round->summary().toStdString();
    EXPECT_EQ(round->stageCount(), 2);

    // A second window built from the finished round with no keeper rebuilds its rows from the
    // round alone. Rollback is offered after a finish.
    TUpgradeForm again(round, m_options, {});
    EXPECT_EQ(column(again.rowsView(), BeforeColumn), (QStringList{Old, Old}));
    EXPECT_EQ(column(again.rowsView(), AfterColumn), (QStringList{New, New}));
    EXPECT_EQ(column(again.rowsView(), StageColumn), (QStringList{"1", "2"}));
    EXPECT_TRUE(again.rollbackButton()->isEnabled());
}

TEST_F(UpgradeUiTest, AStoppedRoundSaysWhereAndWhyAndRollsBack)
{
    addAgent(true);
    addAgent(false);
    QPointer<TUpgradeForm> form = newForm();
    form->versionBox()->setEditText(QLatin1String(New));
    form->setStagePlan(QStringLiteral("50"));
    form->startClicked();
    ASSERT_TRUE(form->round());
    // An enabled resume button is what marks the round as stopped at the failing second agent.
    ASSERT_TRUE(processUntil([&] { return form->resumeButton()->isEnabled(); }));
    const QString summary = form->summaryText();
    // The terminal by its ID in the list.
    EXPECT_TRUE(summary.contains(QStringLiteral("T2"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("dpkg returned an error"))) << summary.toStdString();
    EXPECT_TRUE(form->rollbackButton()->isEnabled());
    // Only T1 moved. T2's failing unit left it on Old.
    EXPECT_EQ(column(form->rowsView(), AfterColumn), (QStringList{New, Old}));

    // Rolling back starts a new round, which the keeper adds as the second entry, and leaves the
    // stopped one Closed.
    form->rollbackClicked();
    ASSERT_EQ(m_kept.size(), 2u) << m_told.join(u'\n').toStdString();
    ASSERT_TRUE(m_kept[1]->waitForFinished(60000));
    EXPECT_EQ(m_kept[0]->state(), UpgradeRound::State::Closed);
    EXPECT_EQ(m_kept[1]->state(), UpgradeRound::State::Finished) << m_kept[1]->summary().toStdString();
    ASSERT_TRUE(processUntil([&] { return form->rollbackButton()->isEnabled(); }));
    EXPECT_EQ(column(form->rowsView(), AfterColumn), (QStringList{Old, Old}));
    // The first agent's unit was started with New and then Old, the rollback reinstalling the
    // version it ran before.
    EXPECT_EQ(m_agents[0]->upgradeDouble()->started(), (QStringList{New, Old}));
    // The form was made with new and never closed, so it is deleted here while the fixture's
    // agents still exist.
    delete form;
}

TEST_F(UpgradeUiTest, ARoundTheConsoleLeftIsShownInterruptedAndGoesOn)
{
    addAgent(true);
    QString path;
    {
        QString error;
        QList<UpgradeRound::Target> list = targets();
        // No window picks the version here, so it is set on the target itself.
        list[0].version = QLatin1String(New);
        UpgradeRound::Options plan = timing();
        plan.quiet = false;
        auto round = UpgradeRound::create(folder(), m_options, list, plan, &error);
        ASSERT_TRUE(round) << error.toStdString();
        path = round->path();
        // The console ends before the round goes on.
    }
    QString error;
    std::shared_ptr<UpgradeRound> round = UpgradeRound::load(path, m_options, &error);
    ASSERT_TRUE(round) << error.toStdString();
    TUpgradeForm form(round, m_options, {});
    // The reloaded round's summary is checked for the interrupted wording and for the terminal's
    // ID. Resume is offered and stop is not, since nothing is running.
    EXPECT_TRUE(form.summaryText().contains(QStringLiteral("中断"))) << form.summaryText().toStdString();
    EXPECT_TRUE(form.summaryText().contains(QStringLiteral("T1")));
    EXPECT_TRUE(form.resumeButton()->isEnabled());
    EXPECT_FALSE(form.stopButton()->isEnabled());
    form.resumeClicked();
    ASSERT_TRUE(round->waitForFinished(60000));
    EXPECT_EQ(round->state(), UpgradeRound::State::Finished) << round->summary().toStdString();
}

} // namespace
} // namespace quorvel::test

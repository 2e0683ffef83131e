/*
 * Drives the window of one upgrade round. The first constructor builds the plan fields and reads
 * the repository's version list on a detached thread; the second adopts a round that already
 * exists. Start checks the version and the plan, creates the round, adopts it and starts it. adopt
 * hands the round to Keep, rebuilds one row per terminal and listens for the round's changed
 * signal. refresh runs on that signal, once a second from a timer and after every button: it
 * reloads the round, enables the buttons its state allows and fills each row.
 */
#include "console/terminals/tupgradeform.h"

#include "console/common/columnfit.h"
#include "core/debianversion.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <thread>

namespace quorvel
{
namespace
{

// The order matches the header labels and the widths array in build, both indexed by these values,
// so a new column goes into all three.
enum Column {
    IdColumn,
    IpColumn,
    StageColumn,
    StateColumn,
    BeforeColumn,
    AfterColumn,
    ResultColumn
};

// Joins the percents with commas, e.g. {5, 100} gives "5,100", the form that parseStages reads
// back in plan.
QString stagesText(const QList<int>& percents)
{
    QStringList items;
    for (int percent : percents)
        items << QString::number(percent);
    return items.join(u',');
}

} // namespace

TUpgradeForm::TUpgradeForm(const QList<UpgradeRound::Target>& terminals,
                           const UpgradeRepository& repository, const QString& folder,
                           const ClientOptions& options, Keep keep, QWidget* parent)
    : QDialog(parent), m_targets(terminals), m_folder(folder), m_options(options),
      m_keep(std::move(keep))
{
    // m_targets is set in the initializer list before this, because build fills the rows from it.
    build(true);
    // The list is read on a thread of its own: a repository that is down
    // takes its whole time-out, and the window stays usable meanwhile.
    m_versionNote->setText(repository.url.isEmpty()
                               ? tr("设置中没有软件仓库（[Upgrade] Repository=）：请输入版本")
                               : tr("正在读取软件仓库的版本列表…"));
    // Without a repository URL no thread is started and the note asks the operator to type the
    // version.
    if (!repository.url.isEmpty()) {
        // The window deletes itself on close, so it may be gone when the list arrives. The queued
        // call on qApp runs in the GUI thread and checks the QPointer before touching the window.
        QPointer<TUpgradeForm> self(this);
        std::thread([self, repository] {
            QString error;
            const std::optional<QStringList> versions = repository.fetchVersions(&error);
            QMetaObject::invokeMethod(
                qApp, [self, list = versions.value_or(QStringList()), error] {
                    if (self)
                        self->versionsRead(list, error);
                },
                Qt::QueuedConnection);
        }).detach();
    }
}

// m_targets stays empty here; the rows come from the round in adopt, and Start is hidden because a
// round exists.
TUpgradeForm::TUpgradeForm(std::shared_ptr<UpgradeRound> round, const ClientOptions& options,
                           Keep keep, QWidget* parent)
    : QDialog(parent), m_options(options), m_keep(std::move(keep))
{
    build(false);
    adopt(std::move(round));
}

TUpgradeForm::~TUpgradeForm()
{
    // Cuts the round's signals to this window, since the round may outlive it and a queued changed
    // must not reach a deleted form.
    if (m_round)
        disconnect(m_round.get(), nullptr, this, nullptr);
}

void TUpgradeForm::build(bool planning)
{
    setObjectName(QStringLiteral("UpgradeForm"));
    setWindowTitle(tr("升级终端程序"));
    setModal(false);
    // Closing deletes the window, which is why the version thread holds only a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    m_planBox = new QGroupBox(tr("升级计划"), this);
    m_version = new QComboBox(m_planBox);
    m_version->setObjectName(QStringLiteral("VersionBox"));
    m_version->setEditable(true);
    m_version->setMinimumContentsLength(16);
    m_versionNote = new QLabel(m_planBox);
    m_versionNote->setObjectName(QStringLiteral("VersionNote"));
    m_versionNote->setWordWrap(true);
    // The fields start from a default-constructed UpgradeRound::Options.
    m_stages = new QLineEdit(stagesText(UpgradeRound::Options{}.stagePercents), m_planBox);
    m_stages->setObjectName(QStringLiteral("StageEdit"));
    m_stages->setToolTip(tr("各阶段累计升级的终端百分比，例如 5,100：先 5%（至少一台），再其余全部"));
    m_quiet = new QComboBox(m_planBox);
    m_quiet->setObjectName(QStringLiteral("QuietBox"));
    m_quiet->addItems({tr("仅在屏幕按计划关闭时"), tr("现在")});
    m_settle = new QSpinBox(m_planBox);
    m_settle->setObjectName(QStringLiteral("SettleEdit"));
    // 0 to 1440 minutes. The default is settleSeconds / 60 in integer division, so leftover
    // seconds are dropped.
    m_settle->setRange(0, 24 * 60);
    m_settle->setValue(UpgradeRound::Options{}.settleSeconds / 60);
    m_settle->setSuffix(tr(" 分钟"));
    auto* form = new QFormLayout(m_planBox);
    form->addRow(tr("版本："), m_version);
    form->addRow(QString(), m_versionNote);
    form->addRow(tr("阶段："), m_stages);
    form->addRow(tr("时段："), m_quiet);
    form->addRow(tr("稳定观察："), m_settle);
    // The plan box is shown only for a new round.
    m_planBox->setVisible(planning);

    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("lvUpgrade"));
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setHeaderLabels({tr("终端ID"), tr("IP地址"), tr("阶段"), tr("状态"), tr("升级前版本"),
                             tr("升级后版本"), tr("执行结果")});
    const int widths[] = {70, 120, 50, 90, 100, 100, 240};
    for (int column = IdColumn; column <= ResultColumn; ++column)
        m_rows->setColumnWidth(column, widths[column]);
    m_rows->setMinimumSize(640, 220);
    keepColumnsFitted(*m_rows, {IdColumn, IpColumn, BeforeColumn, AfterColumn, ResultColumn});
    // Before any round exists these rows carry only ID and address; refresh fills the rest once a
    // round is adopted.
    for (const UpgradeRound::Target& target : std::as_const(m_targets)) {
        auto* item = new QTreeWidgetItem(m_rows);
        item->setText(IdColumn, target.id);
        item->setText(IpColumn, target.address);
    }

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    m_summary->setWordWrap(true);
    m_start = new QPushButton(tr("开始"), this);
    m_start->setObjectName(QStringLiteral("StartButton"));
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_resume = new QPushButton(tr("继续"), this);
    m_resume->setObjectName(QStringLiteral("ResumeButton"));
    m_rollback = new QPushButton(tr("回滚"), this);
    m_rollback->setObjectName(QStringLiteral("RollbackButton"));
    m_putAside = new QPushButton(tr("结束轮次"), this);
    m_putAside->setObjectName(QStringLiteral("PutAsideButton"));
    m_putAside->setToolTip(tr("不再继续也不回滚：这些终端可以进入新的升级轮次"));
    m_close = new QPushButton(tr("关闭"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setToolTip(tr("关闭窗口；升级轮次在控制台中继续进行"));
    // With auto-default off, Enter in the version or stage field presses no button. refresh alone
    // makes Rollback the default.
    for (QPushButton* button : {m_start, m_stop, m_resume, m_rollback, m_putAside, m_close})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_start, m_stop, m_resume, m_rollback, m_putAside, m_close})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_planBox);
    layout->addWidget(m_rows, 1);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &TUpgradeForm::startClicked);
    connect(m_stop, &QPushButton::clicked, this, &TUpgradeForm::stopClicked);
    connect(m_resume, &QPushButton::clicked, this, &TUpgradeForm::resumeClicked);
    connect(m_rollback, &QPushButton::clicked, this, &TUpgradeForm::rollbackClicked);
    connect(m_putAside, &QPushButton::clicked, this, &TUpgradeForm::putAsideClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // A look now and then besides the round's own word: the window of a
    // round another program runs follows its file.
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &TUpgradeForm::refresh);
    timer->start();
    // With no round yet this shows only the terminal count.
    refresh();
}

void TUpgradeForm::versionsRead(const QStringList& versions, const QString& error)
{
    // An empty list means the fetch failed or the repository lists nothing; the combo box is left
    // as it was.
    if (versions.isEmpty()) {
        m_versionNote->setText(tr("无法读取版本列表：%1。请输入版本。").arg(error));
        return;
    }
    // Keeps what the operator typed while the list was loading, since clear() would drop it.
    const QString typed = m_version->currentText();
    m_version->clear();
    m_version->addItems(versions);
    if (!typed.isEmpty())
        m_version->setEditText(typed);
    m_versionNote->setText(tr("软件仓库中有 %1 个版本").arg(versions.size()));
}

void TUpgradeForm::setStagePlan(const QString& text) { m_stages->setText(text); }
void TUpgradeForm::setQuiet(bool quiet) { m_quiet->setCurrentIndex(quiet ? 0 : 1); }
void TUpgradeForm::setSettleMinutes(int minutes) { m_settle->setValue(minutes); }

std::optional<UpgradeRound::Options> TUpgradeForm::plan(QString* error) const
{
    // When a test has set m_timing, its options are the base and its settle time wins over the
    // field. Otherwise the defaults are used.
    UpgradeRound::Options options = m_timing.value_or(UpgradeRound::Options{});
    const std::optional<QList<int>> stages = UpgradeRound::parseStages(m_stages->text());
    if (!stages) {
        if (error)
            *error = tr("阶段应为递增的百分比，最后为 100，例如 5,100");
        return std::nullopt;
    }
    options.stagePercents = *stages;
    // Index 0 is the "only when the screen is off by schedule" entry, so it means quiet.
    options.quiet = m_quiet->currentIndex() == 0;
    // Minutes to seconds, e.g. 5 gives 300.
    if (!m_timing)
        options.settleSeconds = m_settle->value() * 60;
    return options;
}

void TUpgradeForm::startClicked()
{
    // A window that holds a round never starts a second one.
    if (m_round)
        return;
    const QString version = m_version->currentText().trimmed();
    if (!debianversion::valid(version))
        return tell(tr("“%1”不是软件包的版本号").arg(version));
    QString error;
    const std::optional<UpgradeRound::Options> options = plan(&error);
    if (!options)
        return tell(error);
    // Each target gets the one chosen version, e.g. every terminal is set to "2.1-3".
    QList<UpgradeRound::Target> targets = m_targets;
    for (UpgradeRound::Target& target : targets)
        target.version = version;
    std::unique_ptr<UpgradeRound> round =
        UpgradeRound::create(m_folder, m_options, targets, *options, &error);
    if (!round)
        return tell(error);
    // Shared so that both this window and Keep can hold the round.
    std::shared_ptr<UpgradeRound> shared = std::move(round);
    // Once the round exists, the fields no longer affect it.
    m_planBox->setEnabled(false);
    // Adopting before start connects changed before the round can report anything.
    adopt(shared);
    shared->start();
    refresh();
}

void TUpgradeForm::adopt(std::shared_ptr<UpgradeRound> round)
{
    if (m_round)
        disconnect(m_round.get(), nullptr, this, nullptr);
    m_round = std::move(round);
    if (m_keep)
        m_keep(m_round);
    m_rows->clear();
    // Rows are rebuilt in the round's terminal order, so row i is terminal i, which refresh relies
    // on.
    for (const UpgradeRound::Terminal& term : m_round->terminals()) {
        auto* item = new QTreeWidgetItem(m_rows);
        item->setText(IdColumn, term.id);
        item->setText(IpColumn, term.address);
    }
    // Queued: the slot runs later through this window's event loop, not inside the emit.
    connect(m_round.get(), &UpgradeRound::changed, this, &TUpgradeForm::refresh,
            Qt::QueuedConnection);
    refresh();
}

void TUpgradeForm::stopClicked()
{
    if (m_round)
        m_round->cancel();
    refresh();
}

void TUpgradeForm::resumeClicked()
{
    if (!m_round)
        return;
    // start returning false means the round would not go on; its summary says why.
    if (!m_round->start())
        tell(m_round->summary());
    refresh();
}

void TUpgradeForm::rollbackClicked()
{
    if (!m_round)
        return;
    QString error;
    // Rollback makes a new round; on failure the current round stays adopted and unchanged.
    std::unique_ptr<UpgradeRound> back = m_round->rollback(&error);
    if (!back)
        return tell(error);
    std::shared_ptr<UpgradeRound> shared = std::move(back);
    // adopt drops the old round's connections and hands the new round to Keep.
    adopt(shared);
    shared->start();
    refresh();
}

void TUpgradeForm::putAsideClicked()
{
    // close ends the round without resuming or rolling back, freeing its terminals; on refusal the
    // summary is shown.
    if (m_round && !m_round->close())
        tell(m_round->summary());
    refresh();
}

QString TUpgradeForm::summaryText() const { return m_summary->text(); }

void TUpgradeForm::refresh()
{
    using State = UpgradeRound::State;
    // reload picks up changes to the round's state made outside this window.
    if (m_round)
        m_round->reload();
    const bool hasRound = bool(m_round);
    const State state = hasRound ? m_round->state() : State::Stopped;
    // A round owned by another program is shown, but every action button stays disabled for it.
    const bool elsewhere = hasRound && m_round->ownedElsewhere();
    const bool open = hasRound && !elsewhere;
    // For example, a Finished round enables only Rollback, while a Stopped or Interrupted one
    // enables Resume, Rollback and put-aside.
    m_start->setVisible(!hasRound);
    m_stop->setEnabled(open && state == State::Running);
    const bool halted = open && (state == State::Stopped || state == State::Interrupted);
    m_resume->setEnabled(halted);
    m_rollback->setEnabled(open && (halted || state == State::Finished));
    m_putAside->setEnabled(halted);
    if (!hasRound) {
        m_summary->setText(tr("%1 台终端").arg(m_targets.size()));
        return;
    }
    const std::vector<UpgradeRound::Terminal> terms = m_round->terminals();
    // Bounded by both counts, so a mismatch between rows and terminals cannot index past either.
    for (int i = 0; i < int(terms.size()) && i < m_rows->topLevelItemCount(); ++i) {
        const UpgradeRound::Terminal& term = terms[size_t(i)];
        QTreeWidgetItem* item = m_rows->topLevelItem(i);
        // Stages are shown from 1: stage 0 reads "1".
        item->setText(StageColumn, QString::number(term.stage + 1));
        item->setText(StateColumn, UpgradeRound::termStateText(term.state));
        item->setText(BeforeColumn, term.before);
        item->setText(AfterColumn, term.after);
        item->setText(ResultColumn, term.text);
        item->setForeground(ResultColumn, term.state == UpgradeRound::TermState::Failed
                                              ? QBrush(Qt::red)
                                              : QBrush());
    }
    QString text = m_round->summary();
    if (elsewhere)
        text += tr("（由另一个程序执行）");
    if (state == State::Stopped || state == State::Interrupted)
        text += tr("。可以“继续”或“回滚”。");
    m_summary->setText(text);
    // Only Stopped turns the summary red; Interrupted does not.
    m_summary->setStyleSheet(state == State::Stopped ? QStringLiteral("color: red")
                                                     : QString());
    // When halted, Enter presses Rollback.
    if (halted)
        m_rollback->setDefault(true);
}

void TUpgradeForm::tell(const QString& text)
{
    // A teller set with setTeller replaces the message box.
    if (m_tell)
        m_tell(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

} // namespace quorvel

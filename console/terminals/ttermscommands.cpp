// The terminal list window's commands to the selected terminals: each asks
// what it needs in a dialog, then serves the terminals. One terminal is
// served at once, with its answer in a message; several are one round, in
// parallel off the window's thread, with a row each in the round window.

#include "console/common/prompts.h"
#include "model/templatenames.h"
#include "console/designer/tselectform.h"
#include "console/schedule/tschedullistform.h"
#include "console/terminals/pauseguard.h"
#include "console/terminals/tcfmapplyform.h"
#include "console/terminals/tcmfpowerform.h"
#include "console/terminals/tfilebrowsform.h"
#include "console/terminals/tnotifyform.h"
#include "console/terminals/troundform.h"
#include "console/terminals/ttermsform.h"
#include "client/syncplay.h"
#include "core/wire.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace quorvel
{

namespace
{

// A free function has no tr(), so it translates under the TTermsForm context; the message names
// the terminal by its IP.
QString offlineText(const TermItem& item)
{
    return QCoreApplication::translate("quorvel::TTermsForm", "终端%1未联机，不能接受指令！")
        .arg(item.IP);
}

// The template the operator picks in the chooser: its name and file, or
// nothing when the chooser was not closed with a template chosen.
struct ChosenTemplate {
    QString name;
    QString path;
};

// `title` says what the template is chosen for.
std::optional<ChosenTemplate> chooseTemplate(const QString& modelsDir, const QString& title,
                                             QWidget* parent)
{
    // The chooser runs modally; cancelling it, or accepting with no path, yields nullopt, and
    // every caller then returns without asking anything more.
    TSelectForm chooser(modelsDir, parent);
    chooser.setWindowTitle(title);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedPath().isEmpty())
        return std::nullopt;
    return ChosenTemplate{chooser.selectedName(), chooser.selectedPath()};
}

// A job that runs one exchange with the row's address.
CommandRound::Job each(std::function<CommandResult(const CommandClient&, const QString&)> exchange)
{
    // Adapts a two-argument exchange to the Job signature, dropping the Task, so such jobs set no
    // text or byte count of their own.
    return [exchange = std::move(exchange)](const CommandClient& client, const CommandRound::Row& row,
                                            CommandRound::Task&) { return exchange(client, row.address); };
}

} // namespace

TRoundForm* TTermsForm::runRound(const QString& title, const std::vector<TermItem>& items, int parallel,
                                 CommandRound::Job job)
{
    auto round = std::make_unique<CommandRound>(m_client.options(), parallel, std::move(job));
    QStringList addresses;
    for (const TermItem& item : items) {
        round->addTerminal(item.ID, item.IP, item.MAC);
        addresses << item.IP;
    }
    auto* form = new TRoundForm(title, std::move(round), this);
    // Parented to the list window so it is deleted with it, yet flagged as a window of its own
    // rather than a child widget.
    form->setWindowFlag(Qt::Window);
    // The monitor leaves the terminals out while the round (or a retry)
    // talks to them, and asks them again once it has ended.
    TCheckStatusThread* monitor = m_statusThread.get();
    // held is shared by the three lambdas so that holdBack and release pair up once per run: for
    // start, finish, retry start and close, the monitor sees holdBack, release, holdBack, and a
    // release on close only if the retry never finished.
    auto held = std::make_shared<bool>(false);
    connect(form, &TRoundForm::roundStarted, monitor, [monitor, addresses, held] {
        if (!std::exchange(*held, true))
            monitor->holdBack(addresses);
    });
    auto release = [monitor, addresses, held] {
        if (std::exchange(*held, false)) {
            monitor->release(addresses);
            monitor->checkSoon();
        }
    };
    connect(form, &TRoundForm::roundFinished, monitor, release);
    // Each run (a retry too) counts once it has ended.
    auto counted = std::make_shared<CommandRound::Totals>();
    connect(form, &TRoundForm::roundFinished, this, [this, form, counted] {
        const CommandRound::Totals now = form->round().totals();
        m_roundFigures.addRoundRun(*counted, now);
        *counted = now;
    });
    // Closing the window mid-run still hands the terminals back to the monitor.
    connect(form, &QObject::destroyed, monitor, release);
    // lastRound returns this form, the newest round started from this window.
    m_lastRound = form;
    form->show();
    return form;
}

TRoundForm* TTermsForm::lastRound() const
{
    return m_lastRound;
}

QString TTermsForm::modelsDir() const
{
    return m_settings.modelsFolder();
}

void TTermsForm::tell(const QString& text)
{
    prompts::information(this, caption(), text);
}

bool TTermsForm::exchangeBroke(const CommandResult& result)
{
    // Only Failed and FileError count as broken: the error is shown and true tells the caller to
    // stop going through its terminals; other unsuccessful statuses are left to the caller.
    if (result.status != CommandStatus::Failed && result.status != CommandStatus::FileError)
        return false;
    prompts::error(this, caption(), result.error);
    return true;
}

void TTermsForm::reportEach(const std::vector<TermItem>& items, const QString& failedText,
                            const QString& succeededText,
                            const std::function<CommandResult(const TermItem&)>& exchange)
{
    // Collects failing IDs for a single report: with A and C failing, the text ends with A,C; a
    // broken exchange returns before any report, and the terminals after it are not asked. Online
    // is not checked here.
    QStringList failed;
    for (const TermItem& item : items) {
        const CommandResult result = exchange(item);
        m_statusThread->checkSoon();
        if (exchangeBroke(result))
            return;
        if (!result.succeeded())
            failed << item.ID;
    }
    tell(failed.isEmpty() ? succeededText : failedText + failed.join(u','));
}

void TTermsForm::tellEachOnline(const std::vector<TermItem>& items,
                                const std::function<CommandResult(const TermItem&)>& exchange,
                                const std::function<QString(const TermItem&)>& failedText)
{
    // Each offline terminal gets its own message and is passed over; failedText may be empty, and
    // then failures go unreported.
    for (const TermItem& item : items) {
        if (!item.Online) {
            tell(offlineText(item));
            continue;
        }
        const CommandResult result = exchange(item);
        // The monitor is asked to check soon after each exchange, before a broken one stops the
        // loop.
        m_statusThread->checkSoon();
        if (exchangeBroke(result))
            return;
        if (!result.succeeded() && failedText)
            tell(failedText(item));
    }
}

void TTermsForm::Action4Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    // The guard stays in scope until the browse dialog closes; only the first selected terminal is
    // browsed.
    const PauseGuard pause(*m_statusThread);
    const TermItem& term = selected.front();
    if (!term.Online) {
        tell(tr("ID为%1的终端未联机，不能接受指令！").arg(term.ID));
        return;
    }
    TfileBrowsForm dialog(m_client, term, this);
    dialog.exec();
}

void TTermsForm::Action5Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    const std::optional<ChosenTemplate> chosen =
        chooseTemplate(modelsDir(), tr("选择要上传的模板"), this);
    if (!chosen)
        return;
    // Several terminals go through a confirm-only dialog and then one round; a single terminal is
    // served by the apply dialog itself.
    if (selected.size() > 1) {
        TcfmApplyForm dialog(m_client, this);
        for (const TermItem& item : selected)
            dialog.addTerminal(item);
        dialog.setConfirmOnly(true);
        dialog.setQuestion(tr("模板\"%1\"将被上传到以下终端控制器,点击\"应用\"按钮确认.").arg(chosen->name));
        // Cancelling the confirm dialog ends the command with nothing sent.
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The files are looked at once for the whole round: the media
        // files and the template itself, which goes last, once they are all
        // there.
        QStringList sources;
        // GetTemplateFiles fills sources; each name is trimmed before its size is taken, and a
        // file that does not exist counts 0 bytes.
        CommandClient::GetTemplateFiles(chosen->path, sources);
        qint64 media = 0;
        for (const QString& source : sources)
            media += QFileInfo(source.trimmed()).size();
        // Media of 3,000,000 bytes and a 20,000-byte template give a task total of 3,020,000.
        const qint64 templateBytes = QFileInfo(chosen->path).size();
        const bool overwrite = dialog.overwrite();
        // Uploads use parallelUploads, not the parallel count the other rounds take.
        runRound(tr("上传模板“%1”").arg(chosen->name), selected, m_client.options().parallelUploads,
                 [path = chosen->path, overwrite, total = media + templateBytes,
                  templateBytes](const CommandClient& client, const CommandRound::Row& row,
                                 CommandRound::Task& task) {
                     task.setTotal(total);
                     QString text;
                     const CommandResult result =
                         client.UploadTemplate(row.address, path, &task, overwrite, 100, &text);
                     // The template's own bytes are counted only after success, on top of whatever
                     // UploadTemplate reported through the task.
                     if (result.succeeded())
                         task.sentBytes(templateBytes);
                     // The terminal's text is shown for a refusal or a success; other outcomes set
                     // no text here.
                     if (result.status == CommandStatus::Refused || result.succeeded())
                         task.setText(text);
                     return result;
                 });
        return;
    }
    {
        // The inner block ends the pause before FillListView runs.
        const PauseGuard pause(*m_statusThread);
        TcfmApplyForm dialog(m_client, this);
        // Offline terminals are left out of the dialog's list.
        for (const TermItem& item : selected)
            if (item.Online)
                dialog.addTerminal(item);
        // With no online terminal the dialog never opens.
        if (dialog.terminalCount() == 0) {
            tell(tr("所选定的终端均未联机，不能接受指令！"));
        } else {
            // Unlike the round path, the dialog is given the template and does the upload itself.
            dialog.TemplatePath = chosen->path;
            dialog.TemplateName = chosen->name;
            dialog.setQuestion(
                tr("模板\"%1\"将被上传到以下终端控制器,点击\"应用\"按钮确认.").arg(chosen->name));
            dialog.exec();
        }
    }
    FillListView();
}

void TTermsForm::Action6Execute()
{
    // With exactly one selected terminal, or none, tellEachOnline handles the selection; with none
    // its loop does nothing.
    if (selectedItems().size() > 1) {
        runRound(tr("执行播放计划"), selectedItems(), m_client.options().parallel,
                 each([](const CommandClient& client, const QString& address) {
                     return client.BeginSchedule(address);
                 }));
        return;
    }
    tellEachOnline(
        selectedItems(), [this](const TermItem& item) { return m_client.BeginSchedule(item.IP); },
        [](const TermItem& item) {
            return tr("终端%1执行播放计划失败，请确认播放计划在该终端上是否存在！").arg(item.IP);
        });
}

void TTermsForm::Action7Execute()
{
    if (selectedItems().size() > 1) {
        runRound(tr("停止播放"), selectedItems(), m_client.options().parallel,
                 each([](const CommandClient& client, const QString& address) { return client.StopPlay(address); }));
        return;
    }
    // What the terminals answer is not reported.
    tellEachOnline(selectedItems(),
                   [this](const TermItem& item) { return m_client.StopPlay(item.IP); });
}

namespace
{

// What a terminal said of its screen after "SON" or "SOF", or why it said
// nothing that helps.
QString screenAnswer(const CommandResult& result, const std::optional<wire::ScreenState>& state)
{
    // On failure or without a state, the exchange's own error wins, and the round's generic
    // wording is used only when that error is empty.
    if (!result.succeeded() || !state)
        return result.error.isEmpty() ? CommandRound::resultText(result) : result.error;
    switch (*state) {
    case wire::ScreenState::OnByPlan:
        return TTermsForm::tr("屏幕已打开");
    case wire::ScreenState::OnByHand:
        return TTermsForm::tr("屏幕已打开（手动，到下一个屏幕时间为止）");
    case wire::ScreenState::OffByPlan:
        return TTermsForm::tr("屏幕已按计划关闭");
    case wire::ScreenState::OffByHand:
        return TTermsForm::tr("屏幕已关闭（手动，到下一个屏幕时间为止）");
    }
    // Reached only for a value outside the four states; the answer is then empty.
    return {};
}

} // namespace

void TTermsForm::switchScreens(bool on)
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    const wire::ScreenRequest request = on ? wire::ScreenRequest::On : wire::ScreenRequest::Off;
    if (selected.size() > 1) {
        runRound(on ? tr("打开屏幕") : tr("关闭屏幕"), selected, m_client.options().parallel,
                 [request](const CommandClient& client, const CommandRound::Row& row,
                           CommandRound::Task& task) {
                     std::optional<wire::ScreenState> state;
                     const CommandResult result = client.ScreenPower(row.address, request, &state);
                     // An agent without screen power answers the hello
                     // behind the request: the reason, not that reply.
                     if (result.succeeded() || !result.error.isEmpty())
                         task.setText(screenAnswer(result, state));
                     return result;
                 });
        return;
    }
    const PauseGuard pause(*m_statusThread);
    const TermItem& item = selected.front();
    if (!item.Online) {
        tell(offlineText(item));
        return;
    }
    std::optional<wire::ScreenState> state;
    // ScreenPower fills state and screenAnswer turns it into the message; a broken exchange
    // returns before the message and before CheckAll, but a refusal still gets both.
    const CommandResult result = m_client.ScreenPower(item.IP, request, &state);
    if (exchangeBroke(result))
        return;
    tell(tr("ID为%1的终端：%2").arg(item.ID, screenAnswer(result, state)));
    // The screen column shows the terminal as it now is.
    m_statusThread->CheckAll();
}

void TTermsForm::Action9Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    TcmfPowerForm dialog(TcmfPowerForm::Group::PowerOn, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A timed power-on is never a round: several terminals with a time, or any single terminal, go
    // through the loop below.
    if (selected.size() > 1 && !dialog.Timed) {
        runRound(tr("开机"), selected, m_client.options().parallel,
                 [](const CommandClient& client, const CommandRound::Row& row, CommandRound::Task&) {
                     return client.WakeTerm(row.address, row.mac);
                 });
        return;
    }
    // Each terminal is handled on its own; a direct WakeTerm's result is not looked at, and a
    // timed one becomes a power task with When and true.
    for (const TermItem& item : selected) {
        // Nothing could wake it, now or later: said at once, rather than a
        // task that fires into nothing.
        if (item.MAC.isNone()) {
            tell(tr("终端%1%2，无法开机！").arg(item.IP, CommandClient::NoMacText()));
            continue;
        }
        if (dialog.Timed)
            m_powerTasks.add(TASK_REC{dialog.When, true, item.IP, item.MAC});
        else
            m_client.WakeTerm(item.IP, item.MAC);
    }
}

void TTermsForm::Action10Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    TcmfPowerForm dialog(TcmfPowerForm::Group::PowerOff, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool restart = dialog.restartChosen();
    // Restart has no timed form: a restart or an untimed shutdown of several terminals runs a
    // round; a timed shutdown becomes one power task per terminal, and a single terminal is served
    // directly.
    if (selected.size() > 1 && (restart || !dialog.Timed)) {
        runRound(restart ? tr("重新启动") : tr("关机"), selected, m_client.options().parallel,
                 each([restart](const CommandClient& client, const QString& address) {
                     return restart ? client.RebootTerm(address) : client.ShutdownTerm(address);
                 }));
        return;
    }
    for (const TermItem& item : selected) {
        // Results of reboot and shutdown are not looked at; three terminals with a timed shutdown
        // add three tasks marked false.
        if (restart)
            m_client.RebootTerm(item.IP);
        else if (dialog.Timed)
            m_powerTasks.add(TASK_REC{dialog.When, false, item.IP, item.MAC});
        else
            m_client.ShutdownTerm(item.IP);
    }
}

void TTermsForm::Action11Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    QString name;
    {
        // The picker lives in its own block, so it is gone before any terminal is asked.
        TSchedulListForm picker(m_settings.RepositoryPath, modelsDir(), this);
        picker.setPickMode(true);
        if (picker.exec() != QDialog::Accepted)
            return;
        name = picker.selectedName();
    }
    if (name.isEmpty())
        return;
    if (selected.size() > 1) {
        runRound(tr("指定播放计划“%1”").arg(name), selected, m_client.options().parallel,
                 each([file = name + QStringLiteral(".sch")](const CommandClient& client, const QString& address) {
                     return client.SendSchedule(address, file);
                 }));
        return;
    }
    const PauseGuard pause(*m_statusThread);
    // reportEach asks the selected terminals in turn with no online check, under the pause guard.
    reportEach(selected, tr("以下终端指定播放计划失败：\r\n"), tr("指定播放计划成功！"),
               [&](const TermItem& item) {
                   return m_client.SendSchedule(item.IP, name + QStringLiteral(".sch"));
               });
}

void TTermsForm::Action14Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    // Each terminal gets the console's time at the moment of its own exchange.
    if (selected.size() > 1) {
        runRound(tr("校正时间"), selected, m_client.options().parallel,
                 [](const CommandClient& client, const CommandRound::Row& row,
                    CommandRound::Task& task) {
                     const CommandResult result = client.SetTermTime(row.address);
                     // Why the clock stayed as it was, not the reply that said so.
                     if (result.status == CommandStatus::Refused && !result.error.isEmpty())
                         task.setText(result.error);
                     return result;
                 });
        return;
    }
    const PauseGuard pause(*m_statusThread);
    const TermItem& item = selected.front();
    // Exactly one terminal here, and its online flag is not checked before the exchange.
    const CommandResult result = m_client.SetTermTime(item.IP);
    // checkSoon runs before the broken-exchange test, so the monitor is asked even when the
    // message is an error.
    m_statusThread->checkSoon();
    if (exchangeBroke(result))
        return;
    // A refusal that gives a reason shows it; any other failure is reported as no response.
    if (result.succeeded())
        tell(tr("校正时间成功！"));
    else if (result.status == CommandStatus::Refused && !result.error.isEmpty())
        tell(tr("终端%1：%2").arg(item.ID, result.error));
    else
        tell(tr("以下终端未响应：\r\n") + item.ID);
}

void TTermsForm::Action15Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    const std::optional<ChosenTemplate> chosen =
        chooseTemplate(modelsDir(), tr("选择要播放的模板"), this);
    if (!chosen)
        return;
    // A template of a sync group starts on every terminal at one instant,
    // taken once for the whole round.
    const QString group = syncplay::groupOf(chosen->path);
    // startMs stays 0 for a template outside any sync group, which picks the plain play call;
    // otherwise every terminal gets the same instant, such as now plus a 3000 ms lead.
    const qint64 startMs = group.isEmpty() ? 0
                                           : QDateTime::currentMSecsSinceEpoch() +
                                                 syncplay::leadMsOf(m_settings.settingsPath);
    const auto play = [name = chosen->name, startMs](const CommandClient& client,
                                                     const QString& address, bool* older) {
        // older comes back from PlayTermTemplateAt; when it is set on a success, the row says the
        // terminal is too old for synchronized play and played at once. The single-terminal path
        // passes nullptr.
        return startMs > 0 ? client.PlayTermTemplateAt(address, name, startMs, older)
                           : client.PlayTermTemplate(address, name);
    };
    if (selected.size() > 1) {
        // The round's title names the sync group when there is one.
        const QString title = group.isEmpty()
                                  ? tr("播放模板“%1”").arg(chosen->name)
                                  : tr("同步播放模板“%1”（同步组“%2”）").arg(chosen->name, group);
        runRound(title, selected, m_client.options().parallel,
                 [play](const CommandClient& client, const CommandRound::Row& row,
                        CommandRound::Task& task) {
                     bool older = false;
                     const CommandResult result = play(client, row.address, &older);
                     // The terminal's "PFA": it has no template of that name.
                     if (result.status == CommandStatus::Refused &&
                         result.reply == QLatin1String(wire::PlayFailed))
                         task.setText(tr("终端上没有这个名称的模板（%1）").arg(result.reply));
                     else if (result.status == CommandStatus::Refused)
                         task.setText(result.error);
                     else if (older && result.succeeded())
                         task.setText(tr("终端版本较旧，不能同步播放：已立即播放（PLY）"));
                     return result;
                 });
        return;
    }
    const PauseGuard pause(*m_statusThread);
    tellEachOnline(
        selected, [&](const TermItem& item) { return play(m_client, item.IP, nullptr); },
        [&](const TermItem& item) {
            return tr("终端%1播放模板%2失败，请确认该模板在该终端上是否存在！")
                .arg(item.IP, chosen->name);
        });
}

// Returns the saved file's path, or empty when the dialog is cancelled or the lines cannot be
// written; the folder is created first, and the path is the repository path and file name joined
// as they stand.
QString TTermsForm::askText(const QString& title, const QString& fileName)
{
    TNotifyForm dialog(this);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString path = m_settings.RepositoryPath + fileName;
    QDir().mkpath(m_settings.RepositoryPath);
    QString error;
    if (!dialog.saveLines(path, &error)) {
        prompts::error(this, caption(), tr("无法写入“%1”：%2").arg(path, error));
        return {};
    }
    return path;
}

void TTermsForm::Action16Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    // Only whether the text was saved counts; the saved path itself is not used below.
    if (askText({}, QStringLiteral("_msg.txt")).isEmpty())
        return;
    // A terminal without a notice template gets the console's.
    const QString noticeTemplate = templatePath(m_settings, CommandClient::NoticeTemplateName());
    if (selected.size() > 1) {
        runRound(tr("紧急通知"), selected, m_client.options().parallel,
                 each([noticeTemplate](const CommandClient& client, const QString& address) {
                     return client.SendNotice(address, noticeTemplate);
                 }));
        return;
    }
    const PauseGuard pause(*m_statusThread);
    tellEachOnline(
        selected,
        [&](const TermItem& item) { return m_client.SendNotice(item.IP, noticeTemplate); },
        [](const TermItem& item) {
            return tr("终端%1播放通知失败，请确认通知模板在该终端上是否存在！").arg(item.IP);
        });
}

void TTermsForm::Action17Execute()
{
    const std::vector<TermItem> selected = selectedItems();
    if (selected.empty())
        return;
    // Unlike the notice, the saved caption file itself is what each terminal is sent.
    const QString path = askText(tr("发送滚动字幕"), QStringLiteral("_scroll.txt"));
    if (path.isEmpty())
        return;
    if (selected.size() > 1) {
        runRound(tr("发送滚动字幕"), selected, m_client.options().parallel,
                 each([path](const CommandClient& client, const QString& address) {
                     return client.SendFile(address, path);
                 }));
        return;
    }
    const PauseGuard pause(*m_statusThread);
    tellEachOnline(
        selected, [&](const TermItem& item) { return m_client.SendFile(item.IP, path); },
        [](const TermItem& item) { return tr("发送滚动字幕到终端%1失败！").arg(item.IP); });
}

} // namespace quorvel

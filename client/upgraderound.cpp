/*
 * Runs a staged upgrade over many terminals and keeps each round in its own JSON file, so another
 * program or a later start can show, resume, close or roll it back. create splits the targets into
 * stages, takes the round's lock file under the folder's lock and saves it as running; load reads
 * a file back, marking a running round interrupted when its lock is free, or held elsewhere when
 * another program keeps it. start runs run() on a worker thread, which loops over the current
 * stage's unfinished terminals in parallel batches, merges their results under m_mutex, saves and
 * sleeps pollMs between passes. step moves each terminal from waiting through asked and settling
 * to done or failed, with faultFree reading its fault journal; the first failed terminal stops the
 * round, and rollback closes a round and creates one taking reached terminals back to their
 * earlier version.
 */
#include "client/upgraderound.h"

#include "core/faultrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>
#include <cmath>

namespace quorvel
{
namespace
{


// Round files are named round-<creation time>.json; roundFiles lists just this pattern, in name
// order, and busyTerminals reads every file it lists.
constexpr char FilePrefix[] = "round-";
constexpr char FileSuffix[] = ".json";
// Reads stop at 16 MiB: a longer file is cut and then fails to parse, so readFile refuses it and
// busyTerminals counts no terminals from it.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// Journal events that tell of no trouble: the screen switched by the
// schedule, the clock set, the upgrade itself and the agent's start and stop
// around it (a restart while settling shows in the agent's uptime). Any
// other kind, one of a newer agent too, counts as trouble.
bool troubleKind(const QString& kind)
{
    // Only these six kinds are calm; the comparison is exact, so an unknown kind from a newer
    // agent falls through to trouble.
    for (const char* calm : {FaultRecord::ScreenOff, FaultRecord::ScreenOn, FaultRecord::Clock,
                             FaultRecord::Upgraded, FaultRecord::Start, FaultRecord::Stop})
        if (kind == QLatin1String(calm))
            return false;
    return true;
}

// Interrupted is written as running, so an interrupted round still holds its terminals for
// busyTerminals; load turns it back into Interrupted when its lock is free.
const char* stateWord(UpgradeRound::State state)
{
    switch (state) {
    case UpgradeRound::State::Running:
    case UpgradeRound::State::Interrupted: // on disk, a round that was running
        return "running";
    case UpgradeRound::State::Finished:
        return "finished";
    case UpgradeRound::State::Stopped:
        return "stopped";
    case UpgradeRound::State::Closed:
        return "closed";
    }
    // Reached only for a value outside the enumeration.
    return "stopped";
}

// Never yields Interrupted: that state comes only from load or reload finding the file's lock
// free.
std::optional<UpgradeRound::State> stateFromWord(const QString& word)
{
    for (UpgradeRound::State s : {UpgradeRound::State::Running, UpgradeRound::State::Finished,
                                  UpgradeRound::State::Stopped, UpgradeRound::State::Closed})
        if (word == QLatin1String(stateWord(s)))
            return s;
    return std::nullopt;
}

// Each terminal state has its own word, so termFromWord reads back exactly what save wrote.
const char* termWord(UpgradeRound::TermState state)
{
    switch (state) {
    case UpgradeRound::TermState::Waiting:
        return "waiting";
    case UpgradeRound::TermState::Quiet:
        return "quiet";
    case UpgradeRound::TermState::Asked:
        return "asked";
    case UpgradeRound::TermState::Settling:
        return "settling";
    case UpgradeRound::TermState::Done:
        return "done";
    case UpgradeRound::TermState::Failed:
        return "failed";
    }
    return "waiting";
}

// An unknown word gives std::nullopt, which makes readFile refuse the whole file.
std::optional<UpgradeRound::TermState> termFromWord(const QString& word)
{
    using T = UpgradeRound::TermState;
    for (T s : {T::Waiting, T::Quiet, T::Asked, T::Settling, T::Done, T::Failed})
        if (word == QLatin1String(termWord(s)))
            return s;
    return std::nullopt;
}

// Stored as UTC with milliseconds; an invalid time is stored as an empty string, which timeFrom
// reads back as an invalid time, so unset moments stay unset across a save and load.
QString timeValue(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QDateTime now() { return QDateTime::currentDateTimeUtc(); }

// An unset moment counts as zero seconds, so a time-out measured from it cannot expire until the
// moment is set.
qint64 secondsSince(const QDateTime& time) { return time.isValid() ? time.secsTo(now()) : 0; }

// The terminals that rounds in `folder` hold (running or interrupted),
// other than the round at `except`.
QSet<QString> busyTerminals(const QString& folder, const QString& except)
{
    // Reads each file directly rather than through readFile: only the state word matters, and
    // "running" covers interrupted rounds too; a file that cannot be opened or parsed holds
    // nothing.
    QSet<QString> busy;
    for (const QString& path : UpgradeRound::roundFiles(folder)) {
        if (path == except)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject root = QJsonDocument::fromJson(file.read(MaxFileBytes)).object();
        if (root.value(QStringLiteral("state")).toString() != QLatin1String("running"))
            continue;
        for (const QJsonValue& term : root.value(QStringLiteral("terminals")).toArray())
            busy.insert(term.toObject().value(QStringLiteral("id")).toString());
    }
    return busy;
}

// Held while rounds of a folder are made or closed, so two programs never
// both take the same terminal.
std::unique_ptr<QLockFile> lockFolder(const QString& folder)
{
    // Waits up to ten seconds for the folder's lock file and gives null on time-out; the lock is
    // held as long as the returned pointer lives, so callers keep it for their whole scope.
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/.rounds.lock"));
    if (!lock->tryLock(10'000))
        return nullptr;
    return lock;
}

} // namespace

// Gives each of `count` terminals, in order, a stage index. Example: 10 terminals with {10, 50,
// 100} give upTo 1, 5, 10, so terminal 0 is stage 0, terminals 1–4 stage 1 and 5–9 stage 2. With 3
// terminals and the same plan, ceil gives 1, 2, 3: one terminal per stage. Zero terminals give an
// empty list.
QList<int> UpgradeRound::stagesFor(int count, const QList<int>& stagePercents)
{
    QList<int> stages(count, 0);
    int stage = 0;
    int reached = 0;
    for (int percent : stagePercents) {
        int upTo = int(std::ceil(double(count) * double(percent) / 100.0));
        // Each percent that still has terminals left takes at least one, so a small fraction never
        // yields an empty stage; the clamp keeps upTo within count.
        upTo = std::clamp(std::max(upTo, reached + 1), 0, count);
        // Once every terminal is placed, later percents are skipped, so stage indices stay dense
        // with no empty stage.
        if (upTo <= reached)
            continue;
        for (int i = reached; i < upTo; ++i)
            stages[i] = stage;
        reached = upTo;
        ++stage;
    }
    // Reached when the last percent is below 100: e.g. 10 terminals with {50} put 0–4 in stage 0
    // and 5–9 in stage 1.
    for (int i = reached; i < count; ++i)
        stages[i] = stage; // a plan that stops short: the rest last
    return stages;
}

// Reads a plan such as "10%, 50" into {10, 50, 100}: each item may end in %, must be 1–100 and
// strictly above the one before, and 100 is appended when missing. "50,50", "0,100", "abc" or
// empty text give std::nullopt.
std::optional<QList<int>> UpgradeRound::parseStages(const QString& text)
{
    QList<int> percents;
    for (const QString& item : text.split(u',')) {
        QString value = item.trimmed();
        if (value.endsWith(u'%'))
            value.chop(1);
        bool ok = false;
        const int percent = value.toInt(&ok);
        if (!ok || percent < 1 || percent > 100 || (!percents.isEmpty() && percent <= percents.last()))
            return std::nullopt;
        percents << percent;
    }
    if (percents.isEmpty())
        return std::nullopt;
    if (percents.last() != 100)
        percents << 100;
    return percents;
}

namespace
{

// The round's own cancel flag: stopping the round drops the exchanges under
// way at once, rather than after their time-outs.
ClientOptions cancellable(ClientOptions options)
{
    // The caller's flag is replaced, so cancel() on this round drops only this round's exchanges
    // and not those of other users of the same options.
    options.cancel = CancelFlag::create();
    return options;
}

} // namespace

// m_client is built from the options that carry the round's own cancel flag, so cancelling reaches
// every exchange it starts.
UpgradeRound::UpgradeRound(QString path, const ClientOptions& client)
    : m_path(std::move(path)), m_clientOptions(cancellable(client)), m_client(m_clientOptions)
{
}

// Only a round loaded while another program held its lock is reread, and not while a worker of
// this program runs it. If the file cannot be read it stays held elsewhere.
void UpgradeRound::reload()
{
    if (!m_elsewhere || m_running.load())
        return;
    if (!readFile(nullptr))
        return;
    // The other program has ended: the round is this one's to go on with.
    if (takeLock()) {
        // A file still saying running was cut short by the other program's end, so it shows as
        // Interrupted; stopped or finished rounds keep their state.
        m_elsewhere = false;
        QMutexLocker lock(&m_mutex);
        if (m_state == State::Running)
            m_state = State::Interrupted;
    }
}

UpgradeRound::~UpgradeRound()
{
    // The program ends, not the round: its file still says it runs, so the
    // next start shows it as interrupted.
    m_abandon = true;
    // cancel() joins the worker thread, so run() has ended before any member is destroyed; with
    // m_abandon set, run() returns without marking the round stopped.
    cancel();
}

QString UpgradeRound::folderIn(const QString& consoleDataFolder)
{
    return QDir(consoleDataFolder).filePath(QStringLiteral("UpgradeRounds"));
}

QStringList UpgradeRound::roundFiles(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QLatin1String(FilePrefix) + u'*' + QLatin1String(FileSuffix)}, QDir::Files,
                       QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The folder's lock is held from the busy check through the first save, so two programs cannot
// both check the same terminals free and then both claim them. Any refusal returns null with the
// reason in `error`, if given.
std::unique_ptr<UpgradeRound> UpgradeRound::create(const QString& folder,
                                                   const ClientOptions& client,
                                                   const QList<Target>& targets,
                                                   const Options& options, QString* error)
{
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (targets.isEmpty())
        return refuse(tr("没有选择终端"));
    if (!QDir().mkpath(folder))
        return refuse(tr("无法建立文件夹 %1").arg(folder));
    // Kept until this function returns, covering the save below that marks the terminals as held.
    const std::unique_ptr<QLockFile> folderLock = lockFolder(folder);
    if (!folderLock)
        return refuse(tr("升级轮次的文件夹正被另一个程序使用：%1").arg(folder));
    // Terminals of every other running or interrupted round in the folder; any overlap refuses the
    // whole round.
    const QSet<QString> busy = busyTerminals(folder, {});
    QStringList taken;
    for (const Target& target : targets)
        if (busy.contains(target.id))
            taken << target.id;
    if (!taken.isEmpty())
        return refuse(tr("这些终端已在另一个升级轮次中：%1").arg(taken.join(QStringLiteral("，"))));

    // The file name carries the creation time to the millisecond.
    const QDateTime created = now();
    QString path = QDir(folder).filePath(QLatin1String(FilePrefix) +
                                         created.toString(QStringLiteral("yyyyMMdd-hhmmsszzz")) +
                                         QLatin1String(FileSuffix));
    // Two rounds made within the same millisecond get -2, -3 and so on, so an existing file is
    // never overwritten.
    for (int n = 2; QFile::exists(path); ++n)
        path = QDir(folder).filePath(QLatin1String(FilePrefix) +
                                     created.toString(QStringLiteral("yyyyMMdd-hhmmsszzz")) +
                                     QStringLiteral("-%1").arg(n) + QLatin1String(FileSuffix));
    std::unique_ptr<UpgradeRound> round(new UpgradeRound(path, client));
    round->m_options = options;
    round->m_created = created;
    // Stages follow the order of `targets`: the first targets form the earliest stage.
    const QList<int> stages = stagesFor(int(targets.size()), options.stagePercents);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        Terminal term;
        term.id = targets[i].id;
        term.address = targets[i].address;
        term.target = targets[i].version;
        term.stage = stages[i];
        round->m_terms.push_back(term);
    }
    // Held from now on: the round is this program's until it ends.
    if (!round->takeLock())
        return refuse(tr("无法锁定升级轮次的文件 %1").arg(path));
    // Saved as running: it holds its terminals from now on, until it ends.
    round->m_state = State::Running;
    QString saveError;
    // Until this save the file does not exist, so a failure here leaves nothing on disk holding
    // the terminals.
    if (!round->save(&saveError))
        return refuse(saveError);
    return round;
}

// tryLock(0) does not wait: it fails at once while any other holder has the round's lock. The lock
// stays in m_lock for as long as this program owns the round.
bool UpgradeRound::takeLock()
{
    auto lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

// A file whose round is running either belongs to a live program, whose lock makes this copy
// read-only until reload, or was left by one that ended, so it becomes Interrupted and can be
// resumed here.
std::unique_ptr<UpgradeRound> UpgradeRound::load(const QString& path, const ClientOptions& client,
                                                 QString* error)
{
    std::unique_ptr<UpgradeRound> round(new UpgradeRound(path, client));
    if (!round->readFile(error))
        return nullptr;
    if (round->m_state == State::Running) {
        if (round->takeLock())
            round->m_state = State::Interrupted;
        else
            round->m_elsewhere = true;
    }
    return round;
}

// Everything is parsed into locals and assigned under m_mutex only at the end, so a refused file
// leaves the round as it was. unansweredSince, baseCheckedAt and baseSeen are not in the file and
// keep Terminal's defaults after a load.
bool UpgradeRound::readFile(QString* error)
{
    auto refuse = [error, this](const QString& why) {
        if (error)
            *error = tr("无法读取升级轮次 %1：%2").arg(m_path, why);
        return false;
    };
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileBytes), &parseError);
    if (!document.isObject())
        return refuse(parseError.errorString());
    const QJsonObject root = document.object();
    const std::optional<State> state = stateFromWord(root.value(QStringLiteral("state")).toString());
    if (!state)
        return refuse(tr("状态无法识别"));
    Options options;
    const QJsonObject o = root.value(QStringLiteral("options")).toObject();
    // The defaults are cleared so the file's stages replace them rather than being appended; an
    // empty list restores the defaults below.
    options.stagePercents.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("stages")).toArray())
        options.stagePercents << v.toInt();
    if (options.stagePercents.isEmpty())
        options.stagePercents = Options{}.stagePercents;
    // Each missing option keeps its default from Options; quiet defaults to true.
    options.quiet = o.value(QStringLiteral("quiet")).toBool(true);
    options.settleSeconds = o.value(QStringLiteral("settleSeconds")).toInt(options.settleSeconds);
    options.pollMs = o.value(QStringLiteral("pollMs")).toInt(options.pollMs);
    options.comeBackSeconds = o.value(QStringLiteral("comeBackSeconds")).toInt(options.comeBackSeconds);
    options.oldVersionSeconds =
        o.value(QStringLiteral("oldVersionSeconds")).toInt(options.oldVersionSeconds);
    options.silentSeconds = o.value(QStringLiteral("silentSeconds")).toInt(options.silentSeconds);
    std::vector<Terminal> terms;
    for (const QJsonValue& value : root.value(QStringLiteral("terminals")).toArray()) {
        const QJsonObject t = value.toObject();
        Terminal term;
        term.id = t.value(QStringLiteral("id")).toString();
        term.address = t.value(QStringLiteral("address")).toString();
        term.target = t.value(QStringLiteral("target")).toString();
        term.stage = t.value(QStringLiteral("stage")).toInt();
        const std::optional<TermState> termState =
            termFromWord(t.value(QStringLiteral("state")).toString());
        // A terminal without id, target or a known state makes the whole file unreadable rather
        // than being skipped.
        if (term.id.isEmpty() || term.target.isEmpty() || !termState)
            return refuse(tr("终端记录不完整"));
        term.state = *termState;
        term.before = t.value(QStringLiteral("before")).toString();
        term.after = t.value(QStringLiteral("after")).toString();
        term.text = t.value(QStringLiteral("text")).toString();
        term.askedAt = timeFrom(t.value(QStringLiteral("askedAt")));
        term.settleSince = timeFrom(t.value(QStringLiteral("settleSince")));
        term.oldSince = timeFrom(t.value(QStringLiteral("oldSince")));
        // -1 marks a figure never taken, the same value step uses when the terminal does not
        // report it.
        term.baseUptime = t.value(QStringLiteral("baseUptime")).toInteger(-1);
        term.baseRestarts = t.value(QStringLiteral("baseRestarts")).toInt(-1);
        term.baseLastFault = timeFrom(t.value(QStringLiteral("baseLastFault")));
        terms.push_back(term);
    }
    QMutexLocker lock(&m_mutex);
    m_state = *state;
    m_options = options;
    m_created = timeFrom(root.value(QStringLiteral("created")));
    m_stage = root.value(QStringLiteral("stage")).toInt();
    m_stopTerminal = root.value(QStringLiteral("stopTerminal")).toString();
    m_stopReason = root.value(QStringLiteral("stopReason")).toString();
    m_terms = std::move(terms);
    return true;
}

// The JSON is built under m_mutex and written after releasing it; QSaveFile writes aside and
// replaces the file only on commit, so a failed save leaves the previous file whole.
bool UpgradeRound::save(QString* error) const
{
    QJsonObject root;
    QJsonArray terms;
    {
        QMutexLocker lock(&m_mutex);
        root.insert(QStringLiteral("state"), QLatin1String(stateWord(m_state)));
        root.insert(QStringLiteral("created"), timeValue(m_created));
        root.insert(QStringLiteral("stage"), m_stage);
        root.insert(QStringLiteral("stopTerminal"), m_stopTerminal);
        root.insert(QStringLiteral("stopReason"), m_stopReason);
        QJsonArray stages;
        for (int percent : m_options.stagePercents)
            stages.append(percent);
        root.insert(QStringLiteral("options"),
                    QJsonObject{{QStringLiteral("stages"), stages},
                                {QStringLiteral("quiet"), m_options.quiet},
                                {QStringLiteral("settleSeconds"), m_options.settleSeconds},
                                {QStringLiteral("pollMs"), m_options.pollMs},
                                {QStringLiteral("comeBackSeconds"), m_options.comeBackSeconds},
                                {QStringLiteral("oldVersionSeconds"), m_options.oldVersionSeconds},
                                {QStringLiteral("silentSeconds"), m_options.silentSeconds}});
        for (const Terminal& t : m_terms)
            terms.append(QJsonObject{
                {QStringLiteral("id"), t.id},
                {QStringLiteral("address"), t.address},
                {QStringLiteral("target"), t.target},
                {QStringLiteral("stage"), t.stage},
                {QStringLiteral("state"), QLatin1String(termWord(t.state))},
                {QStringLiteral("before"), t.before},
                {QStringLiteral("after"), t.after},
                {QStringLiteral("text"), t.text},
                {QStringLiteral("askedAt"), timeValue(t.askedAt)},
                {QStringLiteral("settleSince"), timeValue(t.settleSince)},
                {QStringLiteral("oldSince"), timeValue(t.oldSince)},
                {QStringLiteral("baseUptime"), t.baseUptime},
                {QStringLiteral("baseRestarts"), t.baseRestarts},
                {QStringLiteral("baseLastFault"), timeValue(t.baseLastFault)},
            });
    }
    root.insert(QStringLiteral("terminals"), terms);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        if (error)
            *error = tr("无法保存升级轮次 %1：%2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

// Refuses while a worker runs, joins a finished worker not yet joined, and refuses a round held
// elsewhere, finished or closed. m_running is set before the thread starts so a second start at
// once also refuses.
bool UpgradeRound::start()
{
    if (m_running.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    {
        QMutexLocker lock(&m_mutex);
        if (m_elsewhere || m_state == State::Finished || m_state == State::Closed)
            return false;
    }
    m_running = true;
    m_thread = std::thread([this] {
        run();
    });
    return true;
}

void UpgradeRound::cancel()
{
    m_cancel = true;
    // Drops the exchanges under way through the client's shared cancel flag; m_cancel makes the
    // pass loop and sleepPoll notice.
    m_clientOptions.cancel.cancel();
    // Not joined from the worker itself, which would wait on its own thread forever.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
        m_thread.join();
}

// Polls every 20 ms; a negative timeout waits for ever. On time-out it returns false and the
// worker keeps running.
bool UpgradeRound::waitForFinished(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_running.load()) {
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

// Sleeps pollMs in slices of at most 50 ms, checking the cancel flag between them. With pollMs 120
// it sleeps 50, 50, then at most 21 ms; it returns false as soon as a cancel is seen.
bool UpgradeRound::sleepPoll() const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < m_options.pollMs) {
        if (m_cancel.load())
            return false;
        QThread::msleep(std::min<qint64>(50, m_options.pollMs - timer.elapsed() + 1));
    }
    return !m_cancel.load();
}

void UpgradeRound::fail(Terminal& term, const QString& why) const
{
    term.state = TermState::Failed;
    term.text = why;
}

// Drives the round stage by stage until it finishes, stops or is cancelled; report, when given,
// receives progress lines. Returns true only when every stage is done.
bool UpgradeRound::run(const std::function<void(const QString& line)>& report)
{
    // Clears m_running on every return, including the many early ones below.
    struct Running {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{m_running};
    // Set here too for a direct call that does not go through start().
    m_running = true;
    {
        QMutexLocker lock(&m_mutex);
        if (m_elsewhere || m_state == State::Finished || m_state == State::Closed)
            return false;
        // A round whose lock was released, after finishing, or never taken, as one held elsewhere,
        // must take its file lock again; if another program has it, the round does not run here.
        if (!m_lock && !takeLock())
            return false;
    }
    // Not running means stopped or interrupted: neither holds its terminals for a stopped round,
    // so another round may have taken them meanwhile.
    if (state() != State::Running) {
        // Resumed: its terminals may have joined another round meanwhile.
        const QString folder = QFileInfo(m_path).absolutePath();
        const std::unique_ptr<QLockFile> folderLock = lockFolder(folder);
        const QSet<QString> busy = busyTerminals(folder, m_path);
        QStringList taken;
        for (const Terminal& term : terminals())
            if (busy.contains(term.id))
                taken << term.id;
        QMutexLocker lock(&m_mutex);
        if (!folderLock)
            m_stopReason = tr("升级轮次的文件夹正被另一个程序使用：%1").arg(folder);
        else if (!taken.isEmpty())
            m_stopReason =
                tr("这些终端已在另一个升级轮次中：%1").arg(taken.join(QStringLiteral("，")));
        // A stop reason left from an earlier stop does not count by itself; only a missing folder
        // lock or a taken terminal found just now stops the resume.
        if (!m_stopReason.isEmpty() && (!folderLock || !taken.isEmpty())) {
            m_state = State::Stopped;
            m_stopTerminal.clear();
            lock.unlock();
            emit changed();
            return false;
        }
        m_state = State::Running;
        lock.unlock();
        // Saved as running while the folder lock is still held, so no other round can claim these
        // terminals between the check and the save.
        save(); // under the folder's lock: it holds its terminals again
    }
    {
        QMutexLocker lock(&m_mutex);
        m_state = State::Running;
        m_stopTerminal.clear();
        m_stopReason.clear();
        for (Terminal& term : m_terms) {
            // A resumed round gives its failed terminals another try from the start.
            if (term.state == TermState::Failed) {
                term.state = TermState::Waiting;
                term.text.clear();
            }
            // Health seen before a pause says nothing of the time between:
            // the settle time begins again.
            if (term.state == TermState::Settling)
                term.settleSince = QDateTime();
        }
    }
    m_cancel = false;
    // Cleared so the previous stop does not drop the new pass's exchanges at once.
    m_clientOptions.cancel.reset();
    save();
    emit changed();
    auto tell = [&report](const QString& line) {
        if (report)
            report(line);
    };

    const int stages = stageCount();
    int reportedStage = -1;
    for (;;) {
        // m_stage advances only when every terminal of the stage is Done, so this loop reruns the
        // same stage until then.
        const int stage = this->stage();
        if (stage >= stages)
            break;
        if (stage != reportedStage) {
            const std::vector<Terminal> all = terminals();
            tell(tr("第 %1/%2 阶段：%3 台终端")
                     .arg(stage + 1)
                     .arg(stages)
                     .arg(std::count_if(all.begin(), all.end(),
                                        [stage](const Terminal& t) { return t.stage == stage; })));
            reportedStage = stage;
        }
        // One pass over the stage's terminals, several at once.
        std::vector<Terminal> work;
        {
            QMutexLocker lock(&m_mutex);
            for (const Terminal& term : m_terms)
                if (term.stage == stage && term.state != TermState::Done)
                    work.push_back(term);
        }
        // Batches of `parallel` terminals: 5 terminals with parallel 2 run as {0,1}, {2,3}, {4},
        // each batch waiting for its slowest terminal.
        const size_t parallel = size_t(std::max(1, m_clientOptions.parallel));
        for (size_t begin = 0; begin < work.size(); begin += parallel) {
            std::vector<std::thread> threads;
            for (size_t i = begin; i < std::min(work.size(), begin + parallel); ++i)
                threads.emplace_back([this, &work, i] { step(work[i]); });
            for (std::thread& thread : threads)
                thread.join();
        }
        // A pass cut short by a stop says nothing of the terminals: its
        // exchanges were dropped, not unanswered.
        if (m_cancel.load())
            work.clear();
        bool allDone = true;
        {
            QMutexLocker lock(&m_mutex);
            // Results go back to the entry with the same id and stage.
            for (const Terminal& done : work)
                for (Terminal& term : m_terms)
                    if (term.id == done.id && term.stage == done.stage)
                        term = done;
            for (const Terminal& term : m_terms) {
                if (term.stage != stage)
                    continue;
                // The first failed terminal in m_terms order becomes the cause, and one failure
                // stops the whole round.
                if (term.state == TermState::Failed && m_stopTerminal.isEmpty()) {
                    m_stopTerminal = term.id;
                    m_stopReason = term.text;
                }
                allDone = allDone && term.state == TermState::Done;
            }
            if (!m_stopTerminal.isEmpty())
                m_state = State::Stopped;
            else if (allDone)
                ++m_stage;
        }
        // The program is ending: nothing is saved, so the file still says running and the round is
        // seen as interrupted next time.
        if (m_cancel.load() && m_abandon.load())
            return false; // the file keeps the round as it was: interrupted
        save();
        emit changed();
        if (state() == State::Stopped) {
            tell(summary());
            return false;
        }
        // The next stage starts at once, without waiting a poll interval.
        if (allDone && !m_cancel.load()) {
            tell(tr("第 %1 阶段完成").arg(stage + 1));
            continue;
        }
        // A cancel during the wait is an operator's stop, unless the program itself is ending.
        if (!sleepPoll()) {
            if (m_abandon.load())
                return false;
            {
                QMutexLocker lock(&m_mutex);
                m_state = State::Stopped;
                m_stopReason = tr("已由操作员停止");
            }
            save();
            emit changed();
            tell(summary());
            return false;
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_state = State::Finished;
    }
    save();
    // A finished round cannot be run again, so its file lock is released.
    m_lock.reset();
    emit changed();
    tell(summary());
    return true;
}

// One health query per pass; the reported version is kept in `after` whatever the state.
void UpgradeRound::step(Terminal& term) const
{
    std::optional<wire::TerminalHealth> health;
    const CommandResult asked = m_client.GetHealth(term.address, &health);
    if (health)
        term.after = health->version;

    switch (term.state) {
    case TermState::Waiting:
    case TermState::Quiet: {
        if (!asked.answered())
            return fail(term, tr("终端未联机"));
        if (!health) // it does not even report its health
            return fail(term, CommandClient::noUpgradeText());
        // Recorded only the first time, so a retried terminal keeps the version it had before the
        // round; rollback takes it back to this.
        if (term.before.isEmpty())
            term.before = health->version;
        if (health->version == term.target) {
            term.state = TermState::Done;
            term.text = tr("已是该版本");
            return;
        }
        if (health->upgradeState == QLatin1String("running"))
            return fail(term, tr("终端上已有升级在进行（%1）").arg(health->upgrade));
        // With quiet set, upgrading waits until the screen is off by plan. A refused status query
        // fails the terminal, while any other answer, or none, keeps it waiting as Quiet for the
        // next pass.
        if (m_options.quiet) {
            std::optional<wire::ScreenState> screen;
            const CommandResult asked =
                m_client.ScreenPower(term.address, wire::ScreenRequest::Status, &screen);
            if (asked.status == CommandStatus::Refused)
                return fail(term, tr("终端不支持按计划关屏，无法等到安静时段（可选“现在”）"));
            if (screen != wire::ScreenState::OffByPlan) {
                term.state = TermState::Quiet;
                term.text = tr("等待屏幕按计划关闭");
                return;
            }
        }
        const CommandResult upgrade = m_client.UpgradeTerm(term.address, term.target);
        if (upgrade.succeeded()) {
            term.state = TermState::Asked;
            term.askedAt = now();
            term.oldSince = QDateTime();
            term.text = tr("升级中");
            return;
        }
        if (upgrade.status == CommandStatus::Refused)
            return fail(term, upgrade.error);
        // An upgrade request not refused but failing with no message counts as a terminal that is
        // not online.
        return fail(term, upgrade.error.isEmpty() ? tr("终端未联机") : upgrade.error);
    }
    // After the request the terminal may restart and not answer: it has comeBackSeconds from
    // askedAt to come back.
    case TermState::Asked: {
        if (!health) {
            if (secondsSince(term.askedAt) > m_options.comeBackSeconds)
                return fail(term, tr("升级后 %1 秒内终端没有回应").arg(m_options.comeBackSeconds));
            term.text = tr("等待终端回应");
            return;
        }
        // `ours` means the upgrade the terminal reports is the one to this round's target.
        const bool ours = health->upgrade == term.target;
        if (ours && health->upgradeState == QLatin1String("failed"))
            return fail(term, health->upgradeError.isEmpty() ? tr("升级失败")
                                                             : tr("升级失败：%1").arg(health->upgradeError));
        // The target version running with no upgrade under way starts settling; settleSince is
        // cleared so the settling case below takes its base figures in this same pass.
        if (health->version == term.target && health->upgradeState != QLatin1String("running")) {
            term.state = TermState::Settling;
            term.settleSince = QDateTime();
            term.text = tr("稳定观察中");
            // fall through to take the first figures below
        } else if (ours && health->upgradeState == QLatin1String("ok")) {
            if (!term.oldSince.isValid())
                term.oldSince = now();
            if (secondsSince(term.oldSince) > m_options.oldVersionSeconds)
                return fail(term, tr("升级已结束，但终端仍运行旧版本 %1").arg(health->version));
            return;
        } else {
            if (secondsSince(term.askedAt) > m_options.comeBackSeconds)
                return fail(term, tr("升级没有在 %1 秒内完成").arg(m_options.comeBackSeconds));
            return;
        }
        [[fallthrough]];
    }
    case TermState::Settling: {
        // Silence while settling is allowed for silentSeconds from the first unanswered pass; any
        // answer resets it.
        if (!health) {
            if (!term.unansweredSince.isValid())
                term.unansweredSince = now();
            if (secondsSince(term.unansweredSince) > m_options.silentSeconds)
                return fail(term, tr("稳定观察中终端没有回应"));
            return;
        }
        term.unansweredSince = QDateTime();
        // The first answer while settling sets the baseline: uptime, restarts and the journal
        // position; the settle time counts from here and nothing is judged yet.
        if (!term.settleSince.isValid()) {
            term.settleSince = now();
            term.baseUptime = health->uptimeSeconds.value_or(-1);
            term.baseRestarts = health->restartsLastHour.value_or(-1);
            term.baseLastFault = QDateTime();
            term.baseCheckedAt = QDateTime();
            term.baseSeen = 0;
            // What the journal holds now was there before: only what
            // comes from here on counts.
            if (health->lastFault.isValid())
                faultFree(term, health->lastFault, true, false);
            return;
        }
        if (health->version != term.target)
            return fail(term, tr("终端又运行版本 %1").arg(health->version));
        // A smaller uptime than last seen means the terminal's program restarted, e.g. 40 s after
        // 300 s.
        if (health->uptimeSeconds && term.baseUptime >= 0 && *health->uptimeSeconds < term.baseUptime)
            return fail(term, tr("稳定观察中终端程序重新启动"));
        if (health->restartsLastHour && term.baseRestarts >= 0 &&
            *health->restartsLastHour > term.baseRestarts)
            return fail(term, tr("播放程序在反复重启（一小时内 %1 次）").arg(*health->restartsLastHour));
        const bool settled = secondsSince(term.settleSince) >= m_options.settleSeconds;
        // The journal's times are whole seconds: an event in the second of
        // the last one seen shows only in the journal itself, read once more
        // before the terminal counts as settled.
        if (!faultFree(term, health->lastFault, settled))
            return;
        // The uptime baseline moves forward each pass, so each restart is caught against the last
        // uptime seen.
        if (health->uptimeSeconds)
            term.baseUptime = *health->uptimeSeconds;
        if (settled) {
            term.state = TermState::Done;
            term.text = tr("成功");
        }
        return;
    }
    case TermState::Done:
    case TermState::Failed:
        return;
    }
}

// Reads the fault journal from the last event seen and fails the terminal on any trouble kind
// found after it, when `judge` is set; otherwise it only moves the position forward. Returns false
// only after failing the terminal. `final` forces a read even when nothing seems new.
bool UpgradeRound::faultFree(Terminal& term, const QDateTime& lastFault, bool final,
                             bool judge) const
{
    if (!lastFault.isValid())
        return true; // the journal is empty
    // The journal's times are whole seconds of the terminal's local time: an
    // event in the second of the last one seen leaves "lastfault" as it
    // was, so the journal itself is read again until that second had passed
    // when it was last read. Events seen before were no trouble (or the
    // terminal would have failed), so any trouble found now is new.
    const bool moved = !term.baseLastFault.isValid() || lastFault > term.baseLastFault;
    // The last read came before the second after the last seen event had passed, so more events of
    // that same second may have been written since.
    const bool secondOpen =
        !term.baseCheckedAt.isValid() || term.baseCheckedAt < term.baseLastFault.addSecs(1);
    // Nothing new, no open second and no final read: the journal need not be read.
    if (!moved && !secondOpen && !final)
        return true;
    PlayRecord::Range range;
    // From the last seen event; with none yet, a judging read starts one second before settling
    // began, in local time like the journal, and a baseline read starts at the journal's current
    // last event.
    range.since = term.baseLastFault.isValid() ? term.baseLastFault
                  : judge                      ? term.settleSince.toLocalTime().addSecs(-1)
                                               : lastFault;
    QList<FaultRecord> records;
    const QDateTime readAt = QDateTime::currentDateTime();
    const CommandResult read = m_client.GetFaults(term.address, range, records);
    // An unreadable journal fails the terminal, since new faults cannot be ruled out.
    if (!read.succeeded()) {
        fail(term, tr("稳定观察中出现新故障（%1），故障记录无法读取")
                       .arg(PlayRecord::timeText(lastFault)));
        return false;
    }
    // Events of the last second seen come in the order they were written:
    // the first `baseSeen` of them were judged before.
    int atBase = 0;
    // Starts at the reported last fault, so the position never falls behind it even if the read
    // returns nothing newer.
    QDateTime latest = lastFault;
    for (const FaultRecord& record : std::as_const(records))
        if (record.time >= range.since)
            latest = std::max(latest, record.time);
    int atLatest = 0;
    for (const FaultRecord& record : std::as_const(records)) {
        if (record.time < range.since)
            continue;
        if (record.time == latest)
            ++atLatest;
        // Example: last seen second 10:00:05 with baseSeen 2, and records at 10:00:05 three times
        // and 10:00:07 once: the first two are skipped, the third and the 10:00:07 one are judged;
        // afterwards latest is 10:00:07 and baseSeen 1.
        if (term.baseLastFault.isValid() && record.time == term.baseLastFault &&
            atBase++ < term.baseSeen)
            continue;
        // Calm kinds, and every kind on a baseline read, only move the position.
        if (!judge || !troubleKind(record.kind))
            continue;
        fail(term, tr("稳定观察中出现新故障：%1 %2 %3")
                       .arg(PlayRecord::timeText(record.time), record.kind, record.subject)
                       .trimmed());
        return false;
    }
    term.baseLastFault = latest;
    term.baseSeen = atLatest;
    term.baseCheckedAt = readAt;
    return true;
}

// Terminals that got past waiting and had a different version before go back to it in a new round
// in the same folder, with the given options or this round's. This round is closed first so its
// terminals are free for create's busy check; if create then fails, this round stays closed.
std::unique_ptr<UpgradeRound> UpgradeRound::rollback(QString* error,
                                                     const std::optional<Options>& replaced)
{
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (m_running.load() || m_elsewhere)
        return refuse(tr("升级轮次仍在进行"));
    QList<Target> targets;
    Options options;
    {
        QMutexLocker lock(&m_mutex);
        options = replaced.value_or(m_options);
        for (const Terminal& term : m_terms) {
            const bool reached = term.state != TermState::Waiting && term.state != TermState::Quiet;
            if (reached && !term.before.isEmpty() && term.before != term.target)
                targets << Target{term.id, term.address, term.before};
        }
    }
    if (targets.isEmpty())
        return refuse(tr("没有需要回滚的终端"));
    if (!close())
        return refuse(tr("无法关闭原升级轮次 %1").arg(m_path));
    return create(QFileInfo(m_path).absolutePath(), m_clientOptions, targets, options, error);
}

// Refuses while a worker runs here, while another program holds the round, or while it is running;
// a closed round is written as "closed", so busyTerminals no longer counts its terminals, and its
// lock is released.
bool UpgradeRound::close()
{
    if (m_running.load() || m_elsewhere)
        return false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state == State::Running)
            return false;
        m_state = State::Closed;
    }
    const bool saved = save();
    m_lock.reset();
    emit changed();
    return saved;
}

// Ties go to the first version in QMap key order, since only a larger count replaces the best:
// {"1.1": 3, "1.2": 3} gives "1.1". No terminals give an empty string.
QString UpgradeRound::version() const
{
    QMutexLocker lock(&m_mutex);
    // The version most terminals are taken to (a rollback may take them to
    // several).
    QMap<QString, int> counts;
    for (const Terminal& term : m_terms)
        ++counts[term.target];
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (best.isEmpty() || it.value() > counts.value(best))
            best = it.key();
    return best;
}

UpgradeRound::State UpgradeRound::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

int UpgradeRound::stage() const
{
    QMutexLocker lock(&m_mutex);
    return m_stage;
}

// The highest stage index plus one; 0 with no terminals.
int UpgradeRound::stageCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Terminal& term : m_terms)
        count = std::max(count, term.stage + 1);
    return count;
}

QString UpgradeRound::stopTerminal() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopTerminal;
}

QString UpgradeRound::stopReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopReason;
}

std::vector<UpgradeRound::Terminal> UpgradeRound::terminals() const
{
    QMutexLocker lock(&m_mutex);
    return m_terms;
}

// The operator's word for each round state.
QString UpgradeRound::stateText(State state)
{
    switch (state) {
    case State::Running:
        return tr("进行中");
    case State::Finished:
        return tr("已完成");
    case State::Stopped:
        return tr("已停止");
    case State::Interrupted:
        return tr("已中断");
    case State::Closed:
        return tr("已关闭");
    }
    return {};
}

// The operator's word for each terminal state.
QString UpgradeRound::termStateText(TermState state)
{
    switch (state) {
    case TermState::Waiting:
        return tr("等待");
    case TermState::Quiet:
        return tr("等待安静时段");
    case TermState::Asked:
        return tr("升级中");
    case TermState::Settling:
        return tr("稳定观察");
    case TermState::Done:
        return tr("完成");
    case TermState::Failed:
        return tr("失败");
    }
    return {};
}

// One line for the operator on the round's state.
QString UpgradeRound::summary() const
{
    const State state = this->state();
    const int stages = stageCount();
    // After the last stage m_stage equals the stage count, so it is clamped: with 3 stages and
    // m_stage 3 the line shows 3/3.
    const int stage = std::min(this->stage(), std::max(0, stages - 1));
    switch (state) {
    case State::Finished:
        return tr("升级轮次已完成：%1 台终端运行版本 %2").arg(m_terms.size()).arg(version());
    case State::Stopped:
        if (stopTerminal().isEmpty())
            return tr("升级轮次在第 %1/%2 阶段停止：%3").arg(stage + 1).arg(stages).arg(stopReason());
        return tr("升级轮次在第 %1/%2 阶段停止：终端 %3：%4")
            .arg(stage + 1)
            .arg(stages)
            .arg(stopTerminal(), stopReason());
    case State::Interrupted: {
        // An interrupted round names the first unfinished terminal of its current stage; empty
        // when none is left.
        QString where;
        for (const Terminal& term : terminals())
            if (term.stage == stage && term.state != TermState::Done) {
                where = term.id;
                break;
            }
        return tr("升级轮次在第 %1/%2 阶段中断（终端 %3）").arg(stage + 1).arg(stages).arg(where);
    }
    case State::Running:
        return tr("升级轮次进行中：第 %1/%2 阶段").arg(stage + 1).arg(stages);
    case State::Closed:
        return tr("升级轮次已关闭");
    }
    return {};
}

} // namespace quorvel

#include "agent/agentsession.h"

#include "agent/agenthost.h"
#include "agent/cmdexecutor.h"
#include "agent/contentfetcher.h"
#include "agent/machinehealth.h"
#include "agent/repository.h"
#include "agent/schexecutor.h"
#include "agent/systemoperations.h"
#include "platform/system/clocksync.h"
#include "agent/upgradekeeper.h"
#include "core/faultlogfolder.h"
#include "core/playlogfolder.h"
#include "core/playwindows.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "core/wirecapture.h"
#include "core/wirefetch.h"
#include "core/wirehealth.h"

#include <QElapsedTimer>
#include <QSet>
#include <QFile>

namespace quorvel {
namespace {

using Output = AgentSession::Output;

Output reply(QByteArrayView word) { return {wire::frameLine(word), false, {}}; }

void append(Output& total, const Output& part)
{
    total.reply += part.reply;
    total.close = total.close || part.close;
    if (part.stream)
        total.stream = part.stream;
}

// Blanks and control characters off both ends, as the console's own trim.
QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QByteArray joinLines(const QList<QByteArray>& lines, qsizetype first)
{
    QByteArray content;
    for (qsizetype i = first; i < lines.size(); ++i) {
        content += lines[i];
        content += "\r\n";
    }
    return content;
}

} // namespace

AgentSession::AgentSession(SessionContext context) : m_context(context) {}

AgentSession::~AgentSession() = default;

Output AgentSession::receive(QByteArrayView bytes)
{
    Output total;
    // Content that arrives on its own goes straight to the file, without a
    // copy through the line buffer.
    if (m_phase == Phase::FileData && m_reader.buffered() == 0 && !bytes.isEmpty()) {
        const qsizetype n = qsizetype(std::min<qint64>(bytes.size(), m_uploadLeft));
        append(total, handleContent(bytes.first(n)));
        if (total.close)
            return total;
        bytes = bytes.sliced(n);
    }
    m_reader.append(bytes);
    // One reply at a time: the lines behind it wait in the reader until it
    // has been sent, so a peer that pipelines requests and reads nothing
    // holds one reply here, not one per request.
    while (!total.close && !total.stream && total.reply.isEmpty()) {
        if (m_phase == Phase::FileData) {
            if (m_reader.buffered() == 0)
                break;
            append(total, handleContent(m_reader.takeBytes(qsizetype(m_uploadLeft))));
            continue;
        }
        QByteArray line;
        const wire::LineReader::Status status = m_reader.takeLine(&line);
        if (status == wire::LineReader::Status::NeedMore)
            break;
        if (status == wire::LineReader::Status::TooLong) {
            total.close = true;
            break;
        }
        append(total, handleLine(line));
    }
    return total;
}

Output AgentSession::handleLine(QByteArrayView line)
{
    switch (m_phase) {
    case Phase::Idle:
        return serveRequest(line);
    case Phase::TemplateBody:
        if (line == QByteArrayView(wire::BodyEnd))
            return finishTemplate();
        return addBodyLine(line);
    case Phase::ScheduleBody:
        if (line == QByteArrayView(wire::BodyEnd))
            return finishSchedule();
        return addBodyLine(line);
    case Phase::FetchBody:
        if (line == QByteArrayView(wire::BodyEnd))
            return finishFetch();
        return addFetchLine(line);
    case Phase::FileData:
        // Content is taken by handleContent; a line here is a caller's slip.
        return {};
    }
    return {};
}

Output AgentSession::addBodyLine(QByteArrayView line)
{
    m_bodyBytes += line.size() + 2;
    if (m_lines.size() >= MaxBodyLines || m_bodyBytes > MaxBodyBytes) {
        m_lines.clear();
        m_bodyBytes = 0;
        m_phase = Phase::Idle;
        return {{}, true, {}};
    }
    m_lines.append(line.toByteArray());
    return {};
}

Output AgentSession::handleContent(QByteArrayView block)
{
    if (m_phase != Phase::FileData || (!m_upload && !m_partial))
        return {};
    if (block.size() > m_uploadLeft)
        block = block.first(qsizetype(m_uploadLeft));
    if (m_partial) {
        if (!m_partial->write(block, nullptr)) {
            endUpload(); // what arrived stays in the partial
            return {{}, true, {}};
        }
        m_uploadLeft -= block.size();
        if (m_uploadLeft > 0)
            return {};
        // The whole file is read for its digest, flushed to the disk and
        // renamed: that takes a while with a large file, so it is done
        // where a long reply is made (through the broker, off the thread
        // that serves every link), not in this receive step.
        m_phase = Phase::Idle;
        Output out;
        out.stream = [this](const Send& send) {
            const Output done = finishResumableUpload();
            return !done.close && send(done.reply);
        };
        return out;
    }
    if (!Repository::WriteUploadChunk(*m_upload, block, nullptr)) {
        // The rest of the content cannot be stored, nor be read as requests.
        endUpload();
        return {{}, true, {}};
    }
    m_uploadLeft -= block.size();
    if (m_uploadLeft == 0) {
        // A file that could not take its name is no success: the old file
        // stays, the temporary one goes, and the console sees the
        // connection end.
        const bool stored = m_upload->finish(nullptr);
        endUpload();
        if (!stored)
            return {{}, true, {}};
        m_context.repository.noteUploadStored();
    }
    return {};
}

void AgentSession::endUpload()
{
    m_upload.reset();
    m_partial.reset();
    m_uploadMark.reset();
    m_uploadLeft = 0;
    m_phase = Phase::Idle;
}

Output AgentSession::serveRequest(QByteArrayView line)
{
    if (line.startsWith(QByteArrayView(wire::Capture)))
        return serveCapture(line);
    if (const std::optional<wire::ScreenRequest> screen = wire::parseScreenRequest(line)) {
        const std::optional<wire::ScreenState> state = m_context.host.screenRequest(*screen);
        return state ? reply(wire::screenStateReply(*state)) : Output{};
    }
    const Repository& repository = m_context.repository;
    const wire::Request request = wire::parseRequest(line);
    // An argument that is not GB18030 names nothing: decoded leniently, many
    // different names would meet in one.
    const std::optional<QString> decoded = fromGb18030Exact(request.argument);
    const QString argument = decoded.value_or(QString());

    switch (request.kind) {
    case wire::RequestKind::Unknown:
        return {};
    case wire::RequestKind::Hello:
        return reply(m_context.host.GetPlayStatus());
    case wire::RequestKind::Begin:
        if (repository.FindRepoFiles(TSchExecutor::playlistName()).isEmpty())
            return reply(wire::BeginFailed);
        m_context.commands.AddCmd(QStringLiteral("SCHE"));
        return reply(wire::CommandOk);
    case wire::RequestKind::Stop:
        m_context.commands.AddCmd(QStringLiteral("EXIT"));
        return reply(wire::CommandOk);
    case wire::RequestKind::Shutdown:
        m_context.host.postAgentCmd(AgentCmdShutdown);
        return reply(wire::CommandOk);
    case wire::RequestKind::Reboot:
        m_context.host.postAgentCmd(AgentCmdRestart);
        return reply(wire::CommandOk);
    case wire::RequestKind::TemplateUpload:
        m_phase = Phase::TemplateBody;
        m_lines.clear();
        m_bodyBytes = 0;
        return {};
    case wire::RequestKind::ScheduleUpload:
        m_phase = Phase::ScheduleBody;
        m_lines.clear();
        m_bodyBytes = 0;
        return {};
    case wire::RequestKind::Play: {
        if (!decoded || !templateExists(argument))
            return reply(wire::PlayFailed);
        m_context.commands.AddCmds({QStringLiteral("EXIT"), QStringLiteral("PLAY=") + argument});
        return reply(wire::PlayOk);
    }
    case wire::RequestKind::FileExists: {
        const bool found =
            decoded && !repository.FindRepoFiles(Repository::RepoFileName(argument)).isEmpty();
        return reply(found ? wire::FileFound : wire::FileNotFound);
    }
    case wire::RequestKind::File:
        return beginUpload(line);
    case wire::RequestKind::Delete:
        if (decoded)
            for (const QString& path : repository.FindRepoFiles(argument))
                repository.deleteFile(path); // a file that will not go is passed over
        return reply(wire::DataOk);
    case wire::RequestKind::Time: {
        const QDateTime before = QDateTime::currentDateTime();
        if (!decoded)
            return {};
        // A clock that chronyd keeps is not stepped: chronyd would take the
        // step for an error of its source and fight it. Unanswered, as any
        // clock not set; the journal says why.
        if (const std::optional<QDateTime> asked = SystemOperations::parseClockText(argument)) {
            if (const std::optional<QString> keeper = m_context.system.clockKeeper()) {
                m_context.host.recordFault(QString::fromLatin1(FaultRecord::ClockKept), 0,
                                           PlayRecord::timeText(*asked), *keeper);
                return {};
            }
        }
        if (!m_context.system.SetClock(argument))
            return {};
        const std::optional<QDateTime> set = SystemOperations::parseClockText(argument);
        m_context.host.recordFault(QString::fromLatin1(FaultRecord::Clock), 0,
                                   PlayRecord::timeText(before),
                                   set ? PlayRecord::timeText(*set) : argument);
        return reply(wire::TimeOk);
    }
    case wire::RequestKind::Directory: {
        Output out = reply(wire::ListingStart);
        for (const QByteArray& entry : repository.ListRepository())
            out.reply += wire::frameLine(entry);
        out.reply += wire::frameLine(wire::BodyEnd);
        return out;
    }
    case wire::RequestKind::Space:
        return reply(repository.SpaceReply());
    case wire::RequestKind::PlayLog:
        return dayLogReply(PlayLogFolder::besideRepository(repository.path()), argument,
                           wire::PlayLogStart, wire::PlayLogFailed);
    case wire::RequestKind::Health:
        return healthReply();
    case wire::RequestKind::Faults:
        return dayLogReply(FaultLogFolder::besideRepository(repository.path()), argument,
                           wire::FaultsStart, wire::FaultsFailed);
    case wire::RequestKind::Digests:
        return digestReply(line);
    case wire::RequestKind::ResumableFile:
        return beginResumableUpload(line);
    case wire::RequestKind::Fetch:
        m_phase = Phase::FetchBody;
        m_lines.clear();
        m_bodyBytes = 0;
        m_fetchLinesDropped = 0;
        return {};
    case wire::RequestKind::FetchStatus:
        return fetchStatusReply(line);
    case wire::RequestKind::Upgrade:
        if (!m_context.upgrades)
            return {};
        return reply(m_context.upgrades->request(argument));
    case wire::RequestKind::PlayAt:
        return servePlayAt(line);
    }
    return {};
}

Output AgentSession::addFetchLine(QByteArrayView line)
{
    // A list longer than the most is read to its end and refused whole.
    if (m_lines.size() >= wire::MaxFetchEntries) {
        ++m_fetchLinesDropped;
        return {};
    }
    return addBodyLine(line);
}

namespace {

Output fetchReply(const QList<wire::FetchStatusLine>& lines)
{
    Output out = reply(wire::FetchList);
    for (const wire::FetchStatusLine& line : lines)
        out.reply += wire::frameLine(wire::formatFetchStatusLine(line));
    out.reply += wire::frameLine(wire::BodyEnd);
    return out;
}

Output fetchRefused(const QString& reason)
{
    return reply(QByteArray(wire::FetchFailed) + ',' + toGb18030(reason));
}

} // namespace

Output AgentSession::finishFetch()
{
    m_phase = Phase::Idle;
    QList<QByteArray> lines;
    lines.swap(m_lines);
    m_bodyBytes = 0;
    ContentFetcher* fetcher = m_context.fetcher;
    if (!fetcher)
        return fetchRefused(QStringLiteral("no content store is set ([Content] Url)"));
    if (const QString why = fetcher->unusableReason(); !why.isEmpty())
        return fetchRefused(why);
    if (m_fetchLinesDropped > 0)
        return fetchRefused(QStringLiteral("more than %1 files").arg(wire::MaxFetchEntries));
    QList<wire::FetchEntry> entries;
    QSet<QString> names;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<wire::FetchEntry> entry = wire::parseFetchEntry(lines[i]);
        if (!entry)
            return fetchRefused(QStringLiteral("line %1 is not \"name\",size,sha256").arg(i + 1));
        if (names.contains(entry->name))
            return fetchRefused(QStringLiteral("line %1 names %2 again").arg(i + 1).arg(entry->name));
        names.insert(entry->name);
        entries << *entry;
    }
    m_context.repository.removeOldPartials();
    return fetchReply(fetcher->fetch(entries));
}

Output AgentSession::fetchStatusReply(QByteArrayView line)
{
    ContentFetcher* fetcher = m_context.fetcher;
    if (!fetcher)
        return fetchRefused(QStringLiteral("no content store is set ([Content] Url)"));
    if (const QString why = fetcher->unusableReason(); !why.isEmpty())
        return fetchRefused(why);
    const std::optional<QStringList> names = wire::parseFetchStatusRequest(line);
    if (!names || names->size() > wire::MaxFetchEntries)
        return fetchRefused(QStringLiteral("not a list of at most %1 names")
                                .arg(wire::MaxFetchEntries));
    return fetchReply(fetcher->status(*names));
}

Output AgentSession::servePlayAt(QByteArrayView line)
{
    const std::optional<wire::PlayAtRequest> request = wire::parsePlayAt(line);
    if (!request)
        return reply(wire::PlayAtRefused);
    // A day ahead is no start a console means: a clock far off, or a typo.
    // An instant gone by plays at once, positioned as if started then.
    if (request->startMs - QDateTime::currentMSecsSinceEpoch() > wire::PlayAtMostAheadMs)
        return reply(wire::PlayAtRefused);
    const std::optional<QString> name = fromGb18030Exact(request->name);
    if (!name || !templateExists(*name))
        return reply(wire::PlayFailed);
    m_context.commands.AddCmds({QStringLiteral("EXIT"),
                                QStringLiteral("PLAT=%1,%2").arg(request->startMs).arg(*name)});
    return reply(wire::PlayOk);
}

Output AgentSession::serveCapture(QByteArrayView line)
{
    const std::optional<wire::CaptureRequest> request = wire::parseCaptureRequest(line);
    if (!request)
        return {};
    const std::optional<QByteArray> picture = m_context.host.captureScreen(request->width);
    if (!picture || picture->isEmpty())
        return reply(wire::CaptureFailed);
    Output out = reply(QByteArray(wire::CaptureOk) + ',' + QByteArray::number(picture->size()));
    out.reply.reserve(out.reply.size() + picture->size());
    out.reply += *picture;
    return out;
}

Output AgentSession::dayLogReply(const DayLogFolder& folder, const QString& argument,
                                 const char* startWord, const char* failedWord) const
{
    const std::optional<PlayRecord::Range> range = PlayRecord::parseRange(argument);
    if (!range)
        return reply(failedWord);
    Output out = reply(startWord);
    // A batch of lines at a time, each sent before the next is read: a range
    // of months on a busy terminal would be hundreds of megabytes held at
    // once.
    out.stream = [folder, since = range->since, until = range->until](const Send& send) {
        const bool sent = folder.forEachDaySince(since, until, [&send](const QList<QByteArray>& lines) {
            QByteArray part;
            for (const QByteArray& line : lines)
                part += wire::frameLine(line);
            return send(part);
        });
        return sent && send(wire::frameLine(wire::BodyEnd));
    };
    return out;
}

Output AgentSession::healthReply() const
{
    wire::TerminalHealth health;
    health.version = m_context.upgrades ? m_context.upgrades->runningVersion()
                                        : machinehealth::agentVersion();
    health.uptimeSeconds = machinehealth::processUptimeSeconds();
    health.time = QDateTime::currentDateTime();
    if (const std::optional<DiskFigures> disk = m_context.repository.diskFigures()) {
        health.freeBytes = disk->availableBytes;
        health.totalBytes = disk->totalBytes;
    }
    health.memoryFreeBytes = machinehealth::memoryAvailableBytes();
    health.load1 = machinehealth::loadOfLastMinute();
    health.temperature = machinehealth::highestTemperature();
    if (const std::optional<PlayerCounts> players = m_context.host.playerCounts()) {
        health.players = players->running;
        health.restartsLastHour = players->restartsLastHour;
    }
    // Read before the journal's last event: the outcome of an upgrade is
    // journaled as it becomes the state, so a console that sees the state
    // also sees that event.
    if (m_context.upgrades) {
        const UpgradeKeeper::Report upgrade = m_context.upgrades->report();
        health.upgrade = upgrade.version;
        health.upgradeState = upgrade.state;
        health.upgradeError = upgrade.error;
    }
    health.lastFault = FaultLogFolder::besideRepository(m_context.repository.path()).latestTime();
    if (const std::optional<DisplayPowerReport> display = m_context.host.displayPower()) {
        health.display = display->driver;
        health.displayState = display->state;
        health.displayError = display->error;
    }
    if (const std::optional<ClockSyncState> clock = m_context.system.clockSyncState()) {
        health.clockSource = clock->sourceName();
        health.clockSynchronised = clock->synchronised;
        health.clockOffsetSeconds = clock->offsetSeconds;
        health.syncGroup = m_context.host.syncGroup();
    }
    return reply(health.toReply());
}

bool AgentSession::templateExists(const QString& name) const
{
    // Looked up by its exact name: a wildcard would pass here and then play
    // nothing.
    const QString file = name + QStringLiteral(".mb");
    // The players open it by its name as text, so a name that shows bytes
    // of another encoding (see Repository::shownName) cannot be played.
    return Repository::isBareFileName(file) && !file.contains(u'*') && !file.contains(u'?') &&
           !Repository::showsRawBytes(file) && !m_context.repository.FindRepoFiles(file).isEmpty();
}

Output AgentSession::beginUpload(QByteArrayView line)
{
    const std::optional<wire::FileHeader> header = wire::parseFileLine(line);
    if (!header)
        return {};
    if (!fromGb18030Exact(line))
        return reply(wire::FileFailed); // the name is not GB18030 text
    if (header->size < 0 || header->size >= m_context.repository.FreeUploadSpace())
        return reply(wire::FileFailed);
    std::unique_ptr<UploadFile> upload = m_context.repository.OpenUploadFile(header->name, nullptr);
    if (!upload)
        return reply(wire::FileFailed);
    if (header->size == 0) {
        if (!upload->finish(nullptr))
            return reply(wire::FileFailed);
        m_context.repository.noteUploadStored();
        return reply(wire::FileOk);
    }
    m_upload = std::move(upload);
    m_uploadMark = m_context.repository.markUpload(header->name);
    m_uploadLeft = header->size;
    m_phase = Phase::FileData;
    return reply(wire::FileOk);
}

namespace {

// Between blocks of a file being read for a reply: a "+" line a second, so
// that a console waiting on a slow disk hears the agent is there; false
// once the console has gone.
DigestCache::KeepGoing keepAlive(const AgentSession::Send& send)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [send, timer] {
        if (timer->elapsed() < 1000)
            return true;
        timer->restart();
        return send(wire::frameLine(wire::StillWorking));
    };
}

} // namespace

Output AgentSession::digestReply(QByteArrayView line) const
{
    const std::optional<QStringList> names = wire::parseDigestRequest(line);
    if (!names || names->size() > wire::MaxDigestNames)
        return reply(wire::DigestsFailed);
    Output out = reply(wire::DigestsStart);
    // Files not in the cache are read here, on the connection's own thread
    // (through the broker, the reply's), each line sent as it is known.
    out.stream = [repository = &m_context.repository, names = *names](const Send& send) {
        // Lines go out together, a batch at a time; before a file is read
        // (which may take a while) the lines known so far go out first.
        QByteArray pending;
        const DigestCache::KeepGoing keepGoing = keepAlive(send);
        bool sent = true;
        for (const QString& name : names) {
            bool consoleGone = false;
            const std::optional<FileDigest> digest = repository->fileDigest(name, [&] {
                if (!pending.isEmpty()) {
                    consoleGone = !send(pending);
                    pending.clear();
                }
                consoleGone = consoleGone || !keepGoing();
                return !consoleGone;
            });
            if (consoleGone)
                return false;
            wire::DigestEntry entry{name, -1, {}};
            if (digest)
                entry = {name, digest->size, digest->sha256};
            pending += wire::frameLine(wire::formatDigestLine(entry));
            if (pending.size() >= 64 * 1024) {
                sent = send(pending);
                pending.clear();
                if (!sent)
                    break;
            }
        }
        repository->digests().save();
        return sent && send(pending + wire::frameLine(wire::BodyEnd));
    };
    return out;
}

Output AgentSession::beginResumableUpload(QByteArrayView line)
{
    const std::optional<wire::ResumableHeader> header = wire::parseResumableLine(line);
    if (!header || !fromGb18030Exact(line))
        return reply(wire::FileFailed);
    const Repository& repository = m_context.repository;
    repository.removeOldPartials();
    PartialUpload::OpenResult opened = PartialUpload::OpenResult::Failed;
    std::unique_ptr<PartialUpload> partial =
        repository.OpenPartialUpload(header->name, header->size, header->sha256, &opened, nullptr);
    if (opened == PartialUpload::OpenResult::Busy)
        return reply(wire::UploadBusy);
    if (!partial)
        return reply(wire::FileFailed);
    // Room for what is still to come; the bytes held are on the disk
    // already.
    if (partial->left() >= repository.FreeUploadSpace()) {
        if (partial->held() == 0) // made just now: nothing to go on from
            QFile::remove(partial->partialPath());
        return reply(wire::FileFailed);
    }
    m_partial = std::move(partial);
    m_uploadMark = repository.markUpload(header->name);
    m_uploadLeft = m_partial->left();
    m_phase = Phase::FileData;
    if (m_partial->held() == 0) {
        Output out = reply(QByteArray(wire::UploadFrom) + ",0");
        if (m_uploadLeft == 0)
            append(out, finishResumableUpload());
        return out;
    }
    // The bytes held are read into the hash before more come: on a slow
    // disk that takes a while, so it is done where a long reply is made.
    Output out;
    out.stream = [this](const Send& send) {
        if (!m_partial->hashHeld(keepAlive(send)))
            return false;
        m_uploadLeft = m_partial->left();
        Output first = reply(QByteArray(wire::UploadFrom) + ',' +
                             QByteArray::number(m_partial->held()));
        if (m_uploadLeft == 0)
            append(first, finishResumableUpload());
        return send(first.reply) && !first.close;
    };
    return out;
}

Output AgentSession::finishResumableUpload()
{
    QString error;
    const PartialUpload::FinishResult result = m_partial->finish(&error);
    const QString target = m_partial->targetPath();
    const QByteArray sha256 = m_partial->sha256();
    endUpload();
    switch (result) {
    case PartialUpload::FinishResult::Stored:
        m_context.repository.digests().remember(target, sha256);
        m_context.repository.digests().save();
        return reply(wire::UploadStored);
    case PartialUpload::FinishResult::Mismatch:
        return reply(wire::UploadMismatch);
    case PartialUpload::FinishResult::Failed:
        break;
    }
    return {{}, true, {}};
}

Output AgentSession::finishTemplate()
{
    m_phase = Phase::Idle;
    QList<QByteArray> lines;
    lines.swap(m_lines);
    if (lines.isEmpty())
        return reply(wire::DataFailed);
    QStringList missing;
    if (!CheckTemplateFiles(lines, missing))
        return reply(wire::DataFailed);
    const std::optional<QString> nameLine = fromGb18030Exact(lines.front());
    if (!nameLine)
        return reply(wire::DataFailed);
    const QString name = trimmed(*nameLine);
    if (!Repository::isBareFileName(name))
        return reply(wire::DataFailed);
    const QByteArray content = joinLines(lines, 1);
    // More windows than a terminal plays: refused whole.
    if (templateWindowCount(ProfileFile::fromBytes(content)) > MaxPlayWindows)
        return reply(wire::DataFailed);
    if (!m_context.repository.storeFile(name, content, nullptr))
        return reply(wire::DataFailed);
    m_context.repository.noteUploadStored();
    return reply(wire::DataOk);
}

Output AgentSession::finishSchedule()
{
    m_phase = Phase::Idle;
    QList<QByteArray> lines;
    lines.swap(m_lines);
    QStringList missing;
    if (!CheckScheduleModules(lines, missing))
        return reply(wire::ScheduleFailed);
    if (!m_context.repository.storeFile(TSchExecutor::playlistName(), joinLines(lines, 0), nullptr))
        return reply(wire::ScheduleFailed);
    m_context.repository.noteUploadStored();
    m_context.commands.AddCmds({QStringLiteral("EXIT"), QStringLiteral("SCHE")});
    return reply(wire::ScheduleOk);
}

bool AgentSession::CheckTemplateFiles(QList<QByteArray>& lines, QStringList& missing) const
{
    bool complete = true;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Source_"))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals + 1);
        const QByteArrayView value = QByteArrayView(line).sliced(equals + 1);
        if (!value.startsWith("[F]"))
            continue;
        const std::optional<QString> path = fromGb18030Exact(value.sliced(3));
        if (!path) {
            missing << fromGb18030(value.sliced(3)); // names no file
            complete = false;
            continue;
        }
        const QString name = Repository::RepoFileName(trimmed(*path));
        if (m_context.repository.FindRepoFiles(name).isEmpty()) {
            missing << name;
            complete = false;
        }
        line = key + "[F]" + toGb18030(name);
    }
    return complete;
}

bool AgentSession::CheckScheduleModules(const QList<QByteArray>& lines, QStringList& missing) const
{
    bool complete = true;
    for (const QByteArray& line : lines) {
        if (!line.startsWith("MODULE="))
            continue;
        const std::optional<QString> text = fromGb18030Exact(QByteArrayView(line).sliced(7));
        const QString module = trimmed(text.value_or(fromGb18030(QByteArrayView(line).sliced(7))));
        if (text && module.isEmpty())
            continue;
        if (!text || !templateExists(module)) {
            missing << module + QStringLiteral(".mb");
            complete = false;
        }
    }
    return complete;
}

} // namespace quorvel

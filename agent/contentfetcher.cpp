/*
 * Downloads content named by its SHA-256 digest from an HTTP(S) store into the repository, using
 * worker threads fed by a queue of names. fetch() checks each entry against the repository and
 * records a Job under its name, queueing only those not refused, busy or already present; status()
 * reads those jobs back. Each worker marks a queued job Fetching and runs runJob(), which repeats
 * attempt() with growing pauses until the content is stored, found present, or given up. attempt()
 * resumes a partial file with a Range request through libcurl, whose callbacks share one Transfer.
 * m_mutex guards m_jobs and m_queue, and m_stopping ends the waits and transfers.
 */
#include "agent/contentfetcher.h"

#include "agent/partialupload.h"
#include "agent/repository.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using wire::FetchEntry;
using wire::FetchState;
using wire::FetchStatusLine;

// curl_global_init must run before any easy handle is made and is not thread-safe itself;
// call_once makes the first usable fetcher do it once for the process.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The account of AccountFile: what goes with each request, never further.
struct Account {
    // The destructor overwrites each field's bytes with zeros when an attempt's Account goes out
    // of scope.
    QByteArray user;
    QByteArray password;
    QByteArray bearer; // the token, when the file holds "Bearer <token>"
    ~Account()
    {
        user.fill('\0');
        password.fill('\0');
        bearer.fill('\0');
    }
};

// Reads the first line of the account file; false with the reason when the
// file cannot be read or others may read it.
bool readAccount(const QString& path, Account* account, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("the account file %1 cannot be read: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status;
    // Only a regular file with no group or other permission bits passes. Mode 600 or 400 is
    // accepted; 640 is refused because of its 040 bit.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 077) != 0) {
        ::close(fd);
        *reason = QStringLiteral("the account file %1 may be read by others (it must have "
                                 "mode 600); not used")
                      .arg(path);
        return false;
    }
    // At most 4096 bytes are read, retrying on EINTR. Anything past that is ignored, and only the
    // first line is used.
    QByteArray text(4096, '\0');
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    QByteArray line = text.left(got);
    text.fill('\0');
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    // "Bearer abc" gives the token "abc". "u:pa:ss" splits at the first colon into user "u" and
    // password "pa:ss". A line starting with ':' has its colon at 0, gives neither form, and is
    // refused below.
    if (line.startsWith("Bearer ")) {
        account->bearer = line.mid(7).trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        account->user = line.left(colon);
        account->password = line.mid(colon + 1);
    }
    line.fill('\0');
    if (account->bearer.isEmpty() && account->user.isEmpty()) {
        *reason = QStringLiteral("the account file %1 holds neither \"user:password\" nor "
                                 "\"Bearer <token>\" on its first line")
                      .arg(path);
        return false;
    }
    return true;
}

// One download's state, shared with libcurl's callbacks.
struct Transfer {
    // startHeld decides which answers onBody accepts. The flags are set by the callbacks and read
    // by attempt() after the transfer, because a callback can only stop libcurl, not say why.
    PartialUpload* partial = nullptr;
    qint64 startHeld = 0;   // bytes held when the request went out
    long status = 0;        // of the latest response whose headers came
    qint64 rangeStart = -1; // its Content-Range's first byte
    bool bodyBegun = false;
    bool tooLong = false;        // the store sent more than the size
    bool unexpected = false;     // an answer that does not fit the request
    bool restarted = false;      // a 200 to a Range request: from 0 again
    QString writeError;
    const std::atomic<bool>* stopping = nullptr;
    std::function<void(qint64)> progress;
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // Called once for each header line, including the status line of each response in a redirect
    // chain.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Each response of a redirect chain begins anew.
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 206 Partial Content" gives 206; "HTTP/2 200" gives 200.
        transfer->status = parts.size() > 1 ? parts[1].toLong() : 0;
        transfer->rangeStart = -1;
    } else if (line.toLower().startsWith("content-range:")) {
        // "Content-Range: bytes 100-199/200"
        const QByteArray value = line.mid(14).trimmed();
        if (value.startsWith("bytes ")) {
            bool ok = false;
            // For "bytes 100-199/200", the '-' is at index 9, so mid(6, 3) is "100" and rangeStart
            // becomes 100.
            const qint64 start = value.mid(6, value.indexOf('-') - 6).toLongLong(&ok);
            transfer->rangeStart = ok ? start : -1;
        }
    }
    // Returning the full count tells libcurl every byte was taken; any other count stops the
    // transfer.
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    PartialUpload& partial = *transfer->partial;
    // The first body byte decides whether the answer fits the request. With 1000 bytes held, "206"
    // with "bytes 1000-…" is written on, while "206" from byte 0 is refused. A 200 means the store
    // ignored the Range, so the partial starts over from byte 0. With nothing held, only a 200 or
    // a 206 from byte 0 is taken.
    if (!transfer->bodyBegun) {
        transfer->bodyBegun = true;
        if (transfer->startHeld > 0 && transfer->status == 200) {
            partial.restart();
            transfer->restarted = true;
        } else if (transfer->startHeld > 0 &&
                   (transfer->status != 206 || transfer->rangeStart != transfer->startHeld)) {
            transfer->unexpected = true;
            // Returning 0 makes libcurl end with a write error; attempt() checks the flag before
            // the code, so the reason names the actual cause.
            return 0;
        } else if (transfer->startHeld == 0 && transfer->status != 200 &&
                   !(transfer->status == 206 && transfer->rangeStart == 0)) {
            transfer->unexpected = true;
            return 0;
        }
    }
    // For a 500-byte entry with 400 held, a 150-byte chunk exceeds the 100 left, so it is refused
    // and nothing of it is written.
    if (qint64(bytes) > partial.left()) {
        transfer->tooLong = true;
        return 0;
    }
    if (!partial.write(QByteArrayView(data, qsizetype(bytes)), &transfer->writeError))
        return 0;
    if (transfer->progress)
        transfer->progress(partial.held());
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl calls this repeatedly during a transfer, also while no data arrives, so a stop cuts
    // even a stalled download; a non-zero return aborts it.
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

// Errors a later try may not meet.
bool passing(CURLcode code, long status)
{
    // Connection-level failures are retried. With CURLOPT_FAILONERROR, an HTTP error status
    // arrives as CURLE_HTTP_RETURNED_ERROR. A 503, 408 or 429 is retried, while a 404 or 403 fails
    // at once.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    case CURLE_HTTP_RETURNED_ERROR:
        return status >= 500 || status == 408 || status == 429;
    default:
        return false;
    }
}

} // namespace

QString ContentSettings::urlProblem() const
{
    if (url.isEmpty())
        return {};
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("[Content] Url is no URL");
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http"))
        return allowPlain ? QString()
                          : QStringLiteral("[Content] Url is plain http and AllowPlain is not set");
    return QStringLiteral("[Content] Url must be https");
}

ContentFetcher::ContentFetcher(ContentSettings settings, const Repository& repository,
                               FaultSink faults)
    : m_settings(std::move(settings)), m_repository(repository), m_faults(std::move(faults))
{
    // An unusable setting leaves the fetcher with no worker threads.
    if (!unusableReason().isEmpty())
        return;
    initCurlOnce();
    // A rate for all downloads together is kept by downloading one at a
    // time.
    const int workers = m_settings.maxRate > 0 ? 1 : Workers;
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

ContentFetcher::~ContentFetcher()
{
    {
        // m_stopping is set under the mutex, so a worker between checking its wait predicate and
        // sleeping cannot miss the notify. join() waits for running attempts, which end through
        // onProgress and pause().
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

QString ContentFetcher::unusableReason() const
{
    if (m_settings.url.isEmpty())
        return QStringLiteral("no content store is set ([Content] Url)");
    return m_settings.urlProblem();
}

FetchStatusLine ContentFetcher::refuse(const FetchEntry& entry, const QString& reason) const
{
    return {entry.name, FetchState::Refused, 0, entry.size, reason};
}

FetchStatusLine ContentFetcher::statusOf(const Job& job) const
{
    return {job.entry.name, job.state, job.held, job.entry.size, job.reason};
}

QList<FetchStatusLine> ContentFetcher::fetch(const QList<FetchEntry>& entries)
{
    QList<FetchStatusLine> lines;
    lines.reserve(entries.size());
    bool queued = false;
    // Each entry meets these checks in order: the name can be created, no upload of it runs, no
    // active job holds it, the digest cache does not already know the file, and there is space for
    // the missing bytes. Only then is it queued. A finished, failed or refused job of the same
    // name is replaced.
    for (const FetchEntry& entry : entries) {
        QString why;
        if (!m_repository.canCreate(entry.name, &why)) {
            lines << refuse(entry, why);
            continue;
        }
        if (m_repository.uploadRunning(entry.name)) {
            lines << FetchStatusLine{entry.name, FetchState::Busy, 0, entry.size,
                                     QStringLiteral("an upload of this name is under way")};
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_jobs.constFind(entry.name);
            if (it != m_jobs.constEnd() &&
                (it->state == FetchState::Queued || it->state == FetchState::Fetching)) {
                // Asking again for the same content only reports the job already under way.
                if (it->entry == entry)
                    lines << statusOf(*it);
                else
                    lines << FetchStatusLine{
                        entry.name, FetchState::Busy, 0, entry.size,
                        QStringLiteral("a download of other content of this name is under way")};
                continue;
            }
        }
        // Held already: known by the digest cache without reading the
        // file here (a file not in it is looked at by the download).
        const QString target = m_repository.path() + entry.name;
        const std::optional<FileDigest> known = m_repository.digests().cached(target);
        if (known && known->size == entry.size && known->sha256 == entry.sha256) {
            const Job job{entry, FetchState::Present, entry.size, {}};
            std::lock_guard lock(m_mutex);
            m_jobs.insert(entry.name, job);
            lines << statusOf(job);
            continue;
        }
        const qint64 held = m_repository.partialHeld(entry.size, entry.sha256);
        // Only the missing bytes count. For a 1000-byte entry with 600 held, 400 must be below
        // FreeUploadSpace(); being equal is refused too.
        if (entry.size - held >= m_repository.FreeUploadSpace()) {
            lines << refuse(entry, QStringLiteral("not enough free space: %1 bytes needed")
                                       .arg(entry.size - held));
            continue;
        }
        const Job job{entry, FetchState::Queued, held, {}};
        std::lock_guard lock(m_mutex);
        m_jobs.insert(entry.name, job);
        m_queue.push_back(entry.name);
        lines << statusOf(job);
        queued = true;
    }
    // One notify after the loop wakes the workers for every entry queued in this call.
    if (queued)
        m_wake.notify_all();
    return lines;
}

QList<FetchStatusLine> ContentFetcher::status(const QStringList& names)
{
    QList<FetchStatusLine> lines;
    std::lock_guard lock(m_mutex);
    for (const QString& name : names) {
        const auto it = m_jobs.constFind(name);
        // A name never passed to fetch() is reported as Refused with sizes of 0.
        if (it == m_jobs.constEnd())
            lines << FetchStatusLine{name, FetchState::Refused, 0, 0,
                                     QStringLiteral("not asked for")};
        else
            lines << statusOf(*it);
    }
    return lines;
}

void ContentFetcher::setState(const QString& name, FetchState state, const QString& reason)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_jobs.find(name);
    if (it == m_jobs.end())
        return;
    it->state = state;
    it->reason = reason;
    // A finished or present job shows its full size as held.
    if (state == FetchState::Done || state == FetchState::Present)
        it->held = it->entry.size;
}

void ContentFetcher::setHeld(const QString& name, qint64 held)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_jobs.find(name); it != m_jobs.end())
        it->held = held;
}

// Returns true when the whole time passed without a stop, and false as soon as the fetcher stops.
bool ContentFetcher::pause(int seconds)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopping.load(); });
}

void ContentFetcher::work()
{
    for (;;) {
        FetchEntry entry;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            const QString name = m_queue.front();
            m_queue.pop_front();
            const auto it = m_jobs.find(name);
            // A name whose job is no longer Queued is skipped.
            if (it == m_jobs.end() || it->state != FetchState::Queued)
                continue;
            it->state = FetchState::Fetching;
            entry = it->entry;
        }
        runJob(entry);
    }
}

void ContentFetcher::runJob(const FetchEntry& entry)
{
    int mismatches = 0;
    int backoff = 2;
    // tried counts every attempt, including a repeat after a mismatch. If every attempt asks to
    // retry and retries is 3, the pauses are 2, 4 and 8 seconds (as far as MaxBackoffSeconds
    // allows), and the fourth retry marks the job Failed.
    for (int tried = 0;; ++tried) {
        QString reason;
        const Outcome outcome = attempt(entry, &reason);
        switch (outcome) {
        case Outcome::Stored:
            setState(entry.name, FetchState::Done);
            return;
        case Outcome::Present:
            setState(entry.name, FetchState::Present);
            return;
        case Outcome::Stopped:
            setState(entry.name, FetchState::Failed, QStringLiteral("the agent stopped"));
            return;
        case Outcome::Mismatch:
            // Other bytes than the digest: once more from the start (a
            // store's file may have been replaced while read), not again.
            if (++mismatches < 2) {
                setHeld(entry.name, 0);
                continue;
            }
            [[fallthrough]];
        case Outcome::Refused:
            setState(entry.name, FetchState::Refused, reason);
            if (m_faults)
                m_faults(entry.name, reason);
            return;
        case Outcome::Retry:
            if (tried < m_settings.retries) {
                if (!pause(backoff)) {
                    setState(entry.name, FetchState::Failed, QStringLiteral("the agent stopped"));
                    return;
                }
                backoff = qMin(backoff * 2, MaxBackoffSeconds);
                continue;
            }
            [[fallthrough]];
        case Outcome::Failed:
            setState(entry.name, FetchState::Failed, reason);
            if (m_faults)
                m_faults(entry.name, reason);
            return;
        }
    }
}

ContentFetcher::Outcome ContentFetcher::attempt(const FetchEntry& entry, QString* reason)
{
    // Checks run in this order: content already at the target, an upload under way, opening the
    // partial, free space, hashing what is held, then downloading.
    if (m_stopping)
        return Outcome::Stopped;
    // A file of that name and size may be this content already.
    const QString target = m_repository.path() + entry.name;
    // Only a file of the right size is hashed; the hashing stops early when the fetcher stops. A
    // match is saved to the digest cache and no download runs.
    if (QFileInfo(target).size() == entry.size && QFileInfo(target).isFile()) {
        const std::optional<FileDigest> digest =
            m_repository.digests().digest(target, [this] { return !m_stopping.load(); });
        if (digest && digest->size == entry.size && digest->sha256 == entry.sha256) {
            m_repository.digests().save();
            return Outcome::Present;
        }
    }
    if (m_repository.uploadRunning(entry.name)) {
        *reason = QStringLiteral("an upload of this name is under way");
        return Outcome::Retry;
    }

    PartialUpload::OpenResult opened = PartialUpload::OpenResult::Failed;
    QString error;
    std::unique_ptr<PartialUpload> partial =
        m_repository.OpenPartialUpload(entry.name, entry.size, entry.sha256, &opened, &error);
    // Busy and an upload in progress are retried after a pause, since the other writer may finish
    // or give up.
    if (opened == PartialUpload::OpenResult::Busy) {
        *reason = QStringLiteral("an upload of the same content is under way");
        return Outcome::Retry;
    }
    if (!partial) {
        *reason = QStringLiteral("the partial file cannot be opened: %1").arg(error);
        return Outcome::Failed;
    }
    if (partial->left() >= m_repository.FreeUploadSpace()) {
        // A partial file that holds nothing is removed so that a refusal leaves no empty file
        // behind.
        if (partial->held() == 0)
            QFile::remove(partial->partialPath());
        *reason = QStringLiteral("not enough free space: %1 bytes needed").arg(partial->left());
        return Outcome::Refused;
    }
    // The bytes held go into the hash before more come.
    if (!partial->hashHeld([this] { return !m_stopping.load(); }))
        return Outcome::Stopped;
    setHeld(entry.name, partial->held());

    // Stored records the digest in the repository's cache and saves it. Mismatch goes back to
    // runJob's one repeat. A failure to store is retried.
    auto finish = [&]() {
        const PartialUpload::FinishResult result = partial->finish(&error);
        switch (result) {
        case PartialUpload::FinishResult::Stored:
            m_repository.digests().remember(target, entry.sha256);
            m_repository.digests().save();
            m_repository.noteUploadStored();
            return Outcome::Stored;
        case PartialUpload::FinishResult::Mismatch:
            *reason = QStringLiteral("the store sent other bytes than the digest: %1").arg(error);
            return Outcome::Mismatch;
        case PartialUpload::FinishResult::Failed:
            break;
        }
        *reason = QStringLiteral("the file cannot be stored: %1").arg(error);
        return Outcome::Retry;
    };
    // Everything is held already, so the file is checked and stored without a request.
    if (partial->left() == 0)
        return finish();

    Account account;
    // The account file is read on every attempt, so a change to it applies at the next try. An
    // unreadable or badly formed file fails the job without retrying.
    if (!m_settings.accountFile.isEmpty() && !readAccount(m_settings.accountFile, &account, reason))
        return Outcome::Failed;

    CURL* curl = curl_easy_init();
    if (!curl) {
        *reason = QStringLiteral("libcurl cannot start a transfer");
        return Outcome::Retry;
    }
    Transfer transfer;
    transfer.partial = partial.get();
    transfer.startHeld = partial->held();
    transfer.stopping = &m_stopping;
    transfer.progress = [this, name = entry.name](qint64 held) { setHeld(name, held); };

    // The URL is the configured Url with "sha256/" and the entry's digest appended.
    const QByteArray url = (m_settings.url + QStringLiteral("sha256/")).toUtf8() + entry.sha256;
    // Redirects are limited to the same protocols, so an https request cannot be redirected to
    // http unless plain http is allowed.
    const char* protocols = m_settings.allowPlain ? "https,http" : "https";
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // libcurl then does not use signals for its timeouts, which a program with several threads
    // needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // The connection gets stallSeconds to open. A transfer below lowSpeed bytes per second for
    // stallSeconds is cut and later retried.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_settings.stallSeconds));
    qint64 lowSpeed = ContentSettings::MinBytesPerSecond;
    if (m_settings.maxRate > 0) {
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(m_settings.maxRate));
        // lowSpeed is at most half the rate cap, so a capped download is not taken for a stall.
        // With maxRate 100000 it is at most 50000, and it is never less than 1.
        lowSpeed = qMax<qint64>(1, qMin(lowSpeed, m_settings.maxRate / 2));
    }
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(lowSpeed));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_settings.stallSeconds));
    // A large receive buffer: fewer, larger reads and calls of onBody (the
    // partial gathers them into blocks of its own).
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(DownloadBuffer));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // An open-ended range from the first missing byte: with 1000 held, "1000-".
    const QByteArray range = QByteArray::number(partial->held()) + '-';
    if (partial->held() > 0)
        curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    curl_slist* headers = nullptr;
    QByteArray authorization;
    if (!account.bearer.isEmpty()) {
        authorization = "Authorization: Bearer " + account.bearer;
        headers = curl_slist_append(headers, authorization.constData());
        // curl_slist_append keeps its own copy, so this one is cleared at once; the list's copy is
        // freed with curl_slist_free_all below.
        authorization.fill('\0');
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else if (!account.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, account.password.constData());
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    setHeld(entry.name, partial->held());

    // A stop is checked first, because an abort through onProgress also shows up as an error code.
    if (m_stopping)
        return Outcome::Stopped;
    if (transfer.tooLong) {
        // More bytes than the size means this partial cannot be trusted, so it is discarded and
        // the attempt counts as a mismatch, which allows one fresh start.
        partial->restart();
        QFile::remove(partial->partialPath());
        *reason = QStringLiteral("the store sent more than %1 bytes").arg(entry.size);
        return Outcome::Mismatch;
    }
    if (transfer.unexpected) {
        *reason = QStringLiteral("the store answered %1 to a request from byte %2")
                      .arg(transfer.status)
                      .arg(transfer.startHeld);
        return Outcome::Retry;
    }
    if (!transfer.writeError.isEmpty()) {
        *reason = QStringLiteral("the file cannot be written: %1").arg(transfer.writeError);
        return Outcome::Retry;
    }
    if (code != CURLE_OK) {
        const QString text = errors[0] != '\0' ? QString::fromUtf8(errors)
                                               : QString::fromUtf8(curl_easy_strerror(code));
        *reason = QStringLiteral("download failed: %1").arg(text);
        return passing(code, status) ? Outcome::Retry : Outcome::Failed;
    }
    // A clean end before all the bytes came, say 600 of 1000, is retried; the next attempt asks
    // from byte 600.
    if (partial->left() > 0) {
        *reason = QStringLiteral("the store sent %1 of %2 bytes")
                      .arg(partial->held())
                      .arg(entry.size);
        return Outcome::Retry;
    }
    return finish();
}

} // namespace quorvel

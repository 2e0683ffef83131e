/*
 * Sends alert mail over SMTP with libcurl. post merges each AlertMail into m_unsent, one entry per
 * alert id, and starts a batch timer. sendBatch moves the whole unsent list to m_inFlight, builds
 * one MIME message and hands it to Worker, which runs sendMessage on its own QThread and answers
 * on the owner's thread. Success emits delivered. Failure merges the batch back ahead of newer
 * mail, emits failed and arms a retry that backs off from 1 to 10 minutes. Pending mail is saved
 * through unsentmail after each attempt and on stop, and reloaded by setUnsentPath.
 */
#include "client/alertmail.h"

#include "broker/brokersettings.h"
#include "client/unsentmailfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

namespace quorvel
{
namespace
{

// The ini group MailSettings::read and write use.
constexpr char Group[] = "Mail";
constexpr long ConnectTimeoutSeconds = 20;
constexpr long TransferTimeoutSeconds = 120;
// Minutes before the first, second, … retry of a batch that could not go.
constexpr std::array<int, 4> RetryMinutes{1, 2, 5, 10};

// curl_global_init must run before any easy handle is made; call_once runs it once per process,
// however many mailers are built.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Trimmed and wrapped in angle brackets, the form used both for the SMTP envelope and for the From
// and To headers.
QByteArray angled(const QString& address)
{
    return '<' + address.trimmed().toUtf8() + '>';
}

// A header value in UTF-8, as RFC 2047 words where it is not plain ASCII.
QByteArray encodedHeader(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Printable ASCII passes as it is. char is compared signed, so bytes of non-ASCII characters
    // fall below 0x20 and send the text to encoding.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        return utf8;
    // Each encoded word holds whole characters and stays under 76 bytes.
    QByteArray result;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Encoded words after the first are folded onto continuation lines with CRLF and a space.
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (const QChar c : text) {
        // A character joins the chunk while its UTF-8 is under 39 bytes, and a low surrogate
        // always joins, so a pair is never split. For example, 13 CJK characters make 39 bytes, so
        // the 14th starts a new word; 39 bytes are 52 base64 characters, 64 with the markers.
        if (c.isLowSurrogate() || chunk.toUtf8().size() < 39)
            chunk += c;
        else {
            flush();
            chunk += c;
        }
    }
    flush();
    return result;
}

// Base64 cut into lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray result;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        result += encoded.mid(at, 76) + "\r\n";
    return result;
}

// Everything one send needs, moved whole into the worker thread. sent is readMessage's read
// position, and abort is shared with the Worker's Job so stop can raise it.
struct Message {
    MailSettings settings;
    QByteArray password;
    QByteArray bytes;
    qsizetype sent = 0;
    // Set from the owner's thread to end the transfer.
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
};

// Called by libcurl about once a second however the transfer stands, also
// while it waits on a stalled server: a nonzero answer ends it.
int abortWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Copies as much as libcurl's buffer holds. Once sent reaches the end it returns 0, which ends the
// upload. A 5000-byte message with 16384 bytes of room goes in one call, and the next returns 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    Message* message = static_cast<Message*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = message->bytes.size() - message->sent;
    const qsizetype n = std::min(room, left);
    std::memcpy(buffer, message->bytes.constData() + message->sent, size_t(n));
    message->sent += n;
    return size_t(n);
}

// Keeps the last line the server sent, for the reason of a failure. Only
// what comes in is looked at: what goes out holds the login.
int lastServerLine(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    // Each incoming server line overwrites the last, so only the latest reply stays for the error
    // text.
    if (type == CURLINFO_HEADER_IN) {
        QByteArray line(data, qsizetype(size));
        *static_cast<QByteArray*>(user) = line.trimmed();
    }
    // libcurl expects 0 from a debug callback.
    return 0;
}

// Sends one message; an empty result means it went.
QString sendMessage(Message& message)
{
    const MailSettings& s = message.settings;
    CURL* curl = curl_easy_init();
    if (!curl)
        return AlertMailer::tr("无法启动邮件发送");
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray serverLine;
    const QByteArray url = (s.security == MailSettings::Security::Tls ? "smtps://" : "smtp://") +
                           s.server.trimmed().toUtf8() + ':' + QByteArray::number(s.port);
    const QByteArray from = angled(s.sender);
    const QByteArray user = s.user.toUtf8();
    const QByteArray caFile = s.caFile.toLocal8Bit();
    curl_slist* recipients = nullptr;
    for (const QString& to : s.recipients)
        recipients = curl_slist_append(recipients, angled(to).constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only SMTP schemes are allowed for this handle.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (s.security == MailSettings::Security::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Login happens only when a user is set; an empty password file then sends an empty password.
    if (!s.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, message.password.constData());
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &message);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Signals are kept out of libcurl, as it runs on a worker thread with timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
    // Progress calls are on only with NOPROGRESS off; without them abort could not end a stalled
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, message.abort.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, lastServerLine);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &serverLine);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds lastServerLine; prints nothing

    const CURLcode code = curl_easy_perform(curl);
    long response = 0;
    // The response code is read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    // The password is no longer needed in this copy.
    message.password.fill('\0');
    if (code == CURLE_OK)
        return {};
    // The detailed error buffer is preferred; the generic text for the code is the fallback. The
    // server's own line is added only for SMTP error replies (4xx and 5xx).
    QString reason = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    if (response >= 400 && !serverLine.isEmpty())
        reason += QStringLiteral(" (") + QString::fromUtf8(serverLine) + u')';
    return reason;
}

// One body line per mail: terminal, address in parentheses when known, rule, start time, repeat
// count when above one, clearing time for cleared mail, and the detail indented on a second line.
QString lineOf(const AlertMail& mail)
{
    QString line = mail.terminal;
    if (!mail.address.isEmpty())
        line += QStringLiteral(" (") + mail.address + u')';
    line += QStringLiteral("  ") + mail.rule;
    if (mail.since.isValid())
        line += QStringLiteral("  ") +
                AlertMailer::tr("自 %1").arg(mail.since.toString(u"yyyy-MM-dd hh:mm:ss"));
    if (mail.timesRaised > 1)
        line += QStringLiteral("  ") + AlertMailer::tr("（第 %1 次）").arg(mail.timesRaised);
    if (mail.cleared && mail.clearedAt.isValid())
        line += QStringLiteral("  ") +
                AlertMailer::tr("恢复于 %1").arg(mail.clearedAt.toString(u"yyyy-MM-dd hh:mm:ss"));
    if (!mail.detail.isEmpty())
        line += QStringLiteral("\n    ") + mail.detail;
    return line;
}

} // namespace

bool MailSettings::isSet() const
{
    // Server, sender and at least one recipient; user and password are optional. The rest of the
    // mailer treats this as the switch that turns mail on.
    return !server.trimmed().isEmpty() && !sender.trimmed().isEmpty() && !recipients.isEmpty();
}

MailSettings MailSettings::read(QSettings& ini)
{
    ini.beginGroup(QLatin1String(Group));
    MailSettings s;
    s.server = ini.value(QStringLiteral("Server")).toString().trimmed();
    bool ok = false;
    const int port = ini.value(QStringLiteral("Port")).toInt(&ok);
    const QString security = ini.value(QStringLiteral("Security")).toString().trimmed().toLower();
    s.security = security == u"tls" ? Security::Tls : Security::StartTls;
    // Any Security other than "tls" means StartTls. A missing or out-of-range port falls back by
    // security: Security=TLS with Port=0 gives Tls and 465.
    s.port = ok && port > 0 && port < 65536 ? port : (s.security == Security::Tls ? 465 : 587);
    s.user = ini.value(QStringLiteral("User")).toString().trimmed();
    s.passwordFile = ini.value(QStringLiteral("PasswordFile")).toString().trimmed();
    s.sender = ini.value(QStringLiteral("From")).toString().trimmed();
    // QSettings reads "a, b" as a list already; a single name comes as text.
    const QVariant to = ini.value(QStringLiteral("To"));
    const QStringList parts = to.typeId() == QMetaType::QStringList
                                  ? to.toStringList()
                                  : to.toString().split(u',', Qt::SkipEmptyParts);
    // Blank names are dropped, so "a, , b" gives two recipients.
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            s.recipients.append(part.trimmed());
    s.caFile = ini.value(QStringLiteral("CaFile")).toString().trimmed();
    const int batch = ini.value(QStringLiteral("BatchSeconds"), DefaultBatchSeconds).toInt(&ok);
    // A negative or non-numeric value falls back to the default; values above an hour are capped,
    // so 7200 gives 3600.
    s.batchSeconds = ok && batch >= 0 ? std::min(batch, 3600) : DefaultBatchSeconds;
    ini.endGroup();
    return s;
}

void MailSettings::write(QSettings& ini) const
{
    ini.beginGroup(QLatin1String(Group));
    ini.setValue(QStringLiteral("Server"), server);
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("Security"),
                 security == Security::Tls ? QStringLiteral("tls") : QStringLiteral("starttls"));
    ini.setValue(QStringLiteral("User"), user);
    ini.setValue(QStringLiteral("PasswordFile"), passwordFile);
    ini.setValue(QStringLiteral("From"), sender);
    // Joined with ", ", which read turns back into the same list.
    ini.setValue(QStringLiteral("To"), recipients.join(QStringLiteral(", ")));
    ini.setValue(QStringLiteral("CaFile"), caFile);
    ini.setValue(QStringLiteral("BatchSeconds"), batchSeconds);
    ini.endGroup();
}

// No password file means an empty password and no error. A read failure returns only the error
// text, which sendBatch and sendTest check before sending.
MailSettings::Password MailSettings::readPassword() const
{
    if (passwordFile.isEmpty())
        return {};
    QString error;
    const std::optional<QByteArray> text = BrokerSettings::readPassword(passwordFile, &error);
    if (!text)
        return {{}, error};
    return {QString::fromUtf8(*text), {}};
}

// Each send on a thread of its own. The answer comes back through the
// thread's finished signal, which Qt drops once the mailer is gone.
struct AlertMailer::Worker {
    // reason is shared so the thread can write it and the finished handler or stop can read it
    // afterwards.
    struct Job {
        QThread* thread = nullptr;
        std::shared_ptr<std::atomic<bool>> abort;
        std::shared_ptr<QString> reason; // written by the thread before it ends
    };
    // Jobs whose answer has not yet been given, either to done or to stop.
    QList<Job> running;

    // `done` is called on the owner's thread with the failure's reason,
    // empty when the message went.
    QThread* start(AlertMailer* owner, Message message,
                   std::function<void(AlertMailer*, const QString&)> done)
    {
        Job job;
        job.abort = message.abort;
        job.reason = std::make_shared<QString>();
        // The message, password included, is moved into the thread, which owns it from then on.
        job.thread = QThread::create([message = std::move(message), reason = job.reason]() mutable {
            *reason = sendMessage(message);
        });
        running.append(job);
        QObject::connect(job.thread, &QThread::finished, owner, [this, owner, job, done] {
            const bool wasRunning =
                running.removeIf([&](const Job& j) { return j.thread == job.thread; }) > 0;
            // Deleted later, since this runs from the thread's own finished signal.
            job.thread->deleteLater();
            if (wasRunning)
                done(owner, *job.reason);
        });
        job.thread->start();
        return job.thread;
    }

    // Asks every transfer to end and waits for them until `deadline`. A
    // thread still in a transfer then (a resolver that does not return)
    // is left to end alone and delete itself. Returns the reasons of
    // those that ended, by thread.
    QHash<QThread*, QString> stop(QDeadlineTimer deadline)
    {
        // Every flag is raised before any wait, so all transfers wind down at once rather than one
        // after another.
        for (const Job& job : std::as_const(running))
            job.abort->store(true);
        QHash<QThread*, QString> ended;
        // running is emptied at once, so nothing is left for a late finished handler to find.
        for (const Job& job : std::exchange(running, {})) {
            QObject::disconnect(job.thread, nullptr, nullptr, nullptr);
            if (job.thread->wait(deadline)) {
                ended.insert(job.thread, *job.reason);
                delete job.thread;
            } else {
                // A thread that outlives the deadline deletes itself when it ends; its reason is
                // dropped.
                QObject::connect(job.thread, &QThread::finished, job.thread, &QObject::deleteLater);
            }
        }
        return ended;
    }

    // After AlertMailer::stop has run, running is empty and this returns at once.
    ~Worker() { stop(QDeadlineTimer(StopWaitMs)); }
};

AlertMailer::AlertMailer(QObject* parent) : QObject(parent), m_worker(std::make_unique<Worker>())
{
    initCurlOnce();
    // Both timers are single-shot and both lead to sendBatch; the batch timer also polls while a
    // send is under way.
    m_batchTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &AlertMailer::sendBatch);
    connect(&m_retryTimer, &QTimer::timeout, this, &AlertMailer::sendBatch);
}

AlertMailer::~AlertMailer()
{
    stop();
}

void AlertMailer::setSettings(const MailSettings& settings)
{
    m_settings = settings;
    // Saving is skipped while a batch is in flight; an empty list is written only when no send is
    // running.
    if (!m_settings.isSet()) {
        // Mail is off: nothing waits, and nothing is kept for later.
        m_unsent.clear();
        m_leftOut = 0;
        m_batchTimer.stop();
        m_retryTimer.stop();
        if (!m_unsentPath.isEmpty() && !m_sending) {
            QString error;
            if (!unsentmail::write(m_unsentPath, {}, &error))
                qWarning("alert mail: %s", qUtf8Printable(error));
        }
    }
}

void AlertMailer::setUnsentPath(const QString& path)
{
    m_unsentPath = path;
    if (path.isEmpty() || !m_settings.isSet() || m_stopped)
        return;
    QString error;
    const std::optional<QList<AlertMail>> kept = unsentmail::read(path, &error);
    if (!kept) {
        // Set aside for a person to look at, never overwritten; where it
        // cannot be moved, nothing is written over it either.
        QString aside = path + QStringLiteral(".bad");
        // Tries .bad, then .bad.1 up to .bad.99; if all are taken, the file stays where it is.
        for (int n = 1; QFile::exists(aside) && n < 100; ++n)
            aside = path + QStringLiteral(".bad.%1").arg(n);
        if (QFile::exists(aside) || !QFile::rename(path, aside)) {
            qWarning("alert mail: %s cannot be read (%s); left as it is", qUtf8Printable(path),
                     qUtf8Printable(error));
            // With the path cleared, saveUnsent never writes over the unreadable file.
            m_unsentPath.clear();
            return;
        }
        qWarning("alert mail: %s cannot be read (%s); moved to %s", qUtf8Printable(path),
                 qUtf8Printable(error), qUtf8Printable(aside));
        // The path stays set, so later saves start a fresh file in the same place.
        return;
    }
    if (kept->isEmpty())
        return;
    // Kept mail goes before mail posted since, keeping oldest first. Sending starts on the next
    // event-loop turn unless a batch is already running.
    m_unsent = *kept + m_unsent;
    keepWithinBound();
    if (!m_batchTimer.isActive() && !m_sending)
        m_batchTimer.start(0);
}

// In-flight ids first, then unsent; mail with id 0 is skipped. One alert can appear twice, once in
// each list, since merge works within one list.
QList<quint64> AlertMailer::unsentIds() const
{
    QList<quint64> ids;
    for (const QList<AlertMail>* list : {&m_inFlight, &m_unsent})
        for (const AlertMail& mail : *list)
            if (mail.alertId != 0)
                ids.append(mail.alertId);
    return ids;
}

// A mail for an alert already listed replaces that entry in place, keeping its position. Mail with
// id 0 is always appended.
void AlertMailer::merge(QList<AlertMail>& list, const AlertMail& mail)
{
    if (mail.alertId != 0) {
        for (AlertMail& line : list) {
            if (line.alertId == mail.alertId) {
                line = mail;
                return;
            }
        }
    }
    list.append(mail);
}

void AlertMailer::keepWithinBound()
{
    // MaxUnsent bounds both lists together, so the room left for unsent mail shrinks by what is in
    // flight.
    const qsizetype room = std::max<qsizetype>(0, MaxUnsent - m_inFlight.size());
    if (m_unsent.size() <= room)
        return;
    const qsizetype excess = m_unsent.size() - room;
    QList<quint64> ids;
    for (qsizetype i = 0; i < excess; ++i)
        if (m_unsent[i].alertId != 0)
            ids.append(m_unsent[i].alertId);
    // The oldest unsent mail is dropped from the front. m_leftOut counts it so the next body can
    // say how many were left out, and dropped reports their ids.
    m_unsent.remove(0, excess);
    m_leftOut += excess;
    if (!ids.isEmpty())
        emit dropped(ids);
}

void AlertMailer::saveUnsent()
{
    if (m_unsentPath.isEmpty() || !m_settings.isSet())
        return;
    // In-flight mail comes first, then unsent merged in, so a newer unsent entry replaces the
    // in-flight one for the same alert.
    QList<AlertMail> all = m_inFlight;
    for (const AlertMail& mail : std::as_const(m_unsent))
        merge(all, mail);
    QString error;
    if (!unsentmail::write(m_unsentPath, all, &error))
        qWarning("alert mail: cannot keep unsent alerts in %s: %s", qUtf8Printable(m_unsentPath),
                 qUtf8Printable(error));
}

void AlertMailer::post(const AlertMail& mail)
{
    // Ignored when mail is off or the mailer has stopped.
    if (!m_settings.isSet() || m_stopped)
        return;
    merge(m_unsent, mail);
    keepWithinBound();
    // The window opens with the first mail and later ones join it. With batchSeconds 0 the batch
    // goes on the next event-loop turn.
    if (!m_batchTimer.isActive())
        m_batchTimer.start(m_settings.batchSeconds * 1000);
}

void AlertMailer::stop()
{
    // Runs once. Transfers get up to StopWaitMs to end, and their callbacks are never called.
    if (m_stopped)
        return;
    m_stopped = true;
    m_batchTimer.stop();
    m_retryTimer.stop();
    const QHash<QThread*, QString> ended = m_worker->stop(QDeadlineTimer(StopWaitMs));
    // A batch thread that ended with an empty reason did send, so its mail is dropped before
    // saving; otherwise it is saved to be sent again, without delivered or failed being emitted.
    if (m_sending && ended.contains(m_batchThread) && ended.value(m_batchThread).isEmpty())
        m_inFlight.clear(); // it went just now
    m_sending = false;
    m_batchThread = nullptr;
    saveUnsent();
}

QString AlertMailer::subjectOf(const QList<AlertMail>& batch)
{
    // A single mail names its terminal and rule. Otherwise counts are given: 3 raised and 2
    // cleared give a subject with both numbers; all of one kind gives that count alone.
    const qsizetype cleared =
        std::count_if(batch.begin(), batch.end(), [](const AlertMail& m) { return m.cleared; });
    const qsizetype raised = batch.size() - cleared;
    if (batch.size() == 1) {
        const AlertMail& only = batch.first();
        return (only.cleared ? tr("[Quorvel] 告警已解除：%1 %2") : tr("[Quorvel] 告警：%1 %2"))
            .arg(only.terminal, only.rule);
    }
    if (cleared == 0)
        return tr("[Quorvel] %1 条新告警").arg(raised);
    if (raised == 0)
        return tr("[Quorvel] %1 条告警已解除").arg(cleared);
    return tr("[Quorvel] %1 条新告警，%2 条告警已解除").arg(raised).arg(cleared);
}

// Raised mail first, then cleared mail after a blank line, then a note on how many older mails
// were left out.
QString AlertMailer::bodyOf(const QList<AlertMail>& batch, qsizetype leftOut)
{
    QStringList raised;
    QStringList cleared;
    for (const AlertMail& mail : batch)
        (mail.cleared ? cleared : raised).append(lineOf(mail));
    QString body;
    if (!raised.isEmpty())
        body += tr("新告警：") + u'\n' + raised.join(u'\n') + u'\n';
    if (!cleared.isEmpty()) {
        if (!body.isEmpty())
            body += u'\n';
        body += tr("已解除：") + u'\n' + cleared.join(u'\n') + u'\n';
    }
    if (leftOut > 0)
        body += u'\n' + tr("另有 %1 条较早的告警因等待发送的过多而略去。").arg(leftOut) + u'\n';
    return body;
}

namespace
{

QByteArray messageBytes(const MailSettings& s, const QString& subject, const QString& body)
{
    QByteArray to;
    for (const QString& r : s.recipients)
        to += (to.isEmpty() ? "" : ", ") + angled(r);
    QByteArray bytes;
    const QDateTime now = QDateTime::currentDateTime();
    // The offset is in minutes: UTC+8 gives 480, written +0800. The C locale keeps day and month
    // names in English, as the Date header requires.
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+',
                                           std::abs(offset) / 60, std::abs(offset) % 60);
    bytes += "Date: " + QLocale::c().toString(now, u"ddd, dd MMM yyyy hh:mm:ss ").toLatin1() +
             zone.toLatin1() + "\r\n";
    bytes += "From: " + angled(s.sender) + "\r\n";
    bytes += "To: " + to + "\r\n";
    bytes += "Subject: " + encodedHeader(subject) + "\r\n";
    bytes +=
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@quorvel>\r\n";
    bytes += "MIME-Version: 1.0\r\n";
    bytes += "Content-Type: text/plain; charset=UTF-8\r\n";
    bytes += "Content-Transfer-Encoding: base64\r\n";
    bytes += "\r\n";
    // Line feeds become CRLF before encoding, so the decoded body has mail line endings.
    QString crlf = body;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    bytes += base64Lines(crlf.toUtf8());
    return bytes;
}

QList<quint64> idsOf(const QList<AlertMail>& batch)
{
    QList<quint64> ids;
    // Ids of 0 are kept, one per mail, in batch order.
    for (const AlertMail& mail : batch)
        ids.append(mail.alertId);
    return ids;
}

} // namespace

void AlertMailer::sendBatch()
{
    if (m_stopped)
        return;
    // One batch at a time: this check runs again every second until the running send answers.
    if (m_sending) {
        // One batch at a time; this one follows when the last is answered.
        m_batchTimer.start(1000);
        return;
    }
    // A send attempt now supersedes any pending retry.
    m_retryTimer.stop();
    if (m_unsent.isEmpty() || !m_settings.isSet())
        return;
    const QList<AlertMail> batch = m_unsent;
    const qsizetype leftOut = m_leftOut;
    const MailSettings::Password password = m_settings.readPassword();
    // Without a password nothing moves to m_inFlight; the whole list stays unsent and is retried
    // later.
    if (!password.error.isEmpty()) {
        emit failed(idsOf(batch), password.error);
        saveUnsent();
        scheduleRetry();
        return;
    }
    // The whole unsent list goes as one message, and m_leftOut moves with it so a failure can
    // restore it.
    m_unsent.clear();
    m_inFlight = batch;
    m_inFlightLeftOut = leftOut;
    m_leftOut = 0;
    Message message{m_settings, password.text.toUtf8(),
                    messageBytes(m_settings, subjectOf(batch), bodyOf(batch, leftOut)), 0};
    m_sending = true;
    m_batchThread =
        m_worker->start(this, std::move(message), [](AlertMailer* self, const QString& reason) {
            self->m_sending = false;
            self->m_batchThread = nullptr;
            const QList<AlertMail> sent = std::exchange(self->m_inFlight, {});
            const qsizetype sentLeftOut = std::exchange(self->m_inFlightLeftOut, 0);
            if (reason.isEmpty()) {
                // A success resets the back-off, and saving rewrites the file without the mail
                // just sent.
                self->m_failures = 0;
                self->saveUnsent();
                emit self->delivered(idsOf(sent));
                return;
            }
            // Back before what came since, which is newer where both tell
            // of one alert.
            QList<AlertMail> again = sent;
            for (const AlertMail& mail : std::as_const(self->m_unsent))
                merge(again, mail);
            self->m_unsent = again;
            // The left-out count returns too, so the retried body still reports the earlier
            // losses.
            self->m_leftOut += sentLeftOut;
            self->keepWithinBound();
            self->saveUnsent();
            emit self->failed(idsOf(sent), reason);
            self->scheduleRetry();
        });
}

void AlertMailer::scheduleRetry()
{
    // The index stops at the last step: failures 0, 1 and 2 wait 1, 2 and 5 minutes, and every
    // later one waits 10.
    const int minutes =
        RetryMinutes[size_t(std::min<int>(m_failures, int(RetryMinutes.size()) - 1))];
    ++m_failures;
    m_retryTimer.start(minutes * 60 * 1000);
}

// The test mail bypasses the batch: it does not touch m_sending, is never retried, and can run
// alongside a batch.
void AlertMailer::sendTest()
{
    if (m_stopped)
        return;
    if (!m_settings.isSet()) {
        emit testFinished(false, tr("邮件服务器、发件人和收件人都要填写"));
        return;
    }
    const MailSettings::Password password = m_settings.readPassword();
    if (!password.error.isEmpty()) {
        emit testFinished(false, password.error);
        return;
    }
    Message message{
        m_settings, password.text.toUtf8(),
        messageBytes(m_settings, tr("[Quorvel] 测试邮件"),
                     tr("这是 Quorvel 控制台发出的测试邮件。收到它，说明告警邮件的设置可用。\n")),
        0};
    m_worker->start(this, std::move(message), [](AlertMailer* self, const QString& reason) {
        emit self->testFinished(reason.isEmpty(), reason);
    });
}

} // namespace quorvel

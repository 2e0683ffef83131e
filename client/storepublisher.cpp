/*
 * Puts files into a content store that names each file by its SHA-256, either as files in a local
 * folder or by HTTP PUT under a base URL. publish handles each digest-and-size key once at a time:
 * a settled key returns its remembered outcome, a key in progress is waited for, and any other
 * runs put, which picks the folder or the HTTP path. Both paths first skip an object already
 * present with the right size. Both copy while hashing and refuse to keep bytes whose hash or
 * length differ from the digest. Only a put that wrote bytes returns true as an Outcome's third
 * field.
 */
#include "client/storepublisher.h"

#include "broker/brokersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

// Reads errno when called, so it must come before anything that could change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A URL the console may put files to: https, or http to this computer.
bool allowedUrl(const QUrl& url)
{
    // A URL without a host is refused whatever its scheme.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host();
    // Plain http is accepted only for the name localhost or a literal loopback address; any other
    // name is refused, wherever it resolves.
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString baseUrl(const QString& putUrl)
{
    // Ensures one trailing slash so object names can be appended directly.
    return putUrl.endsWith(u'/') ? putUrl : putUrl + u'/';
}

// The account's secret, wiped when it goes.
struct Account {
    QByteArray user;
    QByteArray password;
    QByteArray bearer;
    // Only the secrets are overwritten; the user name is left as it is.
    ~Account()
    {
        password.fill('\0');
        bearer.fill('\0');
    }
};

std::optional<Account> readAccount(const QString& path, QString* error)
{
    Account account;
    // No account file means no credentials, and requests go out without authentication.
    if (path.isEmpty())
        return account;
    std::optional<QByteArray> line = BrokerSettings::readPassword(path, error);
    if (!line)
        return std::nullopt;
    // After the bearer prefix, 7 characters long, the rest of the line, trimmed, is the token.
    if (line->startsWith("Bearer ")) {
        account.bearer = line->mid(7).trimmed();
    } else {
        // The first colon splits user from password, so the password may hold colons; no colon or
        // an empty user is refused.
        const qsizetype colon = line->indexOf(':');
        if (colon <= 0) {
            line->fill('\0');
            *error = QCoreApplication::translate(
                         "StorePublisher", "账户文件 %1 的第一行应为“用户名:密码”或“Bearer 令牌”")
                         .arg(path);
            return std::nullopt;
        }
        account.user = line->left(colon);
        account.password = line->mid(colon + 1);
    }
    line->fill('\0');
    return account;
}

// What a PUT reads from: the file, hashed on the way.
struct Source {
    QFile* file = nullptr;
    Sha256 hash;
    qint64 read = 0;
    bool failed = false;
};

size_t readSource(char* buffer, size_t size, size_t count, void* data)
{
    // curl calls this for the body; every chunk handed over is hashed and counted, so the hash
    // covers exactly the bytes sent.
    auto* source = static_cast<Source*>(data);
    const qint64 got = source->file->read(buffer, qint64(size * count));
    if (got < 0) {
        source->failed = true;
        // Aborting sets failed, so putByHttp reports a file error instead of a transfer error.
        return CURL_READFUNC_ABORT;
    }
    source->hash.add(QByteArrayView(buffer, got));
    source->read += got;
    return size_t(got);
}

size_t discard(char*, size_t size, size_t count, void*)
{
    // Response bodies are dropped; returning the full size tells curl they were taken.
    return size * count;
}

int abortWhenCancelled(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer, so cancelling stops a request mid-way.
    return static_cast<const CancelFlag*>(data)->cancelled() ? 1 : 0;
}

struct Easy {
    // May be null; every user checks it before preparing a request.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // curl writes a detailed message here when a transfer fails, and transferError prefers it.
    char errorText[CURL_ERROR_SIZE] = {};
    ~Easy()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

// Time-outs below one second are raised to one second; curl's global set-up runs once per process,
// however many publishers exist.
StorePublisher::StorePublisher(ContentStoreSettings settings, int timeoutMs, CancelFlag cancel)
    : m_settings(std::move(settings)), m_timeoutMs(qMax(1000, timeoutMs)),
      m_cancel(std::move(cancel))
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString StorePublisher::objectName(const QByteArray& sha256)
{
    // Lower-cased, so digests AB12 and ab12 both give sha256/ab12.
    return QStringLiteral("sha256/") + QString::fromLatin1(sha256.toLower());
}

QString StorePublisher::checkSettings(const ContentStoreSettings& settings)
{
    // Exactly one of folder and put URL must be set: both empty and both set are refused.
    if (settings.folder.isEmpty() == settings.putUrl.isEmpty())
        return QCoreApplication::translate("StorePublisher",
                                           "内容库需要一个文件夹或一个上传地址（只能二选一）");
    if (!settings.folder.isEmpty()) {
        const QFileInfo folder(settings.folder);
        if (!folder.isDir() || !folder.isWritable())
            return QCoreApplication::translate("StorePublisher", "内容库文件夹 %1 不存在或不可写")
                .arg(settings.folder);
        return {};
    }
    if (!allowedUrl(QUrl(settings.putUrl)))
        return QCoreApplication::translate(
                   "StorePublisher", "上传地址 %1 不能使用：只接受 https（本机地址也可用 http）")
            .arg(settings.putUrl);
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable())
        return QCoreApplication::translate("StorePublisher", "无法读取 CA 证书 %1")
            .arg(settings.caFile);
    QString error;
    // Reading the account file now checks its format before the first upload needs it.
    if (!readAccount(settings.accountFile, &error))
        return error;
    return {};
}

StorePublisher::Outcome StorePublisher::publish(const QString& localPath, const FileDigest& digest)
{
    // Digest and size, for example ab12:4096; the same content published from several paths is put
    // once.
    const QByteArray key = digest.sha256.toLower() + ':' + QByteArray::number(digest.size);
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            // A remembered outcome returns with the written flag false, since this call wrote
            // nothing.
            if (const auto done = m_done.constFind(key); done != m_done.constEnd())
                return {done->ok, done->error, false};
            if (!m_running.contains(key))
                break;
            // Another thread is putting the same key; after it settles, both maps are checked
            // again, because a cancelled put leaves no outcome behind.
            m_settled.wait(&m_mutex);
        }
        m_running.insert(key, true);
    }
    Outcome outcome;
    try {
        outcome = put(localPath, digest);
    } catch (...) {
        outcome = {false, QCoreApplication::translate("StorePublisher", "内容库出错"), false};
    }
    {
        QMutexLocker lock(&m_mutex);
        m_running.remove(key);
        // A cancelled put is not remembered: the next round tries again.
        if (!m_cancel.cancelled())
            m_done.insert(key, outcome);
    }
    // Waiters recheck both maps under the mutex after waking.
    m_settled.wakeAll();
    return outcome;
}

StorePublisher::Outcome StorePublisher::put(const QString& localPath, const FileDigest& digest)
{
    // A digest that isSha256Hex rejects is refused before it goes into a file name or URL.
    if (!isSha256Hex(digest.sha256))
        return {
            false,
            QCoreApplication::translate("StorePublisher", "文件 %1 的校验值无效").arg(localPath),
            false};
    // With both set the folder wins, though checkSettings refuses that combination.
    if (!m_settings.folder.isEmpty())
        return putIntoFolder(localPath, digest);
    if (!m_settings.putUrl.isEmpty())
        return putByHttp(localPath, digest);
    return {false, QCoreApplication::translate("StorePublisher", "没有设置内容库"), false};
}

StorePublisher::Outcome StorePublisher::putIntoFolder(const QString& localPath,
                                                      const FileDigest& digest)
{
    const QString folder = QDir(m_settings.folder).filePath(QStringLiteral("sha256"));
    const QString hex = QString::fromLatin1(digest.sha256.toLower());
    const QString target = folder + u'/' + hex;
    const QFileInfo there(target);
    // An existing object of the right size counts as present; its contents are not rehashed.
    if (there.isFile() && there.size() == digest.size)
        return {true, {}, false};
    if (!QDir().mkpath(folder))
        return {false,
                QCoreApplication::translate("StorePublisher", "无法在内容库中建立文件夹 %1")
                    .arg(folder),
                false};

    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly))
        return {false,
                QCoreApplication::translate("StorePublisher", "无法读取文件 %1：%2")
                    .arg(localPath, source.errorString()),
                false};
    // Beside the final name, so the rename stays on one file system; a name
    // starting with "." that no digest has.
    QByteArray temporary =
        QFile::encodeName(folder + QStringLiteral("/.") + hex + QStringLiteral(".XXXXXX"));
    // mkostemp replaces the six X's in place with a unique suffix and creates the file
    // exclusively, so two puts never share a temporary.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return {false,
                QCoreApplication::translate("StorePublisher", "无法在内容库中写入 %1：%2")
                    .arg(folder, systemError()),
                false};
    // Every later failure closes and removes the temporary, leaving no partial file.
    const auto fail = [&](const QString& why) {
        ::close(fd);
        ::unlink(temporary.constData());
        return Outcome{false, why, false};
    };
    // Read by the web server that serves the store.
    ::fchmod(fd, 0644);

    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        // Checked before each 1 MiB block (1 << 20 = 1048576 bytes), so a cancelled copy stops
        // within one block.
        if (m_cancel.cancelled())
            return fail(QCoreApplication::translate("StorePublisher", "已取消"));
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0)
            return fail(QCoreApplication::translate("StorePublisher", "无法读取文件 %1：%2")
                            .arg(localPath, source.errorString()));
        if (got == 0)
            break;
        hash.add(QByteArrayView(block.constData(), got));
        // write may take fewer bytes than asked; the loop resumes after the written part and
        // retries on EINTR.
        for (qint64 done = 0; done < got;) {
            const ssize_t wrote = ::write(fd, block.constData() + done, size_t(got - done));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return fail(QCoreApplication::translate("StorePublisher", "无法写入内容库 %1：%2")
                                .arg(folder, systemError()));
            }
            done += wrote;
        }
        copied += got;
    }
    // The copied bytes are compared with the digest, so a file changed since it was hashed is not
    // stored under that name.
    if (copied != digest.size || hash.finish() != digest.sha256.toLower())
        return fail(
            QCoreApplication::translate("StorePublisher", "文件 %1 在校验后被改动过，未放入内容库")
                .arg(localPath));
    // The data reaches disk before the rename makes it visible under its final name.
    if (::fsync(fd) != 0)
        return fail(QCoreApplication::translate("StorePublisher", "无法写入内容库 %1：%2")
                        .arg(folder, systemError()));
    if (::close(fd) != 0) {
        ::unlink(temporary.constData());
        return {false,
                QCoreApplication::translate("StorePublisher", "无法写入内容库 %1：%2")
                    .arg(folder, systemError()),
                false};
    }
    // rename replaces any file at the target in one step, so readers see either the old object or
    // the whole new one.
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = systemError();
        ::unlink(temporary.constData());
        return {
            false,
            QCoreApplication::translate("StorePublisher", "无法写入内容库 %1：%2").arg(folder, why),
            false};
    }
    // The new name itself survives a power cut once the folder is on disk.
    if (const int dir =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Counts only bytes that ended up in the store.
    m_written += copied;
    return {true, {}, true};
}

StorePublisher::Outcome StorePublisher::putByHttp(const QString& localPath,
                                                  const FileDigest& digest)
{
    const QString base = baseUrl(m_settings.putUrl);
    // The URL is checked at each put as well as in checkSettings.
    if (!allowedUrl(QUrl(base)))
        return {false,
                QCoreApplication::translate(
                    "StorePublisher", "上传地址 %1 不能使用：只接受 https（本机地址也可用 http）")
                    .arg(m_settings.putUrl),
                false};
    QString error;
    const std::optional<Account> account = readAccount(m_settings.accountFile, &error);
    if (!account)
        return {false, error, false};
    // curl is restricted to http only where allowedUrl let plain http through, that is for local
    // hosts; elsewhere only https.
    const bool plain = QUrl(base).scheme().toLower() == u"http";
    const QByteArray objectUrl = (base + objectName(digest.sha256)).toUtf8();
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);

    // Everything a request to the store needs, the same for each.
    const auto prepare = [&](Easy& easy, const QByteArray& url) {
        CURL* curl = easy.curl;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
        // Redirects are not followed, so the request and its credentials go only to the configured
        // host.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (!account->bearer.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BEARER));
            curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, account->bearer.constData());
        } else if (!account->user.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_USERNAME, account->user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, account->password.constData());
        }
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
        // Aborts when less than 1 byte per second moves for timeoutMs/1000 seconds, e.g. 30 s for
        // 30000 ms; total time is not limited.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, m_timeoutMs / 1000)));
        // Progress must be on for curl to call the cancel callback.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, easy.errorText);
    };
    const auto transferError = [&](const Easy& easy, CURLcode code) {
        if (m_cancel.cancelled())
            return QCoreApplication::translate("StorePublisher", "已取消");
        // curl's own message when it wrote one, else the generic text for the code.
        const QString detail = easy.errorText[0] ? QString::fromUtf8(easy.errorText)
                                                 : QString::fromUtf8(curl_easy_strerror(code));
        return QCoreApplication::translate("StorePublisher", "内容库 %1 无法连接：%2")
            .arg(base, detail);
    };
    const auto status = [](const Easy& easy) {
        long code = 0;
        curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    };

    {
        Easy head;
        if (!head.curl)
            return {false, QCoreApplication::translate("StorePublisher", "内容库出错"), false};
        prepare(head, objectUrl);
        // HEAD first: an object already there with the expected length is not uploaded again.
        curl_easy_setopt(head.curl, CURLOPT_NOBODY, 1L);
        const CURLcode code = curl_easy_perform(head.curl);
        if (code != CURLE_OK)
            return {false, transferError(head, code), false};
        curl_off_t length = -1;
        curl_easy_getinfo(head.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Anything but 200 with a matching length falls through to the upload.
        if (status(head) == 200 && length == digest.size)
            return {true, {}, false};
    }

    // At most two uploads: the second follows only a 409 on the first and a MKCOL that completed.
    for (int attempt = 0;; ++attempt) {
        // Reopened on each attempt, so a retry reads and hashes from the start.
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            return {false,
                    QCoreApplication::translate("StorePublisher", "无法读取文件 %1：%2")
                        .arg(localPath, file.errorString()),
                    false};
        Source source;
        source.file = &file;
        Easy upload;
        if (!upload.curl)
            return {false, QCoreApplication::translate("StorePublisher", "内容库出错"), false};
        prepare(upload, objectUrl);
        curl_easy_setopt(upload.curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(upload.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(digest.size));
        curl_easy_setopt(upload.curl, CURLOPT_READFUNCTION, readSource);
        curl_easy_setopt(upload.curl, CURLOPT_READDATA, &source);
        const CURLcode code = curl_easy_perform(upload.curl);
        // Checked before the transfer code, since an aborted read also makes curl fail.
        if (source.failed)
            return {false,
                    QCoreApplication::translate("StorePublisher", "无法读取文件 %1：%2")
                        .arg(localPath, file.errorString()),
                    false};
        if (code != CURLE_OK)
            return {false, transferError(upload, code), false};
        const long answer = status(upload);
        // A WebDAV server that wants the folder made first.
        if (answer == 409 && attempt == 0) {
            // The MKCOL's status is not checked; if the folder is still missing, the second
            // upload's error status is reported.
            Easy folder;
            if (!folder.curl)
                return {false, QCoreApplication::translate("StorePublisher", "内容库出错"), false};
            prepare(folder, (base + QStringLiteral("sha256/")).toUtf8());
            curl_easy_setopt(folder.curl, CURLOPT_CUSTOMREQUEST, "MKCOL");
            const CURLcode made = curl_easy_perform(folder.curl);
            if (made != CURLE_OK)
                return {false, transferError(folder, made), false};
            continue;
        }
        if (answer < 200 || answer > 299)
            return {
                false,
                QCoreApplication::translate("StorePublisher", "内容库 %1 拒绝存放 %2（HTTP %3）")
                    .arg(base, objectName(digest.sha256), QString::number(answer)),
                false};
        // The server already holds the bytes sent, so on a mismatch it is asked to delete them,
        // whatever that returns.
        if (source.read != digest.size || source.hash.finish() != digest.sha256.toLower()) {
            // Other bytes than the name says: not left for terminals to fetch.
            Easy remove;
            if (remove.curl) {
                prepare(remove, objectUrl);
                curl_easy_setopt(remove.curl, CURLOPT_CUSTOMREQUEST, "DELETE");
                curl_easy_perform(remove.curl);
            }
            return {false,
                    QCoreApplication::translate("StorePublisher",
                                                "文件 %1 在校验后被改动过，未放入内容库")
                        .arg(localPath),
                    false};
        }
        // Counts the bytes actually sent and accepted.
        m_written += source.read;
        return {true, {}, true};
    }
}

} // namespace quorvel

/*
 * Reads the repository settings (URL, CA file, architecture) from the section named by Section. It
 * builds the URL of the repository's Debian Packages index, downloads the index into memory with
 * libcurl, and lists the distinct versions of the terminal package, newest first. terminalVersions
 * and compareVersions work on given data alone and need no download.
 */
#include "client/upgraderepository.h"

#include "core/debianversion.h"
#include "core/profilefile.h"

#include <QCoreApplication>
#include <curl/curl.h>
#include <algorithm>

namespace quorvel
{
namespace
{

// Index files of a small repository are kilobytes; a reply far larger is no
// index of ours.
constexpr qsizetype MaxIndexBytes = 32 * 1024 * 1024;

// libcurl's write callback, called with size*count bytes each time. Returning 0 once the body
// would pass MaxIndexBytes makes curl stop with a write error, so fetchVersions reports a failure.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    auto* bytes = static_cast<QByteArray*>(target);
    if (bytes->size() + qsizetype(size * count) > MaxIndexBytes)
        return 0; // ends the transfer
    bytes->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

UpgradeRepository UpgradeRepository::read(const ProfileFile& ini)
{
    UpgradeRepository repository;
    const QString section = QLatin1String(Section);
    repository.url = ini.readString(section, QStringLiteral("Repository")).trimmed();
    repository.caFile = ini.readString(section, QStringLiteral("CaFile")).trimmed();
    const QString architecture = ini.readString(section, QStringLiteral("Architecture")).trimmed();
    // An empty setting keeps the struct's default architecture.
    if (!architecture.isEmpty())
        repository.architecture = architecture;
    return repository;
}

QString UpgradeRepository::packagesUrl() const
{
    QString base = url;
    // A base URL with or without a trailing slash gives the same index path.
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral("dists/quorvel/main/binary-%1/Packages").arg(architecture);
}

std::optional<QStringList> UpgradeRepository::fetchVersions(QString* error,
                                                            int timeoutSeconds) const
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (url.isEmpty())
        return fail(QCoreApplication::translate("UpgradeRepository", "设置中没有软件仓库的地址（[Upgrade] Repository=）"));
    // The function-local static runs curl_global_init once per process, on the first call, and
    // remembers the result, so a failed init is not retried.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return fail(QCoreApplication::translate("UpgradeRepository", "libcurl 无法初始化"));
    CURL* curl = curl_easy_init();
    if (!curl)
        return fail(QCoreApplication::translate("UpgradeRepository", "libcurl 无法初始化"));
    QByteArray body;
    char message[CURL_ERROR_SIZE] = {};
    const QByteArray address = packagesUrl().toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // Only these three schemes are allowed, and redirects are not followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http,file");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Both the connect time and the whole transfer are capped at timeoutSeconds; 0 or a negative
    // value becomes 1 s.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, timeoutSeconds)));
    // NOSIGNAL stops libcurl from using signals for its time-outs, which matters off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above makes the transfer fail, rather than returning the error page
    // as the body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    const CURLcode code = curl_easy_perform(curl);
    // The handle is freed before `code` is checked; the error buffer is local, so it can still be
    // read afterwards.
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        return fail(QCoreApplication::translate("UpgradeRepository", "无法读取 %1：%2")
                        .arg(QString::fromUtf8(address),
                             QString::fromUtf8(*message ? message : curl_easy_strerror(code))));
    const QStringList versions = terminalVersions(body);
    if (versions.isEmpty())
        return fail(QCoreApplication::translate("UpgradeRepository", "软件仓库中没有 %1").arg(QLatin1String(Package)));
    return versions;
}

QStringList UpgradeRepository::terminalVersions(const QByteArray& packages)
{
    QStringList versions;
    QString package, version;
    // A stanza counts only when it names the terminal package and has a Version; a version seen
    // before is not added again.
    auto endStanza = [&] {
        if (package == QLatin1String(Package) && !version.isEmpty() && !versions.contains(version))
            versions << version;
        package.clear();
        version.clear();
    };
    for (const QByteArray& raw : packages.split('\n')) {
        // Trimming also strips a trailing CR, so an index with CRLF line ends splits the same way;
        // a blank line ends a stanza.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) {
            endStanza();
            continue;
        }
        if (line.startsWith(QLatin1String("Package:")))
            package = line.mid(8).trimmed();
        else if (line.startsWith(QLatin1String("Version:")))
            version = line.mid(8).trimmed();
    }
    // The last stanza may have no blank line after it.
    endStanza();
    // Newest first by Debian ordering, so "1.10" comes before "1.9".
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return compareVersions(a, b) > 0; });
    return versions;
}

int UpgradeRepository::compareVersions(QStringView a, QStringView b)
{
    return debianversion::compare(a, b);
}

} // namespace quorvel

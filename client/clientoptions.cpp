/*
 * Builds ClientOptions from the settings file: numbers in the "Network" section replace their
 * defaults only within their ranges, and the broker and content-store settings are read by their
 * own types from the same file. The digest cache lives in the user's generic cache folder, created
 * when missing.
 */
#include "client/clientoptions.h"

#include <QDir>
#include <QStandardPaths>

#include "core/profilefile.h"

namespace quorvel {
namespace {

// A port outside 1 to 65535 gives the fallback instead of being cut to 16 bits, where 70000 would
// become 4464.
quint16 portValue(const ProfileFile& ini, QStringView key, quint16 fallback)
{
    const int value = ini.readInteger(u"Network", key, fallback);
    return value >= 1 && value <= 65535 ? quint16(value) : fallback;
}

} // namespace

ClientOptions ClientOptions::load(const QString& settingsPath, const QString& repositoryPath)
{
    const ProfileFile ini(settingsPath);
    ClientOptions options;
    options.repositoryPath = repositoryPath;
    options.port = portValue(ini, u"Port", DefaultPort);
    options.wakePort = portValue(ini, u"WakePort", DefaultWakePort);
    // Only 1 to 86400 seconds are taken: 0 or 100000 keep the 10 s default.
    const int seconds = ini.readInteger(u"Network", u"ReplyTimeout", DefaultReplyTimeoutSeconds);
    // A day is far beyond any sensible reply time and keeps the product in an int.
    if (seconds >= 1 && seconds <= 86400)
        options.replyTimeoutMs = seconds * 1000;
    const int total = ini.readInteger(u"Network", u"TotalReplyTimeout", DefaultTotalReplySeconds);
    if (total >= 1 && total <= 86400)
        options.totalReplyMs = total * 1000;
    // 0 is itself the default and means no bound; a negative value keeps it.
    const int queries = ini.readInteger(u"Network", u"StatusQueries", NoStatusQueryBound);
    if (queries >= 0)
        options.statusQueries = queries;
    // Parallel and ParallelUploads below 1 keep their defaults of 16 and 4.
    const int parallel = ini.readInteger(u"Network", u"Parallel", DefaultParallel);
    if (parallel >= 1)
        options.parallel = parallel;
    const int uploads = ini.readInteger(u"Network", u"ParallelUploads", DefaultParallelUploads);
    if (uploads >= 1)
        options.parallelUploads = uploads;
    options.broker = BrokerSettings::read(ini, QStringLiteral("console"));
    options.content = ContentStoreSettings::read(ini);
    options.digestCacheFile = defaultDigestCacheFile();
    return options;
}

QString ClientOptions::defaultDigestCacheFile()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Empty when there is no cache location or the quorvel folder cannot be made; the digests then
    // live only as long as the client.
    if (cache.isEmpty() || !QDir().mkpath(cache + QStringLiteral("/quorvel")))
        return {};
    return cache + QStringLiteral("/quorvel/upload-digests");
}

} // namespace quorvel

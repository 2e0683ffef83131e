/*
 * Builds the agent's AgentSettings from the profile file beside the program, putting a default in
 * place of each missing or unusable value. load reads the sections in turn: folderPath turns
 * folder values into absolute paths ending in "/", readServerLimits fills the idle time,
 * connection count and allow list, and readContent fills the content store's fields. Some refused
 * values add a line to `problems` that says what was taken instead. No bad value stops the load;
 * an unreadable Allow becomes a list that lets nobody in.
 */
#include "agent/agentsettings.h"

#include <QSysInfo>

#include "core/profilefile.h"
#include "core/textcodec.h"

#include <QDir>
#include <QHostAddress>

namespace quorvel {
namespace {

// Relative folders are taken from the program's folder, never from the
// current one; the result always ends in "/".
QString folderPath(const QString& programDir, QString value)
{
    // Written by hand from the Windows layout, "..\Repositories\" means
    // the same folder as "../Repositories/".
    value.replace(u'\\', u'/');
    // absoluteFilePath keeps an absolute value and joins a relative one to programDir, and
    // cleanPath folds "." and "..": "../Repositories" from "/opt/tarrow" gives
    // "/opt/Repositories".
    const QString absolute = QDir::cleanPath(QDir(programDir).absoluteFilePath(value));
    // cleanPath drops a trailing "/" except on the root, so it is added back once here; "/" itself
    // stays "/".
    return absolute.endsWith(u'/') ? absolute : absolute + u'/';
}

void readServerLimits(const ProfileFile& ini, AgentSettings& settings)
{
    ServerLimits& limits = settings.serverLimits;
    const int idle = ini.readInteger(u"Server", u"IdleSeconds", ServerLimits::DefaultIdleSeconds);
    // Zero or a negative number falls back to the default, the same as a missing key.
    limits.idleSeconds = idle > 0 ? idle : ServerLimits::DefaultIdleSeconds;
    const int most =
        ini.readInteger(u"Server", u"MaxConnections", ServerLimits::DefaultMaxConnections);
    limits.maxConnections = most > 0 ? most : ServerLimits::DefaultMaxConnections;

    // Checked before parsing, so that a cut value is refused even when every entry in it still
    // reads as an address.
    const QString allow = ini.readString(u"Server", u"Allow");
    // A value at the profile file's length limit may have been cut in the
    // middle of an address, and "10.0.0.1" cut from "10.0.0.12" is another
    // console.
    if (toGb18030(allow).size() >= ProfileFile::MaxValueBytes) {
        limits.allow = AllowList::nobody();
        settings.problems << QStringLiteral(
                                 "[Server] Allow is %1 bytes or longer and may have been cut; "
                                 "no console is served")
                                 .arg(ProfileFile::MaxValueBytes);
        return;
    }
    QString bad;
    // parse stops at the first bad entry and names it in `bad`; an empty value parses to a list
    // that lets every host in.
    if (const std::optional<AllowList> list = AllowList::parse(allow, &bad)) {
        limits.allow = *list;
    } else {
        limits.allow = AllowList::nobody();
        settings.problems << QStringLiteral("[Server] Allow: \"%1\" is not an address "
                                            "(\"10.0.0.5\", \"fd00::5\") or a range "
                                            "(\"192.168.1.0/24\"); no console is served")
                                 .arg(bad);
    }
}

void readContent(const QString& programDir, const ProfileFile& ini, AgentSettings& settings)
{
    ContentSettings& content = settings.content;
    content.url = ini.readString(u"Content", u"Url").trimmed();
    if (!content.url.isEmpty() && !content.url.endsWith(u'/'))
        content.url += u'/';
    // Unlike folderPath, these are file paths: no backslash rewriting and no trailing "/"; an
    // empty value stays empty rather than becoming the program's folder.
    auto file = [&](QStringView key) {
        const QString value = ini.readString(u"Content", key).trimmed();
        return value.isEmpty() ? QString()
                               : QDir::cleanPath(QDir(programDir).absoluteFilePath(value));
    };
    content.caFile = file(u"CaFile");
    content.accountFile = file(u"AccountFile");
    // Written "true" or "false"; 1 and 0 (as other keys) count too.
    const QString plain = ini.readString(u"Content", u"AllowPlain").trimmed().toLower();
    // Compared after trimming and lowering, so "TRUE" counts; an empty value keeps the default
    // without a problem.
    if (plain == u"true" || plain == u"yes" || plain == u"1")
        content.allowPlain = true;
    else if (!plain.isEmpty() && plain != u"false" && plain != u"no" && plain != u"0")
        settings.problems << QStringLiteral("[Content] AllowPlain: \"%1\" is neither true nor "
                                            "false; false is taken")
                                 .arg(plain);
    const QString rate = ini.readString(u"Content", u"MaxRate").trimmed();
    if (!rate.isEmpty()) {
        bool ok = false;
        // toLongLong fails on any trailing text, so "100k" is refused; 0 is accepted.
        const qint64 value = rate.toLongLong(&ok);
        if (ok && value >= 0)
            content.maxRate = value;
        else
            settings.problems << QStringLiteral("[Content] MaxRate: \"%1\" is no number of bytes "
                                                "per second; no limit is taken")
                                     .arg(rate);
    }
    const int retries = ini.readInteger(u"Content", u"Retries", ContentSettings::DefaultRetries);
    // Zero retries is kept, only a negative count falls back; the stall time below must be above
    // zero and is read from [Network].
    content.retries = retries >= 0 ? retries : ContentSettings::DefaultRetries;
    const int stall =
        ini.readInteger(u"Network", u"TotalReplyTimeout", ContentSettings::DefaultStallSeconds);
    content.stallSeconds = stall > 0 ? stall : ContentSettings::DefaultStallSeconds;
    // Run after every content field is set, since the check is made on the finished
    // ContentSettings.
    if (const QString problem = content.urlProblem(); !problem.isEmpty())
        settings.problems << problem + QStringLiteral("; nothing is fetched from the store");
}

} // namespace

bool AgentSettings::servesEveryHost() const
{
    // A list that names any console, or nobody(), means not every host is served, whatever the
    // bind address.
    if (!serverLimits.allow.allowsEveryone())
        return false;
    // Empty: every address. One that cannot be read is not known to be
    // loopback.
    return bindAddress.isEmpty() || !QHostAddress(bindAddress).isLoopback();
}

QString AgentSettings::fileFor(const QString& programDir)
{
    // Also used by runAgent to read the language before load runs.
    return QDir(programDir).absoluteFilePath(QStringLiteral("tarrow.ini"));
}

AgentSettings AgentSettings::load(const QString& programDir)
{
    const ProfileFile ini(fileFor(programDir));
    AgentSettings settings;

    const QString path = ini.readString(u"Repositories", u"path");
    // An empty key gives "Repositories" beside the program.
    settings.RepositoryPath =
        folderPath(programDir, path.isEmpty() ? QStringLiteral("Repositories") : path);
    const QString shared = ini.readString(u"Repositories", u"shared");
    if (!shared.isEmpty())
        settings.sharedPath = folderPath(programDir, shared);

    const int port = ini.readInteger(u"Server", u"Port", DefaultPort);
    // Out of range or unreadable values such as 0 or 70000 give 5004.
    settings.port = port >= 1 && port <= 65535 ? quint16(port) : DefaultPort;
    settings.bindAddress = ini.readString(u"Server", u"Bind");
    // Any non-zero number keeps the server listening; only 0 turns it off.
    settings.listen = ini.readInteger(u"Server", u"Listen", 1) != 0;
    readServerLimits(ini, settings);
    settings.broker = BrokerSettings::read(ini, QSysInfo::machineHostName());

    // An empty value keeps the field's built-in command, which is passed in as the fallback.
    auto command = [&ini](QStringView key, const QString& fallback) {
        const QString value = ini.readString(u"System", key);
        return value.isEmpty() ? fallback : value;
    };
    settings.shutdownCommand = command(u"Shutdown", settings.shutdownCommand);
    settings.rebootCommand = command(u"Reboot", settings.rebootCommand);
    // No fallback: empty means the clock is set without a command.
    settings.setClockCommand = ini.readString(u"System", u"SetClock");
    const int stopTimeout = ini.readInteger(u"System", u"StopTimeout", DefaultStopTimeoutSeconds);
    settings.stopTimeoutSeconds = stopTimeout > 0 ? stopTimeout : DefaultStopTimeoutSeconds;
    const int playLogDays = ini.readInteger(u"Player", u"PlayLogDays", DefaultPlayLogDays);
    settings.playLogDays = playLogDays > 0 ? playLogDays : DefaultPlayLogDays;
    const int faultLogDays = ini.readInteger(u"Player", u"FaultLogDays", DefaultFaultLogDays);
    settings.faultLogDays = faultLogDays > 0 ? faultLogDays : DefaultFaultLogDays;
    const QString lowDisk = ini.readString(u"Player", u"LowDiskPercent").trimmed();
    if (!lowDisk.isEmpty()) {
        bool ok = false;
        const double percent = lowDisk.toDouble(&ok);
        if (ok && percent >= 0 && percent <= 100)
            settings.lowDiskPercent = percent;
        else
            settings.problems << QStringLiteral("[Player] LowDiskPercent: \"%1\" is no number "
                                                "from 0 to 100; %2 is taken")
                                     .arg(lowDisk)
                                     .arg(DefaultLowDiskPercent);
    }

    const QString power = ini.readString(u"Screen", u"Power").trimmed().toLower();
    static const QStringList drivers{QStringLiteral("dpms"), QStringLiteral("cec"),
                                     QStringLiteral("ddc"), QStringLiteral("black")};
    // Compared after trimming and lowering, so "DDC" is accepted; an empty value keeps "dpms"
    // silently.
    if (drivers.contains(power)) {
        settings.screenPower = power;
    } else if (!power.isEmpty()) {
        // Unknown: the screen is still darkened, by the window alone.
        settings.screenPower = QStringLiteral("black");
        settings.problems << QStringLiteral("[Screen] Power: \"%1\" is none of dpms, cec, ddc, "
                                            "black; the screen is darkened by a black window only")
                                 .arg(power);
    }
    settings.screenDevice = ini.readString(u"Screen", u"Device").trimmed();
    settings.playersAboveOthers = ini.readBool(u"Player", u"AboveConsole", true);

    const QString metrics = ini.readString(u"Metrics", u"TextfileDir").trimmed();
    // An empty key leaves metricsFolder empty, meaning no metrics file.
    if (!metrics.isEmpty())
        settings.metricsFolder = folderPath(programDir, metrics);
    readContent(programDir, ini, settings);
    return settings;
}

} // namespace quorvel

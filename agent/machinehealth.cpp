#include "agent/machinehealth.h"
#include "core/version.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <sys/timex.h>
#include <unistd.h>

namespace quorvel::machinehealth
{
namespace
{

// The files read here are small kernel files, read whole; a file that is
// not there gives an empty text.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

std::optional<double> firstNumber(const QByteArray& text)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    bool ok = false;
    const double value = words.value(0).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QString agentVersion()
{
    return packageVersion();
}

std::optional<qint64> processUptimeSeconds(const QString& procFolder)
{
    const std::optional<double> sinceBoot = firstNumber(readSmallFile(procFolder + "/uptime"));
    // The command name (field 2) is in parentheses and may hold blanks:
    // the fields are counted from after its closing one. The start time is
    // field 22, in clock ticks after boot.
    const QByteArray stat = readSmallFile(procFolder + "/self/stat");
    const qsizetype close = stat.lastIndexOf(')');
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!sinceBoot || close < 0 || ticksPerSecond <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr int StartTimeAfterName = 22 - 3; // fields 3 on
    bool ok = false;
    const qint64 startTicks = fields.value(StartTimeAfterName).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::max<qint64>(0, qint64(*sinceBoot) - startTicks / ticksPerSecond);
}

std::optional<qint64> memoryAvailableBytes(const QString& meminfo)
{
    for (const QByteArray& line : readSmallFile(meminfo).split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // "MemAvailable:    812000 kB"
        const QList<QByteArray> words = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        return words.value(1) == "kB" ? value * 1024 : value;
    }
    return std::nullopt;
}

std::optional<double> loadOfLastMinute(const QString& loadavg)
{
    const std::optional<double> load = firstNumber(readSmallFile(loadavg));
    return load && *load >= 0 ? load : std::nullopt;
}

std::optional<double> highestTemperature(const QString& thermalFolder)
{
    // Sensors that are not fitted or asleep give errors, 0 or absurd
    // figures; only a figure a working sensor could read counts.
    constexpr double Lowest = -60.0;
    constexpr double Highest = 200.0;
    std::optional<double> highest;
    const QStringList zones = QDir(thermalFolder)
                                  .entryList({QStringLiteral("thermal_zone*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& zone : zones) {
        const QByteArray text = readSmallFile(thermalFolder + u'/' + zone + "/temp").trimmed();
        bool ok = false;
        const qint64 millidegrees = text.toLongLong(&ok);
        if (!ok)
            continue;
        const double degrees = double(millidegrees) / 1000.0;
        if (degrees <= Lowest || degrees >= Highest || millidegrees == 0)
            continue;
        if (!highest || degrees > *highest)
            highest = degrees;
    }
    return highest;
}

std::optional<double> synchronisedClockOffsetSeconds()
{
    struct timex state {}; // modes 0: read, change nothing
    const int clock = ::adjtimex(&state);
    if (clock == -1 || clock == TIME_ERROR || (state.status & STA_UNSYNC))
        return std::nullopt;
    const double unit = (state.status & STA_NANO) ? 1e-9 : 1e-6;
    return double(state.offset) * unit;
}

} // namespace quorvel::machinehealth

#pragma once

#include <QString>
#include <optional>

namespace quorvel::machinehealth
{

// The agent's version, as the package and the build give it ("2.0").
QString agentVersion();

// Seconds since this process started, from /proc (the process's start in
// the kernel's own count, against the time since boot); std::nullopt when
// /proc cannot be read.
std::optional<qint64> processUptimeSeconds(const QString& procFolder = QStringLiteral("/proc"));

// "MemAvailable" of a meminfo file, in bytes: what programs can still get
// without swapping.
std::optional<qint64>
memoryAvailableBytes(const QString& meminfo = QStringLiteral("/proc/meminfo"));

// The first figure of a loadavg file: the load of the last minute.
std::optional<double> loadOfLastMinute(const QString& loadavg = QStringLiteral("/proc/loadavg"));

// The highest temperature of the zones of a thermal folder
// ("thermal_zone*/temp", millidegrees Celsius), in degrees Celsius;
// std::nullopt where the folder has no zone that gives a plausible figure
// (a zone that cannot be read, or reads -273 °C, says nothing).
std::optional<double>
highestTemperature(const QString& thermalFolder = QStringLiteral("/sys/class/thermal"));

// The clock's offset from its time source in seconds, as the kernel keeps
// it for the time daemon (systemd-timesyncd, chrony, ntpd) that
// disciplines it; std::nullopt while no daemon keeps the clock
// synchronised, when the offset is not known. Only reads.
std::optional<double> synchronisedClockOffsetSeconds();

} // namespace quorvel::machinehealth

#pragma once

#include "platform/display/displaypower.h"
#include "platform/system/clocksync.h"
#include "platform/system/diskspace.h"
#include "platform/system/packageupgrade.h"
#include "platform/system/powercontrol.h"
#include "platform/system/systemclock.h"

#include <memory>

namespace quorvel {

struct AgentSettings;

// The real platform layers the settings ask for: the configured power
// commands, the clock command or systemd-timedated, chronyc, statvfs, the display
// power driver.
struct AgentPlatform {
    std::unique_ptr<SystemClock> clock;
    // chronyc, or the kernel's state where chronyd does not run.
    std::unique_ptr<ClockSyncReader> clockSync;
    std::unique_ptr<PowerControl> power;
    std::unique_ptr<DiskSpace> disk;
    // Null for "black": only the agent's window darkens the screen.
    std::unique_ptr<DisplayPower> display;
    // The terminal package's upgrade unit, through systemd.
    std::unique_ptr<PackageUpgrade> upgrade;

    static AgentPlatform fromSettings(const AgentSettings& settings);
};

} // namespace quorvel

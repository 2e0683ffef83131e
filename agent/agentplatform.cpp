/*
 * Turns the agent's settings into the real platform layers, each owned by the returned
 * AgentPlatform through a unique_ptr: clock setting, clock sync reading, power commands, disk
 * figures, package upgrade and display power. Only the clock setter and the display driver are
 * chosen by settings values; the others are always built, with their settings passed in.
 */
#include "agent/agentplatform.h"

#include "agent/agentsettings.h"
#include "agent/machinehealth.h"
#include "platform/display/commanddisplaypower.h"
#include "platform/display/xcbdpmsdisplaypower.h"
#include "platform/system/chronyclocksync.h"
#include "platform/system/commandpowercontrol.h"
#include "platform/system/commandsystemclock.h"
#include "platform/system/dbussystemclock.h"
#include "platform/system/statvfsdiskspace.h"
#include "platform/system/systemdpackageupgrade.h"

namespace quorvel {

AgentPlatform AgentPlatform::fromSettings(const AgentSettings& settings)
{
    AgentPlatform platform;
    // An empty clock command selects the D-Bus clock; any other text runs that command instead.
    if (settings.setClockCommand.isEmpty())
        platform.clock = std::make_unique<DBusSystemClock>();
    else
        platform.clock = std::make_unique<CommandSystemClock>(settings.setClockCommand);
    platform.clockSync = std::make_unique<ChronyClockSync>(settings.chronycProgram);
    platform.power =
        std::make_unique<CommandPowerControl>(settings.shutdownCommand, settings.rebootCommand);
    platform.disk = std::make_unique<StatvfsDiskSpace>();
    platform.upgrade = std::make_unique<SystemdPackageUpgrade>(machinehealth::agentVersion());
    // Compared case-sensitively; any other word, "black" among them, leaves display null, so no
    // driver is made.
    if (settings.screenPower == QLatin1String("dpms"))
        platform.display = std::make_unique<XcbDpmsDisplayPower>();
    else if (settings.screenPower == QLatin1String("cec"))
        platform.display = CommandDisplayPower::cec(settings.screenDevice);
    else if (settings.screenPower == QLatin1String("ddc"))
        platform.display = CommandDisplayPower::ddc(settings.screenDevice);
    return platform;
}

} // namespace quorvel

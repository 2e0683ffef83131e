/*
 * Reads a template's sync group, trimmed, and the console's start lead from profile files; a path
 * that is not a regular file yields an empty group or DefaultLeadMs.
 */
#include "client/syncplay.h"

#include "core/profilefile.h"

#include <QFileInfo>
#include <algorithm>

namespace quorvel::syncplay
{

QString groupOf(const QString& templatePath)
{
    if (!QFileInfo(templatePath).isFile())
        return {};
    return ProfileFile(templatePath).readString(u"Common", u"Sync Group").trimmed();
}

int leadMsOf(const QString& settingsPath)
{
    if (!QFileInfo(settingsPath).isFile())
        return DefaultLeadMs;
    const int lead = ProfileFile(settingsPath).readInteger(u"Wall", u"SyncLeadMs", DefaultLeadMs);
    // For example, 50 becomes 200 and 90000 becomes 60000.
    return std::clamp(lead, ShortestLeadMs, LongestLeadMs);
}

} // namespace quorvel::syncplay

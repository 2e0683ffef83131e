#pragma once

#include <QString>

namespace quorvel
{

// Plays in step: a template whose [Common] "Sync Group" names a group is
// played by every terminal of a round from one agreed instant, the console's
// time now plus a lead that lets every terminal open its clips first.
namespace syncplay
{

inline constexpr int DefaultLeadMs = 2000;
inline constexpr int ShortestLeadMs = 200;
inline constexpr int LongestLeadMs = 60000;

// The sync group of the template file at `templatePath`; empty when it has
// none or the file cannot be read.
QString groupOf(const QString& templatePath);

// [Wall] "SyncLeadMs" of the console's settings file `settingsPath`;
// DefaultLeadMs when absent, and a value outside ShortestLeadMs to
// LongestLeadMs is brought within them.
int leadMsOf(const QString& settingsPath);

} // namespace syncplay
} // namespace quorvel

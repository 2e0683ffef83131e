#pragma once

#include "client/macaddress.h"
#include "core/wirehealth.h"
#include "core/wirescreen.h"

#include <QString>
#include <optional>

namespace quorvel
{

enum class TermStatus { Stopped = 0, Playing = 1, Offline = 2 };

// One terminal of the console's list. `Online` and `Status` are never
// stored; they come from the last status query.
struct TermItem {
    QString ID;
    QString IP;
    MacAddress MAC;
    int Group = 0;
    QString Position;
    QString Note;
    bool Online = false;
    TermStatus Status = TermStatus::Offline;
    // The screen's state from the same query; none when the terminal is
    // offline or its agent has no screen power.
    std::optional<wire::ScreenState> Screen;
    // What the terminal said to "HLT" in the last query it answered; none
    // while it is offline, and none for an agent that does not report its
    // health (then HealthUnsupported).
    std::optional<wire::TerminalHealth> Health;
    bool HealthUnsupported = false;

    // Takes the outcome of a status query ("HLO"): "STB" is stopped, any
    // other reply playing, no reply offline. `screen` is what the terminal
    // said to "SCR" along with it.
    void setHelloReply(bool answered, const QString& reply,
                       std::optional<wire::ScreenState> screen = std::nullopt);
};

// "停止", "播放", "--"
QString StatusText(TermStatus status);
// The screen column: "开", "关（计划）" or "关（手动）"; "未知" for an online
// terminal that does not tell, nothing for an offline one.
QString ScreenText(const TermItem& item);

} // namespace quorvel

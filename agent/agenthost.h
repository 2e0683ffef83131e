#pragma once

#include "core/wirescreen.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel {

// Codes of the agent window's own command message.
inline constexpr int AgentCmdStopPlayers = 2;
inline constexpr int AgentCmdShutdown = 3;
inline constexpr int AgentCmdRestart = 4;

// The players as the health reply ("HLT") tells of them.
struct PlayerCounts {
    int running = 0;          // player processes running
    int restartsLastHour = 0; // ended by themselves and started again
};

// The display's driver as the health reply ("HLT") tells of it.
struct DisplayPowerReport {
    QString driver; // "dpms", "cec", "ddc"; "black" for the black window alone
    QString state;  // "on", "off", "switching", "failed", "noanswer"; empty before any
    QString error;  // why it fails, while it does
};

// What the command server needs from the agent window.
class AgentHost {
public:
    virtual ~AgentHost() = default;
    // "STB" or "WKG". Called on connection threads, several at once.
    virtual QByteArray GetPlayStatus() = 0;
    // Hands a code (AgentCmdShutdown, AgentCmdRestart) to the main thread
    // and returns at once. Called on connection threads.
    virtual void postAgentCmd(int code) = 0;
    // The screen as the people in front of it see it, players included, as
    // JPEG; scaled down to `width` pixels (keeping its aspect) when that is
    // narrower than the screen, 0 for full size. std::nullopt when the
    // screen cannot be read. Called on connection threads, several at once;
    // a host without a screen has nothing to show.
    virtual std::optional<QByteArray> captureScreen(int width)
    {
        Q_UNUSED(width);
        return std::nullopt;
    }
    // Switches the screen off or on by hand ("SOF", "SON") or only tells
    // its state ("SCR"); returns the state after the request, at once (the
    // players stop and start on the main thread afterwards). Called on
    // connection threads. std::nullopt from a host without screen power:
    // the request is then left unanswered, as by an agent without it.
    virtual std::optional<wire::ScreenState> screenRequest(wire::ScreenRequest request)
    {
        Q_UNUSED(request);
        return std::nullopt;
    }
    // The players, for "HLT". Called on connection threads. std::nullopt
    // from a host without players: the reply leaves them unknown.
    virtual std::optional<PlayerCounts> playerCounts() { return std::nullopt; }
    // The display's driver, for "HLT". Called on connection threads.
    // std::nullopt from a host without screen power.
    virtual std::optional<DisplayPowerReport> displayPower() { return std::nullopt; }
    // The "Sync Group" of the template played last, for "HLT"; empty when
    // it has none or nothing was played. Called on connection threads.
    virtual QString syncGroup() { return {}; }
    // Appends an event to the terminal's fault journal (see
    // FaultRecord for the kinds). Called on connection threads; a host
    // that keeps no journal (a preview) drops it.
    virtual void recordFault(const QString& kind, int window, const QString& subject,
                             const QString& detail)
    {
        Q_UNUSED(kind);
        Q_UNUSED(window);
        Q_UNUSED(subject);
        Q_UNUSED(detail);
    }
};

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <optional>

// Screen power, an addition to the console-agent protocol. Whole-line
// requests: "SOF" puts the screen out now, "SON" puts it on now, "SCR" asks
// how it is. Each is answered with the screen's state after it:
//   "ONP" on, as the schedule has it (also: a schedule without screen times)
//   "ONH" on, switched by hand
//   "OFP" off, by the schedule's screen times
//   "OFH" off, switched by hand
// A screen switched by hand stays so until the next screen time or the next
// command. An agent that predates these requests says nothing to them.
namespace quorvel::wire
{

inline constexpr char ScreenOff[] = "SOF";
inline constexpr char ScreenOn[] = "SON";
inline constexpr char ScreenStatus[] = "SCR";

enum class ScreenRequest { Off, On, Status };
enum class ScreenState { OnByPlan, OnByHand, OffByPlan, OffByHand };

inline std::optional<ScreenRequest> parseScreenRequest(QByteArrayView line)
{
    if (line == QByteArrayView(ScreenOff))
        return ScreenRequest::Off;
    if (line == QByteArrayView(ScreenOn))
        return ScreenRequest::On;
    if (line == QByteArrayView(ScreenStatus))
        return ScreenRequest::Status;
    return std::nullopt;
}

inline QByteArray screenRequestWord(ScreenRequest request)
{
    switch (request) {
    case ScreenRequest::Off:
        return ScreenOff;
    case ScreenRequest::On:
        return ScreenOn;
    case ScreenRequest::Status:
        return ScreenStatus;
    }
    return {};
}

inline QByteArray screenStateReply(ScreenState state)
{
    switch (state) {
    case ScreenState::OnByPlan:
        return "ONP";
    case ScreenState::OnByHand:
        return "ONH";
    case ScreenState::OffByPlan:
        return "OFP";
    case ScreenState::OffByHand:
        return "OFH";
    }
    return {};
}

inline std::optional<ScreenState> parseScreenStateReply(QByteArrayView line)
{
    for (ScreenState state : {ScreenState::OnByPlan, ScreenState::OnByHand,
                              ScreenState::OffByPlan, ScreenState::OffByHand})
        if (line == QByteArrayView(screenStateReply(state)))
            return state;
    return std::nullopt;
}

inline bool screenIsOn(ScreenState state)
{
    return state == ScreenState::OnByPlan || state == ScreenState::OnByHand;
}

} // namespace quorvel::wire

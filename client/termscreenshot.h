#pragma once

#include "client/cancelflag.h"
#include "client/clientoptions.h"
#include "core/wirescreen.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel
{

// One picture of a terminal's screen, or why there is none.
struct TermScreenshot {
    enum class Outcome {
        Taken,        // `jpeg` holds the picture
        NotOnline,    // no connection stood within the connect time-out
        NotSupported, // the terminal's agent does not know the request
        NoScreen,     // the agent could not read its screen ("IFA")
        Failed,       // the exchange broke, or the reply made no sense (see error)
    };

    Outcome outcome = Outcome::NotOnline;
    QByteArray jpeg;
    QString error;
    // How the terminal's screen was switched when the picture was taken;
    // std::nullopt from an agent without screen power. A screen that is off
    // shows black: the picture is no news about the terminal, this is.
    std::optional<wire::ScreenState> screen;

    bool taken() const { return outcome == Outcome::Taken; }
    bool screenOff() const { return screen && !wire::screenIsOn(*screen); }
    // "屏幕已按计划关闭" or "屏幕已手动关闭" for a screen that is off;
    // empty otherwise.
    QString screenOffText() const;
    // Why there is no picture, for the operator; empty when there is one.
    QString message() const;

    static QString notSupportedText(); // "该终端不支持屏幕截图"

    // Asks the terminal at `address` for its screen ("CAP", or "CAP," and
    // `width` when it is above 0) on a connection of its own, and waits
    // for the whole picture. Blocks the calling thread; any thread will do.
    //
    // The screen's state ("SCR") is asked first and a disk-space query
    // ("SPA", which changes nothing on the terminal) follows the request on
    // the same connection: an agent that predates screen power passes over
    // "SCR" in silence, one that predates screenshots "CAP" too and answers
    // only the last, so either is told apart at once, not after the reply
    // time-out.
    // A peer that says nothing at all counts as not supporting the request
    // either: it is connected, so it is not off line.
    //
    // The picture's bytes must keep coming (the reply time-out bounds each
    // wait), and the whole picture must be there within the reply time-out
    // and one second for every 256 KiB, at most MaxPictureMs and the
    // options' totalReplyMs. Raising `cancel` ends the exchange at once.
    static TermScreenshot take(const ClientOptions& options, const QString& address, int width = 0,
                               const CancelFlag& cancel = {});
    static constexpr int MaxPictureMs = 60000;
};

} // namespace quorvel

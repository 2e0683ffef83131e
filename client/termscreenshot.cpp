/*
 * Takes one screenshot over a connection of its own. It sends the screen-state, capture and space
 * queries in a single write and reads the replies line by line; readReplyLine turns any reply that
 * is not a whole line into an Outcome. Last it reads the counted JPEG bytes under a deadline that
 * grows with their size. message and screenOffText turn the result into text for the operator.
 */
#include "client/termscreenshot.h"

#include "client/lineconnection.h"
#include "client/replyreader.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "core/wirecapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quorvel
{
namespace
{

// The reply time-out is for the first line; the picture after it gets one
// more second for every 256 KiB, so a slow link can bring a large screen
// and a peer that trickles cannot hold the caller for long.
constexpr qint64 BytesPerExtraSecond = 256 * 1024;

// The result has no picture and no screen state; callers that know the state set `screen`
// themselves.
TermScreenshot without(TermScreenshot::Outcome what, const QString& error = {})
{
    TermScreenshot shot;
    shot.outcome = what;
    shot.error = error;
    return shot;
}

// The next line of the reply; what to report instead when there is none.
std::optional<TermScreenshot> readReplyLine(LineConnection& connection, QByteArray* line)
{
    Reply reply = readReply(connection);
    *line = std::move(reply.first);
    // Any end short of a whole line on an open connection (silence, cut-off, time-out, an overlong
    // line) is read as an agent that does not know the request. Only a broken connection is a
    // failure, and it carries its error.
    switch (reply.end) {
    case ReplyEnd::Complete:
        return std::nullopt;
    case ReplyEnd::Silent:
    case ReplyEnd::CutOff:
    case ReplyEnd::OverTime:
    case ReplyEnd::TooMuch:
        return without(TermScreenshot::Outcome::NotSupported);
    case ReplyEnd::Broken:
        return without(TermScreenshot::Outcome::Failed, reply.error);
    }
    // Reached only for a ReplyEnd value the switch does not list.
    return without(TermScreenshot::Outcome::Failed);
}

} // namespace

QString TermScreenshot::notSupportedText()
{
    return QCoreApplication::translate("TermScreenshot", "该终端不支持屏幕截图");
}

QString TermScreenshot::screenOffText() const
{
    if (!screenOff())
        return {};
    return *screen == wire::ScreenState::OffByPlan
               ? QCoreApplication::translate("TermScreenshot", "屏幕已按计划关闭")
               : QCoreApplication::translate("TermScreenshot", "屏幕已手动关闭");
}

QString TermScreenshot::message() const
{
    switch (outcome) {
    case Outcome::Taken:
        return {};
    case Outcome::NotOnline:
        return QCoreApplication::translate("TermScreenshot", "终端未联机");
    case Outcome::NotSupported:
        return notSupportedText();
    case Outcome::NoScreen:
        return QCoreApplication::translate("TermScreenshot", "终端无法读取屏幕");
    case Outcome::Failed:
        return QCoreApplication::translate("TermScreenshot", "截图失败：%1").arg(error);
    }
    return {};
}

TermScreenshot TermScreenshot::take(const ClientOptions& options, const QString& address, int width,
                                    const CancelFlag& cancel)
{
    using Status = LineConnection::ReadStatus;
    LineConnection connection(options.replyTimeoutMs, cancel);
    if (!connection.connectTo(address, options, wire::ConnectTimeoutMs)) {
        // Cancellation is checked first, so a cancelled connect reads as cancelled rather than as
        // offline.
        if (cancel.cancelled())
            return without(Outcome::Failed, LineConnection::cancelledText());
        // No socket to be had here is no terminal off line.
        if (connection.localShortage())
            return without(Outcome::Failed, connection.errorString());
        return without(Outcome::NotOnline);
    }
    // Whichever of the two limits is smaller bounds the whole exchange.
    connection.limitTotalTime(qMin(options.totalReplyMs, MaxPictureMs));
    // All three queries go in one write, so an old agent's silence about the first ones is ended
    // by its answer to the last.
    const QByteArray request = wire::frameLine(wire::ScreenStatus) +
                               wire::frameLine(wire::formatCaptureRequest(width)) +
                               wire::frameLine(wire::Space);
    if (!connection.writeRaw(request))
        return without(Outcome::Failed, connection.errorString());

    QByteArray line;
    if (const std::optional<TermScreenshot> broken = readReplyLine(connection, &line))
        return *broken;
    // The screen's state comes first, from an agent that knows it.
    const std::optional<wire::ScreenState> screen = wire::parseScreenStateReply(line);
    // A second line is read only when the first one was a screen state; otherwise the first line
    // is already the capture or space answer.
    if (screen)
        if (const std::optional<TermScreenshot> broken = readReplyLine(connection, &line))
            return *broken;
    if (line == wire::CaptureFailed) {
        TermScreenshot shot = without(Outcome::NoScreen);
        // The screen state is kept, so the operator can see that the screen was off.
        shot.screen = screen;
        return shot;
    }
    if (!line.startsWith(wire::CaptureOk))
        return without(Outcome::NotSupported); // the space query's answer, or nothing we know
    // When the byte count cannot be parsed, the first 64 bytes, decoded as GB18030, go into the
    // error.
    const std::optional<qint64> count = wire::parseCaptureReply(line);
    if (!count)
        return without(Outcome::Failed,
                       QCoreApplication::translate("TermScreenshot", "终端的回答无法识别：%1")
                           .arg(fromGb18030(line.left(64))));

    TermScreenshot shot;
    shot.screen = screen;
    // Example: a 5000 ms reply time-out and a count of 1048576 bytes give 1048576 / 262144 = 4, so
    // 4000 ms are added and the deadline is 9000 ms. With integer division, 300 KiB adds just one
    // second.
    const QDeadlineTimer deadline(options.replyTimeoutMs + *count / BytesPerExtraSecond * 1000);
    // Each wait is also bounded by the reply time-out. Line means all `count` bytes have arrived.
    switch (connection.readBytes(*count, &shot.jpeg, deadline, options.replyTimeoutMs)) {
    case Status::Line:
        shot.outcome = Outcome::Taken;
        return shot;
    case Status::TimedOut:
        return without(Outcome::Failed,
                       QCoreApplication::translate("TermScreenshot", "图片没有传完"));
    case Status::Failed:
        return without(Outcome::Failed, connection.errorString());
    }
    // Reached only for a read status the switch does not list.
    return without(Outcome::Failed);
}

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <optional>

// The screenshot request, an addition to the console-agent protocol: "CAP"
// for the screen at full size, "CAP," and a width in pixels for a smaller
// copy. The agent replies "IOK," and the number of bytes, followed by
// exactly that many bytes of JPEG, or "IFA" when it cannot read its screen.
// An agent that predates the request says nothing to it.
namespace quorvel::wire
{

inline constexpr char Capture[] = "CAP";
inline constexpr char CaptureOk[] = "IOK";
inline constexpr char CaptureFailed[] = "IFA";

// Widths past this are no screen's; they are refused rather than read
// into an int that overflows.
inline constexpr int MaxCaptureWidth = 65535;
// The largest picture a console takes: far above any JPEG of a real screen,
// and small enough that a peer cannot make it hold a gigabyte.
inline constexpr qint64 MaxCaptureBytes = 64LL * 1024 * 1024;

struct CaptureRequest {
    int width = 0; // 0: the screen's own size
};

// "CAP" or "CAP,<width>" with a width of 1 to MaxCaptureWidth in decimal
// digits; std::nullopt for any other line (which the agent leaves
// unanswered, as every line it does not know).
inline std::optional<CaptureRequest> parseCaptureRequest(QByteArrayView line)
{
    if (!line.startsWith(QByteArrayView(Capture)))
        return std::nullopt;
    if (line.size() == 3)
        return CaptureRequest{};
    if (line[3] != ',' || line.size() == 4 || line.size() > 4 + 5)
        return std::nullopt;
    int width = 0;
    for (const char c : line.sliced(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        width = width * 10 + (c - '0');
    }
    if (width < 1 || width > MaxCaptureWidth)
        return std::nullopt;
    return CaptureRequest{width};
}

inline QByteArray formatCaptureRequest(int width)
{
    QByteArray line(Capture);
    if (width > 0)
        line += ',' + QByteArray::number(width);
    return line;
}

// The byte count of an "IOK," line: std::nullopt for anything else, or a
// count outside 1 .. MaxCaptureBytes.
inline std::optional<qint64> parseCaptureReply(QByteArrayView line)
{
    if (!line.startsWith("IOK,") || line.size() == 4 || line.size() > 4 + 12)
        return std::nullopt;
    qint64 count = 0;
    for (const char c : line.sliced(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    if (count < 1 || count > MaxCaptureBytes)
        return std::nullopt;
    return count;
}

} // namespace quorvel::wire

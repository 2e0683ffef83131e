#pragma once

#include "client/lineconnection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace quorvel
{

// How reading a terminal's reply ended.
enum class ReplyEnd {
    Complete, // the first line came; with a body, every line of it up to "."
    Silent,   // no first line within the reply time-out
    CutOff,   // the body stopped coming before its "."
    OverTime, // the body came for longer than the whole reply may take
    TooMuch,  // the body brought more lines or bytes than it may
    Broken,   // the terminal closed, the carrier broke, a line was longer
              // than the protocol allows, or the exchange was cancelled
};

// A body of lines up to a lone ".", which follows a reply's first line, and
// what bounds it. Every body is bounded in lines, bytes and time: a terminal
// that keeps sending is given up, however steadily its lines come.
struct ReplyBody {
    // The first line that opens the body ("DOL", "LOK", ...); any other
    // first line is the whole reply.
    QByteArrayView opens;
    // At most this many lines, and bytes of lines with their line ends.
    qint64 maxLines = 0;
    qint64 maxBytes = 0;
    // 0: the reply time-out bounds the whole reply, first line and body.
    // Else a long reply: the reply time-out bounds the wait for each line,
    // and this the whole reply.
    int totalMs = 0;
    // Lines longer than the protocol allows are passed over and counted
    // instead of breaking the reply.
    bool skipLongLines = false;
    // Each line of the body, without its line end, as it comes.
    std::function<void(const QByteArray& line)> take;
};

struct Reply {
    ReplyEnd end = ReplyEnd::Silent;
    QByteArray first;            // the first line, when it came
    qint64 longLinesSkipped = 0; // see ReplyBody::skipLongLines
    QString error;               // Broken: why, for the operator
};

// The one reader of replies that every command uses: the next reply's first
// line, within the reply time-out from this call, and, when `body` is given
// and the first line opens it, the body within its bounds.
Reply readReply(LineConnection& connection, const ReplyBody* body = nullptr);

} // namespace quorvel

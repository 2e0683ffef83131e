/*
 * Reads one reply from a line connection: its first line and, when the ReplyBody names that line
 * as its opener, the lines after it up to the body end marker. Each body line is counted against
 * the body's line and byte bounds and handed to take. The reply timer restarts before the first
 * line and, for long replies, before each body line. The total-time limit bounds the whole
 * exchange.
 */
#include "client/replyreader.h"

#include "core/wire.h"

namespace quorvel
{

Reply readReply(LineConnection& connection, const ReplyBody* body)
{
    Reply reply;
    // With totalMs 0 no overall limit is set, so the single reply timer started next covers first
    // line and body together.
    if (body && body->totalMs > 0)
        connection.limitTotalTime(body->totalMs);
    connection.restartReplyTime();
    switch (connection.readLine(&reply.first)) {
    case LineConnection::ReadStatus::Line:
        break;
    case LineConnection::ReadStatus::TimedOut:
        reply.end = ReplyEnd::Silent;
        return reply;
    case LineConnection::ReadStatus::Failed:
        reply.end = ReplyEnd::Broken;
        reply.error = connection.errorString();
        return reply;
    }
    reply.end = ReplyEnd::Complete;
    if (!body || reply.first != body->opens)
        return reply;

    if (body->skipLongLines)
        connection.skipLongLines();
    qint64 lines = 0;
    qint64 bytes = 0;
    QByteArray line;
    for (;;) {
        if (body->totalMs > 0)
            connection.restartReplyTime();
        switch (connection.readLine(&line)) {
        case LineConnection::ReadStatus::Line:
            break;
        case LineConnection::ReadStatus::TimedOut:
            // A time-out counts as OverTime only when a total limit was set and that limit is what
            // ran out; any other time-out cut the body short.
            reply.end = body->totalMs > 0 && connection.totalTimeOver() ? ReplyEnd::OverTime
                                                                        : ReplyEnd::CutOff;
            return reply;
        case LineConnection::ReadStatus::Failed:
            reply.end = ReplyEnd::Broken;
            reply.error = connection.errorString();
            return reply;
        }
        if (line == wire::BodyEnd)
            break;
        // Two bytes per line stand for its line end, so 3 lines of 10 bytes count 36 toward
        // maxBytes.
        bytes += line.size() + 2;
        if (++lines > body->maxLines || bytes > body->maxBytes) {
            reply.end = ReplyEnd::TooMuch;
            return reply;
        }
        if (body->take)
            body->take(line);
    }
    reply.longLinesSkipped = connection.longLinesSkipped();
    return reply;
}

} // namespace quorvel

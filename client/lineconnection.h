#pragma once

#include "client/terminalstream.h"
#include "core/wire.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel
{

// One blocking connection to an agent: protocol lines out and in, raw bytes
// out, over whatever stream reaches the terminal (see TerminalStream). Works
// on any thread, with or without an event loop.
class LineConnection
{
public:
    enum class ReadStatus { Line, TimedOut, Failed };

    explicit LineConnection(int replyTimeoutMs);
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // false when no connection stood within `timeoutMs` (refused,
    // unreachable, unknown name, time-out); errorString() may say more.
    // The address chooses the carrier (see openTerminalStream).
    bool connectTo(const QString& address, const ClientOptions& options, int timeoutMs);
    // Sends `line` with CR LF and waits until the bytes are handed to the
    // system. false on a socket error or a peer that takes nothing for the
    // whole reply time-out (see errorString()).
    bool writeLine(QByteArrayView line);
    bool writeRaw(QByteArrayView bytes);
    // The next line (its terminator dropped). The reply time-out covers the
    // whole reply: it starts with the first call and holds for every line
    // after it, so a peer that trickles lines cannot hold the caller.
    // Failed: the peer closed first, a socket error, or a line longer than
    // the protocol allows.
    ReadStatus readLine(QByteArray* line);
    // Exactly `count` raw bytes that follow the lines read so far, by
    // `deadline`: Line once they all came, TimedOut past the deadline.
    // Failed: the peer closed first, or a socket error.
    ReadStatus readBytes(qint64 count, QByteArray* bytes, QDeadlineTimer deadline);
    // Starts the reply time-out anew from the next readLine: for a long
    // reply whose lines keep coming, the time-out then bounds the wait for
    // each part rather than the whole.
    void restartReplyTime() { m_replyDeadline.reset(); }
    void close();

    QString errorString() const { return m_error; }

private:
    // Waits for more bytes by `deadline`: std::nullopt once some are there,
    // else how the read ends; `cutOff` says that the peer closed first.
    std::optional<ReadStatus> awaitBytes(QDeadlineTimer deadline, const QString& cutOff);

    std::unique_ptr<TerminalStream> m_stream;
    wire::LineReader m_reader;
    int m_replyTimeoutMs;
    std::optional<QDeadlineTimer> m_replyDeadline;
    QString m_error;
};

} // namespace quorvel

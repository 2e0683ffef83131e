#pragma once

#include "client/cancelflag.h"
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
// out, over whatever stream reaches the terminal (see TerminalStream). Uses
// only blocking waits, so it works on any thread, with or without an event
// loop.
//
// Every wait watches `cancel`: once it is raised, the wait under way ends
// within a tenth of a second as a failure (cancelledText()), and so does
// every later one.
class LineConnection
{
public:
    enum class ReadStatus { Line, TimedOut, Failed };

    explicit LineConnection(int replyTimeoutMs, CancelFlag cancel = {});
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
    // How much of a file to write at a time (see TerminalStream::blockBytes).
    qsizetype blockBytes() const;
    // Waits while bytes written are still on their way to the terminal
    // (see TerminalStream::bytesInFlight), for as long as they keep moving:
    // the reply time-out bounds each stretch in which none are taken. true
    // once they all arrived, or when a reply or the terminal's close came
    // first (readLine then takes it); false when they stopped moving, on a
    // broken connection or a cancel (see errorString()).
    bool waitUntilDelivered();
    // The next line (its terminator dropped). The reply time-out covers the
    // whole reply: it starts with the first call and holds for every line
    // after it, so a peer that trickles lines cannot hold the caller.
    // Failed: the peer closed first, a socket error, or a line longer than
    // the protocol allows.
    ReadStatus readLine(QByteArray* line);
    // Exactly `count` raw bytes that follow the lines read so far, by
    // `deadline`: Line once they all came, TimedOut past the deadline or
    // when none came for `stallMs`. Failed: the peer closed first, or a
    // socket error.
    ReadStatus readBytes(qint64 count, QByteArray* bytes, QDeadlineTimer deadline, int stallMs);
    // Starts the reply time-out anew from the next readLine: for a long
    // reply whose lines keep coming, the time-out then bounds the wait for
    // each part rather than the whole.
    void restartReplyTime() { m_replyDeadline.reset(); }
    // Another reply time-out from the next reply on.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // Bounds every read from now on by `ms` in all, however the reply
    // time-out is restarted: reads past it end as TimedOut.
    void limitTotalTime(int ms) { m_totalDeadline = QDeadlineTimer(ms); }
    // The whole-reply bound lifted again, for the requests that follow on
    // the same connection.
    void unlimitTotalTime() { m_totalDeadline = QDeadlineTimer(QDeadlineTimer::Forever); }
    bool totalTimeOver() const { return m_totalDeadline.hasExpired(); }
    // From now on a line longer than the protocol allows is passed over
    // whole, up to its line end, and counted, instead of failing the read.
    void skipLongLines() { m_skipLongLines = true; }
    qint64 longLinesSkipped() const { return m_longLinesSkipped; }
    void close();

    QString errorString() const { return m_error; }
    // connectTo failed for want of this computer's own means (descriptors,
    // memory), not for the terminal's silence.
    bool localShortage() const { return m_localShortage; }
    static QString cancelledText(); // "操作已取消"

private:
    // Waits for more bytes by `deadline`: std::nullopt once some are there,
    // else how the read ends; `cutOff` says that the peer closed first.
    std::optional<ReadStatus> awaitBytes(QDeadlineTimer deadline, const QString& cutOff);

    // Drops the line the reader holds, and what follows it up to its line
    // end; std::nullopt once the next line begins.
    std::optional<ReadStatus> passOverLongLine(QDeadlineTimer deadline);
    // The stream's waits in short steps, so that a cancel is seen: how the
    // last step ended, TimedOut once `deadline` passed; Failed when the
    // exchange was cancelled (then cancelled() says so).
    template <typename Wait> TerminalStream::Wait waitInSteps(QDeadlineTimer deadline, Wait wait);
    bool cancelled();

    std::unique_ptr<TerminalStream> m_stream;
    wire::LineReader m_reader;
    int m_replyTimeoutMs;
    CancelFlag m_cancel;
    std::optional<QDeadlineTimer> m_replyDeadline;
    QDeadlineTimer m_totalDeadline{QDeadlineTimer::Forever};
    bool m_skipLongLines = false;
    bool m_localShortage = false;
    qint64 m_longLinesSkipped = 0;
    QString m_error;
};

} // namespace quorvel

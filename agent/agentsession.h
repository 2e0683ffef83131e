#pragma once

#include "agent/partialupload.h"
#include "agent/sessioncontext.h"
#include "agent/uploadfile.h"
#include "core/wire.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace quorvel
{

class DayLogFolder;

// The protocol of one connection, without the socket: bytes in, reply bytes
// and effects out. Every connection has its own session, so a body or an
// upload cut off by a closed connection leaves nothing behind, and two
// consoles never write into each other's body.
class AgentSession {
public:
    enum class Phase { Idle, TemplateBody, FileData, ScheduleBody, FetchBody };

    // A template or schedule body is held in memory until its ".": one
    // over either cap (its lines counted with CR LF) closes the connection,
    // as an overlong line does. Real ones are a few kilobytes.
    static constexpr qsizetype MaxBodyLines = 65536;
    static constexpr qsizetype MaxBodyBytes = 4 * 1024 * 1024;

    // Sends bytes to the peer; false when they could not be sent.
    using Send = std::function<bool(const QByteArray& bytes)>;

    struct Output {
        QByteArray reply; // framed lines, ready to send
        bool close = false; // the connection must be closed after the reply
        // The rest of a reply too long to hold at once (the play record),
        // sent part by part after `reply`; false when a part could not be
        // sent.
        std::function<bool(const Send& send)> stream;
    };

    explicit AgentSession(SessionContext context);
    // An upload that is not complete is given up: the old file stays.
    ~AgentSession();
    AgentSession(const AgentSession&) = delete;
    AgentSession& operator=(const AgentSession&) = delete;

    // Bytes as they arrived; serves the complete lines and content blocks
    // in them up to the first that has a reply, and keeps the rest: call
    // again with no bytes, once that reply is sent, to serve on. An empty
    // Output (no reply, no stream, no close) means more bytes are needed.
    // A line longer than 16384 bytes, a body over its cap, or an upload that
    // cannot be written or finished, closes the connection.
    Output receive(QByteArrayView bytes);

    // The same one unit at a time: a line (without terminator) in Idle or a
    // body phase, content bytes (at most uploadLeft()) in FileData.
    Output handleLine(QByteArrayView line);
    Output handleContent(QByteArrayView block);

    Phase phase() const { return m_phase; }
    qint64 uploadLeft() const { return m_uploadLeft; }

    // Body checks. CheckTemplateFiles rewrites each "[F]" source to the name
    // it is looked up by and lists the names not in the repository;
    // CheckScheduleModules lists the "MODULE=" templates not there.
    bool CheckTemplateFiles(QList<QByteArray>& lines, QStringList& missing) const;
    bool CheckScheduleModules(const QList<QByteArray>& lines, QStringList& missing) const;

private:
    Output serveRequest(QByteArrayView line);
    // "CAP": the screen as JPEG, through the host.
    Output serveCapture(QByteArrayView line);
    // "PLA": queues "EXIT" and "PLAT=<instant>,<name>".
    Output servePlayAt(QByteArrayView line);
    Output finishTemplate();
    Output finishSchedule();
    // "FCH" list lines and its "."; "FCS".
    Output addFetchLine(QByteArrayView line);
    Output finishFetch();
    Output fetchStatusReply(QByteArrayView line);
    Output addBodyLine(QByteArrayView line);
    Output beginUpload(QByteArrayView line);
    // "FUP": an upload that goes on from the bytes held of its content.
    Output beginResumableUpload(QByteArrayView line);
    // The reply once the last byte of a resumable upload is held (with
    // the file checked and stored); run in the stream of the reply to
    // that byte, so that the receive step does not wait for the disk.
    Output finishResumableUpload();
    // "DIG": "DGL", a digest line per name, ".".
    Output digestReply(QByteArrayView line) const;
    void endUpload();
    bool templateExists(const QString& name) const;
    // `startWord` ("LOK", "JOK"), the lines of a day-file record (the play
    // record, the fault journal) that the range asks for, "."; `failedWord`
    // ("LFA", "JFA") for times that are not "yyyy-MM-dd hh:mm:ss".
    Output dayLogReply(const DayLogFolder& folder, const QString& argument, const char* startWord,
                       const char* failedWord) const;
    // "HOK" and the terminal's health.
    Output healthReply() const;

    SessionContext m_context;
    wire::LineReader m_reader;
    Phase m_phase = Phase::Idle;
    QList<QByteArray> m_lines;
    qsizetype m_bodyBytes = 0;
    std::unique_ptr<UploadFile> m_upload;
    std::unique_ptr<PartialUpload> m_partial;
    qint64 m_uploadLeft = 0;
    // While an upload runs: its name is marked busy for the content store.
    std::shared_ptr<void> m_uploadMark;
    // An "FCH" list: its lines beyond the most taken are only counted.
    qsizetype m_fetchLinesDropped = 0;
};

} // namespace quorvel

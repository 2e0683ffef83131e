#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The console-agent protocol on TCP port 5004: one request per connection,
// lines ended by CR LF, replies of three letters. Text on the wire is
// GB18030; these functions take and give the raw bytes of a line (without
// its terminator) and leave the conversion to the caller unless noted.
namespace quorvel::wire {

inline constexpr uint16_t DefaultPort = 5004;
inline constexpr qsizetype MaxLineBytes = 16384; // terminator not counted
inline constexpr qsizetype ChunkBytes = 8192;    // file content block
inline constexpr int ConnectTimeoutMs = 1000;
inline constexpr qint64 UploadMarginBytes = 2048;

// Request words
inline constexpr char Hello[] = "HLO";
inline constexpr char Begin[] = "BEG";
inline constexpr char Stop[] = "STP";
inline constexpr char Shutdown[] = "SHD";
inline constexpr char Reboot[] = "REB";
inline constexpr char TemplateUpload[] = "DAT";
inline constexpr char ScheduleUpload[] = "SCH";
inline constexpr char Directory[] = "DIR";
inline constexpr char Space[] = "SPA";
inline constexpr char Play[] = "PLY";
inline constexpr char FileExists[] = "FEX";
inline constexpr char File[] = "FIL";
inline constexpr char Delete[] = "DEL";
inline constexpr char Time[] = "TIM";
// "LOG,since[,until]": the play record; agents before it give no reply.
inline constexpr char PlayLog[] = "LOG";
// "DIG,"name",...": the size and SHA-256 of each named file, in one reply;
// agents before it give no reply.
inline constexpr char Digests[] = "DIG";
// "FUP,"name",size,sha256": an upload that goes on from the bytes the agent
// already holds of that content; agents before it give no reply.
inline constexpr char ResumableFile[] = "FUP";
// "UPG,version": install that Debian version of the terminal package (a
// later or an earlier one) through the terminal's upgrade unit; agents
// before it give no reply.
inline constexpr char Upgrade[] = "UPG";
// "PLA,<instant>,<name>": play a template from an agreed instant, given in
// milliseconds since 1970-01-01 00:00 UTC, so that the terminals of a sync
// group start it together and keep it in step by their clocks. Answered
// like "PLY" ("POK", "PFA"), or "PTR" for an instant that is no number or
// lies more than a day ahead. Agents before it give no reply.
inline constexpr char PlayAt[] = "PLA";
inline constexpr char BodyEnd[] = ".";

// Reply words
inline constexpr char Standby[] = "STB";
inline constexpr char Working[] = "WKG";
inline constexpr char CommandOk[] = "COK";
inline constexpr char BeginFailed[] = "BFA";
inline constexpr char PlayOk[] = "POK";
inline constexpr char PlayFailed[] = "PFA";
inline constexpr char FileFound[] = "FEY";
inline constexpr char FileNotFound[] = "FEN";
inline constexpr char FileOk[] = "FOK";
inline constexpr char FileFailed[] = "FFA";
inline constexpr char DataOk[] = "DOK"; // template stored, DEL done
inline constexpr char DataFailed[] = "DFA";
inline constexpr char TimeOk[] = "TOK";
inline constexpr char ListingStart[] = "DOL";
inline constexpr char ScheduleOk[] = "SOK"; // also the start of the SPA reply
inline constexpr char ScheduleFailed[] = "SFA"; // also SPA failed
inline constexpr char PlayLogStart[] = "LOK"; // record lines follow, then "."
inline constexpr char PlayLogFailed[] = "LFA"; // the times were not understood
inline constexpr char DigestsStart[] = "DGL"; // digest lines follow, then "."
inline constexpr char DigestsFailed[] = "DGF"; // the names were not understood
inline constexpr char UploadFrom[] = "FUO";   // "FUO,offset": send the bytes from there
inline constexpr char UploadStored[] = "FUD"; // checked and stored under its name
inline constexpr char UploadMismatch[] = "FUX"; // other bytes than announced: dropped
inline constexpr char UploadBusy[] = "FBY"; // that content is being received already
inline constexpr char UpgradeOk[] = "UOK";     // the upgrade unit was started
inline constexpr char UpgradeFailed[] = "UFA"; // "UFA,reason": not started
inline constexpr char PlayAtRefused[] = "PTR"; // PLA: no instant, or more than a day ahead
// Sent while a reply is still being worked out (files being read), so that
// the console knows the agent is there; passed over by the reader.
inline constexpr char StillWorking[] = "+";

enum class RequestKind {
    Unknown,
    Hello,
    Begin,
    Stop,
    Shutdown,
    Reboot,
    TemplateUpload,
    ScheduleUpload,
    Directory,
    Space,
    Play,
    FileExists,
    File,
    Delete,
    Time,
    PlayLog,
    Health, // "HLT" (see wirehealth.h)
    Faults, // "FLT,since[,until]"
    Digests,
    ResumableFile,
    Fetch,       // "FCH" (see wirefetch.h)
    FetchStatus, // "FCS,..."
    Upgrade,
    PlayAt, // "PLA" (see parsePlayAt)
};

struct Request {
    RequestKind kind = RequestKind::Unknown;
    // For PLY, FEX, DEL, TIM, LOG, FLT and UPG: the line without its first four bytes,
    // trimmed of blanks and control characters at both ends. Empty otherwise.
    QByteArray argument;
};

// Whole-line requests match the line exactly; prefixed requests match their
// first three bytes, whatever the fourth. Case matters.
Request parseRequest(QByteArrayView line);

// The line with CR LF appended.
QByteArray frameLine(QByteArrayView line);

// "FIL" line: FIL,"name",size
struct FileHeader {
    QString name; // trimmed, as it came (may hold separators: callers confine it)
    qint64 size = 0; // read as a signed 32-bit number
};
// std::nullopt for a missing item or a size that is not a 32-bit integer.
std::optional<FileHeader> parseFileLine(QByteArrayView line);
QByteArray formatFileLine(const QString& bareName, qint32 size);

// "DIG" line: the names, each quoted. The agent reads at most this many
// names of one line.
inline constexpr qsizetype MaxDigestNames = 1000;
QByteArray formatDigestRequest(const QStringList& names);
// The names of a "DIG" line (trimmed); std::nullopt when it is no such line
// or its names are not GB18030 text.
std::optional<QStringList> parseDigestRequest(QByteArrayView line);
// The quoted names after the word of a one-line request ("DIG", "FCS"),
// trimmed; std::nullopt when the line does not start with `word` or its
// names are not GB18030 text.
std::optional<QStringList> parseNamesAfterWord(QByteArrayView line, QByteArrayView word);
// One line of the "DGL" body: "name",size,sha256 for a file the agent
// holds, "name",-1, for none.
struct DigestEntry {
    QString name;
    qint64 size = -1; // -1: no such file
    QByteArray sha256;
};
QByteArray formatDigestLine(const DigestEntry& entry);
std::optional<DigestEntry> parseDigestLine(QByteArrayView line);

// "PLA" line: PLA,<instant>,<name>. The name is the rest of the line after
// the second comma, trimmed (it may hold commas itself).
inline constexpr qint64 PlayAtMostAheadMs = 24LL * 3600 * 1000;
struct PlayAtRequest {
    qint64 startMs = 0; // milliseconds since the epoch, UTC
    QByteArray name;    // GB18030, as it came
};
// std::nullopt when the line is no "PLA" line or the instant is not a
// decimal number of milliseconds (no sign, at most 15 digits).
std::optional<PlayAtRequest> parsePlayAt(QByteArrayView line);
QByteArray formatPlayAt(qint64 startMs, QByteArrayView name);

// "FUP" line: FUP,"name",size,sha256 (a 64-bit size).
struct ResumableHeader {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // lower case
};
QByteArray formatResumableLine(const ResumableHeader& header);
// std::nullopt for a missing item, a size that is no number or negative,
// or a digest that is not 64 hexadecimal digits.
std::optional<ResumableHeader> parseResumableLine(QByteArrayView line);
// The offset of a "FUO,offset" reply; std::nullopt for anything else.
std::optional<qint64> parseUploadFrom(QByteArrayView line);

// One line of the DIR listing: "name","size","dostime"
struct ListingEntry {
    QString name;
    qint32 size = 0;
    uint32_t dosTime = 0;
};
QByteArray formatListingLine(const ListingEntry& entry);
std::optional<ListingEntry> parseListingLine(QByteArrayView line);

// "SOK,total,free" with 64-bit figures; free may be negative.
QByteArray formatSpaceReply(qint64 totalBytes, qint64 freeBytes);
struct SpaceFigures {
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
};
std::optional<SpaceFigures> parseSpaceReply(QByteArrayView line);

// Splits a byte stream into protocol lines: a line ends at LF, and one CR
// right before the LF is dropped. Raw blocks (file content) are taken from
// the same buffer, so bytes that arrived together with a line are not lost.
class LineReader {
public:
    enum class Status { Line, NeedMore, TooLong };

    void append(QByteArrayView bytes) { m_buffer.append(bytes); }
    // On Line, `line` holds the line without its terminator. TooLong: more
    // than MaxLineBytes arrived without a line end; the buffer is unusable.
    Status takeLine(QByteArray* line);
    // Up to `maxBytes` raw bytes from the buffer (possibly none).
    QByteArray takeBytes(qsizetype maxBytes);
    qsizetype buffered() const { return m_buffer.size() - m_start; }

private:
    void compact();
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

} // namespace quorvel::wire

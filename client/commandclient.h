#pragma once

#include "client/cancelflag.h"
#include "client/clientoptions.h"
#include "client/commandresult.h"
#include "client/macaddress.h"
#include "client/storepublisher.h"
#include "client/uploadprogress.h"
#include "core/digestcache.h"
#include "core/faultrecord.h"
#include "core/playrecord.h"
#include "core/wire.h"
#include "core/wirehealth.h"
#include "core/wirescreen.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class LineConnection;
class UploadProgress;

// The console's road to a terminal: one operation per request of the agent's
// protocol, each on a connection of its own that is closed again before the
// call returns. The client holds only its options, so one client may be used
// from several threads at once. Every call blocks its thread for the whole
// exchange.
//
// Results: Succeeded when the terminal answered as hoped; Refused when it
// answered otherwise; NotAnswered when no connection stood within 1000 ms,
// no reply line came within the reply time-out, or the reply line was empty;
// Failed when the exchange broke after the connection stood; FileError when
// a local file, or a name, text or address given by the caller, could not
// be used (then nothing was sent): a request line that holds CR or LF,
// which would end it and start another request, is never sent.
class CommandClient {
public:
    explicit CommandClient(ClientOptions options = {});

    const ClientOptions& options() const { return m_options; }

    // Sends `lines` (converted to GB18030) in order and reads one reply line.
    // Succeeded whenever a reply line came, whatever it says. When the reply
    // is "DOL" and `listing` is given, the listing lines up to "." are
    // appended to it; Failed, with nothing appended, when the listing does
    // not come whole within the reply time-out or brings more than the
    // options' maxListingLines or maxListingBytes.
    CommandResult SendCommand(const QString& address, const QStringList& lines,
                              QStringList* listing = nullptr) const;

    // "DIR". Refused only on "DFA"; a terminal that does not answer leaves
    // `listing` as it was.
    CommandResult GetFileList(const QString& address, QStringList& listing) const;
    // "DEL," + name (a name or a pattern with "*" and "?").
    CommandResult DeleteTermFile(const QString& address, const QString& name) const;
    // "SPA"; the reply line is in `reply`. Succeeded on "SOK,...".
    CommandResult GetDiskSpace(const QString& address) const;
    // "FIL" with the bare name and size of `localPath`, then its bytes in
    // blocks read straight from the file, each handed on before the next is
    // read (8192 bytes over TCP, a full message through the broker). Returns once the terminal has stored the file (see
    // confirmStored), so the next request finds it there. Files of 2 GiB and
    // more, and names the request line cannot carry, are refused before
    // connecting.
    CommandResult SendFile(const QString& address, const QString& localPath) const;
    // The same under another name on the terminal.
    CommandResult SendFileAs(const QString& address, const QString& localPath,
                             const QString& remoteName) const;
    // "SCH", the lines of the repository's schedule `name` (with ".sch") as
    // stored, ".". Succeeded on "SOK".
    CommandResult SendSchedule(const QString& address, const QString& name) const;
    CommandResult SendScheduleFile(const QString& address, const QString& path) const;
    // "TIM," + the local time as "yyyy/MM/dd hh:mm:ss", with "HLT" and
    // "HLO" behind it on the same connection: an agent that does not set
    // its clock answers only those, at once, instead of leaving the
    // console to wait out its time-out. Succeeded on "TOK"; Refused with
    // clockKeptText() as `error` when the health behind it says chronyd
    // keeps the clock, with clockNotSetText() for any other refusal.
    CommandResult SetTermTime(const QString& address,
                              const QDateTime& now = QDateTime::currentDateTime()) const;
    static QString clockKeptText();   // "终端时钟由 chrony 校准，未改动"
    static QString clockNotSetText(); // "终端未能设置时钟"
    CommandResult ShutdownTerm(const QString& address) const;
    CommandResult RebootTerm(const QString& address) const;
    // "HLO"; the status word is in `reply`. Succeeded on any non-empty reply.
    CommandResult HelloTerm(const QString& address) const;
    CommandResult BeginSchedule(const QString& address) const;
    CommandResult PlayTermTemplate(const QString& address, const QString& name) const;
    // "PLA,<startMs>,<name>" with "HLO" behind it: the play of a sync group's
    // template from the agreed instant `startMs` (ms since the epoch, UTC).
    // An agent that does not know the request answers only the "HLO": then
    // the template is played at once with "PLY", and `older` is set.
    // Succeeded on "POK"; Refused on "PFA", and on "PTR" (an instant more
    // than a day ahead of the terminal's clock) with playAtRefusedText().
    CommandResult PlayTermTemplateAt(const QString& address, const QString& name, qint64 startMs,
                                     bool* older = nullptr) const;
    static QString playAtRefusedText(); // "终端拒绝了开始时刻（...）"
    CommandResult StopPlay(const QString& address) const;

    // The file sources of a template: every "Source_" line whose value starts
    // with "[F]", without the tag and trimmed, in order, duplicates kept.
    // std::nullopt (and `error`) when the file cannot be read.
    static std::optional<int> GetTemplateFiles(const QString& templatePath, QStringList& files,
                                               QString* error = nullptr);

    static QString uploadSucceededText();  // "成功"
    static QString uploadNoSpaceText();    // "目标终端上磁盘空间不足"
    static QString uploadUnknownErrorText(); // "未知错误"

    // What a play-record reply brought besides its records.
    struct PlayLogNotes {
        // Record lines longer than the protocol allows, passed over.
        qint64 longLines = 0;
        // More records or bytes than the options allow came: given up.
        bool tooMuch = false;
        // The whole reply took longer than the options allow: given up.
        bool overTime = false;
    };
    // "LOG,since[,until]": the records of what the terminal showed, oldest
    // first, appended to `records`. Refused on "LFA". NotAnswered when no
    // connection stands; NotAnswered with noPlayLogText() as `error` when
    // the terminal takes the connection and gives no reply: an agent that
    // keeps no play record. Lines that are no record are passed over, and so
    // are lines too long to be one. Failed, with nothing appended, when the
    // reply breaks off, brings more than the options' maxPlayLogRecords or
    // maxPlayLogBytes, or takes longer than their totalReplyMs (`notes`
    // says which), or when `cancel` is raised.
    CommandResult GetPlayLog(const QString& address, const PlayRecord::Range& range,
                             QList<PlayRecord>& records, PlayLogNotes* notes = nullptr,
                             const CancelFlag& cancel = {}) const;
    static QString noPlayLogText(); // "终端不保存播放记录（...）"

    // "SOF", "SON" or "SCR", with "HLO" behind it on the same connection: an
    // agent without screen power answers only the "HLO". Succeeded with the
    // state in `state` (and its word in `reply`); Refused with
    // noScreenPowerText() as `error` when the agent does not know screen
    // power.
    CommandResult ScreenPower(const QString& address, wire::ScreenRequest request,
                              std::optional<wire::ScreenState>* state = nullptr) const;
    static QString noScreenPowerText(); // "终端不支持屏幕开关（...）"

    // "HLT", with "HLO" behind it on the same connection: an agent that
    // does not know the request answers only the "HLO". Succeeded with the
    // "HOK" line in `reply` and its fields in `health`; Refused with
    // noHealthText() as `error` when the agent does not know the request.
    CommandResult GetHealth(const QString& address,
                            std::optional<wire::TerminalHealth>* health = nullptr) const;
    static QString noHealthText(); // "终端不报告运行状况（...）"

    // "UPG,version", with "HLO" behind it: asks the terminal to install that
    // version of its package. Succeeded on "UOK" (the upgrade started);
    // Refused with the terminal's reason on "UFA", and with
    // noUpgradeText() as `error` when the agent does not know the request.
    CommandResult UpgradeTerm(const QString& address, const QString& version) const;
    static QString noUpgradeText(); // "终端程序较旧，无法远程升级"

    // "FLT,since[,until]", with "HLO" behind it: the events of the
    // terminal's fault journal, oldest first, appended to `records`.
    // Refused on "JFA" (times not understood), and with noFaultJournalText()
    // as `error` when the agent does not know the request. Lines that are no
    // event are passed over. Failed, with nothing appended, when the reply
    // breaks off, brings more than the options' maxFaultRecords or
    // maxFaultBytes, or takes longer than their totalReplyMs.
    CommandResult GetFaults(const QString& address, const PlayRecord::Range& range,
                            QList<FaultRecord>& records, const CancelFlag& cancel = {}) const;
    static QString noFaultJournalText(); // "终端不保存故障记录（...）"

    // "DIG" with the names (in lines of at most MaxDigestNames), with "HLO"
    // behind the first on the same connection: the size and SHA-256 of
    // each file the terminal holds under those names, in `entries` (size
    // -1 for none). Succeeded with `older` set, and nothing in `entries`,
    // when the agent does not know the request.
    CommandResult GetFileDigests(const QString& address, const QStringList& names,
                                 QList<wire::DigestEntry>* entries, bool* older) const;

    // Uploads a template with the media files it plays, then the template
    // with "DAT". Unless `overwrite`, a file the terminal holds with the
    // same size and SHA-256 is skipped (asked for all files in one "DIG"
    // exchange); the others go with "FUP", which goes on from the bytes the
    // terminal held of that content from an upload cut short, and which the
    // terminal checks against the SHA-256 before the file takes its name.
    // Facing an agent that knows neither, files are skipped by name ("FEX")
    // and sent with "FIL", and `progress` hears byNameOnly(). A local file
    // that cannot be read is skipped when the terminal has one of its name.
    // `resultText` receives one of the three upload texts: a refused file
    // gives the disk-space text, a terminal that cannot be reached or a
    // refused template "未知错误"; a file the terminal received other than
    // it was announced, or one it is receiving already, says so.
    // `progress` (may be null) moves to share * k / n after file k of n, and
    // hears of every block of bytes sent (and of each file skipped, and
    // the bytes a resumed file did not need again).
    //
    // With a content store set (the options' content), the files that
    // differ are put into the store (each content once for this client)
    // and the terminal is told with "FCH" to fetch them itself; the
    // console asks with "FCS" about once a second how far it has come, until
    // each file is there or has failed. A file the terminal refuses or fails
    // to fetch, or one that does not move for the total reply time-out, and
    // every file for an agent that answers "FCF" or nothing to "FCH", goes
    // directly as above: the store never makes an upload fail. The template
    // itself always goes directly. `progress` hears fileDone() for every
    // file.
    CommandResult UploadTemplate(const QString& address, const QString& templatePath,
                                 UploadProgress* progress, bool overwrite, int share,
                                 QString* resultText) const;

    // "通知": the template a notice plays.
    static QString NoticeTemplateName();
    // Sends the repository's "_msg.txt" and plays "通知"; the play request is
    // not sent when the file was not taken. When the terminal refuses to
    // play ("PFA") because it holds no "通知.mb" ("FEX" says so), the
    // template file `noticeTemplate` (when given and present) is uploaded
    // without overwriting media and the play asked once more; a terminal
    // that holds a notice template of its own keeps it.
    CommandResult SendNotice(const QString& address, const QString& noticeTemplate = {}) const;
    // The same with another local file, sent as "_msg.txt".
    CommandResult SendNoticeFile(const QString& address, const QString& localPath,
                                 const QString& noticeTemplate = {}) const;

    // One wake-on-LAN datagram to the address's /24 broadcast address.
    // FileError, with nothing sent, for a terminal without a physical
    // address (NoMacText) and for an address that is not a dotted IPv4
    // address of four parts (see dottedIpv4); Failed when the send fails.
    CommandResult WakeTerm(const QString& address, const MacAddress& mac) const;

    // "未设置物理地址": why a terminal without a physical address is not
    // woken.
    static QString NoMacText();

    // "终端程序较旧：按文件名判断": an upload to an agent that cannot tell
    // files by content.
    static QString byNameOnlyText();
    // "续传 N MiB": an upload went on from N MiB the terminal held.
    static QString resumedText(qint64 bytes);
    // The SHA-256 of what the terminal received was not the file's.
    static QString mismatchText(const QString& name);
    static QString busyText(const QString& name);
    // "发送 2，跳过 5，续传 1（自 12 MiB），内容库 3": the routes that were
    // taken (with the bytes the resumed files went on from), empty when
    // none.
    static QString tallyText(const UploadTally& tally, qint64 resumedBytes = 0);
    // "12.5 MiB".
    static QString mebibytesText(qint64 bytes);
    // The content store this client puts files into; null when none is set.
    StorePublisher* store() const { return m_store.get(); }
    // The client's own digest cache (of the console's files).
    DigestCache& digests() const { return *m_digests; }
    // Six 0xFF bytes and the address sixteen times: 102 bytes.
    static QByteArray wakePacket(const MacAddress& mac);
    // The four bytes of "a.b.c.d", each part one to three decimal digits up
    // to 255; std::nullopt for anything else (names, IPv6, fewer or more
    // parts).
    static std::optional<std::array<quint8, 4>> dottedIpv4(QStringView address);
    // The address with its last part replaced by 255; empty when it is not
    // a dotted IPv4 address of four parts.
    static QString broadcastAddressFor(const QString& address);
    static QString timeText(const QDateTime& now);

private:
    // Runs one command that acts on the terminal and writes its line in
    // the options' journal (when there is one) with how it came out.
    CommandResult journaled(const char* command, const QString& argument, const QString& address,
                            const std::function<CommandResult()>& run) const;
    CommandResult uploadTemplate(const QString& address, const QString& templatePath,
                                 UploadProgress* progress, bool overwrite, int share,
                                 QString* resultText) const;
    CommandResult sendNoticeFile(const QString& address, const QString& localPath,
                                 const QString& noticeTemplate) const;
    CommandResult wakeTerm(const QString& address, const MacAddress& mac) const;
    CommandResult screenPower(const QString& address, wire::ScreenRequest request,
                              std::optional<wire::ScreenState>* state) const;
    CommandResult exchange(const QString& address, const QList<QByteArray>& lines,
                           QStringList* listing) const;
    CommandResult sendFile(const QString& address, const QString& localPath,
                           const QString& remoteName, UploadProgress* progress) const;
    // After the content of a file: "FEX" with its name on the same
    // connection, answered once the agent has taken every byte. `result`
    // when the answer is "FEY", else a failure that says why.
    CommandResult confirmStored(LineConnection& connection, const QString& remoteName,
                                CommandResult result) const;

    // "FUP" for one file whose digest is known; a terminal that held part
    // of it goes on from there.
    CommandResult sendResumable(LineConnection& connection, const QString& localPath,
                                const QString& remoteName, const FileDigest& digest,
                                UploadProgress* progress) const;
    CommandResult sendResumableOnce(LineConnection& connection, const QString& localPath,
                                    const QString& remoteName, const FileDigest& digest,
                                    UploadProgress* progress, qint64* offset) const;
    // The "DIG" lines for `names`; FileError for a name no line can carry.
    CommandResult digestRequests(const QStringList& names, QList<QByteArray>* requests) const;
    // "DIG" (with "HLO" behind the first line) on a connection that stands.
    CommandResult askDigests(LineConnection& connection, const QList<QByteArray>& requests,
                             QList<wire::DigestEntry>* entries, bool* older) const;
    // A file of the upload that the terminal does not hold as it is.
    struct WantedFile {
        QString source;
        FileDigest digest;
    };
    // Puts `wanted` into the content store, has the terminal fetch them and
    // waits until each is there or has failed; the names it holds then go
    // into `fetched`. Fails only when the connection does (or the round is
    // cancelled): whatever the store or the terminal could not do is left
    // for the caller to send.
    CommandResult fetchFromStore(LineConnection& connection, const QList<WantedFile>& wanted,
                                 UploadProgress* progress, QSet<QString>* fetched) const;
    // The template's files by name, as agents before digests take them.
    CommandResult uploadFilesByName(const QString& address, const QStringList& sources,
                                    UploadProgress* progress, bool overwrite, int share,
                                    QString& text) const;

    ClientOptions m_options;
    std::shared_ptr<DigestCache> m_digests;
    std::shared_ptr<StorePublisher> m_store;
};

} // namespace quorvel

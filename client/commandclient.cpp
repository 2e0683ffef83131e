/*
 * Speaks the terminals' line protocol for the console: each command connects a LineConnection to
 * the address, writes GB18030 request lines, reads the reply with readReply and turns its end and
 * first line into a CommandResult through resultOf, then expect or anyReply. Commands that act on
 * a terminal run inside journaled, which writes one journal line for the outermost command of a
 * thread. A template upload uses a single connection for a digest question, an optional fetch from
 * the content store, resumable sends of the files that differ and then the template body, and
 * falls back to per-file connections judged by name when the agent shows it is older. Several
 * requests carry an "HLO" behind them, so an agent that passes a request over still answers, and
 * an answer that is the HLO's marks that agent.
 */
#include "client/commandclient.h"

#include "client/commandjournal.h"

#include "client/lineconnection.h"
#include "client/replyreader.h"
#include "client/terminalstream.h"
#include "client/uploadprogress.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "core/wirefetch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>
#include <QHash>
#include <QThread>
#include <QUdpSocket>

namespace quorvel
{
namespace
{

// `why`: what kept the connection from standing when it is more than an
// unreachable terminal (a broker that refuses the console, say).
CommandResult notAnswered(const QString& why = {})
{
    // A result with no reply; why stays empty for a terminal that simply did not answer.
    return {CommandStatus::NotAnswered, {}, why};
}

CommandResult failed(const QString& reply, const QString& error)
{
    return {CommandStatus::Failed, reply, error};
}

CommandResult fileError(const QString& error)
{
    return {CommandStatus::FileError, {}, error};
}

// An exchange that came to a reply line, judged against the word hoped for.
CommandResult expect(CommandResult result, const char* word)
{
    // Only a Succeeded exchange is judged again: an empty first line becomes NotAnswered and any
    // line other than word becomes Refused with the line kept in reply, so callers can tell one
    // refusal word from another (such as "PFA" to a play).
    if (result.status != CommandStatus::Succeeded)
        return result;
    if (result.reply.isEmpty())
        result.status = CommandStatus::NotAnswered;
    else if (result.reply != QLatin1String(word))
        result.status = CommandStatus::Refused;
    return result;
}

// Any non-empty reply will do.
CommandResult anyReply(CommandResult result)
{
    if (result.status == CommandStatus::Succeeded && result.reply.isEmpty())
        result.status = CommandStatus::NotAnswered;
    return result;
}

// A connection that did not stand: the terminal's silence, or this
// computer's own shortage, which is no fault of the terminal's.
CommandResult notConnected(const LineConnection& connection)
{
    // localShortage marks a failure on this computer's side; it is reported as FileError so the
    // round does not count the terminal as silent.
    if (connection.localShortage())
        return fileError(connection.errorString());
    return notAnswered(connection.errorString());
}

// What the messages say of a body that did not come whole.
struct BodyTexts {
    QString cutOff;
    QString overTime;
    QString tooMuch;
};

// A reply as a command's result: Succeeded with the first line whenever it
// came and the body (if any) came whole, whatever the line says.
CommandResult resultOf(const Reply& reply, const BodyTexts& texts = {})
{
    // The first line is decoded even when the exchange failed, so a caller can still show what the
    // terminal began to say; texts supplies the messages for a body that did not come whole, and a
    // default BodyTexts gives empty ones.
    const QString first = fromGb18030(reply.first);
    switch (reply.end) {
    case ReplyEnd::Complete:
        return {CommandStatus::Succeeded, first, {}};
    // Silent keeps no reply at all: nothing came back.
    case ReplyEnd::Silent:
        return notAnswered();
    case ReplyEnd::CutOff:
        return failed(first, texts.cutOff);
    case ReplyEnd::OverTime:
        return failed(first, texts.overTime);
    case ReplyEnd::TooMuch:
        return failed(first, texts.tooMuch);
    case ReplyEnd::Broken:
        return failed(first, reply.error);
    }
    // Reached only for a value outside the listed ends.
    return failed(first, reply.error);
}

// "Z:\..." (either case, either separator): a file on the terminals'
// shared drive, looked up there by its whole path.
bool isSharedDrivePath(const QString& path)
{
    // "z:/clips/a.mp4" and "Z:\a.mp4" match; "Z:" alone (two characters) and "C:\a.mp4" do not.
    return path.size() >= 3 && (path[0] == u'Z' || path[0] == u'z') && path[1] == u':' &&
           (path[2] == u'\\' || path[2] == u'/');
}

// Declared ahead because lookupName uses it before its definition below.
QString bareName(const QString& path);

// The name the terminal looks a source up by.
QString lookupName(const QString& source)
{
    // "D:\media\a.mp4" is asked for as "a.mp4", whereas "Z:\media\a.mp4" is asked for whole, since
    // the terminal reads the shared drive itself.
    return isSharedDrivePath(source) ? source : bareName(source);
}

// Reading a file gives up once the command is cancelled.
DigestCache::KeepGoing cancelled(const ClientOptions& options)
{
    // The flag is copied into the callback, and copies share one flag, so a cancel raised later
    // still stops the read; the callback answers true to keep going.
    return [cancel = options.cancel] { return !cancel.cancelled(); };
}

QString bareName(const QString& path)
{
    // The later of either separator wins: "C:\a/b\c.mp4" gives "c.mp4"; with no separator both
    // searches give -1, and mid(0) returns the whole path.
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// A line break in a request would end its line and make what follows a
// request of its own.
bool holdsLineBreak(QByteArrayView line)
{
    return line.contains('\r') || line.contains('\n');
}

CommandResult lineBreakRefused(QByteArrayView line)
{
    // CR and LF are shown as \r and \n so the operator can see where they sit in the refused line.
    QString shown = fromGb18030(line);
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return fileError(
        QCoreApplication::translate("CommandClient", "“%1”中有回车或换行符，不能发给终端")
            .arg(shown));
}

// The lines of a text file, split at CR LF, LF or CR alone (files written
// on other systems), with their line ends dropped.
QList<QByteArray> splitTextLines(QByteArrayView line)
{
    // Gives one part more than there are line ends, a CR LF counting as one: "a\r\nb" gives "a"
    // and "b", "a\n" gives "a" and an empty part, "a\r\rb" gives "a", "" and "b".
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') {
            lines.append(line.sliced(start, i - start).toByteArray());
            // A CR directly followed by LF is one line end, so the LF is stepped over rather than
            // ending an empty line.
            if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    lines.append(line.sliced(start).toByteArray());
    return lines;
}

// The lines of a template or schedule file as stored, without their line
// ends. The body ends at the first lone "." and the agent cannot read lines
// past the protocol's limit, so a file holding either is refused here
// rather than cut off, or read as requests, on the terminal.
bool readBodyLines(const QString& path, QList<QByteArray>* lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                     .arg(path, file.errorString());
        return false;
    }
    // Bytes read but not yet taken as lines: the tail after the last line end, carried into the
    // next chunk.
    QByteArray pending;
    auto takeOne = [&](const QByteArray& line) {
        // Compared after the line end is dropped, so a "." line ended by CR LF, LF or CR alone is
        // caught alike.
        if (line == wire::BodyEnd) {
            *error = QCoreApplication::translate("CommandClient",
                                                 "文件 %1 中有一行只有一个“.”，无法发送")
                         .arg(path);
            return false;
        }
        // The limit is on the stored line without its end, as the agent will read it.
        if (line.size() > wire::MaxLineBytes) {
            *error = QCoreApplication::translate("CommandClient", "文件 %1 中有一行太长，无法发送")
                         .arg(path);
            return false;
        }
        lines->append(line);
        return true;
    };
    // `line` ends at an LF; a CR before it is its line end, and CRs inside
    // it end lines of their own.
    auto takeLine = [&](QByteArray line) {
        // "a\rb\r" becomes "a\rb", which splitTextLines cuts into "a" and "b"; a line with no
        // inner CR skips the split.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.contains('\r'))
            return takeOne(line);
        for (const QByteArray& part : splitTextLines(line))
            if (!takeOne(part))
                return false;
        return true;
    };
    while (!file.atEnd()) {
        // Reading by chunks keeps memory to about one chunk plus one line, whatever the file's
        // size.
        QByteArray chunk = file.read(wire::ChunkBytes);
        // An empty chunk is a failure only when the file reports an error; otherwise atEnd ends
        // the loop.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            *error = QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                         .arg(path, file.errorString());
            return false;
        }
        pending.append(chunk);
        qsizetype start = 0;
        // Takes every LF-ended line in pending; afterwards start points just past the last LF, and
        // what follows it waits for the next chunk.
        for (qsizetype lf = pending.indexOf('\n'); lf >= 0; lf = pending.indexOf('\n', start)) {
            if (!takeLine(pending.mid(start, lf - start)))
                return false;
            start = lf + 1;
        }
        pending.remove(0, start);
        // A long run without LF may be lines ended by CR alone.
        const qsizetype lastCr = pending.lastIndexOf('\r');
        if (lastCr > 0 && lastCr + 1 < pending.size()) {
            if (!takeLine(pending.left(lastCr)))
                return false;
            pending.remove(0, lastCr + 1);
        }
        // A run over the limit is handed to takeLine at once rather than growing with further
        // chunks, and its answer ends the read; the +1 leaves room for a CR that may still be half
        // of a CR LF.
        if (pending.size() > wire::MaxLineBytes + 1)
            return takeLine(pending);
    }
    // The last line may have no line end at all.
    if (!pending.isEmpty())
        return takeLine(pending);
    return true;
}

} // namespace

// The digest cache is made from digestCacheFile, empty meaning for this client's life only; the
// store publisher exists only when the content settings are active, and fetchFromStore is never
// tried without it.
CommandClient::CommandClient(ClientOptions options)
    : m_options(std::move(options)),
      m_digests(std::make_shared<DigestCache>(m_options.digestCacheFile))
{
    if (m_options.content.active())
        m_store = std::make_shared<StorePublisher>(
            m_options.content, m_options.replyTimeoutMs, m_options.cancel);
}

CommandResult CommandClient::exchange(const QString& address, const QList<QByteArray>& lines,
                                      QStringList* listing) const
{
    // Every line is checked before connecting, so a request with a bad line sends nothing at all.
    for (const QByteArray& line : lines)
        if (holdsLineBreak(line))
            return lineBreakRefused(line);
    // The reply time-out bounds each line read; the cancel flag ends any wait of this connection.
    LineConnection connection(m_options.replyTimeoutMs, m_options.cancel);
    if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs))
        return notConnected(connection);
    for (const QByteArray& line : lines)
        if (!connection.writeLine(line))
            return failed({}, connection.errorString());

    // Without a listing only the first line is read.
    if (!listing)
        return resultOf(readReply(connection));
    // The whole listing comes within the reply time-out.
    QStringList received;
    // Lines of the body opened by wire::ListingStart are decoded into received and copied to
    // listing only when the reply came whole, so a cut-off or overlong listing adds nothing; the
    // over-time message is left empty.
    ReplyBody body;
    body.opens = wire::ListingStart;
    body.maxLines = m_options.maxListingLines;
    body.maxBytes = m_options.maxListingBytes;
    body.take = [&received](const QByteArray& line) { received.append(fromGb18030(line)); };
    const CommandResult result =
        resultOf(readReply(connection, &body),
                 {QCoreApplication::translate("CommandClient", "终端的文件列表没有传完"),
                  {},
                  QCoreApplication::translate(
                      "CommandClient", "终端发来的文件列表太长（超过 %1 行或 %2 MB），已停止读取")
                      .arg(QString::number(m_options.maxListingLines),
                           QString::number(m_options.maxListingBytes / (1024 * 1024)))});
    if (result.succeeded())
        listing->append(received);
    return result;
}

CommandResult CommandClient::journaled(const char* command, const QString& argument,
                                       const QString& address,
                                       const std::function<CommandResult()>& run) const
{
    // Only the outermost command of a thread is written: a notice that
    // sends its text, uploads its template and plays it is one line.
    thread_local int depth = 0;
    // depth is per thread, so rounds on other threads journal their own commands. SendNoticeFile
    // enters at 1, its SendFileAs and PlayTermTemplate at 2, and only the notice, back at 0, is
    // recorded.
    ++depth;
    CommandResult result;
    try {
        result = run();
    } catch (...) {
        --depth;
        throw;
    }
    // Recorded whatever the outcome, with the argument as the caller gave it.
    if (--depth == 0 && m_options.journal)
        m_options.journal->record(QLatin1String(command), argument, address, result);
    return result;
}

CommandResult CommandClient::SendCommand(const QString& address, const QStringList& lines,
                                         QStringList* listing) const
{
    // Lines are encoded to GB18030 here; exchange then checks the encoded bytes for line breaks.
    QList<QByteArray> encoded;
    encoded.reserve(lines.size());
    for (const QString& line : lines)
        encoded.append(toGb18030(line));
    return exchange(address, encoded, listing);
}

CommandResult CommandClient::GetFileList(const QString& address, QStringList& listing) const
{
    // wire::DataFailed as first line is the terminal's refusal; any other non-empty first line
    // counts as success, and listing receives the body only when it came whole.
    CommandResult result = exchange(address, {wire::Directory}, &listing);
    if (result.status == CommandStatus::Succeeded) {
        if (result.reply.isEmpty())
            result.status = CommandStatus::NotAnswered;
        else if (result.reply == QLatin1String(wire::DataFailed))
            result.status = CommandStatus::Refused;
    }
    return result;
}

CommandResult CommandClient::DeleteTermFile(const QString& address, const QString& name) const
{
    return journaled(JournalRecord::Delete, name, address, [&] {
        // The name goes after "DEL," as it is; only wire::DataOk counts as deleted.
        return expect(SendCommand(address, {QStringLiteral("DEL,%1").arg(name)}), wire::DataOk);
    });
}

CommandResult CommandClient::GetDiskSpace(const QString& address) const
{
    // Only a first line that begins with wire::ScheduleOk and a comma counts; any other non-empty
    // line is Refused.
    CommandResult result = anyReply(exchange(address, {wire::Space}, nullptr));
    if (result.status == CommandStatus::Succeeded &&
        !result.reply.startsWith(QLatin1String(wire::ScheduleOk) + u','))
        result.status = CommandStatus::Refused;
    return result;
}

CommandResult CommandClient::SendFile(const QString& address, const QString& localPath) const
{
    // On the terminal the file takes its local name without folders, and SendFileAs journals it
    // under that name.
    return SendFileAs(address, localPath, bareName(localPath));
}

CommandResult CommandClient::SendFileAs(const QString& address, const QString& localPath,
                                        const QString& remoteName) const
{
    // No progress is reported for a single file sent this way.
    return journaled(JournalRecord::Send, remoteName, address,
                     [&] { return sendFile(address, localPath, remoteName, nullptr); });
}

CommandResult CommandClient::sendFile(const QString& address, const QString& localPath,
                                      const QString& remoteName, UploadProgress* progress) const
{
    // The name travels in the header line: a line break in its GB18030 bytes would end that line
    // early.
    if (remoteName.isEmpty() || remoteName.contains(u'"') || holdsLineBreak(toGb18030(remoteName)))
        return fileError(QCoreApplication::translate("CommandClient", "文件名“%1”不能发送到终端")
                             .arg(remoteName));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                             .arg(localPath, file.errorString()));
    const qint64 size = file.size();
    // The request line carries the size as a signed 32-bit number.
    if (size > std::numeric_limits<qint32>::max())
        return fileError(
            QCoreApplication::translate("CommandClient", "文件 %1 不小于 2 GB，无法发送")
                .arg(localPath));
    // Checked after formatting, since the name's encoded length decides the line's length.
    const QByteArray header = wire::formatFileLine(remoteName, qint32(size));
    if (header.size() > wire::MaxLineBytes)
        return fileError(
            QCoreApplication::translate("CommandClient", "文件名“%1”太长").arg(remoteName));

    // The block bounds the connection: it is closed before the result leaves, also when the file
    // was refused.
    CommandResult result;
    {
        LineConnection connection(m_options.replyTimeoutMs, m_options.cancel);
        if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs))
            return notConnected(connection);
        if (!connection.writeLine(header))
            return failed({}, connection.errorString());
        // Content goes only after wire::FileOk; a Failed exchange returns at once, while a refusal
        // or silence skips the content and is returned after the close.
        result = expect(resultOf(readReply(connection)), wire::FileOk);
        if (result.status == CommandStatus::Failed)
            return result;
        if (result.succeeded()) {
            // 8 KiB at a time over TCP; a full message through the broker.
            const qsizetype block = connection.blockBytes();
            QByteArray chunk(block, Qt::Uninitialized);
            qint64 left = size;
            // At most block bytes a read and never past the size announced, so a file that grew
            // meanwhile is sent only up to its old size.
            while (left > 0) {
                const qint64 got = file.read(chunk.data(), qMin<qint64>(left, block));
                if (got < 0)
                    return fileError(
                        QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                            .arg(localPath, file.errorString()));
                // Bytes beyond the announced size would be read as requests,
                // so a file that shrank while it was sent cannot be made good.
                if (got == 0)
                    return fileError(
                        QCoreApplication::translate("CommandClient", "文件 %1 在发送时变短了")
                            .arg(localPath));
                // A write failure keeps the terminal's first answer in reply.
                if (!connection.writeRaw(QByteArrayView(chunk.constData(), got)))
                    return failed(result.reply, connection.errorString());
                left -= got;
                // Progress counts each block as handed on, not as stored.
                if (progress)
                    progress->sentBytes(got);
            }
            // An empty file is stored before its "FOK".
            if (size > 0)
                result = confirmStored(connection, remoteName, result);
        }
        connection.close();
    }
    return result;
}

CommandResult CommandClient::confirmStored(LineConnection& connection, const QString& remoteName,
                                           CommandResult result) const
{
    // Nothing is sent back for the content, and on a slow line its tail is
    // still on the way when the last block has been handed on: a request
    // that follows on a connection of its own (the template's "DAT") would
    // reach the agent before the file is there. A "FEX" behind the content
    // on this connection is served only once the agent has written the last
    // byte and put the file under its name.
    const auto notStored = [&](const QString& why) {
        const QString text =
            QCoreApplication::translate("CommandClient", "终端没有存下文件“%1”：%2")
                .arg(remoteName, why);
        return failed(result.reply, text);
    };
    // Waiting until the content and the "FEX" are delivered keeps the reply time-out from running
    // while the content is still on its way.
    if (!connection.writeLine(toGb18030(QStringLiteral("FEX,") + remoteName)) ||
        !connection.waitUntilDelivered())
        return failed(result.reply, connection.errorString());
    const Reply reply = readReply(connection);
    // Any end short of a whole reply leaves it unknown whether the file is there, so silence, a
    // cut or overlong reply and a time-out all give the same not-confirmed message.
    switch (reply.end) {
    case ReplyEnd::Complete:
        break;
    case ReplyEnd::Silent:
    case ReplyEnd::CutOff:
    case ReplyEnd::OverTime:
    case ReplyEnd::TooMuch:
        return notStored(QCoreApplication::translate("CommandClient", "终端在传完后没有确认"));
    case ReplyEnd::Broken:
        // A break caused by cancelling is reported as that, not as a file the terminal failed to
        // store.
        if (m_options.cancel.cancelled())
            return failed(result.reply, reply.error);
        return notStored(reply.error);
    }
    // Only wire::FileFound confirms; the word that came instead is quoted in the message. On
    // success the result is still the header's wire::FileOk.
    if (reply.first != wire::FileFound)
        return notStored(QCoreApplication::translate("CommandClient", "终端找不到它（%1）")
                             .arg(fromGb18030(reply.first)));
    return result;
}

CommandResult CommandClient::SendSchedule(const QString& address, const QString& name) const
{
    // repositoryPath ends in "/", so the name is appended directly.
    return SendScheduleFile(address, m_options.repositoryPath + name);
}

CommandResult CommandClient::SendScheduleFile(const QString& address, const QString& path) const
{
    return journaled(JournalRecord::Schedule, bareName(path), address, [&] {
        // The upload word, the file's lines and the "." end go out as one exchange; readBodyLines
        // refuses the file before any connection is made.
        QList<QByteArray> lines{wire::ScheduleUpload};
        QString error;
        if (!readBodyLines(path, &lines, &error))
            return fileError(error);
        lines.append(wire::BodyEnd);
        // Only wire::ScheduleOk counts as stored.
        return expect(exchange(address, lines, nullptr), wire::ScheduleOk);
    });
}

QString CommandClient::timeText(const QDateTime& now)
{
    // Four-digit year, then two-digit month, day, 24-hour hour, minutes and seconds, with "/" in
    // the date and ":" in the time.
    return now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

CommandResult CommandClient::SetTermTime(const QString& address, const QDateTime& now) const
{
    const QString time = timeText(now);
    return journaled(JournalRecord::Time, time, address, [&] {
        // The health request and "HLO" follow "TIM" in one exchange, so the first answer tells
        // which request the agent answered: wire::TimeOk when the clock was set, else the health
        // reply of an agent that passed "TIM" over, or the HLO's from one that knows neither.
        CommandResult result = anyReply(SendCommand(
            address, {QStringLiteral("TIM,") + time, QString::fromLatin1(wire::Health),
                      QString::fromLatin1(wire::Hello)}));
        if (result.status != CommandStatus::Succeeded || result.reply == QLatin1String(wire::TimeOk))
            return result;
        // The clock was not set; what answered instead says why, if it can.
        result.status = CommandStatus::Refused;
        const std::optional<wire::TerminalHealth> health =
            wire::TerminalHealth::fromReply(result.reply.toUtf8());
        // Only a health reply naming "chrony" as its clock source gives the kept-clock message;
        // any other first answer, including a refusal of "TIM" itself, gives the not-set one.
        result.error = health && health->clockSource == QLatin1String("chrony") ? clockKeptText()
                                                                                : clockNotSetText();
        return result;
    });
}

QString CommandClient::clockKeptText()
{
    return QCoreApplication::translate("CommandClient", "终端时钟由 chrony 校准，未改动");
}

QString CommandClient::clockNotSetText()
{
    return QCoreApplication::translate("CommandClient", "终端未能设置时钟");
}

CommandResult CommandClient::ShutdownTerm(const QString& address) const
{
    // Any non-empty first line counts; its word is not checked.
    return journaled(JournalRecord::Shutdown, {}, address,
                     [&] { return anyReply(exchange(address, {wire::Shutdown}, nullptr)); });
}

CommandResult CommandClient::RebootTerm(const QString& address) const
{
    return journaled(JournalRecord::Reboot, {}, address,
                     [&] { return anyReply(exchange(address, {wire::Reboot}, nullptr)); });
}

CommandResult CommandClient::HelloTerm(const QString& address) const
{
    // Not journaled; any non-empty answer counts.
    return anyReply(exchange(address, {wire::Hello}, nullptr));
}

CommandResult CommandClient::BeginSchedule(const QString& address) const
{
    return journaled(JournalRecord::Begin, {}, address, [&] {
        // Only wire::CommandOk counts.
        return expect(exchange(address, {wire::Begin}, nullptr), wire::CommandOk);
    });
}

CommandResult CommandClient::PlayTermTemplate(const QString& address, const QString& name) const
{
    return journaled(JournalRecord::Play, name, address, [&] {
        return expect(SendCommand(address, {QStringLiteral("PLY,") + name}), wire::PlayOk);
    });
}

CommandResult CommandClient::PlayTermTemplateAt(const QString& address, const QString& name,
                                                qint64 startMs, bool* older) const
{
    // older reads false on every early path; it is set from olderAgent only after the journaled
    // call returns.
    if (older)
        *older = false;
    bool olderAgent = false;
    CommandResult result = journaled(JournalRecord::Play, name, address, [&] {
        // The timed play and "HLO" go together: an agent that knows the timed play answers it
        // first, one that does not answers only the HLO.
        CommandResult asked = exchange(
            address, {wire::formatPlayAt(startMs, toGb18030(name)), QByteArray(wire::Hello)},
            nullptr);
        if (asked.status != CommandStatus::Succeeded)
            return asked;
        // A status word first is the HLO's answer, so the timed request was passed over; a plain
        // "PLY" follows on a connection of its own and plays at once, without the start time.
        if (asked.reply == QLatin1String(wire::Standby) ||
            asked.reply == QLatin1String(wire::Working)) {
            // It answered the "HLO" alone: it plays at once, on its own.
            olderAgent = true;
            return expect(SendCommand(address, {QStringLiteral("PLY,") + name}), wire::PlayOk);
        }
        // The agent refused the start time itself; reported with playAtRefusedText.
        if (asked.reply == QLatin1String(wire::PlayAtRefused)) {
            asked.status = CommandStatus::Refused;
            asked.error = playAtRefusedText();
            return asked;
        }
        // Anything else must be wire::PlayOk.
        return expect(asked, wire::PlayOk);
    });
    if (older)
        *older = olderAgent;
    return result;
}

QString CommandClient::playAtRefusedText()
{
    return QCoreApplication::translate("CommandClient",
                                       "终端拒绝了开始时刻（超过一天以后，请检查终端的时钟）");
}

CommandResult CommandClient::StopPlay(const QString& address) const
{
    return journaled(JournalRecord::Stop, {}, address, [&] {
        return expect(exchange(address, {wire::Stop}, nullptr), wire::CommandOk);
    });
}

std::optional<int> CommandClient::GetTemplateFiles(const QString& templatePath, QStringList& files,
                                                   QString* error)
{
    // files is emptied first and again on a read error, so a failure never leaves a partial list.
    files.clear();
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                         .arg(templatePath, file.errorString());
        return std::nullopt;
    }
    while (!file.atEnd()) {
        // readLine keeps the line end; splitTextLines also cuts the lone CRs inside, and the empty
        // part after a final line end does not start with the key and is passed over.
        QByteArray raw = file.readLine();
        if (raw.isEmpty() && file.error() != QFileDevice::NoError) {
            if (error)
                *error = QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                             .arg(templatePath, file.errorString());
            files.clear();
            return std::nullopt;
        }
        for (const QByteArray& part : splitTextLines(raw)) {
            const QString line = fromGb18030(part);
            // The key must start the line exactly, in this case; values of other keys are ignored.
            if (!line.startsWith(QLatin1String("Source_")))
                continue;
            // The first "=" separates key and value, so a value may hold "=" itself.
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                continue;
            const QString value = line.mid(equals + 1);
            // Only values marked "[F]" name files: "Source_3=[F] clip.mp4" gives "clip.mp4".
            // Duplicates are kept in file order.
            if (value.startsWith(QLatin1String("[F]")))
                files.append(value.mid(3).trimmed());
        }
    }
    // The count may be 0; callers test for a value, not for a non-zero count.
    return int(files.size());
}

QString CommandClient::uploadSucceededText()
{
    return QCoreApplication::translate("CommandClient", "成功");
}

QString CommandClient::uploadNoSpaceText()
{
    return QCoreApplication::translate("CommandClient", "目标终端上磁盘空间不足");
}

QString CommandClient::uploadUnknownErrorText()
{
    return QCoreApplication::translate("CommandClient", "未知错误");
}

CommandResult CommandClient::UploadTemplate(const QString& address, const QString& templatePath,
                                            UploadProgress* progress, bool overwrite, int share,
                                            QString* resultText) const
{
    // Journaled under the template's name without folders and its last suffix: "a.b.mb" gives
    // "a.b".
    return journaled(JournalRecord::Upload, QFileInfo(templatePath).completeBaseName(), address,
                     [&] {
                         return uploadTemplate(address, templatePath, progress, overwrite, share,
                                               resultText);
                     });
}

CommandResult CommandClient::uploadTemplate(const QString& address, const QString& templatePath,
                                            UploadProgress* progress, bool overwrite, int share,
                                            QString* resultText) const
{
    QString localResult;
    // text refers to the caller's string or a local one; it stays the unknown-error text unless
    // the upload succeeds or the terminal runs out of space.
    QString& text = resultText ? *resultText : localResult;
    text = uploadUnknownErrorText();

    QStringList sources;
    QString error;
    // Fails only when the template cannot be read; a template with no "[F]" sources goes on with
    // the body alone.
    if (!GetTemplateFiles(templatePath, sources, &error))
        return fileError(error);
    // Read and checked before anything goes out, so a template that cannot
    // be sent does not leave its media files behind on the terminal.
    QList<QByteArray> lines{wire::TemplateUpload, toGb18030(bareName(templatePath))};
    if (!readBodyLines(templatePath, &lines, &error))
        return fileError(error);
    // The template's own name is a line of its own after the upload word; a line break in it would
    // split the request.
    if (holdsLineBreak(lines[1]))
        return lineBreakRefused(lines[1]);
    lines.append(wire::BodyEnd);

    // What the terminal holds, by content, for all files in one exchange;
    // with "overwrite" it is asked all the same, to learn whether the agent
    // takes resumable uploads.
    QStringList names;
    // Each name once, as the terminal looks it up: "a\x.mp4" and "b\x.mp4" are asked about once,
    // as "x.mp4".
    for (const QString& source : sources)
        if (!names.contains(lookupName(source.trimmed())))
            names << lookupName(source.trimmed());
    // One connection for the question, the files and the template: through
    // the broker each connection costs a link's setting up.
    QList<wire::DigestEntry> held;
    bool older = false;
    // Declared here so the digest question, store fetches, files and template share it; with no
    // sources it is never connected and the template goes by an exchange of its own.
    LineConnection connection(m_options.replyTimeoutMs, m_options.cancel);
    if (!sources.isEmpty()) {
        QList<QByteArray> requests;
        // With overwrite no names are asked, yet digestRequests still gives one request, enough to
        // learn from its answer whether the agent is older.
        if (const CommandResult made =
                digestRequests(overwrite ? QStringList() : names, &requests);
            !made.succeeded())
            return made;
        if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs))
            return notConnected(connection);
        const CommandResult asked = askDigests(connection, requests, &held, &older);
        if (!asked.succeeded())
            return asked;
    }
    // An older agent gets no resumable uploads: its connection is closed and each file goes by
    // name on connections of its own.
    if (older) {
        connection.close();
        if (progress)
            progress->byNameOnly();
        const CommandResult sent =
            uploadFilesByName(address, sources, progress, overwrite, share, text);
        if (!sent.succeeded())
            return sent;
    } else {
        QHash<QString, wire::DigestEntry> onTerminal;
        for (const wire::DigestEntry& entry : held)
            onTerminal.insert(entry.name, entry);
        const qsizetype count = sources.size();
        qsizetype done = 0;
        const auto fileFinished = [&] {
            ++done;
            // An integer share of the whole: share 100 with 3 files gives 33, 66, then 100.
            if (progress)
                progress->setProgress(int(share * done / count));
        };
        // What the terminal needs, each name once, in the template's order.
        QList<WantedFile> wanted;
        QSet<QString> wantedNames;
        for (qsizetype k = 1; k <= count; ++k) {
            const QString source = sources[k - 1].trimmed();
            // A name the terminal gave no entry for yields a default-constructed entry; present
            // asks for a name and a size of 0 or more.
            const wire::DigestEntry there = onTerminal.value(lookupName(source));
            // From the digest cache, so an unchanged file is not read again; nullopt when the file
            // cannot be read or reading was cancelled.
            const std::optional<FileDigest> local = m_digests->digest(source, cancelled(m_options));
            // With overwrite nothing counts as present, so every readable file is sent.
            const bool present = !overwrite && there.size >= 0 && !there.name.isEmpty();
            // A file on the shared drive is not the console's to fill; one
            // the console cannot read is taken as it is on the terminal.
            const bool skip = present && (isSharedDrivePath(source) || !local ||
                                          (there.size == local->size && there.sha256 == local->sha256));
            if (skip) {
                if (progress) {
                    // A skipped file still adds its whole size as sent, so byte progress reaches
                    // the template's total.
                    progress->sentBytes(local ? local->size : QFileInfo(source).size());
                    progress->fileDone(FileRoute::Skipped, 0);
                }
                fileFinished();
                continue;
            }
            // A file that must be sent has to be readable; a missing digest caused by cancelling
            // is reported as the cancel.
            if (!local) {
                if (m_options.cancel.cancelled())
                    return failed({}, LineConnection::cancelledText());
                return fileError(QCoreApplication::translate("CommandClient", "无法读取文件 %1")
                                     .arg(source));
            }
            // Two sources with one bare name would land on one file on the terminal; only the
            // first is sent and the second counted done.
            if (wantedNames.contains(bareName(source))) {
                fileFinished(); // the same name once more: sent with the first
                continue;
            }
            wantedNames.insert(bareName(source));
            wanted.append({source, *local});
        }

        QSet<QString> fetched;
        // fetched gets the bare names the terminal took from the store; everything else in wanted
        // is sent directly below.
        if (m_store && !wanted.isEmpty()) {
            const CommandResult viaStore = fetchFromStore(connection, wanted, progress, &fetched);
            if (!viaStore.succeeded())
                return viaStore;
        }
        for (const WantedFile& file : std::as_const(wanted)) {
            if (fetched.contains(bareName(file.source))) {
                fileFinished();
                continue;
            }
            // Sent on the shared connection under its bare name, resuming when the terminal holds
            // part of the same content.
            const CommandResult sent =
                sendResumable(connection, file.source, bareName(file.source), file.digest, progress);
            switch (sent.status) {
            case CommandStatus::Succeeded:
                break;
            case CommandStatus::Refused:
                // wire::FileFailed as reply is shown as a full disk; other refusals (mismatch,
                // busy) keep their own messages.
                text = sent.reply == QLatin1String(wire::FileFailed) ? uploadNoSpaceText()
                                                                     : sent.error;
                return sent;
            case CommandStatus::NotAnswered:
            case CommandStatus::Failed:
            case CommandStatus::FileError:
                return sent;
            }
            fileFinished();
        }
        // The digests learnt are written out once every file went through.
        m_digests->save();
    }

    CommandResult stored;
    // After resumable sends the template follows on the same connection; when the agent is older
    // or there were no files it goes in an exchange of its own.
    if (!sources.isEmpty() && !older) {
        stored = {CommandStatus::Succeeded, {}, {}};
        for (const QByteArray& line : lines)
            if (!connection.writeLine(line)) {
                stored = failed({}, connection.errorString());
                break;
            }
        if (stored.succeeded())
            stored = expect(resultOf(readReply(connection)), wire::DataOk);
    } else {
        stored = expect(exchange(address, lines, nullptr), wire::DataOk);
    }
    if (stored.succeeded())
        text = uploadSucceededText();
    return stored;
}

CommandResult CommandClient::uploadFilesByName(const QString& address, const QStringList& sources,
                                               UploadProgress* progress, bool overwrite,
                                               int share, QString& text) const
{
    const qsizetype count = sources.size();
    for (qsizetype k = 1; k <= count; ++k) {
        const QString source = sources[k - 1].trimmed();
        // Without overwrite each source is first asked about with "FEX" under the path listed in
        // the template; wire::FileFound skips it, while a refusal or any other word lets it be
        // sent.
        if (!overwrite) {
            const CommandResult exists =
                anyReply(SendCommand(address, {QStringLiteral("FEX,") + source}));
            switch (exists.status) {
            case CommandStatus::Succeeded:
            case CommandStatus::Refused:
                break;
            case CommandStatus::NotAnswered:
            case CommandStatus::Failed:
            case CommandStatus::FileError:
                return exists;
            }
            if (exists.reply == QLatin1String(wire::FileFound)) {
                if (progress) {
                    // A skipped file counts its local size, 0 when it cannot be found.
                    progress->sentBytes(QFileInfo(source).size());
                    progress->fileDone(FileRoute::Skipped, 0);
                }
                continue;
            }
        }
        // Each file on a connection of its own, under its bare name.
        const CommandResult sent = sendFile(address, source, bareName(source), progress);
        switch (sent.status) {
        case CommandStatus::Succeeded:
            if (progress)
                progress->fileDone(FileRoute::Sent, QFileInfo(source).size());
            break;
        case CommandStatus::Refused:
            // Any refusal here is shown as a full disk.
            text = uploadNoSpaceText();
            return sent;
        case CommandStatus::NotAnswered:
        case CommandStatus::Failed:
        case CommandStatus::FileError:
            return sent;
        }
        // Skipped files continue before this, so their share shows up with the next file sent.
        if (progress)
            progress->setProgress(int(share * k / count));
    }

    return {CommandStatus::Succeeded, {}, {}};
}

CommandResult CommandClient::digestRequests(const QStringList& names,
                                            QList<QByteArray>* requests) const
{
    // Lines of whole names, each within the protocol's line length.
    QStringList batch;
    // Packs names into as few lines as it can: a batch is flushed before a name that would push it
    // past wire::MaxDigestNames names or wire::MaxLineBytes bytes.
    auto flush = [&] {
        *requests << wire::formatDigestRequest(batch);
        batch.clear();
    };
    for (const QString& name : names) {
        // Each name is checked alone first, so one that could never fit is refused rather than
        // sent on an overlong line.
        const QByteArray alone = wire::formatDigestRequest({name});
        if (holdsLineBreak(alone))
            return lineBreakRefused(alone);
        if (alone.size() > wire::MaxLineBytes)
            return fileError(
                QCoreApplication::translate("CommandClient", "文件名“%1”太长").arg(name));
        if (!batch.isEmpty() &&
            (batch.size() >= wire::MaxDigestNames ||
             wire::formatDigestRequest(batch + QStringList{name}).size() > wire::MaxLineBytes))
            flush();
        batch << name;
    }
    // An empty list still makes one request with no names, which askDigests needs to learn whether
    // the agent is older.
    if (!batch.isEmpty() || requests->isEmpty())
        flush();
    return {CommandStatus::Succeeded, {}, {}};
}

CommandResult CommandClient::GetFileDigests(const QString& address, const QStringList& names,
                                            QList<wire::DigestEntry>* entries, bool* older) const
{
    *older = false;
    QList<QByteArray> requests;
    if (const CommandResult made = digestRequests(names, &requests); !made.succeeded())
        return made;
    // A connection of its own; uploadTemplate instead asks on the one that carries the files.
    LineConnection connection(m_options.replyTimeoutMs, m_options.cancel);
    if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs))
        return notConnected(connection);
    return askDigests(connection, requests, entries, older);
}

CommandResult CommandClient::askDigests(LineConnection& connection,
                                        const QList<QByteArray>& requests,
                                        QList<wire::DigestEntry>* entries, bool* older) const
{
    *older = false;
    QList<wire::DigestEntry> received;
    ReplyBody body;
    // The body after the DigestsStart word holds the entries, parsed line by line; lines that do
    // not parse are passed over.
    body.opens = wire::DigestsStart;
    // A line per name, and while files are read a "+" a second.
    body.maxLines = 10 * wire::MaxDigestNames + m_options.totalReplyMs / 1000 + 16;
    // maxLines allows ten lines per name, one "+" for each second of the total reply time and 16
    // spare, the default 300 s adding 300; each line counts at full length plus CR LF.
    body.maxBytes = body.maxLines * (wire::MaxLineBytes + 2);
    body.totalMs = m_options.totalReplyMs;
    body.take = [&received](const QByteArray& line) {
        if (std::optional<wire::DigestEntry> entry = wire::parseDigestLine(line))
            received.append(std::move(*entry));
    };
    const QString cutOff =
        QCoreApplication::translate("CommandClient", "终端的文件校验值没有传完");
    const BodyTexts texts{cutOff, cutOff, cutOff};
    // Only the first request carries "HLO" behind it; its answer is read after the first body, so
    // later requests start on a fresh reply.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // An agent that does not know "DIG" answers only the "HLO" behind it.
        if (!connection.writeLine(requests[i]) ||
            (i == 0 && !connection.writeLine(wire::Hello)))
            return failed({}, connection.errorString());
        // Cut-off, over-time and overlong bodies all get the same message.
        CommandResult result = resultOf(readReply(connection, &body), texts);
        if (!result.succeeded())
            return result;
        if (result.reply.isEmpty())
            return notAnswered();
        // A first answer that is neither word is the HLO's: the agent is older, and Succeeded
        // comes back with older set so the caller turns to names.
        if (i == 0 && result.reply != QLatin1String(wire::DigestsStart) &&
            result.reply != QLatin1String(wire::DigestsFailed)) {
            *older = true;
            return result;
        }
        // wire::DigestsFailed, or any other word on a later request, is a refusal.
        if (result.reply != QLatin1String(wire::DigestsStart)) {
            result.status = CommandStatus::Refused;
            return result;
        }
        if (i == 0) {
            const CommandResult hello = anyReply(resultOf(readReply(connection)));
            if (!hello.succeeded())
                return hello;
        }
    }
    // The files and the template may follow on this connection, for as
    // long as they take.
    connection.unlimitTotalTime();
    *entries += received;
    // The entries are added only once every request was answered in full.
    return {CommandStatus::Succeeded, QString::fromLatin1(wire::DigestsStart), {}};
}

CommandResult CommandClient::sendResumable(LineConnection& connection, const QString& localPath,
                                           const QString& remoteName, const FileDigest& digest,
                                           UploadProgress* progress) const
{
    // Where the last attempt started, as sendResumableOnce sets it.
    qint64 offset = 0;
    // A terminal still holds the content for an upload whose line went
    // down without a word; it gives it over once that upload has been quiet
    // for a few seconds. One that goes on receiving keeps it.
    CommandResult result;
    // Up to six attempts while the terminal answers wire::UploadBusy, two seconds apart; the pause
    // is taken in 100 ms steps so a cancel is seen within a tenth of a second.
    for (int tries = 0;; ++tries) {
        result = sendResumableOnce(connection, localPath, remoteName, digest, progress, &offset);
        if (result.status != CommandStatus::Refused ||
            result.reply != QLatin1String(wire::UploadBusy) || tries == 5)
            break;
        for (int step = 0; step < 20 && !m_options.cancel.cancelled(); ++step)
            QThread::msleep(100);
        if (m_options.cancel.cancelled())
            return failed({}, LineConnection::cancelledText());
    }
    // Bytes held from before that were not the file's: the terminal
    // dropped them with the partial, so once more from the start.
    if (result.status == CommandStatus::Refused &&
        result.reply == QLatin1String(wire::UploadMismatch) && offset > 0) {
        // The bytes counted for the first attempt are taken back.
        if (progress)
            progress->sentBytes(-digest.size);
        // Once more, offset reset by sendResumableOnce and set again from the terminal's answer.
        result = sendResumableOnce(connection, localPath, remoteName, digest, progress, &offset);
    }
    // Resumed when the last attempt began past 0, with the bytes it actually sent: a 100 MiB file
    // resumed at 60 MiB is Resumed with 40 MiB.
    if (result.succeeded() && progress)
        progress->fileDone(offset > 0 ? FileRoute::Resumed : FileRoute::Sent, digest.size - offset);
    return result;
}

CommandResult CommandClient::sendResumableOnce(LineConnection& connection, const QString& localPath,
                                               const QString& remoteName,
                                               const FileDigest& digest, UploadProgress* progress,
                                               qint64* offset) const
{
    *offset = 0;
    // offset is cleared first, so an attempt that fails before the terminal answers reports 0; a
    // line break would end the header line early.
    if (remoteName.isEmpty() || remoteName.contains(u'"') || holdsLineBreak(toGb18030(remoteName)))
        return fileError(QCoreApplication::translate("CommandClient", "文件名“%1”不能发送到终端")
                             .arg(remoteName));
    // The header carries the name, whole size and SHA-256, so the terminal can compare what it
    // holds with this content.
    const QByteArray header =
        wire::formatResumableLine({remoteName, digest.size, digest.sha256});
    if (header.size() > wire::MaxLineBytes)
        return fileError(
            QCoreApplication::translate("CommandClient", "文件名“%1”太长").arg(remoteName));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                             .arg(localPath, file.errorString()));

    if (!connection.writeLine(header))
        return failed({}, connection.errorString());
    // The agent's answer, past the "+" it sends while it reads what it
    // holds.
    const auto answer = [&] {
        // Reads past every wire::StillWorking line, each within the reply time-out, and returns
        // the first other answer through anyReply.
        for (;;) {
            CommandResult result = resultOf(readReply(connection));
            if (result.status != CommandStatus::Succeeded ||
                result.reply != QLatin1String(wire::StillWorking))
                return anyReply(result);
        }
    };
    const auto refusal = [&](CommandResult result) {
        result.status = CommandStatus::Refused;
        if (result.reply == QLatin1String(wire::UploadMismatch))
            result.error = mismatchText(remoteName);
        else if (result.reply == QLatin1String(wire::UploadBusy))
            result.error = busyText(remoteName);
        return result;
    };
    CommandResult result = answer();
    if (!result.succeeded())
        return result;
    // The answer names the byte to start from; one that does not parse is a refusal, with its own
    // message for mismatch or busy.
    const std::optional<qint64> from = wire::parseUploadFrom(toGb18030(result.reply));
    if (!from)
        return refusal(result);
    // A start past the file's size, or one the file cannot seek to, cannot be sent from.
    if (*from > digest.size || !file.seek(*from))
        return failed(result.reply,
                      QCoreApplication::translate("CommandClient", "终端要求从第 %1 字节续传，无法照办")
                          .arg(*from));
    *offset = *from;
    // The bytes the terminal already holds count as sent, so progress starts at the offset.
    if (progress && *from > 0) {
        progress->resumedAt(*from);
        progress->sentBytes(*from);
    }
    const qsizetype block = connection.blockBytes();
    QByteArray chunk(block, Qt::Uninitialized);
    // A 1000-byte file resumed at 400 sends the last 600 bytes.
    qint64 left = digest.size - *from;
    while (left > 0) {
        const qint64 got = file.read(chunk.data(), qMin<qint64>(left, block));
        if (got < 0)
            return fileError(QCoreApplication::translate("CommandClient", "无法读取文件 %1：%2")
                                 .arg(localPath, file.errorString()));
        if (got == 0)
            return fileError(
                QCoreApplication::translate("CommandClient", "文件 %1 在发送时变短了")
                    .arg(localPath));
        if (!connection.writeRaw(QByteArrayView(chunk.constData(), got)))
            return failed(result.reply, connection.errorString());
        left -= got;
        if (progress)
            progress->sentBytes(got);
    }
    if (!connection.waitUntilDelivered())
        return failed(result.reply, connection.errorString());
    // The agent checks the whole file and puts it on its disk before it
    // answers: for a large file on a slow disk that may take longer than
    // a reply usually does.
    connection.setReplyTimeout(qMax(m_options.replyTimeoutMs, m_options.totalReplyMs));
    result = answer();
    // Back to the usual time-out for whatever follows on this connection.
    connection.setReplyTimeout(m_options.replyTimeoutMs);
    if (!result.succeeded())
        return result;
    // Only wire::UploadStored counts; other words become refusals.
    if (result.reply != QLatin1String(wire::UploadStored))
        return refusal(result);
    return result;
}

CommandResult CommandClient::fetchFromStore(LineConnection& connection,
                                            const QList<WantedFile>& wanted,
                                            UploadProgress* progress, QSet<QString>* fetched) const
{
    // Into the store first: what cannot be put there goes directly.
    QList<wire::FetchEntry> entries;
    QHash<QString, qint64> sizes;
    for (const WantedFile& file : wanted) {
        // The SHA-256 goes lowercased into the fetch entry.
        const wire::FetchEntry entry{bareName(file.source), file.digest.size,
                                     file.digest.sha256.toLower()};
        const QByteArray line = wire::formatFetchEntry(entry);
        // Entries that would not fit on a line are left out without a word and go directly.
        if (entry.name.isEmpty() || holdsLineBreak(line) || line.size() > wire::MaxLineBytes)
            continue;
        // A file the store did not take goes directly; when cancelled the whole upload stops.
        if (!m_store->publish(file.source, file.digest).ok) {
            if (m_options.cancel.cancelled())
                return failed({}, LineConnection::cancelledText());
            continue;
        }
        entries.append(entry);
        sizes.insert(entry.name, entry.size);
    }
    if (entries.isEmpty())
        return {CommandStatus::Succeeded, {}, {}};

    // The status lines of one "FCL" body, by name.
    QHash<QString, wire::FetchStatusLine> states;
    // The same body serves the fetch lists and the status requests; states keeps the latest status
    // line per name across all of them.
    ReplyBody body;
    body.opens = wire::FetchList;
    // At most MaxFetchEntries status lines plus 2 spare a reply.
    body.maxLines = wire::MaxFetchEntries + 2;
    body.maxBytes = body.maxLines * (wire::MaxLineBytes + 2);
    body.take = [&states](const QByteArray& line) {
        if (std::optional<wire::FetchStatusLine> status = wire::parseFetchStatusLine(line))
            states.insert(status->name, std::move(*status));
    };
    const QString cutOff =
        QCoreApplication::translate("CommandClient", "终端的下载状态没有传完");
    const BodyTexts texts{cutOff, cutOff, cutOff};

    // The lists, with "HLO" behind the first: an agent that does not fetch
    // answers only that.
    for (qsizetype from = 0; from < entries.size(); from += wire::MaxFetchEntries) {
        // Lists of at most MaxFetchEntries entries each: were the limit 100, 250 entries would go
        // as lists of 100, 100 and 50.
        QList<QByteArray> lines{wire::Fetch};
        for (qsizetype i = from; i < qMin(entries.size(), from + wire::MaxFetchEntries); ++i)
            lines << wire::formatFetchEntry(entries[i]);
        lines << wire::BodyEnd;
        if (from == 0)
            lines << wire::Hello;
        for (const QByteArray& line : std::as_const(lines))
            if (!connection.writeLine(line))
                return failed({}, connection.errorString());
        const CommandResult result = resultOf(readReply(connection, &body), texts);
        if (!result.succeeded())
            return result;
        if (result.reply.isEmpty())
            return notAnswered();
        // The reply begins with FetchList when the agent took the list, with FetchFailed when it
        // refused it.
        const bool list = result.reply == QLatin1String(wire::FetchList);
        const bool refused = result.reply.startsWith(QLatin1String(wire::FetchFailed));
        // A first answer that is neither is the HLO's: the agent does not fetch, and everything
        // goes directly.
        if (from == 0 && !list && !refused)
            return {CommandStatus::Succeeded, {}, {}}; // the "HLO": an agent that does not fetch
        // The HLO's own answer follows the first list's reply and is read here, so the next list's
        // reply is read cleanly.
        if (from == 0) {
            const CommandResult hello = anyReply(resultOf(readReply(connection)));
            if (!hello.succeeded())
                return hello;
        }
        // A refusal of any list gives up the store for every file: fetched stays empty.
        if (refused)
            return {CommandStatus::Succeeded, {}, {}};
    }

    // Asked about once a second until each file is there or has failed;
    // one whose bytes stop moving for the total reply time-out is given up
    // and sent directly (the agent's own time-outs are shorter).
    QHash<QString, qint64> counted; // bytes of each file shown as done
    // The longer of the two time-outs, started again whenever any file's held bytes move.
    QDeadlineTimer stalled(qMax(m_options.totalReplyMs, m_options.replyTimeoutMs));
    QStringList open;
    for (const wire::FetchEntry& entry : std::as_const(entries))
        open << entry.name;
    // Walks the open names against the latest states: done or present files go into fetched,
    // failed ones leave open and go directly, and queued, fetching or unreported ones stay open.
    const auto settle = [&] {
        qint64 moved = 0;
        QStringList still;
        for (const QString& name : std::as_const(open)) {
            const auto status = states.constFind(name);
            if (status == states.constEnd()) {
                still << name; // not said yet: asked again
                continue;
            }
            const qint64 size = sizes.value(name);
            switch (status->state) {
            case wire::FetchState::Queued:
            case wire::FetchState::Fetching: {
                // held is bounded to 0..size so a wrong report cannot count more than the file;
                // moved sums the changes either way, so a drop also counts as movement.
                const qint64 held = qBound<qint64>(0, status->held, size);
                if (progress && held != counted.value(name))
                    progress->sentBytes(held - counted.value(name));
                moved += qAbs(held - counted.value(name));
                counted.insert(name, held);
                still << name;
                break;
            }
            case wire::FetchState::Done:
            case wire::FetchState::Present:
                // "present": the terminal held that content already.
                if (progress) {
                    // The rest of the file is counted now: 40 of 100 bytes counted adds 60.
                    progress->sentBytes(size - counted.value(name));
                    if (status->state == wire::FetchState::Done)
                        progress->fileDone(FileRoute::Fetched, size);
                    else
                        progress->fileDone(FileRoute::Skipped, 0);
                }
                counted.insert(name, size);
                fetched->insert(name);
                break;
            // Taken out of open and not put in fetched, so the file is sent directly; its counted
            // bytes are taken back.
            case wire::FetchState::Failed:
            case wire::FetchState::Busy:
            case wire::FetchState::Refused:
                // Sent directly, counted again from nothing.
                if (progress && counted.value(name) != 0)
                    progress->sentBytes(-counted.value(name));
                counted.remove(name);
                break;
            }
        }
        open = still;
        if (moved > 0)
            stalled.setRemainingTime(qMax(m_options.totalReplyMs, m_options.replyTimeoutMs));
    };
    settle();
    // Polled about once a second, the cancel flag looked at every 100 ms.
    while (!open.isEmpty()) {
        for (int step = 0; step < 10 && !m_options.cancel.cancelled(); ++step)
            QThread::msleep(100);
        if (m_options.cancel.cancelled())
            return failed({}, LineConnection::cancelledText());
        // Nothing moved within the time-out: the open files are given up.
        if (stalled.hasExpired())
            break;
        // "FCS" lines of whole names within the line length.
        const qsizetype wordBytes = qsizetype(sizeof wire::FetchStatus) - 1;
        QStringList batch;
        // lineBytes starts at the request word's length; each name adds what it adds to a one-name
        // request, so a line is cut before it passes wire::MaxLineBytes.
        qsizetype lineBytes = wordBytes;
        QList<QByteArray> requests;
        for (const QString& name : std::as_const(open)) {
            const qsizetype itemBytes = wire::formatFetchStatusRequest({name}).size() - wordBytes;
            if (!batch.isEmpty() && (batch.size() >= wire::MaxFetchEntries ||
                                     lineBytes + itemBytes > wire::MaxLineBytes)) {
                requests << wire::formatFetchStatusRequest(batch);
                batch.clear();
                lineBytes = wordBytes;
            }
            batch << name;
            lineBytes += itemBytes;
        }
        // open is non-empty here, so this last batch holds at least one name.
        requests << wire::formatFetchStatusRequest(batch);
        for (const QByteArray& request : std::as_const(requests)) {
            if (!connection.writeLine(request))
                return failed({}, connection.errorString());
            const CommandResult result = resultOf(readReply(connection, &body), texts);
            if (!result.succeeded())
                return result;
            if (result.reply.isEmpty())
                return notAnswered();
            // Emptying open ends the polling; the unfinished files are not in fetched and go
            // directly.
            if (result.reply != QLatin1String(wire::FetchList)) {
                // The agent no longer answers about its fetches: what it has
                // not finished goes directly.
                open.clear();
                break;
            }
        }
        // The answers just read update the counts and open.
        settle();
    }
    // Files given up: their bytes shown as done are taken back.
    for (const QString& name : std::as_const(open))
        if (progress && counted.value(name) != 0)
            progress->sentBytes(-counted.value(name));
    // The files and the template follow for as long as they take.
    connection.unlimitTotalTime();
    // Succeeded even when nothing was fetched: what is not in fetched goes directly.
    return {CommandStatus::Succeeded, {}, {}};
}

QString CommandClient::tallyText(const UploadTally& tally, qint64 resumedBytes)
{
    // A part for each non-zero count only, joined by the translated separator; the resumed part
    // names its bytes only when resumedBytes is above 0.
    QStringList parts;
    if (tally.sent > 0)
        parts << QCoreApplication::translate("CommandClient", "发送 %1").arg(tally.sent);
    if (tally.skipped > 0)
        parts << QCoreApplication::translate("CommandClient", "跳过 %1").arg(tally.skipped);
    if (tally.resumed > 0 && resumedBytes > 0)
        parts << QCoreApplication::translate("CommandClient", "续传 %1（自 %2）")
                     .arg(QString::number(tally.resumed), mebibytesText(resumedBytes));
    else if (tally.resumed > 0)
        parts << QCoreApplication::translate("CommandClient", "续传 %1").arg(tally.resumed);
    if (tally.fetched > 0)
        parts << QCoreApplication::translate("CommandClient", "内容库 %1").arg(tally.fetched);
    return parts.join(QCoreApplication::translate("CommandClient", "，"));
}

QString CommandClient::mebibytesText(qint64 bytes)
{
    // Whole MiB from 10 MiB up, one decimal below: 5.5 MiB stays "5.5", 15.7 MiB becomes "16".
    return QCoreApplication::translate("CommandClient", "%1 MiB")
        .arg(QString::number(double(bytes) / (1024 * 1024), 'f', bytes >= 10 * 1024 * 1024 ? 0 : 1));
}

QString CommandClient::byNameOnlyText()
{
    return QCoreApplication::translate("CommandClient", "终端程序较旧：按文件名判断");
}

QString CommandClient::resumedText(qint64 bytes)
{
    return QCoreApplication::translate("CommandClient", "续传 %1 MiB")
        .arg(QString::number(double(bytes) / (1024 * 1024), 'f', bytes >= 10 * 1024 * 1024 ? 0 : 1));
}

QString CommandClient::mismatchText(const QString& name)
{
    return QCoreApplication::translate(
               "CommandClient", "终端收到的“%1”与控制台的文件不符（SHA-256 不同），已丢弃，原文件保留")
        .arg(name);
}

QString CommandClient::busyText(const QString& name)
{
    return QCoreApplication::translate("CommandClient", "终端正在从别处接收同一个文件“%1”")
        .arg(name);
}

QString CommandClient::NoticeTemplateName()
{
    // The notice template's name on the terminal; its file adds ".mb".
    return QStringLiteral("通知");
}

CommandResult CommandClient::SendNotice(const QString& address, const QString& noticeTemplate) const
{
    // The notice text is the repository's "_msg.txt".
    return SendNoticeFile(address, m_options.repositoryPath + QStringLiteral("_msg.txt"),
                          noticeTemplate);
}

CommandResult CommandClient::SendNoticeFile(const QString& address, const QString& localPath,
                                            const QString& noticeTemplate) const
{
    // The notice's text is the operator's message, not what it acted on:
    // the line names the template that shows it.
    return journaled(JournalRecord::Notice, NoticeTemplateName(), address,
                     [&] { return sendNoticeFile(address, localPath, noticeTemplate); });
}

CommandResult CommandClient::sendNoticeFile(const QString& address, const QString& localPath,
                                            const QString& noticeTemplate) const
{
    // The text always goes as "_msg.txt" on the terminal, whatever the local name, then the notice
    // template is played.
    const CommandResult sent = SendFileAs(address, localPath, QStringLiteral("_msg.txt"));
    if (!sent.succeeded())
        return sent;
    const CommandResult played = PlayTermTemplate(address, NoticeTemplateName());
    // Only a wire::PlayFailed refusal may mean there is no notice template; any other outcome, no
    // template given or one not on disk returns the play as it went.
    const bool noTemplate =
        played.status == CommandStatus::Refused && played.reply == QLatin1String(wire::PlayFailed);
    if (!noTemplate || noticeTemplate.isEmpty() || !QFileInfo(noticeTemplate).isFile())
        return played;
    // "PFA" also comes from a notice template the terminal has but cannot
    // play; the console's own goes only where there is none, so an
    // operator's own template is never replaced.
    const QString templateFile = NoticeTemplateName() + QStringLiteral(".mb");
    const CommandResult exists =
        anyReply(SendCommand(address, {QStringLiteral("FEX,") + templateFile}));
    if (!exists.succeeded())
        return exists;
    // Only wire::FileNotFound lets the console's template go; wire::FileFound, or any other
    // answer, returns the first play's result.
    if (exists.reply != QLatin1String(wire::FileNotFound))
        return played;
    // Media the terminal holds stay as they are; the notice text itself was
    // sent a moment ago.
    const CommandResult uploaded =
        UploadTemplate(address, noticeTemplate, nullptr, false, 100, nullptr);
    // Uploaded without overwrite, no progress and share 100, so media the terminal holds are
    // skipped; then played once more.
    if (!uploaded.succeeded())
        return uploaded;
    return PlayTermTemplate(address, NoticeTemplateName());
}

QString CommandClient::NoMacText()
{
    return QCoreApplication::translate("CommandClient", "未设置物理地址");
}

QByteArray CommandClient::wakePacket(const MacAddress& mac)
{
    // Six 0xFF bytes, then the MAC sixteen times: 6 + 16 × 6 = 102 bytes for a six-byte address.
    QByteArray packet(6, char(0xFF));
    for (int i = 0; i < 16; ++i)
        for (quint8 byte : mac.bytes())
            packet.append(char(byte));
    return packet;
}

std::optional<std::array<quint8, 4>> CommandClient::dottedIpv4(QStringView address)
{
    // Four parts of one to three decimal digits. The shortened and octal
    // forms that inet_aton also takes ("127.1", "010.0.0.1") would send the
    // packet somewhere the operator did not mean.
    const QList<QStringView> parts = address.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<quint8, 4> bytes{};
    for (qsizetype i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // Three digits at most, so value stays below 1000 before the 255 check.
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        bytes[size_t(i)] = quint8(value);
    }
    return bytes;
}

QString CommandClient::broadcastAddressFor(const QString& address)
{
    const std::optional<std::array<quint8, 4>> bytes = dottedIpv4(address);
    if (!bytes)
        return {};
    return QStringLiteral("%1.%2.%3.255").arg((*bytes)[0]).arg((*bytes)[1]).arg((*bytes)[2]);
}

CommandResult CommandClient::WakeTerm(const QString& address, const MacAddress& mac) const
{
    // Journaled with the MAC in dashed form, empty when none is set.
    return journaled(JournalRecord::Wake, mac.isNone() ? QString() : mac.withDashes(), address,
                     [&] { return wakeTerm(address, mac); });
}

CommandResult CommandClient::wakeTerm(const QString& address, const MacAddress& mac) const
{
    // The magic packet is a broadcast on the terminal's own network; a
    // broker cannot carry it to a machine that is off.
    if (!brokerTerminalId(address).isEmpty())
        return fileError(
            QCoreApplication::translate(
                "quorvel::CommandClient",
                "终端 %1 经代理服务器连接：网络唤醒只能唤醒与控制台在同一局域网内的终端")
                .arg(address));
    // Refused before any packet when the MAC is unset or the address is not dotted IPv4.
    if (mac.isNone())
        return fileError(NoMacText());
    const QString broadcast = broadcastAddressFor(address);
    if (broadcast.isEmpty())
        return fileError(QCoreApplication::translate(
                             "CommandClient", "“%1”不是四段点分的 IPv4 地址，无法发送开机信号")
                             .arg(address));
    const QHostAddress target(broadcast);
    QUdpSocket socket;
    const QByteArray packet = wakePacket(mac);
    // Success means the whole packet went out as one datagram; nothing answers it, so whether the
    // terminal woke is not known here.
    if (socket.writeDatagram(packet, target, m_options.wakePort) != packet.size())
        return failed({}, socket.errorString());
    return {CommandStatus::Succeeded, {}, {}};
}

CommandResult CommandClient::GetPlayLog(const QString& address, const PlayRecord::Range& range,
                                        QList<PlayRecord>& records, PlayLogNotes* notes,
                                        const CancelFlag& cancel) const
{
    PlayLogNotes localNotes;
    PlayLogNotes& said = notes ? *notes : localNotes;
    // The notes are cleared first so none from an earlier call remain, also when the caller passed
    // none.
    said = {};
    // Uses the caller's cancel flag rather than the options', so that flag alone ends this
    // exchange.
    LineConnection connection(m_options.replyTimeoutMs, cancel);
    if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs)) {
        if (cancel.cancelled())
            return failed({}, LineConnection::cancelledText());
        return notConnected(connection);
    }
    if (!connection.writeLine(PlayRecord::requestLine(range)))
        return failed({}, connection.errorString());
    QList<PlayRecord> received;
    // One decoder for the whole reply: a day of a busy terminal is over a
    // hundred thousand lines.
    QStringDecoder decoder("GB18030");
    // Weeks of records over a slow link take longer than one reply time-out;
    // a terminal that stops sending is still given up, and so is one that
    // sends for longer than the whole reply may take. A record line written
    // by hand on the terminal may be longer than any the players write; it
    // is passed over, the rest of the reply read.
    ReplyBody body;
    body.opens = wire::PlayLogStart;
    body.maxLines = m_options.maxPlayLogRecords;
    body.maxBytes = m_options.maxPlayLogBytes;
    body.totalMs = m_options.totalReplyMs;
    body.skipLongLines = true;
    body.take = [&](const QByteArray& line) {
        // Each line is decoded on its own: resetting the decoder keeps a broken sequence at one
        // line's end from spilling into the next.
        decoder.resetState();
        if (std::optional<PlayRecord> record = PlayRecord::fromText(QString(decoder.decode(line))))
            received.append(std::move(*record));
    };
    const Reply reply = readReply(connection, &body);
    switch (reply.end) {
    case ReplyEnd::Silent:
        // The terminal is there but says nothing: an agent that does not
        // know the request stays silent (or closes at its idle time).
        return {CommandStatus::NotAnswered, {}, noPlayLogText()};
    case ReplyEnd::Broken:
        // A break after a first line, or by cancelling, is a failure; a break before any line is
        // taken as an agent that keeps no record.
        if (cancel.cancelled() || !reply.first.isEmpty())
            return failed(fromGb18030(reply.first), reply.error);
        return {CommandStatus::NotAnswered, {}, noPlayLogText()};
    // Over time and too much are noted for the caller; resultOf then makes them Failed with their
    // messages.
    case ReplyEnd::OverTime:
        said.overTime = true;
        break;
    case ReplyEnd::TooMuch:
        said.tooMuch = true;
        break;
    case ReplyEnd::Complete:
    case ReplyEnd::CutOff:
        break;
    }
    CommandResult result = resultOf(
        reply, {QCoreApplication::translate("CommandClient", "终端的播放记录没有传完"),
                QCoreApplication::translate("CommandClient", "终端的播放记录在 %1 秒内没有传完")
                    .arg(m_options.totalReplyMs / 1000.0),
                QCoreApplication::translate("CommandClient",
                                            "终端发来的播放记录太多（超过 %1 条或 %2 MB），"
                                            "已停止读取；请缩短日期范围")
                    .arg(QString::number(m_options.maxPlayLogRecords),
                         QString::number(m_options.maxPlayLogBytes / (1024 * 1024)))});
    if (!result.succeeded())
        return result;
    // A whole reply with an empty first line: no answer to the request.
    if (reply.first.isEmpty())
        return {CommandStatus::NotAnswered, {}, noPlayLogText()};
    // Any other first line is a refusal, with the line kept in reply.
    if (reply.first != wire::PlayLogStart) {
        result.status = CommandStatus::Refused;
        return result;
    }
    // Notes the long lines readReply passed over.
    said.longLines = reply.longLinesSkipped;
    records += received;
    return result;
}

CommandResult CommandClient::ScreenPower(const QString& address, wire::ScreenRequest request,
                                         std::optional<wire::ScreenState>* state) const
{
    // Asking how the screen is changes nothing and is not written.
    if (request == wire::ScreenRequest::Status)
        return screenPower(address, request, state);
    return journaled(JournalRecord::Screen,
                     request == wire::ScreenRequest::On ? QStringLiteral("on")
                                                        : QStringLiteral("off"),
                     address, [&] { return screenPower(address, request, state); });
}

CommandResult CommandClient::screenPower(const QString& address, wire::ScreenRequest request,
                                         std::optional<wire::ScreenState>* state) const
{
    // The screen word and "HLO" in one exchange: a reply that does not parse as a screen state is
    // the HLO's, so the agent passed the request over.
    CommandResult result =
        exchange(address, {wire::screenRequestWord(request), QByteArray(wire::Hello)}, nullptr);
    // state is cleared first, so it holds a value only on success.
    if (state)
        *state = std::nullopt;
    if (result.status != CommandStatus::Succeeded)
        return result;
    const std::optional<wire::ScreenState> read =
        wire::parseScreenStateReply(toGb18030(result.reply));
    if (!read) {
        result.status = CommandStatus::Refused;
        result.error = noScreenPowerText();
        return result;
    }
    if (state)
        *state = read;
    return result;
}

CommandResult CommandClient::GetHealth(const QString& address,
                                       std::optional<wire::TerminalHealth>* health) const
{
    if (health)
        *health = std::nullopt;
    // The health request then "HLO"; the decoded reply is encoded again as UTF-8 for the parser.
    CommandResult result =
        exchange(address, {QByteArray(wire::Health), QByteArray(wire::Hello)}, nullptr);
    if (result.status != CommandStatus::Succeeded)
        return result;
    const std::optional<wire::TerminalHealth> read =
        wire::TerminalHealth::fromReply(result.reply.toUtf8());
    if (!read) {
        // The "HLO" answered first: the agent passed over the request.
        result.status = CommandStatus::Refused;
        result.error = noHealthText();
        return result;
    }
    if (health)
        *health = read;
    return result;
}

CommandResult CommandClient::UpgradeTerm(const QString& address, const QString& version) const
{
    // Not journaled. The version goes after the word and a comma, GB18030-encoded, with "HLO"
    // behind.
    CommandResult result = exchange(
        address, {QByteArray(wire::Upgrade) + ',' + toGb18030(version), QByteArray(wire::Hello)},
        nullptr);
    if (result.status != CommandStatus::Succeeded)
        return result;
    if (result.reply == QLatin1String(wire::UpgradeOk))
        return result;
    result.status = CommandStatus::Refused;
    // wire::UpgradeFailed with a comma carries the agent's reason after it, which becomes the
    // error.
    const QString refused = QLatin1String(wire::UpgradeFailed) + u',';
    // Anything else is the "HLO" answering first: the agent passed over the
    // request.
    result.error = result.reply.startsWith(refused) ? result.reply.mid(refused.size())
                                                     : noUpgradeText();
    return result;
}

QString CommandClient::noUpgradeText()
{
    return QCoreApplication::translate("CommandClient", "终端程序较旧，无法远程升级");
}

QString CommandClient::noHealthText()
{
    return QCoreApplication::translate("CommandClient",
                                       "终端不报告运行状况（它的终端程序不认识运行状况请求）");
}

CommandResult CommandClient::GetFaults(const QString& address, const PlayRecord::Range& range,
                                       QList<FaultRecord>& records, const CancelFlag& cancel) const
{
    LineConnection connection(m_options.replyTimeoutMs, cancel);
    if (!connection.connectTo(address, m_options, wire::ConnectTimeoutMs)) {
        if (cancel.cancelled())
            return failed({}, LineConnection::cancelledText());
        return notConnected(connection);
    }
    // The fault request then "HLO" on one connection.
    if (!connection.writeLine(FaultRecord::requestLine(range)) ||
        !connection.writeLine(wire::Hello))
        return failed({}, connection.errorString());
    QList<FaultRecord> received;
    ReplyBody body;
    // Long lines are passed over, and the whole body is bounded by the total reply time as well as
    // by its counts.
    body.opens = wire::FaultsStart;
    body.maxLines = m_options.maxFaultRecords;
    body.maxBytes = m_options.maxFaultBytes;
    body.totalMs = m_options.totalReplyMs;
    body.skipLongLines = true;
    body.take = [&received](const QByteArray& line) {
        if (std::optional<FaultRecord> record = FaultRecord::fromLine(line))
            received.append(std::move(*record));
    };
    const QString cutOff = QCoreApplication::translate("CommandClient", "终端的故障记录没有传完");
    CommandResult result =
        resultOf(readReply(connection, &body),
                 {cutOff, cutOff,
                  QCoreApplication::translate(
                      "CommandClient", "终端发来的故障记录太多（超过 %1 条或 %2 MB），已停止读取")
                      .arg(QString::number(m_options.maxFaultRecords),
                           QString::number(m_options.maxFaultBytes / (1024 * 1024)))});
    if (!result.succeeded())
        return result;
    if (result.reply.isEmpty())
        return notAnswered();
    // wire::FaultsFailed is a refusal from an agent that knows the request; the reply keeps the
    // word.
    if (result.reply == QLatin1String(wire::FaultsFailed)) {
        result.status = CommandStatus::Refused;
        return result;
    }
    if (result.reply != QLatin1String(wire::FaultsStart)) {
        // The "HLO" answered first: the agent passed over the request.
        result.status = CommandStatus::Refused;
        result.error = noFaultJournalText();
        return result;
    }
    records += received;
    return result;
}

QString CommandClient::noFaultJournalText()
{
    return QCoreApplication::translate("CommandClient",
                                       "终端不保存故障记录（它的终端程序不认识故障记录请求）");
}

QString CommandClient::noScreenPowerText()
{
    return QCoreApplication::translate("CommandClient",
                                       "终端不支持屏幕开关（它的终端程序没有屏幕开关功能）");
}

QString CommandClient::noPlayLogText()
{
    return QCoreApplication::translate("CommandClient",
                                       "终端不保存播放记录（它的终端程序没有播放记录功能）");
}

} // namespace quorvel

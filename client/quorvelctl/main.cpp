// quorvelctl: one command to one terminal from a shell, for scripts and cron
// jobs, over the same command client the console uses.

#include "client/commandclient.h"
#include "client/commandjournal.h"
#include "client/commandround.h"
#include "client/noticetemplate.h"
#include "client/syncplay.h"
#include "client/playlogcsv.h"
#include "client/termlistfile.h"
#include "client/termscreenshot.h"
#include "client/terminalstream.h"
#include "client/upgraderound.h"
#include "client/uploadprogress.h"
#include "core/debianversion.h"
#include "core/dostime.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "core/uilanguage.h"
#include "core/version.h"
#include "core/wire.h"
#include "core/wirecapture.h"
#include "model/templatenames.h"
#include "platform/system/openfiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The exit statuses. A single command can give any of the four. A round of several terminals gives
// 0 when every row succeeded and 2 otherwise. Bad arguments give 1 on either path, and 3 comes
// only from shot.
constexpr int ExitSucceeded = 0;
constexpr int ExitRefused = 1;
constexpr int ExitNotAnswered = 2;
constexpr int ExitScreenOff = 3;

// The context of quorvelctl's texts in the catalogs.
class Ctl
{
    // Gives Ctl a static tr() whose context is "quorvelctl". This is the same context as
    // QT_TRANSLATE_NOOP in Description and the QCoreApplication::translate call for --lang, so all
    // of quorvelctl's texts share one catalog context.
    Q_DECLARE_TR_FUNCTIONS(quorvelctl)
};

// QT_TRANSLATE_NOOP only marks the text for the catalogs. It is translated later by
// Ctl::tr(Description), once main has installed the chosen language, because no catalog is loaded
// while statics are initialised.
const char* const Description = QT_TRANSLATE_NOOP(
    "quorvelctl",
    "Sends one command to a Quorvel terminal and prints its answer.\n"
    "\n"
    "Commands:\n"
    "  hello              ask for the status: STB (stopped) or WKG (playing)\n"
    "  begin              run the stored schedule\n"
    "  stop               stop the schedule and the players\n"
    "  shutdown           shut the terminal down\n"
    "  reboot             restart the terminal\n"
    "  time               set the terminal's clock to this computer's local time\n"
    "  play NAME          play the stored template NAME (without \".mb\"); a template\n"
    "                     of a sync group (in the console's models/) starts on every\n"
    "                     terminal at one instant, now and [Wall] SyncLeadMs\n"
    "  dir                list the terminal's files: name, size, time of change\n"
    "  space              disk size and free bytes: SOK,total,free\n"
    "  del NAME           delete a file (a pattern with * and ? deletes several)\n"
    "  send FILE          upload FILE under its own name\n"
    "  upload TEMPLATE    upload a template (.mb) with the media files it plays;\n"
    "                     files the terminal already holds are skipped unless\n"
    "                     --overwrite is given\n"
    "  schedule FILE      assign the schedule FILE; the terminal starts it anew\n"
    "  notice FILE        send the text of FILE as the notice and play \"通知\";\n"
    "                     a terminal without a \"通知\" template gets the console\n"
    "                     folder's (written there first when it is missing)\n"
    "  log                print the play record (what the terminal showed) as CSV:\n"
    "                     the records that began today, or since --since\n"
    "  health             print the terminal's health, one \"name: value\" a line:\n"
    "                     version, uptime (s), time, free and total (bytes of the\n"
    "                     repository's disk), memfree (bytes), load, temp (°C),\n"
    "                     players, restarts (in the last hour), lastfault\n"
    "  faults             print the terminal's fault journal as CSV: the events\n"
    "                     of the last 24 hours, or since --since\n"
    "  wake MAC           send a wake-on-LAN packet for MAC (twelve hexadecimal\n"
    "                     digits, with or without \"-\" or \":\") to ADDRESS's /24\n"
    "                     broadcast address; ADDRESS must be four dotted decimal\n"
    "                     parts here\n"
    "  screen on|off|status\n"
    "                     switch the screen on or off by hand (it stays so until\n"
    "                     the schedule's next screen time), or ask how it is:\n"
    "                     on or off, by the schedule or by hand\n"
    "  shot FILE          write a JPEG picture of the terminal's screen to FILE\n"
    "                     (\"-\" for standard output); --width N asks for a copy\n"
    "                     N pixels wide. The picture of a screen that is switched\n"
    "                     off is dark: it is written all the same, and standard\n"
    "                     error says why, with exit status 3\n"
    "\n"
    "ADDRESS is a host name or an IPv4 address, an IPv6 address (in brackets\n"
    "when a port follows), each with \":PORT\" for another port than --port\n"
    "(192.168.1.20:5005, [fd00::7]:5005), or mqtt:<id> for a terminal behind\n"
    "the broker.\n"
    "\n"
    "quorvelctl upgrade VERSION ADDRESS... (or --from FILE) brings the terminals\n"
    "to VERSION of the quorvel-terminal package, in stages: --stage gives the\n"
    "stages as rising shares in percent (default 5,100: 5 % of the terminals,\n"
    "at least one, then the rest). A terminal is asked only while its screen is\n"
    "off by its schedule, unless --now is given; the next stage begins once\n"
    "each terminal of the stage answers with VERSION and has had no restart\n"
    "and no new fault for --settle seconds (default 600). Each stage is printed\n"
    "as it begins and ends; any trouble stops the round, prints the terminal\n"
    "and the reason, and gives exit status 1. The round is kept in the\n"
    "console's UpgradeRounds folder, where the console shows it; a terminal\n"
    "in another open round is refused.\n"
    "\n"
    "quorvelctl journal (without ADDRESS) prints the command journal as CSV: the\n"
    "commands this computer's console and quorvelctl sent, one line per terminal,\n"
    "since today 00:00:00, or since --since. Every command that acts on a\n"
    "terminal (not hello, dir, space, log, health, faults, shot, screen status)\n"
    "is written there, in the Journal folder beside the console's quorvel.ini\n"
    "(--console DIR names another console folder).\n"
    "\n"
    "Several terminals: ADDRESS may be a comma-separated list, or --from FILE\n"
    "names a file of addresses, one a line (then ADDRESS is left out). The\n"
    "command goes to all of them as one round, at most --parallel at once\n"
    "(default 16; for upload 4), and one line is printed per terminal, in the\n"
    "order given: ADDRESS, a tab, the result: \"ok\", \"refused\", \"did not\n"
    "answer\" or \"failed: \" and the reason, followed by the terminal's reply code\n"
    "in brackets (\"ok [POK]\"); for upload, the result and the upload's own\n"
    "words (\"ok: Succeeded\"). Commands that print listings (dir, log, health,\n"
    "faults, shot) take one address only.\n"
    "\n"
    "Names and text are taken in the locale's encoding (UTF-8) and sent in\n"
    "GB18030; a name or text holding a line break is refused.\n"
    "\n"
    "What happened is printed in words, followed by the terminal's reply code in\n"
    "brackets for scripts, for example \"playing Lobby [POK]\". The codes:\n"
    "  STB  hello: not playing           WKG  hello: playing\n"
    "  COK  begin, stop, shutdown, reboot: done\n"
    "  BFA  begin: no schedule stored on the terminal\n"
    "  POK  play, notice: playing        PFA  play, notice: no such template\n"
    "  TOK  time: clock set              DOK  del: done (also when nothing matched)\n"
    "  FOK  send: file stored            FFA  send: not enough free space\n"
    "  SOK  schedule: assigned and started; space: SOK,total,free in bytes\n"
    "  SFA  schedule: refused (it names a template the terminal lacks);\n"
    "       space: the disk cannot be queried\n"
    "  ONP  screen: on, as the schedule has it   ONH  screen: on, by hand\n"
    "  OFP  screen: off, by the schedule         OFH  screen: off, by hand\n"
    "dir, upload, log, health, faults and shot print their own results (a\n"
    "listing, \"Succeeded\" or the reason, CSV, name: value lines, a picture). A terminal\n"
    "whose agent does not know health or faults is said so, with exit status 1.\n"
    "\n"
    "Exit status: 0 success; 1 refused by the terminal, or a local failure (bad\n"
    "arguments, a file that cannot be read or written); 2 the terminal did not\n"
    "answer (for shot: also when it cannot show its screen); 3 (shot) the\n"
    "screen is switched off, by the schedule or by hand. For several\n"
    "terminals: 0 when every one succeeded, 2 when any did not, 1 for bad\n"
    "arguments.");

// An UploadProgress that draws a 30-column bar on standard error when enabled, and counts finished
// files by route for notes(). The round path builds it disabled, only for the tally and for
// forwarding file counts to the round's task.
class TextProgress : public UploadProgress
{
public:
    // `forward` (may be null) hears of each file done as well.
    explicit TextProgress(bool enabled, CommandRound::Task* forward = nullptr)
        : m_enabled(enabled), m_forward(forward)
    {
    }
    // Ending the bar here means an early return still leaves the shell's prompt on a fresh line.
    ~TextProgress() override { finish(); }

    void setProgress(int position) override
    {
        if (!m_enabled)
            return;
        const int width = 30;
        // The position is clamped to 0..100 before scaling with integer division. For example, 47
        // fills 47 * 30 / 100 = 14 columns with '#' and leaves 16 with '-'.
        const int filled = qBound(0, position, 100) * width / 100;
        // The leading "\r" returns to the start of the line, so each call redraws the bar over the
        // previous one instead of printing a new line.
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '-').constData(), position);
        std::fflush(stderr);
        // Tells finish() that a bar line is open and still needs its line break.
        m_shown = true;
    }
    void finish()
    {
        // Called explicitly after an upload and again by the destructor. Because m_shown is
        // cleared, the second call prints nothing.
        if (m_shown)
            std::fputc('\n', stderr);
        m_shown = false;
    }
    void byNameOnly() override { m_byNameOnly = true; }
    // Offsets are summed over all resumed files, so the note gives the total that was not sent
    // again.
    void resumedAt(qint64 offset) override { m_resumed += offset; }
    void fileDone(FileRoute route, qint64 bytes) override
    {
        // Counted here for notes() and, in a round, also handed on to the task.
        m_tally.add(route, bytes);
        if (m_forward)
            m_forward->countFile(route, bytes); // for the round's totals
    }
    // "sent 2, skipped 5, resumed 1, from the store 3", "older terminal
    // program: judged by file name", "resumed at N MiB".
    QStringList notes() const
    {
        // Only non-zero counts and flags are listed. An upload with nothing to note gives an empty
        // list, which the callers test so they can leave out the parentheses.
        QStringList notes;
        if (m_tally.sent > 0)
            notes << Ctl::tr("sent %1").arg(m_tally.sent);
        if (m_tally.skipped > 0)
            notes << Ctl::tr("skipped %1").arg(m_tally.skipped);
        if (m_tally.resumed > 0)
            notes << Ctl::tr("resumed %1").arg(m_tally.resumed);
        if (m_tally.fetched > 0)
            notes << Ctl::tr("from the store %1").arg(m_tally.fetched);
        if (m_byNameOnly)
            notes << Ctl::tr("older terminal program: judged by file name");
        if (m_resumed > 0)
            notes << Ctl::tr("resumed at %1 MiB").arg(mebibytes(m_resumed));
        return notes;
    }
    const UploadTally& tally() const { return m_tally; }
    static QString mebibytes(qint64 bytes)
    {
        // Below 10 MiB one decimal is shown, from 10 MiB on none. For example, 1572864 bytes gives
        // "1.5", and 15728640 bytes gives "15".
        return QString::number(double(bytes) / (1024 * 1024), 'f', bytes >= 10 * 1024 * 1024 ? 0 : 1);
    }

private:
    bool m_enabled;
    // Not owned. In a round it points at the task of the job call that built this object, which
    // lasts for the whole upload.
    CommandRound::Task* m_forward = nullptr;
    bool m_shown = false;
    bool m_byNameOnly = false;
    qint64 m_resumed = 0;
    UploadTally m_tally;
};

QTextStream& out()
{
    // One buffered stream on standard output for the whole process, so output from every function
    // stays in order. The printing functions end with flush() or Qt::endl so their output has left
    // before the process exits or writes to standard error.
    static QTextStream stream(stdout);
    return stream;
}

// Text that came from a terminal, as it may reach the operator's terminal:
// control characters (escape sequences that move the cursor, retitle the
// window or hide what was printed, line breaks that forge lines of their
// own) and the overrides of the writing direction are shown as \xNN or
// \uNNNN.
QString shownText(const QString& text)
{
    // Built character by character. The reservation fits the usual case, where nothing needs
    // escaping.
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hidden = c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
                            (u >= 0x2066 && u <= 0x2069);
        if (!hidden)
            shown += c;
        else if (u < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QChar(u'0'));
        else
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
    }
    return shown;
}

// Messages may quote what a terminal sent (its reply, its journal): shown
// as in shownText, each line on its own.
void complain(const QString& text)
{
    // Splitting on LF first keeps the message's own line breaks. Any other control character
    // inside a line, a CR included, is still escaped by shownText.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = shownText(line);
    // Messages go to standard error so that standard output carries only replies and listings.
    // Qt::endl flushes this short-lived stream at once.
    QTextStream err(stderr);
    err << "quorvelctl: " << lines.join(u'\n') << Qt::endl;
}

// What a reply to `command` (with its `argument`) means, in words; the reply
// itself follows in brackets, so scripts can still match on it.
QString replyInWords(const QString& command, const QString& argument, const QString& reply)
{
    // Only the first three characters choose the words. A space reply "SOK,1000,400" is matched as
    // SOK, and the full reply is still shown in brackets.
    const QString code = reply.left(3);
    QString words;
    if (code == QLatin1String(wire::Standby))
        words = Ctl::tr("not playing");
    else if (code == QLatin1String(wire::Working))
        words = Ctl::tr("playing");
    else if (code == QLatin1String(wire::CommandOk)) {
        // begin, stop, shutdown and reboot share COK, so the command picks the words. Any command
        // not named here, stop included, reads "stopped".
        if (command == u"begin")
            words = Ctl::tr("schedule running");
        else if (command == u"shutdown")
            words = Ctl::tr("shutting down");
        else if (command == u"reboot")
            words = Ctl::tr("restarting");
        else
            words = Ctl::tr("stopped");
    } else if (code == QLatin1String(wire::BeginFailed))
        words = Ctl::tr("no schedule on the terminal");
    else if (code == QLatin1String(wire::PlayOk))
        words =
            command == u"notice" ? Ctl::tr("notice playing") : Ctl::tr("playing %1").arg(argument);
    else if (code == QLatin1String(wire::PlayFailed))
        words = command == u"notice" ? Ctl::tr("no notice template on the terminal")
                                     : Ctl::tr("no template %1 on the terminal").arg(argument);
    else if (code == QLatin1String(wire::TimeOk))
        words = Ctl::tr("clock set");
    else if (code == QLatin1String(wire::DataOk))
        words = Ctl::tr("deleted what matched %1").arg(argument);
    else if (code == QLatin1String(wire::FileOk))
        words = Ctl::tr("sent %1").arg(argument);
    else if (code == QLatin1String(wire::FileFailed))
        words = Ctl::tr("not enough free space on the terminal");
    else if (code == QLatin1String(wire::ScheduleOk)) {
        // For space the reply carries the sizes: "SOK,1000,400" splits into three parts and reads
        // "1000 bytes, 400 free [SOK,1000,400]". Any other command, or another number of parts, is
        // read as a schedule that was assigned.
        const QStringList figures = reply.split(u',');
        words = command == u"space" && figures.size() == 3
                    ? Ctl::tr("%1 bytes, %2 free").arg(figures[1], figures[2])
                    : Ctl::tr("schedule assigned and started");
    } else if (code == QLatin1String(wire::ScheduleFailed))
        words = command == u"space" ? Ctl::tr("the disk cannot be queried")
                                    : Ctl::tr("schedule refused: it names a template "
                                              "the terminal does not have");
    else if (code == QLatin1String(wire::PlayLogFailed))
        words = Ctl::tr("the terminal did not understand the times");
    else
        words = Ctl::tr("unexpected reply");
    // The whole line is escaped, because the reply in brackets is text the terminal sent.
    return shownText(QStringLiteral("%1 [%2]").arg(words, reply));
}

// The terminal's answer goes to standard output only when the exchange came
// to an end: a reply that broke off is reported on standard error alone.
// The agreed start of a play of the console's template `name` when it
// belongs to a sync group: now and the console's lead time; 0 otherwise.
qint64 syncStartFor(const ConsoleSettings& console, const QString& name)
{
    // A template outside any sync group gives 0, which the callers take as "play at once through
    // the plain play request".
    if (syncplay::groupOf(templatePath(console, name)).isEmpty())
        return 0;
    // Every terminal is handed this one instant. A lead of 2000 ms, for example, asks all of them
    // to start two seconds after this moment.
    return QDateTime::currentMSecsSinceEpoch() + syncplay::leadMsOf(console.settingsPath);
}

QString olderAgentPlayedText()
{
    // Used when a sync start was asked for but the agent reported (`older`) that it played at once
    // instead. The play still counts as a success.
    return Ctl::tr("the terminal's agent cannot play in step: played at once (PLY)");
}

// Prints the reply in words on standard output only when asked, when the terminal answered, and
// when the reply is non-empty. It then maps the status to an exit status, explaining failures on
// standard error.
int report(const QString& address, const CommandResult& result, bool printReply = true,
           const QString& command = {}, const QString& argument = {})
{
    if (printReply && result.answered() && !result.reply.isEmpty())
        out() << replyInWords(command, argument, result.reply) << Qt::endl;
    switch (result.status) {
    case CommandStatus::Succeeded:
        return ExitSucceeded;
    case CommandStatus::Refused:
        return ExitRefused;
    case CommandStatus::NotAnswered:
        // An error text here says why no connection stood. Without one, only the silence itself is
        // reported.
        if (result.error.isEmpty())
            complain(Ctl::tr("%1 did not answer").arg(address));
        else // why no connection stood: a broker that refused us, say
            complain(Ctl::tr("%1 did not answer: %2").arg(address, result.error));
        return ExitNotAnswered;
    case CommandStatus::Failed:
        // Failed and NotAnswered both give 2. FileError is a local problem (a file that cannot be
        // read, say), so its message stands alone without the address and gives 1.
        complain(QStringLiteral("%1: %2").arg(address, result.error));
        return ExitNotAnswered;
    case CommandStatus::FileError:
        complain(result.error);
        return ExitRefused;
    }
    // Reached only by a status outside the five handled above.
    return ExitRefused;
}

QString listingText(const QString& line)
{
    // The listing line is turned back into GB18030 bytes for the wire parser. A line the parser
    // rejects is printed escaped, just as it came.
    const auto entry = wire::parseListingLine(toGb18030(line));
    if (!entry)
        return shownText(line);
    // A DOS date and time that does not make a valid QDateTime is printed as its raw number, so
    // the line keeps its three tab-separated fields: name, size, time.
    const QDateTime changed = fromDosDateTime(entry->dosTime);
    return QStringLiteral("%1\t%2\t%3")
        .arg(shownText(entry->name), QString::number(entry->size),
             changed.isValid() ? changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QString::number(entry->dosTime));
}

std::optional<QDateTime> sinceTime(const QString& since, const QDateTime& fallback)
{
    // An empty --since takes the caller's default. A non-empty one is trimmed and must parse, or
    // the caller gets nullopt after the complaint and exits with 1.
    if (since.isEmpty())
        return fallback;
    const std::optional<QDateTime> time = PlayRecord::parseTime(since.trimmed());
    if (!time)
        complain(Ctl::tr("not a time \"YYYY-MM-DD hh:mm:ss\": %1").arg(since));
    return time;
}

int printPlayLog(const CommandClient& client, const QString& address, const QString& since)
{
    // By default the record starts at local midnight of today.
    const std::optional<QDateTime> from =
        sinceTime(since, QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (!from)
        return ExitRefused;
    // Only a start time is given; the end is left as a default QDateTime.
    const PlayRecord::Range range{*from, {}};
    QList<PlayRecord> records;
    CommandClient::PlayLogNotes notes;
    const CommandResult result = client.GetPlayLog(address, range, records, &notes);
    // This check comes first: a request that was taken but never answered marks an agent without
    // LOG. Only after it are the size and time limits tested, and then report() for any other
    // failure.
    if (result.status == CommandStatus::NotAnswered && !result.error.isEmpty()) {
        complain(Ctl::tr("%1 keeps no play record: it took the request and gave no "
                         "reply (an agent that does not know \"LOG\")")
                     .arg(address));
        return ExitNotAnswered;
    }
    const ClientOptions& options = client.options();
    if (notes.tooMuch) {
        // The byte limit is shown in whole MiB, so 8388608 bytes reads as "8 MiB".
        complain(Ctl::tr("%1 answered too much: more than %2 records or %3 MiB in one "
                         "reply (ask for fewer days with --since, or raise --max-records)")
                     .arg(address, QString::number(options.maxPlayLogRecords),
                          QString::number(options.maxPlayLogBytes / (1024 * 1024))));
        return ExitNotAnswered;
    }
    if (notes.overTime) {
        complain(Ctl::tr("%1 did not send its play record within %2 s in all "
                         "(see --total-timeout)")
                     .arg(address, QString::number(options.totalReplyMs / 1000.0)));
        return ExitNotAnswered;
    }
    if (result.status != CommandStatus::Succeeded)
        return report(address, result);
    // Lines that were too long are only warned about; the records that did parse are still
    // printed, and the exit status is still 0.
    if (notes.longLines > 0)
        complain(Ctl::tr("%1: passed over %2 record line(s) longer than %3 bytes")
                     .arg(address, QString::number(notes.longLines),
                          QString::number(wire::MaxLineBytes)));
    out() << playLogCsvHeader() << '\n';
    // Each record is copied so the fields that came from the terminal can be escaped before
    // playLogCsvLine quotes them. Escaped line breaks keep every record on one CSV line. The
    // terminal column is the address as it was typed.
    for (PlayRecord record : std::as_const(records)) {
        record.templateName = shownText(record.templateName);
        record.source = shownText(record.source);
        record.how = shownText(record.how);
        record.reason = shownText(record.reason);
        out() << playLogCsvLine(address, record) << '\n';
    }
    out().flush();
    return ExitSucceeded;
}

// The journal's lines since `since` as CSV, oldest first; a line that is
// cut or not of the journal's shape is passed over.
int printJournal(const CommandJournal& journal, const QString& since)
{
    // The journal's default start is also local midnight of today.
    const std::optional<QDateTime> from =
        sinceTime(since, QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (!from)
        return ExitRefused;
    out() << journalCsvHeader() << '\n';
    // The callback gets each day's lines from the start onwards. A line that
    // JournalRecord::fromLine rejects is dropped without a word.
    journal.folder().forEachDaySince(*from, {}, [](const QList<QByteArray>& lines) {
        for (const QByteArray& line : lines)
            if (const std::optional<JournalRecord> record = JournalRecord::fromLine(line))
                out() << shownText(journalCsvLine(*record)) << '\n';
        return true;
    });
    out().flush();
    return ExitSucceeded;
}

int printHealth(const CommandClient& client, const QString& address)
{
    const CommandResult result = client.GetHealth(address);
    // A refusal that carries an error text marks an agent that does not know HLT. Any other
    // failure goes to report() without printing the reply.
    if (result.status == CommandStatus::Refused && !result.error.isEmpty()) {
        complain(Ctl::tr("%1 does not report its health: its agent does not know the request "
                         "\"HLT\"")
                     .arg(address));
        return ExitRefused;
    }
    if (result.status != CommandStatus::Succeeded)
        return report(address, result, false);
    // The reply is turned back into UTF-8 bytes for TerminalHealth::items. Each name and value is
    // escaped before it is printed as "name: value".
    for (const auto& [name, value] : wire::TerminalHealth::items(result.reply.toUtf8()))
        out() << shownText(name) << ": " << shownText(value) << '\n';
    out().flush();
    return ExitSucceeded;
}

int printFaults(const CommandClient& client, const QString& address, const QString& since)
{
    // For faults the default start is 24 hours before now, not midnight.
    const std::optional<QDateTime> from =
        sinceTime(since, QDateTime::currentDateTime().addDays(-1));
    if (!from)
        return ExitRefused;
    QList<FaultRecord> records;
    const CommandResult result = client.GetFaults(address, {*from, {}}, records);
    // Two kinds of refusal are told apart. With an error text, the agent does not know FLT.
    // Without one, the terminal rejected the time, and its reply is quoted (escaped by complain).
    if (result.status == CommandStatus::Refused && !result.error.isEmpty()) {
        complain(Ctl::tr("%1 keeps no fault journal: its agent does not know the request \"FLT\"")
                     .arg(address));
        return ExitRefused;
    }
    if (result.status == CommandStatus::Refused) {
        complain(Ctl::tr("%1 did not understand the time [%2]").arg(address, result.reply));
        return ExitRefused;
    }
    if (result.status != CommandStatus::Succeeded)
        return report(address, result, false);
    out() << faultCsvHeader() << '\n';
    // As in printPlayLog, the fields from the terminal are escaped on a copy before they are
    // quoted as CSV.
    for (FaultRecord record : std::as_const(records)) {
        record.kind = shownText(record.kind);
        record.subject = shownText(record.subject);
        record.detail = shownText(record.detail);
        out() << faultCsvLine(address, record) << '\n';
    }
    out().flush();
    return ExitSucceeded;
}

// The notice is kept on the terminal as GB18030 text, whatever the shell uses:
// the text of `path` converted into `converted`.
bool convertNotice(const QString& path, QTemporaryFile& converted)
{
    // The whole file is read at once.
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        complain(Ctl::tr("cannot read %1: %2").arg(path, source.errorString()));
        return false;
    }
    // Strict UTF-8: any bad sequence refuses the notice rather than sending mangled text.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(source.readAll());
    if (decode.hasError()) {
        complain(Ctl::tr("%1 is not UTF-8 text").arg(path));
        return false;
    }
    // QTemporaryFile::open creates a file with a unique name. After close() the file stays on disk
    // until the QTemporaryFile object is destroyed, so the caller must keep that object alive
    // until the notice has been sent.
    if (!converted.open() || converted.write(toGb18030(text)) < 0 || !converted.flush()) {
        complain(Ctl::tr("cannot write a temporary file: %1").arg(converted.errorString()));
        return false;
    }
    converted.close();
    return true;
}

// The result of one terminal of a round, on one line: what happened, and
// the terminal's reply code, or the words the job gave (`words`, an
// upload's) or the reason of a refusal that has one in place of the code.
QString roundResultText(const CommandResult& result, const QString& words = {})
{
    QString text;
    // Failed and FileError carry their reason in the main text; they have no words of their own.
    switch (result.status) {
    case CommandStatus::Succeeded:
        text = Ctl::tr("ok");
        break;
    case CommandStatus::Refused:
        text = Ctl::tr("refused");
        break;
    case CommandStatus::NotAnswered:
        text = Ctl::tr("did not answer");
        break;
    case CommandStatus::Failed:
    case CommandStatus::FileError:
        text = Ctl::tr("failed: %1").arg(result.error);
        break;
    }
    // Words, or a refusal's reason, are added only after an answer. Otherwise any reply goes in
    // brackets. For example, Succeeded with reply "POK" reads "ok [POK]", and an upload with the
    // words "Succeeded" reads "ok: Succeeded".
    const bool answered =
        result.status == CommandStatus::Succeeded || result.status == CommandStatus::Refused;
    if (answered && !words.isEmpty())
        text += QStringLiteral(": ") + words;
    else if (result.status == CommandStatus::Refused && !result.error.isEmpty())
        text += QStringLiteral(": ") + result.error; // an agent that passed over the request
    else if (!result.reply.isEmpty())
        text += QStringLiteral(" [%1]").arg(result.reply);
    // What a successful upload says beside: judged by name, resumed.
    if (result.succeeded() && !result.error.isEmpty())
        text += QStringLiteral(" (%1)").arg(result.error);
    // A tab or line break would cut the line into fields or lines of its own.
    return shownText(text);
}

// An address a command can go to, else said so: a broker terminal, or a
// host with or without a port.
bool usableAddress(const QString& address, quint16 port)
{
    // Any "mqtt:" address, in any case, is taken as it stands. Any other address must be accepted
    // by tcpAddress with the default port.
    if (address.startsWith(QLatin1String("mqtt:"), Qt::CaseInsensitive) ||
        tcpAddress(address, port))
        return true;
    complain(Ctl::tr("not a terminal address: %1 (a host name or an IPv4 address, an IPv6 "
                     "address in brackets when a port follows, each with or without \":PORT\"; "
                     "or mqtt:<id>)")
                 .arg(address));
    return false;
}

// The addresses of a comma-separated list, or of a file with one a line
// (blank lines and lines starting with "#" left out).
std::optional<QStringList> roundAddresses(const QString& list, const QString& fromFile)
{
    // From a file: UTF-8 text, each line trimmed, blank lines and "#" lines skipped. From the
    // list: comma-separated parts, trimmed, with empty parts dropped, so "a,,b," gives a and b.
    // Duplicates are kept in both cases.
    QStringList addresses;
    if (!fromFile.isEmpty()) {
        QFile file(fromFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            complain(Ctl::tr("cannot read %1: %2").arg(fromFile, file.errorString()));
            return std::nullopt;
        }
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString address = line.trimmed();
            if (!address.isEmpty() && !address.startsWith(u'#'))
                addresses << address;
        }
    } else {
        for (const QString& part : list.split(u','))
            if (!part.trimmed().isEmpty())
                addresses << part.trimmed();
    }
    // A list with nothing left in it is refused here, so callers never start an empty round.
    if (addresses.isEmpty()) {
        complain(Ctl::tr("no address given"));
        return std::nullopt;
    }
    return addresses;
}

// "upgrade": a staged round of the console's kind, printed as it goes; one
// line per terminal at the end.
int runUpgrade(const ClientOptions& options, const ConsoleSettings& console,
               const QString& version, const QStringList& addresses,
               const QHash<QString, QString>& ids, const UpgradeRound::Options& plan)
{
    // Each terminal goes by its id from the console's list, looked up by address, or by the
    // address itself when the list does not have it.
    QList<UpgradeRound::Target> targets;
    for (const QString& address : addresses)
        targets << UpgradeRound::Target{ids.value(address, address), address, version};
    QString error;
    // The round is created in the UpgradeRounds folder of the console's data folder. Whatever
    // stops its creation comes back as text in `error` and gives exit status 1.
    const std::unique_ptr<UpgradeRound> round = UpgradeRound::create(
        UpgradeRound::folderIn(console.dataFolder()), options, targets, plan, &error);
    if (!round) {
        complain(error);
        return ExitRefused;
    }
    out() << Ctl::tr("upgrade round %1").arg(round->path()) << Qt::endl;
    // run() reports each stage through the callback as a line on standard output, and tells
    // whether the round finished.
    const bool finished = round->run([](const QString& line) { out() << line << Qt::endl; });
    // Then one line per terminal: address, state, versions before and after, and text, separated
    // by tabs. The values from the terminals are escaped.
    for (const UpgradeRound::Terminal& term : round->terminals())
        out() << shownText(term.address) << '\t' << UpgradeRound::termStateText(term.state) << '\t'
              << shownText(term.before) << " -> " << shownText(term.after) << '\t'
              << shownText(term.text) << Qt::endl;
    return finished ? ExitSucceeded : ExitRefused;
}

// Runs `job` for every address as one round and prints a line for each;
// the words a job gives its row (Task::setText) follow the result.
int runRound(const ClientOptions& options, const QStringList& addresses, int parallel,
             CommandRound::Job job, bool withWords = false)
{
    // The warning appears only when the open-file limit actually narrows this round. For example,
    // with --parallel 16, 10 allowed and 30 terminals it is printed; with 5 terminals it is not.
    const int allowed = CommandRound::workersAllowed(parallel);
    if (allowed < parallel && allowed < addresses.size())
        complain(Ctl::tr("at most %1 terminals at once: the limits of this process allow no "
                         "more (open files %2)")
                     .arg(QString::number(allowed), QString::number(openFileLimit())));
    // The round is built with the requested `parallel`. Each address is passed as both arguments
    // of addTerminal.
    CommandRound round(options, parallel, std::move(job));
    for (const QString& address : addresses)
        round.addTerminal(address, address);
    // waitForFinished blocks until every terminal is done, so the rows below are complete.
    round.start();
    round.waitForFinished();
    bool allSucceeded = true;
    for (const CommandRound::Row& row : round.rows()) {
        // The rows are printed in the order the addresses were given. Any row that did not
        // succeed, a refusal included, makes the exit status 2.
        out() << row.address << '\t' << roundResultText(row.result, withWords ? row.text : QString())
              << '\n';
        allSucceeded = allSucceeded && row.result.succeeded();
    }
    out().flush();
    // Where an upload's bytes came from, beside the rows.
    if (const CommandRound::Totals totals = round.totals();
        totals.consoleBytes > 0 || totals.storeBytes > 0)
        complain(Ctl::tr("from the console %1 MiB, from the content store %2 MiB")
                     .arg(TextProgress::mebibytes(totals.consoleBytes),
                          TextProgress::mebibytes(totals.storeBytes)));
    return allSucceeded ? ExitSucceeded : ExitNotAnswered;
}

QString screenStateText(wire::ScreenState state)
{
    // One text for each of the four states; the empty string after the switch covers any other
    // value.
    switch (state) {
    case wire::ScreenState::OnByPlan:
        return Ctl::tr("screen on");
    case wire::ScreenState::OnByHand:
        return Ctl::tr("screen on (by hand)");
    case wire::ScreenState::OffByPlan:
        return Ctl::tr("screen off (by the schedule)");
    case wire::ScreenState::OffByHand:
        return Ctl::tr("screen off (by hand)");
    }
    return {};
}

// Only the exact lower-case words are accepted. Anything else is refused with a complaint, and the
// caller exits with 1.
std::optional<wire::ScreenRequest> screenRequest(const QString& what)
{
    if (what == u"on")
        return wire::ScreenRequest::On;
    if (what == u"off")
        return wire::ScreenRequest::Off;
    if (what == u"status")
        return wire::ScreenRequest::Status;
    complain(Ctl::tr("screen takes on, off or status, not %1").arg(what));
    return std::nullopt;
}

int switchScreen(const CommandClient& client, const QString& address, const QString& what)
{
    const std::optional<wire::ScreenRequest> request = screenRequest(what);
    if (!request)
        return ExitRefused;
    std::optional<wire::ScreenState> state;
    const CommandResult result = client.ScreenPower(address, *request, &state);
    // Whenever the exchange gave a state, that state is printed with the escaped reply and the
    // command counts as a success.
    if (state) {
        out() << screenStateText(*state) << " [" << shownText(result.reply) << "]" << Qt::endl;
        return ExitSucceeded;
    }
    // A refusal without a state marks an agent that has no screen power. Any other failure goes to
    // report().
    if (result.status == CommandStatus::Refused) {
        complain(
            Ctl::tr("%1 cannot switch its screen: its agent predates screen power").arg(address));
        return ExitRefused;
    }
    return report(address, result, false);
}

// The picture has already been written. A dark screen only changes the exit status to 3 and adds a
// line on standard error.
int screenOff(const TermScreenshot& shot, const QString& address)
{
    if (!shot.screenOff())
        return ExitSucceeded;
    complain(Ctl::tr("%1: %2: the picture is dark").arg(address, shot.screenOffText()));
    return ExitScreenOff;
}

// The picture goes to FILE whole or not at all: an old picture of that name
// is not left half overwritten. A screen that is off shows black: the
// picture is still written (it is what the terminal shows), and the exit
// status and standard error say why it is dark.
int takeShot(const ClientOptions& options, const QString& address, const QString& path, int width)
{
    // A width of 0 means no --width was given. A shot that was not taken gives 2 with the shot's
    // own message.
    const TermScreenshot shot = TermScreenshot::take(options, address, width);
    if (!shot.taken()) {
        complain(QStringLiteral("%1: %2").arg(address, shot.message()));
        return ExitNotAnswered;
    }
    // "-" wraps standard output in a QFile. The write must be complete and flushed, or the command
    // exits with 1.
    if (path == u"-") {
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly) ||
            output.write(shot.jpeg) != shot.jpeg.size() || !output.flush()) {
            complain(Ctl::tr("cannot write the picture: %1").arg(output.errorString()));
            return ExitRefused;
        }
        return screenOff(shot, address);
    }
    // QSaveFile writes to a temporary file and renames it over `path` only on commit(), so a
    // failed write leaves any old picture whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(shot.jpeg) != shot.jpeg.size() ||
        !file.commit()) {
        complain(Ctl::tr("cannot write %1: %2").arg(path, file.errorString()));
        return ExitRefused;
    }
    return screenOff(shot, address);
}

} // namespace

// The value of --lang on the command line, read before the parser exists:
// the parser's own texts are in that language. Empty when it is not given.
QString languageArgument(const QStringList& arguments)
{
    // The scan starts after the program name and stops at "--". It takes "--lang=xx" and "--lang
    // xx". A "--lang" with nothing after it gives an empty value, which counts as not given.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--")
            break;
        if (argument.startsWith(u"--lang="))
            return argument.mid(7);
        if (argument == u"--lang")
            return arguments.value(i + 1);
    }
    return {};
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The application name and version are set before the parser exists.
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
    QCoreApplication::setApplicationVersion(quorvel::packageVersion());
    // A round holds a socket per terminal it serves at once.
    raiseOpenFileLimit();
    // Like other command-line tools: --lang, otherwise LC_ALL, LC_MESSAGES
    // or LANG; a zh_* locale gives Chinese, any other (C included) English.
    const QString catalogs = uilanguage::catalogFolder(QCoreApplication::applicationDirPath());
    const QStringList languages = uilanguage::available(catalogs, uilanguage::English);
    const QString wantedLanguage = languageArgument(QCoreApplication::arguments());
    // An unknown --lang is refused before any catalog is installed, so this message stays in
    // English. It lists the choices separated by "|".
    if (!wantedLanguage.isEmpty() && uilanguage::match(wantedLanguage, languages).isEmpty()) {
        complain(QStringLiteral("unknown language %1 (--lang %2)")
                     .arg(wantedLanguage, languages.join(u'|')));
        return ExitRefused;
    }
    // The language is installed before the first Ctl::tr call, so the parser's help texts and
    // every later message are translated.
    uilanguage::install(uilanguage::choose(wantedLanguage, QProcessEnvironment::systemEnvironment(),
                                           languages, uilanguage::English),
                        catalogs, uilanguage::English);

    QCommandLineParser parser;
    // Translated only here, now that the catalog is installed.
    parser.setApplicationDescription(Ctl::tr(Description));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        Ctl::tr("The agent's TCP port (default 5004)."),
                                        QStringLiteral("N"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        Ctl::tr("Seconds to wait for each reply once connected (default 10)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption totalTimeoutOption(
        QStringLiteral("total-timeout"),
        Ctl::tr("log, shot: seconds the whole reply may take (default %1; a picture "
                "at most %2).")
            .arg(ClientOptions::DefaultTotalReplySeconds)
            .arg(TermScreenshot::MaxPictureMs / 1000),
        QStringLiteral("SECONDS"));
    const QCommandLineOption maxRecordsOption(
        QStringLiteral("max-records"),
        Ctl::tr("log: give up when the reply brings more records than this "
                "(default %1).")
            .arg(ClientOptions::DefaultMaxPlayLogRecords),
        QStringLiteral("N"));
    const QCommandLineOption wakePortOption(QStringLiteral("wake-port"),
                                            Ctl::tr("UDP port of wake-on-LAN (default 9)."),
                                            QStringLiteral("N"));
    const QCommandLineOption overwriteOption(
        QStringLiteral("overwrite"),
        Ctl::tr("upload: send every media file, also those the terminal holds."));
    const QCommandLineOption consoleOption(
        QStringLiteral("console"),
        Ctl::tr("notice, journal: the console folder whose models/ holds the notice "
                "template and whose Journal/ the commands are written to (default: the "
                "folder of quorvelctl)."),
        QStringLiteral("DIR"));
    const QCommandLineOption widthOption(
        QStringLiteral("width"),
        Ctl::tr("shot: a picture N pixels wide (the screen's own width when larger)."),
        QStringLiteral("N"));
    const QCommandLineOption sinceOption(
        QStringLiteral("since"),
        Ctl::tr("log, faults, journal: the records that began at or after this local time "
                "(default: today 00:00:00 for log and journal, 24 hours ago for faults)."),
        QStringLiteral("YYYY-MM-DD hh:mm:ss"));
    const QCommandLineOption fromOption(
        QStringLiteral("from"),
        Ctl::tr("The terminals' addresses from FILE, one a line, in place of ADDRESS."),
        QStringLiteral("FILE"));
    const QCommandLineOption parallelOption(
        QStringLiteral("parallel"),
        Ctl::tr("Several terminals: at most N at once (default 16; for upload 4)."),
        QStringLiteral("N"));
    const QCommandLineOption brokerOption(
        QStringLiteral("broker"),
        Ctl::tr("For mqtt:<id> addresses: the broker (mqtts://host:8883, or several separated by "
                "commas, tried in order; default: "
                "[Broker] Url of the quorvel.ini beside quorvelctl)."),
        QStringLiteral("URL"));
    const QCommandLineOption userOption(QStringLiteral("user"), Ctl::tr("The broker account."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("password-file"),
        Ctl::tr("The file holding the account's password (mode 600)."), QStringLiteral("FILE"));
    const QCommandLineOption caOption(
        QStringLiteral("ca"), Ctl::tr("The certificate authority that signed the broker's."),
        QStringLiteral("FILE"));
    const QCommandLineOption stageOption(
        QStringLiteral("stage"),
        Ctl::tr("upgrade: the stages as rising shares of the terminals in percent (default "
                "5,100)."),
        QStringLiteral("PERCENTS"));
    const QCommandLineOption settleOption(
        QStringLiteral("settle"),
        Ctl::tr("upgrade: seconds each terminal must stay healthy on the new version before "
                "the next stage (default 600)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption nowOption(
        QStringLiteral("now"),
        Ctl::tr("upgrade: ask the terminals at once, not only while their screen is off by "
                "the schedule."));
    const QCommandLineOption pollOption(
        QStringLiteral("poll"),
        Ctl::tr("upgrade: seconds between two looks at the terminals (default 10)."),
        QStringLiteral("SECONDS"));
    // The help lists the options in the order they are added, so the upgrade options come first,
    // then the content store options, then the general ones.
    parser.addOptions({stageOption, settleOption, nowOption, pollOption});
    const QCommandLineOption storeFolderOption(
        QStringLiteral("store-folder"),
        Ctl::tr("upload: put the files into the content store at this folder (local or mounted) "
                "for the terminals to fetch (default: [Content] of the console's settings)."),
        QStringLiteral("DIR"));
    const QCommandLineOption storePutOption(
        QStringLiteral("store-put"),
        Ctl::tr("upload: put the files into the content store by HTTP PUT under this URL "
                "(https; the account and CA from [Content] of the console's settings)."),
        QStringLiteral("URL"));
    const QCommandLineOption noStoreOption(
        QStringLiteral("no-store"),
        Ctl::tr("upload: send every file directly, whatever [Content] says."));
    parser.addOptions({storeFolderOption, storePutOption, noStoreOption});
    parser.addOptions({portOption, timeoutOption, totalTimeoutOption, maxRecordsOption,
                       wakePortOption, overwriteOption, consoleOption, widthOption, sinceOption,
                       fromOption, parallelOption, brokerOption, userOption, passwordFileOption,
                       caOption});
    parser.addOption(QCommandLineOption(
        QStringLiteral("lang"),
        QCoreApplication::translate("quorvelctl",
                                    "The language of the messages: %1 (default: from LC_ALL, "
                                    "LC_MESSAGES or LANG; zh_* gives Chinese, any other English).")
            .arg(languages.join(QStringLiteral(", "))),
        QStringLiteral("LANGUAGE")));
    parser.addPositionalArgument(
        QStringLiteral("ADDRESS"),
        Ctl::tr("The terminal's address (see above), or mqtt:<id> through the broker."));
    parser.addPositionalArgument(QStringLiteral("COMMAND"), Ctl::tr("One of the commands above."),
                                 QStringLiteral("COMMAND [ARGS]"));
    // parse() rather than process() keeps errors on this program's path: they go through
    // complain() with exit status 1. --help is handled by hand so the help text goes to standard
    // output with exit status 0.
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return ExitRefused;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return ExitSucceeded;
    }

    ClientOptions options;
    options.digestCacheFile = ClientOptions::defaultDigestCacheFile();
    // The broker settings come from the quorvel.ini beside the executable. Each option given on
    // the command line then replaces its one field, and the rest are kept.
    options.broker = BrokerSettings::read(
        ProfileFile(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel.ini")),
        QStringLiteral("console"));
    if (parser.isSet(brokerOption))
        options.broker.url = parser.value(brokerOption);
    if (parser.isSet(userOption))
        options.broker.user = parser.value(userOption);
    if (parser.isSet(passwordFileOption))
        options.broker.passwordFile = parser.value(passwordFileOption);
    if (parser.isSet(caOption))
        options.broker.caFile = parser.value(caOption);
    // An option that is not given keeps the default and passes. A given port must be 1..65535, so
    // "0", "70000" and "x" are refused.
    auto portValue = [&](const QCommandLineOption& option, quint16* port) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const uint value = parser.value(option).toUInt(&ok);
        if (!ok || value < 1 || value > 65535) {
            complain(Ctl::tr("not a port: %1").arg(parser.value(option)));
            return false;
        }
        *port = quint16(value);
        return true;
    };
    // --port and --wake-port are checked in this order, and the first bad one stops the program.
    if (!portValue(portOption, &options.port) || !portValue(wakePortOption, &options.wakePort))
        return ExitRefused;
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const int seconds = parser.value(timeoutOption).toInt(&ok);
        // Timeouts are accepted from 1 s to 86400 s; the largest, 86400000 ms, still fits in an
        // int.
        if (!ok || seconds < 1 || seconds > 86400) {
            complain(Ctl::tr("not a time-out in seconds: %1").arg(parser.value(timeoutOption)));
            return ExitRefused;
        }
        options.replyTimeoutMs = seconds * 1000;
    }
    if (parser.isSet(totalTimeoutOption)) {
        bool ok = false;
        const int seconds = parser.value(totalTimeoutOption).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 86400) {
            complain(
                Ctl::tr("not a time-out in seconds: %1").arg(parser.value(totalTimeoutOption)));
            return ExitRefused;
        }
        options.totalReplyMs = seconds * 1000;
    }
    if (parser.isSet(maxRecordsOption)) {
        bool ok = false;
        const qint64 count = parser.value(maxRecordsOption).toLongLong(&ok);
        // At least one record, with no upper bound.
        if (!ok || count < 1) {
            complain(Ctl::tr("not a number of records: %1").arg(parser.value(maxRecordsOption)));
            return ExitRefused;
        }
        options.maxPlayLogRecords = count;
    }

    // The console whose journal the commands go to: an installed one keeps
    // its files in the user's data folder, as the console does.
    const ConsoleSettings console =
        parser.isSet(consoleOption)
            ? ConsoleSettings::load(parser.value(consoleOption))
            : ConsoleSettings::load(QCoreApplication::applicationDirPath(),
                                    ConsoleSettings::userDataFolder());
    // The journal is shared through the options, so commands that go through the client can be
    // written to the console's Journal folder under the name "quorvelctl". It keeps its days as
    // the console's settings say.
    auto journal = std::make_shared<CommandJournal>(
        CommandJournal::folderIn(console.dataFolder()), QStringLiteral("quorvelctl"),
        CommandJournal::keepDaysIn(console.settingsPath));
    // Its lines name the terminals as the console's list does.
    QHash<QString, QString> ids;
    // The ids map addresses (IP) to the console's terminal ids. A later entry with the same IP
    // replaces an earlier one.
    for (const TermItem& item : TermListFile::load(ProfileFile(console.settingsPath)))
        ids.insert(item.IP, item.ID);
    journal->setTerminalIds(std::move(ids));
    options.journal = journal;

    // The content store, as the console's settings have it unless told.
    options.content = console.Content;
    // --store-folder and --store-put each set one target and clear the other, so giving both is
    // refused.
    if (parser.isSet(storeFolderOption) && parser.isSet(storePutOption)) {
        complain(Ctl::tr("--store-folder and --store-put exclude each other"));
        return ExitRefused;
    }
    if (parser.isSet(storeFolderOption)) {
        options.content.enabled = true;
        options.content.folder = parser.value(storeFolderOption);
        options.content.putUrl.clear();
    } else if (parser.isSet(storePutOption)) {
        options.content.enabled = true;
        options.content.putUrl = parser.value(storePutOption);
        options.content.folder.clear();
    }
    // Applied last, --no-store wins over both options above. For example, "--store-folder X
    // --no-store" leaves the store disabled, with its folder still set to X.
    if (parser.isSet(noStoreOption))
        options.content.enabled = false;

    QStringList args = parser.positionalArguments();
    // The journal is handled before any address is read, because it takes none. --from is refused
    // with it as well.
    if (!args.isEmpty() && args[0] == u"journal") {
        if (args.size() != 1 || parser.isSet(fromOption)) {
            complain(Ctl::tr("journal takes no address and no argument (see --help)"));
            return ExitRefused;
        }
        return printJournal(*journal, parser.value(sinceOption));
    }
    if (!args.isEmpty() && args[0] == u"upgrade") {
        // args[1] must be a valid Debian version. The addresses follow from args[2], joined with
        // commas, so "a b" and "a,b" are read the same. With --from they are ignored.
        if (args.size() < 2 || !debianversion::valid(args[1])) {
            complain(Ctl::tr("upgrade takes a Debian version of the terminal package (see --help)"));
            return ExitRefused;
        }
        UpgradeRound::Options plan;
        // Without --now, a terminal is asked only while its screen is off by the schedule.
        plan.quiet = !parser.isSet(nowOption);
        if (parser.isSet(stageOption)) {
            const std::optional<QList<int>> stages =
                UpgradeRound::parseStages(parser.value(stageOption));
            if (!stages) {
                complain(Ctl::tr("not a stage plan (rising percentages up to 100): %1")
                             .arg(parser.value(stageOption)));
                return ExitRefused;
            }
            plan.stagePercents = *stages;
        }
        if (parser.isSet(settleOption)) {
            bool ok = false;
            plan.settleSeconds = parser.value(settleOption).toInt(&ok);
            // Zero seconds is accepted: no settle time.
            if (!ok || plan.settleSeconds < 0) {
                complain(Ctl::tr("not a time in seconds: %1").arg(parser.value(settleOption)));
                return ExitRefused;
            }
        }
        if (parser.isSet(pollOption)) {
            bool ok = false;
            const double seconds = parser.value(pollOption).toDouble(&ok);
            // --poll takes a fractional value from 0.01 s to 3600 s, stored in whole ms: 0.01
            // gives 10 ms, and 2.5 gives 2500 ms.
            if (!ok || seconds < 0.01 || seconds > 3600) {
                complain(Ctl::tr("not a time in seconds: %1").arg(parser.value(pollOption)));
                return ExitRefused;
            }
            plan.pollMs = int(seconds * 1000);
        }
        const std::optional<QStringList> addresses = roundAddresses(
            parser.isSet(fromOption) ? QString() : args.mid(2).join(u','),
            parser.value(fromOption));
        if (!addresses)
            return ExitRefused;
        for (const QString& one : *addresses)
            if (!usableAddress(one, options.port))
                return ExitRefused;
        // Built the same way as the journal's ids, for the upgrade round's targets.
        QHash<QString, QString> termIds;
        for (const TermItem& item : TermListFile::load(ProfileFile(console.settingsPath)))
            termIds.insert(item.IP, item.ID);
        return runUpgrade(options, console, args[1], *addresses, termIds, plan);
    }
    // With --from there is no ADDRESS. An empty string is put in front so the command stays at
    // args[1] on both paths.
    const bool fromFile = parser.isSet(fromOption);
    if (fromFile)
        args.prepend(QString());
    if (args.size() < 2) {
        complain(Ctl::tr("an address and a command are needed (see --help)"));
        return ExitRefused;
    }
    const QString address = args[0];
    const QString command = args[1];
    const QStringList rest = args.mid(2);
    // These commands take exactly one argument, and every other command takes none. An unknown
    // command given with an argument is therefore refused here, with "takes 0 argument(s)", rather
    // than as unknown.
    static const QStringList oneArgument{
        QStringLiteral("play"),   QStringLiteral("del"),      QStringLiteral("send"),
        QStringLiteral("upload"), QStringLiteral("schedule"), QStringLiteral("notice"),
        QStringLiteral("wake"),   QStringLiteral("shot"),     QStringLiteral("screen")};
    const qsizetype wanted = oneArgument.contains(command) ? 1 : 0;
    if (rest.size() != wanted) {
        complain(
            Ctl::tr("%1 takes %2 argument(s) (see --help)").arg(command, QString::number(wanted)));
        return ExitRefused;
    }
    const QString argument = rest.value(0);
    // The store settings are checked once, before any terminal is contacted.
    if (command == u"upload" && options.content.active()) {
        if (const QString error = StorePublisher::checkSettings(options.content); !error.isEmpty()) {
            complain(Ctl::tr("the content store cannot be used: %1").arg(error));
            return ExitRefused;
        }
    }
    // One client serves the single command and every worker of a round.
    const CommandClient client(options);

    // A comma in ADDRESS, or --from, turns the command into a round even when only one address
    // results.
    if (fromFile || address.contains(u',')) {
        const std::optional<QStringList> addresses =
            roundAddresses(address, parser.value(fromOption));
        if (!addresses)
            return ExitRefused;
        for (const QString& one : *addresses)
            if (!usableAddress(one, options.port))
                return ExitRefused;
        // The default parallelism comes from the options, with a separate value for uploads. A
        // --parallel of 0 or less, or one that is not a number, is refused.
        int parallel = command == u"upload" ? options.parallelUploads : options.parallel;
        if (parser.isSet(parallelOption)) {
            bool ok = false;
            parallel = parser.value(parallelOption).toInt(&ok);
            if (!ok || parallel < 1) {
                complain(
                    Ctl::tr("not a number of terminals: %1").arg(parser.value(parallelOption)));
                return ExitRefused;
            }
        }
        using Exchange = std::function<CommandResult(const CommandClient&, const QString&)>;
        Exchange exchange;
        // Declared at this level so the converted notice file exists until runRound returns; the
        // job captures only its name.
        QTemporaryFile notice;
        QString noticeTemplate;
        const bool overwrite = parser.isSet(overwriteOption);
        if (command == u"hello")
            exchange = [](const CommandClient& c, const QString& a) { return c.HelloTerm(a); };
        else if (command == u"begin")
            exchange = [](const CommandClient& c, const QString& a) { return c.BeginSchedule(a); };
        else if (command == u"stop")
            exchange = [](const CommandClient& c, const QString& a) { return c.StopPlay(a); };
        else if (command == u"shutdown")
            exchange = [](const CommandClient& c, const QString& a) { return c.ShutdownTerm(a); };
        else if (command == u"reboot")
            exchange = [](const CommandClient& c, const QString& a) { return c.RebootTerm(a); };
        else if (command == u"time")
            exchange = [](const CommandClient& c, const QString& a) { return c.SetTermTime(a); };
        else if (command == u"space")
            exchange = [](const CommandClient& c, const QString& a) { return c.GetDiskSpace(a); };
        else if (command == u"play") {
            // The start is computed once, so every terminal of the round is handed the same
            // instant.
            const qint64 startMs = syncStartFor(console, argument);
            if (startMs > 0)
                return runRound(options, *addresses, parallel,
                                [argument, startMs](const CommandClient& c,
                                                    const CommandRound::Row& row,
                                                    CommandRound::Task& task) {
                                    bool older = false;
                                    const CommandResult result =
                                        c.PlayTermTemplateAt(row.address, argument, startMs, &older);
                                    // The row's words say that an older agent played at once. The
                                    // row still counts as ok.
                                    if (older && result.succeeded())
                                        task.setText(olderAgentPlayedText());
                                    return result;
                                });
            // A template outside any sync group is played at once on each terminal.
            exchange = [argument](const CommandClient& c, const QString& a) {
                return c.PlayTermTemplate(a, argument);
            };
        }
        else if (command == u"del")
            exchange = [argument](const CommandClient& c, const QString& a) {
                return c.DeleteTermFile(a, argument);
            };
        else if (command == u"send")
            exchange = [argument](const CommandClient& c, const QString& a) {
                return c.SendFile(a, argument);
            };
        else if (command == u"schedule")
            exchange = [argument](const CommandClient& c, const QString& a) {
                return c.SendScheduleFile(a, argument);
            };
        else if (command == u"upload")
            // The upload's own words, as one terminal's upload prints them.
            return runRound(
                options, *addresses, parallel,
                [argument, overwrite](const CommandClient& c, const CommandRound::Row& row,
                                      CommandRound::Task& task) {
                    QString words;
                    TextProgress notes(false, &task);
                    const CommandResult result =
                        c.UploadTemplate(row.address, argument, &notes, overwrite, 100, &words);
                    // What the upload noted (a resume, an older agent) follows its words.
                    if (!notes.notes().isEmpty())
                        words += QStringLiteral(" (%1)").arg(notes.notes().join(QStringLiteral(", ")));
                    task.setText(words);
                    return result;
                },
                true);
        else if (command == u"screen") {
            // The argument is checked once, before any terminal is asked.
            const std::optional<wire::ScreenRequest> request = screenRequest(argument);
            if (!request)
                return ExitRefused;
            exchange = [request = *request](const CommandClient& c, const QString& a) {
                return c.ScreenPower(a, request, nullptr);
            };
        } else if (command == u"wake") {
            // The physical address is parsed once, before the round, and captured by value.
            const auto mac = MacAddress::fromText(argument);
            if (!mac) {
                complain(Ctl::tr("not a physical address: %1").arg(argument));
                return ExitRefused;
            }
            exchange = [mac = *mac](const CommandClient& c, const QString& a) {
                return c.WakeTerm(a, mac);
            };
        } else if (command == u"notice") {
            // The notice template is made sure of in the console's folder. If it cannot be
            // written, the notice is still sent with an empty template path, for the terminals
            // that already hold one.
            noticeTemplate = templatePath(console, CommandClient::NoticeTemplateName());
            QString error;
            if (!NoticeTemplate::ensure(noticeTemplate, console.RepositoryPath, &error)) {
                complain(Ctl::tr("cannot write %1: %2").arg(noticeTemplate, error));
                noticeTemplate.clear();
            }
            // The text is converted once for the whole round; a file that cannot be read or
            // converted stops it with exit status 1.
            if (!convertNotice(argument, notice))
                return ExitRefused;
            exchange = [file = notice.fileName(), noticeTemplate](const CommandClient& c,
                                                                  const QString& a) {
                return c.SendNoticeFile(a, file, noticeTemplate);
            };
        } else {
            // dir, log, health, faults and shot print listings or pictures, so they take one
            // address. An unknown command in a round also ends here.
            complain(Ctl::tr("%1 takes one address only").arg(command));
            return ExitRefused;
        }
        return runRound(options, *addresses, parallel,
                        [exchange](const CommandClient& c, const CommandRound::Row& row,
                                   CommandRound::Task&) { return exchange(c, row.address); });
    }

    // A single address is checked only here, after all the round handling.
    if (!usableAddress(address, options.port))
        return ExitRefused;
    if (command == u"hello")
        return report(address, client.HelloTerm(address), true, command, argument);
    if (command == u"begin")
        return report(address, client.BeginSchedule(address), true, command, argument);
    if (command == u"stop")
        return report(address, client.StopPlay(address), true, command, argument);
    if (command == u"shutdown")
        return report(address, client.ShutdownTerm(address), true, command, argument);
    if (command == u"reboot")
        return report(address, client.RebootTerm(address), true, command, argument);
    if (command == u"time") {
        const CommandResult result = client.SetTermTime(address);
        // The reply that came instead of "TOK" is no answer to print: why
        // the clock was left is.
        if (result.status == CommandStatus::Refused && !result.error.isEmpty()) {
            complain(QStringLiteral("%1: %2").arg(address, result.error));
            return ExitRefused;
        }
        return report(address, result, true, command, argument);
    }
    if (command == u"play") {
        // A template of a sync group starts at the agreed instant; otherwise it is played at once.
        if (const qint64 startMs = syncStartFor(console, argument); startMs > 0) {
            bool older = false;
            const CommandResult result =
                client.PlayTermTemplateAt(address, argument, startMs, &older);
            // An older agent that played at once is noted on standard error, while the reply still
            // goes to standard output and the exit status stays 0.
            if (older && result.succeeded())
                complain(QStringLiteral("%1: %2").arg(address, olderAgentPlayedText()));
            return report(address, result, true, command, argument);
        }
        return report(address, client.PlayTermTemplate(address, argument), true, command, argument);
    }
    if (command == u"space")
        return report(address, client.GetDiskSpace(address), true, command, argument);
    if (command == u"del")
        return report(address, client.DeleteTermFile(address, argument), true, command, argument);
    if (command == u"send")
        return report(address, client.SendFile(address, argument), true, command, argument);
    if (command == u"schedule")
        return report(address, client.SendScheduleFile(address, argument), true, command, argument);
    if (command == u"notice") {
        QString noticeTemplate = templatePath(console, CommandClient::NoticeTemplateName());
        QString error;
        // The template is made sure of first, but a failure does not stop the notice.
        if (!NoticeTemplate::ensure(noticeTemplate, console.RepositoryPath, &error)) {
            // The notice still goes to terminals that have the template.
            complain(Ctl::tr("cannot write %1: %2").arg(noticeTemplate, error));
            noticeTemplate.clear();
        }
        QTemporaryFile converted;
        if (!convertNotice(argument, converted))
            return ExitRefused;
        // The notice's reply words depend only on the command, so no argument is passed to
        // report().
        return report(address, client.SendNoticeFile(address, converted.fileName(), noticeTemplate),
                      true, command);
    }
    if (command == u"dir") {
        QStringList listing;
        const CommandResult result = client.GetFileList(address, listing);
        // A successful exchange whose reply is not the listing's start marker is reported as a
        // refusal carrying that reply, and gives exit status 1.
        if (result.status == CommandStatus::Succeeded && result.reply != QLatin1String(wire::ListingStart))
            return report(address, {CommandStatus::Refused, result.reply, {}}, true, command);
        for (const QString& line : std::as_const(listing))
            out() << listingText(line) << Qt::endl;
        // After the listing, the reply is printed only when the exchange did not succeed.
        return report(address, result, result.status != CommandStatus::Succeeded);
    }
    if (command == u"log")
        return printPlayLog(client, address, parser.value(sinceOption));
    if (command == u"health")
        return printHealth(client, address);
    if (command == u"faults")
        return printFaults(client, address, parser.value(sinceOption));
    if (command == u"upload") {
        // The bar is drawn only when standard error is a terminal. finish() ends its line before
        // the upload's own words go to standard output, and report() prints no reply after them.
        TextProgress progress(isatty(fileno(stderr)));
        QString text;
        const CommandResult result = client.UploadTemplate(
            address, argument, &progress, parser.isSet(overwriteOption), 100, &text);
        progress.finish();
        const QStringList notes = progress.notes();
        out() << text << (notes.isEmpty() ? QString() : QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + u')')
              << Qt::endl;
        return report(address, result, false);
    }
    if (command == u"shot") {
        int width = 0;
        if (parser.isSet(widthOption)) {
            bool ok = false;
            width = parser.value(widthOption).toInt(&ok);
            // The width must be from 1 to wire::MaxCaptureWidth pixels; 0 stays only when --width
            // is not given.
            if (!ok || width < 1 || width > wire::MaxCaptureWidth) {
                complain(Ctl::tr("not a width in pixels: %1").arg(parser.value(widthOption)));
                return ExitRefused;
            }
        }
        return takeShot(options, address, argument, width);
    }
    if (command == u"screen")
        return switchScreen(client, address, argument);
    if (command == u"wake") {
        // The same check as in a round: an address that does not parse gives exit status 1 before
        // anything is sent.
        const auto mac = MacAddress::fromText(argument);
        if (!mac) {
            complain(Ctl::tr("not a physical address: %1").arg(argument));
            return ExitRefused;
        }
        return report(address, client.WakeTerm(address, *mac));
    }
    // Reached only by commands that take no argument and are not known.
    complain(Ctl::tr("unknown command: %1 (see --help)").arg(command));
    return ExitRefused;
}

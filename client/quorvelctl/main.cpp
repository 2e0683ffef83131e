// quorvelctl: one command to one terminal from a shell, for scripts and cron
// jobs, over the same command client the console uses.

#include "client/commandclient.h"
#include "client/noticetemplate.h"
#include "client/playlogcsv.h"
#include "client/termscreenshot.h"
#include "client/uploadprogress.h"
#include "console/designer/templatenames.h"
#include "core/dostime.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "core/wirecapture.h"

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

constexpr int ExitSucceeded = 0;
constexpr int ExitRefused = 1;
constexpr int ExitNotAnswered = 2;

const char* const Description = R"(Sends one command to a Quorvel terminal and prints its answer.

Commands:
  hello              ask for the status: STB (stopped) or WKG (playing)
  begin              run the stored schedule
  stop               stop the schedule and the players
  shutdown           shut the terminal down
  reboot             restart the terminal
  time               set the terminal's clock to this computer's local time
  play NAME          play the stored template NAME (without ".mb")
  dir                list the terminal's files: name, size, time of change
  space              disk size and free bytes: SOK,total,free
  del NAME           delete a file (a pattern with * and ? deletes several)
  send FILE          upload FILE under its own name
  upload TEMPLATE    upload a template (.mb) with the media files it plays;
                     files the terminal already holds are skipped unless
                     --overwrite is given
  schedule FILE      assign the schedule FILE; the terminal starts it anew
  notice FILE        send the text of FILE as the notice and play "通知";
                     a terminal without a "通知" template gets the console
                     folder's (written there first when it is missing)
  log                print the play record (what the terminal showed) as CSV:
                     the records that began today, or since --since
  wake MAC           send a wake-on-LAN packet for MAC (twelve hexadecimal
                     digits, with or without "-" or ":") to ADDRESS's /24
                     broadcast address; ADDRESS must be four dotted decimal
                     parts here
  screen on|off|status
                     switch the screen on or off by hand (it stays so until
                     the schedule's next screen time), or ask how it is:
                     on or off, by the schedule or by hand
  shot FILE          write a JPEG picture of the terminal's screen to FILE
                     ("-" for standard output); --width N asks for a copy
                     N pixels wide

Names and text are taken in the locale's encoding (UTF-8) and sent in
GB18030; a name or text holding a line break is refused.

Exit status: 0 success; 1 refused by the terminal, or a local failure (bad
arguments, a file that cannot be read or written); 2 the terminal did not
answer (for shot: also when it cannot show its screen).)";

class TextProgress : public UploadProgress
{
public:
    explicit TextProgress(bool enabled) : m_enabled(enabled) {}
    ~TextProgress() override { finish(); }

    void setProgress(int position) override
    {
        if (!m_enabled)
            return;
        const int width = 30;
        const int filled = qBound(0, position, 100) * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '-').constData(), position);
        std::fflush(stderr);
        m_shown = true;
    }
    void finish()
    {
        if (m_shown)
            std::fputc('\n', stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

void complain(const QString& text)
{
    QTextStream err(stderr);
    err << "quorvelctl: " << text << Qt::endl;
}

// The terminal's answer goes to standard output only when the exchange came
// to an end: a reply that broke off is reported on standard error alone.
int report(const QString& address, const CommandResult& result, bool printReply = true)
{
    if (printReply && result.answered() && !result.reply.isEmpty())
        out() << result.reply << Qt::endl;
    switch (result.status) {
    case CommandStatus::Succeeded:
        return ExitSucceeded;
    case CommandStatus::Refused:
        return ExitRefused;
    case CommandStatus::NotAnswered:
        if (result.error.isEmpty())
            complain(QStringLiteral("%1 did not answer").arg(address));
        else // why no connection stood: a broker that refused us, say
            complain(QStringLiteral("%1 did not answer: %2").arg(address, result.error));
        return ExitNotAnswered;
    case CommandStatus::Failed:
        complain(QStringLiteral("%1: %2").arg(address, result.error));
        return ExitNotAnswered;
    case CommandStatus::FileError:
        complain(result.error);
        return ExitRefused;
    }
    return ExitRefused;
}

QString listingText(const QString& line)
{
    const auto entry = wire::parseListingLine(toGb18030(line));
    if (!entry)
        return line;
    const QDateTime changed = fromDosDateTime(entry->dosTime);
    return QStringLiteral("%1\t%2\t%3")
        .arg(entry->name)
        .arg(entry->size)
        .arg(changed.isValid() ? changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QString::number(entry->dosTime));
}

int printPlayLog(const CommandClient& client, const QString& address, const QString& since)
{
    PlayRecord::Range range{QDateTime(QDate::currentDate(), QTime(0, 0)), {}};
    if (!since.isEmpty()) {
        const std::optional<QDateTime> time = PlayRecord::parseTime(since.trimmed());
        if (!time) {
            complain(QStringLiteral("not a time \"YYYY-MM-DD hh:mm:ss\": %1").arg(since));
            return ExitRefused;
        }
        range.since = *time;
    }
    QList<PlayRecord> records;
    CommandClient::PlayLogNotes notes;
    const CommandResult result = client.GetPlayLog(address, range, records, &notes);
    if (result.status == CommandStatus::NotAnswered && !result.error.isEmpty()) {
        complain(QStringLiteral("%1 keeps no play record: it took the request and gave no "
                                "reply (an agent that does not know \"LOG\")")
                     .arg(address));
        return ExitNotAnswered;
    }
    const ClientOptions& options = client.options();
    if (notes.tooMuch) {
        complain(QStringLiteral("%1 answered too much: more than %2 records or %3 MiB in one "
                                "reply (ask for fewer days with --since, or raise --max-records)")
                     .arg(address)
                     .arg(options.maxPlayLogRecords)
                     .arg(options.maxPlayLogBytes / (1024 * 1024)));
        return ExitNotAnswered;
    }
    if (notes.overTime) {
        complain(QStringLiteral("%1 did not send its play record within %2 s in all "
                                "(see --total-timeout)")
                     .arg(address)
                     .arg(options.totalReplyMs / 1000.0));
        return ExitNotAnswered;
    }
    if (result.status != CommandStatus::Succeeded)
        return report(address, result);
    if (notes.longLines > 0)
        complain(QStringLiteral("%1: passed over %2 record line(s) longer than %3 bytes")
                     .arg(address)
                     .arg(notes.longLines)
                     .arg(wire::MaxLineBytes));
    out() << playLogCsvHeader() << '\n';
    for (const PlayRecord& record : std::as_const(records))
        out() << playLogCsvLine(address, record) << '\n';
    out().flush();
    return ExitSucceeded;
}

// The notice is kept on the terminal as GB18030 text, whatever the shell uses.
// `noticeTemplate` is uploaded to a terminal that has no notice template.
int sendNotice(const CommandClient& client, const QString& address, const QString& path,
               const QString& noticeTemplate)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, source.errorString()));
        return ExitRefused;
    }
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(source.readAll());
    if (decode.hasError()) {
        complain(QStringLiteral("%1 is not UTF-8 text").arg(path));
        return ExitRefused;
    }
    QTemporaryFile converted;
    if (!converted.open() || converted.write(toGb18030(text)) < 0 || !converted.flush()) {
        complain(QStringLiteral("cannot write a temporary file: %1").arg(converted.errorString()));
        return ExitRefused;
    }
    converted.close();
    return report(address, client.SendNoticeFile(address, converted.fileName(), noticeTemplate));
}

// The picture goes to FILE whole or not at all: an old picture of that name
// is not left half overwritten.
QString screenStateText(wire::ScreenState state)
{
    switch (state) {
    case wire::ScreenState::OnByPlan:
        return QStringLiteral("screen on");
    case wire::ScreenState::OnByHand:
        return QStringLiteral("screen on (by hand)");
    case wire::ScreenState::OffByPlan:
        return QStringLiteral("screen off (by the schedule)");
    case wire::ScreenState::OffByHand:
        return QStringLiteral("screen off (by hand)");
    }
    return {};
}

int switchScreen(const CommandClient& client, const QString& address, const QString& what)
{
    std::optional<wire::ScreenRequest> request;
    if (what == u"on")
        request = wire::ScreenRequest::On;
    else if (what == u"off")
        request = wire::ScreenRequest::Off;
    else if (what == u"status")
        request = wire::ScreenRequest::Status;
    if (!request) {
        complain(QStringLiteral("screen takes on, off or status, not %1").arg(what));
        return ExitRefused;
    }
    std::optional<wire::ScreenState> state;
    const CommandResult result = client.ScreenPower(address, *request, &state);
    if (state) {
        out() << screenStateText(*state) << " [" << result.reply << "]" << Qt::endl;
        return ExitSucceeded;
    }
    if (result.status == CommandStatus::Refused) {
        complain(QStringLiteral("%1 cannot switch its screen: its agent predates screen power")
                     .arg(address));
        return ExitRefused;
    }
    return report(address, result, false);
}

int takeShot(const ClientOptions& options, const QString& address, const QString& path, int width)
{
    const TermScreenshot shot = TermScreenshot::take(options, address, width);
    if (!shot.taken()) {
        complain(QStringLiteral("%1: %2").arg(address, shot.message()));
        return ExitNotAnswered;
    }
    if (path == u"-") {
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly) ||
            output.write(shot.jpeg) != shot.jpeg.size() || !output.flush()) {
            complain(QStringLiteral("cannot write the picture: %1").arg(output.errorString()));
            return ExitRefused;
        }
        return ExitSucceeded;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(shot.jpeg) != shot.jpeg.size() ||
        !file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return ExitRefused;
    }
    return ExitSucceeded;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("The agent's TCP port (default 5004)."),
                                        QStringLiteral("N"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds to wait for each reply once connected (default 10)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption totalTimeoutOption(
        QStringLiteral("total-timeout"),
        QStringLiteral("log, shot: seconds the whole reply may take (default %1; a picture "
                       "at most %2).")
            .arg(ClientOptions::DefaultTotalReplySeconds)
            .arg(TermScreenshot::MaxPictureMs / 1000),
        QStringLiteral("SECONDS"));
    const QCommandLineOption maxRecordsOption(
        QStringLiteral("max-records"),
        QStringLiteral("log: give up when the reply brings more records than this "
                       "(default %1).")
            .arg(ClientOptions::DefaultMaxPlayLogRecords),
        QStringLiteral("N"));
    const QCommandLineOption wakePortOption(QStringLiteral("wake-port"),
                                            QStringLiteral("UDP port of wake-on-LAN (default 9)."),
                                            QStringLiteral("N"));
    const QCommandLineOption overwriteOption(
        QStringLiteral("overwrite"),
        QStringLiteral("upload: send every media file, also those the terminal holds."));
    const QCommandLineOption consoleOption(
        QStringLiteral("console"),
        QStringLiteral("notice: the console folder whose models/ holds the notice template "
                       "(default: the folder of quorvelctl)."),
        QStringLiteral("DIR"));
    const QCommandLineOption widthOption(
        QStringLiteral("width"),
        QStringLiteral("shot: a picture N pixels wide (the screen's own width when larger)."),
        QStringLiteral("N"));
    const QCommandLineOption sinceOption(
        QStringLiteral("since"),
        QStringLiteral("log: the records that began at or after this local time "
                       "(default: today 00:00:00)."),
        QStringLiteral("YYYY-MM-DD hh:mm:ss"));
    const QCommandLineOption brokerOption(
        QStringLiteral("broker"),
        QStringLiteral("For mqtt:<id> addresses: the broker (mqtts://host:8883; default: "
                       "[Broker] Url of the quorvel.ini beside quorvelctl)."),
        QStringLiteral("URL"));
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("The broker account."), QStringLiteral("NAME"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("password-file"),
        QStringLiteral("The file holding the account's password (mode 600)."),
        QStringLiteral("FILE"));
    const QCommandLineOption caOption(
        QStringLiteral("ca"), QStringLiteral("The certificate authority that signed the broker's."),
        QStringLiteral("FILE"));
    parser.addOptions({portOption, timeoutOption, totalTimeoutOption, maxRecordsOption,
                       wakePortOption, overwriteOption, consoleOption, widthOption, sinceOption,
                       brokerOption, userOption, passwordFileOption, caOption});
    parser.addPositionalArgument(
        QStringLiteral("ADDRESS"),
        QStringLiteral("The terminal's IPv4 address, or mqtt:<id> through the broker."));
    parser.addPositionalArgument(QStringLiteral("COMMAND"),
                                 QStringLiteral("One of the commands above."),
                                 QStringLiteral("COMMAND [ARGS]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return ExitRefused;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return ExitSucceeded;
    }

    ClientOptions options;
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
    auto portValue = [&](const QCommandLineOption& option, quint16* port) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const uint value = parser.value(option).toUInt(&ok);
        if (!ok || value < 1 || value > 65535) {
            complain(QStringLiteral("not a port: %1").arg(parser.value(option)));
            return false;
        }
        *port = quint16(value);
        return true;
    };
    if (!portValue(portOption, &options.port) || !portValue(wakePortOption, &options.wakePort))
        return ExitRefused;
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const int seconds = parser.value(timeoutOption).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 86400) {
            complain(
                QStringLiteral("not a time-out in seconds: %1").arg(parser.value(timeoutOption)));
            return ExitRefused;
        }
        options.replyTimeoutMs = seconds * 1000;
    }
    if (parser.isSet(totalTimeoutOption)) {
        bool ok = false;
        const int seconds = parser.value(totalTimeoutOption).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 86400) {
            complain(QStringLiteral("not a time-out in seconds: %1")
                         .arg(parser.value(totalTimeoutOption)));
            return ExitRefused;
        }
        options.totalReplyMs = seconds * 1000;
    }
    if (parser.isSet(maxRecordsOption)) {
        bool ok = false;
        const qint64 count = parser.value(maxRecordsOption).toLongLong(&ok);
        if (!ok || count < 1) {
            complain(
                QStringLiteral("not a number of records: %1").arg(parser.value(maxRecordsOption)));
            return ExitRefused;
        }
        options.maxPlayLogRecords = count;
    }

    const QStringList args = parser.positionalArguments();
    if (args.size() < 2) {
        complain(QStringLiteral("an address and a command are needed (see --help)"));
        return ExitRefused;
    }
    const QString address = args[0];
    const QString command = args[1];
    const QStringList rest = args.mid(2);
    static const QStringList oneArgument{
        QStringLiteral("play"),   QStringLiteral("del"),      QStringLiteral("send"),
        QStringLiteral("upload"), QStringLiteral("schedule"), QStringLiteral("notice"),
        QStringLiteral("wake"),   QStringLiteral("shot"),     QStringLiteral("screen")};
    const qsizetype wanted = oneArgument.contains(command) ? 1 : 0;
    if (rest.size() != wanted) {
        complain(QStringLiteral("%1 takes %2 argument(s) (see --help)").arg(command).arg(wanted));
        return ExitRefused;
    }
    const QString argument = rest.value(0);
    const CommandClient client(options);

    if (command == u"hello")
        return report(address, client.HelloTerm(address));
    if (command == u"begin")
        return report(address, client.BeginSchedule(address));
    if (command == u"stop")
        return report(address, client.StopPlay(address));
    if (command == u"shutdown")
        return report(address, client.ShutdownTerm(address));
    if (command == u"reboot")
        return report(address, client.RebootTerm(address));
    if (command == u"time")
        return report(address, client.SetTermTime(address));
    if (command == u"play")
        return report(address, client.PlayTermTemplate(address, argument));
    if (command == u"space")
        return report(address, client.GetDiskSpace(address));
    if (command == u"del")
        return report(address, client.DeleteTermFile(address, argument));
    if (command == u"send")
        return report(address, client.SendFile(address, argument));
    if (command == u"schedule")
        return report(address, client.SendScheduleFile(address, argument));
    if (command == u"notice") {
        const ConsoleSettings console =
            parser.isSet(consoleOption)
                ? ConsoleSettings::load(parser.value(consoleOption))
                // The console of this folder: an installed one keeps its
                // templates in the user's data folder, as the console does.
                : ConsoleSettings::load(QCoreApplication::applicationDirPath(),
                                        ConsoleSettings::userDataFolder());
        const QString noticeTemplate = templatePath(console, CommandClient::NoticeTemplateName());
        QString error;
        if (!NoticeTemplate::ensure(noticeTemplate, console.RepositoryPath, &error)) {
            // The notice still goes to terminals that have the template.
            complain(QStringLiteral("cannot write %1: %2").arg(noticeTemplate, error));
            return sendNotice(client, address, argument, {});
        }
        return sendNotice(client, address, argument, noticeTemplate);
    }
    if (command == u"dir") {
        QStringList listing;
        const CommandResult result = client.GetFileList(address, listing);
        if (result.status == CommandStatus::Succeeded &&
            result.reply != QLatin1String(wire::ListingStart))
            return report(address, {CommandStatus::Refused, result.reply, {}});
        for (const QString& line : std::as_const(listing))
            out() << listingText(line) << Qt::endl;
        return report(address, result, result.status != CommandStatus::Succeeded);
    }
    if (command == u"log")
        return printPlayLog(client, address, parser.value(sinceOption));
    if (command == u"upload") {
        TextProgress progress(isatty(fileno(stderr)));
        QString text;
        const CommandResult result = client.UploadTemplate(
            address, argument, &progress, parser.isSet(overwriteOption), 100, &text);
        progress.finish();
        out() << text << Qt::endl;
        return report(address, result, false);
    }
    if (command == u"shot") {
        int width = 0;
        if (parser.isSet(widthOption)) {
            bool ok = false;
            width = parser.value(widthOption).toInt(&ok);
            if (!ok || width < 1 || width > wire::MaxCaptureWidth) {
                complain(
                    QStringLiteral("not a width in pixels: %1").arg(parser.value(widthOption)));
                return ExitRefused;
            }
        }
        return takeShot(options, address, argument, width);
    }
    if (command == u"screen")
        return switchScreen(client, address, argument);
    if (command == u"wake") {
        const auto mac = MacAddress::fromText(argument);
        if (!mac) {
            complain(QStringLiteral("not a physical address: %1").arg(argument));
            return ExitRefused;
        }
        return report(address, client.WakeTerm(address, *mac));
    }
    complain(QStringLiteral("unknown command: %1 (see --help)").arg(command));
    return ExitRefused;
}

#pragma once

#include "client/commandresult.h"
#include "core/daylogfolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel
{

// One command sent to one terminal, as the command journal keeps it: one
// line of a day file of Journal/ beside the console's settings, in UTF-8:
//
//     "2026-12-13 09:00:00","anna","office-pc","quorvel","play","大厅","T01","10.0.0.7","ok","POK"
//
// time, operating-system user, machine, program ("quorvel" or
// "quorvelctl"), command, argument, terminal id (empty when the sender knew
// none), address, result and detail (the terminal's reply code, or what
// broke). The argument names what the command acted on (a template's or a
// file's name, "on" or "off"); never a file's content or a password.
//
// Every field is quoted; control characters become blanks and every field
// is bounded, so a command is always one line.
struct JournalRecord {
    // The commands, as the journal names them.
    static constexpr char Upload[] = "upload";
    static constexpr char Send[] = "send";
    static constexpr char Schedule[] = "schedule";
    static constexpr char Play[] = "play";
    static constexpr char Begin[] = "begin";
    static constexpr char Stop[] = "stop";
    static constexpr char Time[] = "time";
    static constexpr char Shutdown[] = "shutdown";
    static constexpr char Reboot[] = "reboot";
    static constexpr char Delete[] = "delete";
    static constexpr char Notice[] = "notice";
    static constexpr char Wake[] = "wake";
    static constexpr char Screen[] = "screen";

    // The results.
    static constexpr char Ok[] = "ok";
    static constexpr char Refused[] = "refused";
    static constexpr char Offline[] = "offline";
    static constexpr char Failed[] = "failed";
    static constexpr char NotSent[] = "notsent";

    static constexpr qsizetype MaxFieldChars = 256;
    static constexpr int Fields = 10;

    QDateTime time;
    QString user;
    QString machine;
    QString program;
    QString command;
    QString argument;
    QString terminal;
    QString address;
    QString result;
    QString detail;

    static QString resultWord(CommandStatus status);

    QByteArray toLine() const;
    // std::nullopt for a line that is not a whole record (cut short, of
    // another shape, not UTF-8).
    static std::optional<JournalRecord> fromLine(QByteArrayView line);
    // Checked on the bytes: ten quoted items, the first a time.
    static bool hasRecordShape(QByteArrayView line);

    bool operator==(const JournalRecord&) const = default;
};

// The command journal: the folder Journal/ beside the console's settings,
// one file per day of the commands' times, one line per command and
// terminal (see DayLogFolder: the console and any number of quorvelctl
// runs append to it at once). Day files older than `keepDays` go whenever a
// new one begins. Safe to use from several threads at once.
class CommandJournal
{
public:
    static constexpr int DefaultKeepDays = 365;

    CommandJournal(const QString& folder, QString program, int keepDays = DefaultKeepDays);
    // The journal of the console whose settings are in `dataDir`, as
    // [Journal] Days of its quorvel.ini keeps it.
    static QString folderIn(const QString& dataDir);
    static int keepDaysIn(const QString& settingsPath);

    const DayLogFolder& folder() const { return m_folder; }

    // The terminal ids of addresses, for lines of commands that were given
    // only an address ("mqtt:<id>" names its id itself).
    void setTerminalIds(QHash<QString, QString> idByAddress);

    // Writes one line; false (with the reason in `error`) when it was not
    // written. The first failure in a row is said on standard error once.
    bool record(const QString& command, const QString& argument, const QString& address,
                const CommandResult& result, QString* error = nullptr) const;

    // For tests: the clock, the user and the machine written.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setSender(QString user, QString machine);

    static QString currentUser();

private:
    QString terminalOf(const QString& address) const;

    DayLogFolder m_folder;
    QString m_program;
    int m_keepDays;
    QString m_user;
    QString m_machine;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    mutable QMutex m_mutex;
    QHash<QString, QString> m_idByAddress;
    mutable bool m_failing = false;
};

} // namespace quorvel

#pragma once

#include "client/commandresult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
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

} // namespace quorvel

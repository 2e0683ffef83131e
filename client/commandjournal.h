#pragma once

#include "client/commandresult.h"
#include "client/journalrecord.h"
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

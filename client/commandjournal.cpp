/*
 * Writes one journal line per command to a terminal into the day files of a DayLogFolder. The
 * constructor fixes the program, how many days are kept and the sender; setTerminalIds supplies
 * the ids of addresses, under the mutex, which record reads through terminalOf. record builds the
 * line from the injected clock, appends it, says only the first of a run of failures on standard
 * error, and prunes old day files only when the append began a new file.
 */
#include "client/commandjournal.h"

#include "client/terminalstream.h"
#include "core/profilefile.h"

#include <QDir>
#include <QMutexLocker>
#include <QSysInfo>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

// Handed to the DayLogFolder as its test of whether a line has the shape of a journal record.
bool journalShape(QByteArrayView line)
{
    return JournalRecord::hasRecordShape(line);
}

} // namespace

// A keepDays of zero or less falls back to DefaultKeepDays, so the days kept are never zero or
// negative; the sender starts as the effective account and the host name until setSender replaces
// them.
CommandJournal::CommandJournal(const QString& folder, QString program, int keepDays)
    : m_folder(folder, &journalShape), m_program(std::move(program)),
      m_keepDays(keepDays > 0 ? keepDays : DefaultKeepDays), m_user(currentUser()),
      m_machine(QSysInfo::machineHostName())
{
}

QString CommandJournal::folderIn(const QString& dataDir)
{
    return QDir::cleanPath(dataDir) + QStringLiteral("/Journal/");
}

int CommandJournal::keepDaysIn(const QString& settingsPath)
{
    // A missing key gives DefaultKeepDays, and a value of 0 or below is turned into it as well.
    const int days = ProfileFile(settingsPath).readInteger(u"Journal", u"Days", DefaultKeepDays);
    return days > 0 ? days : DefaultKeepDays;
}

QString CommandJournal::currentUser()
{
    // The account the process runs as, not what the environment claims.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest; a 16384-byte buffer is used then.
    QByteArray buffer(size > 0 ? int(size) : 16384, Qt::Uninitialized);
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    // On an error, no entry or no name, the numeric effective uid is written instead, e.g. "1000".
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 &&
        found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

void CommandJournal::setSender(QString user, QString machine)
{
    m_user = std::move(user);
    m_machine = std::move(machine);
}

void CommandJournal::setTerminalIds(QHash<QString, QString> idByAddress)
{
    const QMutexLocker lock(&m_mutex);
    m_idByAddress = std::move(idByAddress);
}

QString CommandJournal::terminalOf(const QString& address) const
{
    // A non-empty broker id is taken without the lock; other addresses are looked up in the table,
    // and an unknown one gives an empty id.
    const QString broker = brokerTerminalId(address);
    if (!broker.isEmpty())
        return broker;
    const QMutexLocker lock(&m_mutex);
    return m_idByAddress.value(address);
}

bool CommandJournal::record(const QString& command, const QString& argument, const QString& address,
                            const CommandResult& result, QString* error) const
{
    // The reply line is preferred; when none came, the error text (e.g. why no connection stood)
    // fills the detail field.
    const QString detail = result.reply.isEmpty() ? result.error : result.reply;
    const JournalRecord line{m_now(),
                             m_user,
                             m_machine,
                             m_program,
                             command,
                             argument,
                             terminalOf(address),
                             address,
                             JournalRecord::resultWord(result.status),
                             detail};
    QString why;
    bool created = false;
    // The date of the command's own time picks the day file; `created` tells whether this line
    // began a new one.
    const bool written = m_folder.appendLine(line.time.date(), line.toLine(), &why, &created);
    {
        const QMutexLocker lock(&m_mutex);
        // Only the step from written to not written prints, so a broken journal is said once per
        // run of failures; a success in between arms it again.
        if (!written && !m_failing)
            std::fprintf(stderr, "%s: the command journal is not kept: %s\n",
                         m_program.toLocal8Bit().constData(), why.toLocal8Bit().constData());
        m_failing = !written;
    }
    if (!written) {
        if (error)
            *error = why;
        return false;
    }
    // Pruning runs only when a new day file began, not for every line.
    if (created)
        m_folder.prune(line.time.date(), m_keepDays);
    return true;
}

} // namespace quorvel

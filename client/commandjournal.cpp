#include "client/commandjournal.h"

#include "client/terminalstream.h"
#include "core/commatext.h"
#include "core/playrecord.h"
#include "core/profilefile.h"
#include "core/recordline.h"

#include <QDir>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QStringList>
#include <QSysInfo>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

using recordline::oneLine;
using recordline::quoted;

bool journalShape(QByteArrayView line)
{
    return JournalRecord::hasRecordShape(line);
}

} // namespace

QString JournalRecord::resultWord(CommandStatus status)
{
    switch (status) {
    case CommandStatus::Succeeded:
        return QLatin1String(Ok);
    case CommandStatus::Refused:
        return QLatin1String(Refused);
    case CommandStatus::NotAnswered:
        return QLatin1String(Offline);
    case CommandStatus::Failed:
        return QLatin1String(Failed);
    case CommandStatus::FileError:
        return QLatin1String(NotSent);
    }
    return QLatin1String(Failed);
}

QByteArray JournalRecord::toLine() const
{
    QStringList items{quoted(PlayRecord::timeText(time))};
    for (const QString* field :
         {&user, &machine, &program, &command, &argument, &terminal, &address, &result, &detail})
        items << quoted(oneLine(*field, MaxFieldChars));
    return items.join(u',').toUtf8();
}

std::optional<JournalRecord> JournalRecord::fromLine(QByteArrayView line)
{
    if (!hasRecordShape(line))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return std::nullopt;
    const QStringList items = splitCommaText(text);
    if (items.size() != Fields)
        return std::nullopt;
    const std::optional<QDateTime> time = PlayRecord::parseTime(items[0]);
    if (!time)
        return std::nullopt;
    return JournalRecord{*time,    items[1], items[2], items[3], items[4],
                         items[5], items[6], items[7], items[8], items[9]};
}

bool JournalRecord::hasRecordShape(QByteArrayView line)
{
    if (line.size() < 22 || line[0] != '"' || line[20] != '"' || line[21] != ',')
        return false;
    if (!PlayRecord::parseTime(QString::fromLatin1(line.sliced(1, 19))))
        return false;
    // Every item quoted: a separator outside quotes is always between a
    // closing and an opening quote, and the line ends in a quote.
    if (line.back() != '"' || recordline::separatorsOutsideQuotes(line) != Fields - 1)
        return false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ',' && !inQuotes &&
                 (line[i - 1] != '"' || i + 1 >= line.size() || line[i + 1] != '"'))
            return false;
    }
    return true;
}

CommandJournal::CommandJournal(const QString& folder, QString program, int keepDays)
    : m_folder(folder, &journalShape),
      m_program(std::move(program)),
      m_keepDays(keepDays > 0 ? keepDays : DefaultKeepDays),
      m_user(currentUser()),
      m_machine(QSysInfo::machineHostName())
{
}

QString CommandJournal::folderIn(const QString& dataDir)
{
    return QDir::cleanPath(dataDir) + QStringLiteral("/Journal/");
}

int CommandJournal::keepDaysIn(const QString& settingsPath)
{
    const int days = ProfileFile(settingsPath).readInteger(u"Journal", u"Days", DefaultKeepDays);
    return days > 0 ? days : DefaultKeepDays;
}

QString CommandJournal::currentUser()
{
    // The account the process runs as, not what the environment claims.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, Qt::Uninitialized);
    struct passwd entry {
    };
    struct passwd* found = nullptr;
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
    const QString broker = brokerTerminalId(address);
    if (!broker.isEmpty())
        return broker;
    const QMutexLocker lock(&m_mutex);
    return m_idByAddress.value(address);
}

bool CommandJournal::record(const QString& command, const QString& argument,
                            const QString& address, const CommandResult& result,
                            QString* error) const
{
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
    const bool written = m_folder.appendLine(line.time.date(), line.toLine(), &why, &created);
    {
        const QMutexLocker lock(&m_mutex);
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
    if (created)
        m_folder.prune(line.time.date(), m_keepDays);
    return true;
}

} // namespace quorvel

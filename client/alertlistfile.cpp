/*
 * Keeps the console's alert list as JSON lines. lineOf builds one object per alert through
 * JsonLine. append adds a batch of those lines, plus "gone" markers, in a single O_APPEND write.
 * rewrite replaces the file with one line per alert. read replays every line in order into a map
 * keyed by id, so the last line for an id wins and a gone line removes it. m_lines tracks how many
 * lines the file holds: read sets it, a full append adds to it, and rewrite resets it, which is
 * what wantsCompacting compares against.
 */
#include "client/alertlistfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

struct RuleName {
    AlertRule rule;
    const char* name;
};
// One table serves both directions, so a rule's key on writing is the key recognised on reading.
constexpr RuleName RuleNames[] = {
    {AlertRule::Offline, "offline"}, {AlertRule::Restarts, "restarts"},
    {AlertRule::LowDisk, "lowdisk"}, {AlertRule::SkippedSource, "skipped"},
    {AlertRule::Clock, "clock"}, {AlertRule::FetchFailed, "fetchfail"},
};

// A rule missing from the table gets an empty key, which ruleOf never matches, so such an alert
// would be counted unreadable when read back.
QString ruleKey(AlertRule rule)
{
    for (const RuleName& entry : RuleNames)
        if (entry.rule == rule)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<AlertRule> ruleOf(const QString& key)
{
    for (const RuleName& entry : RuleNames)
        if (key == QLatin1String(entry.name))
            return entry.rule;
    return std::nullopt;
}

// Applied on reading as well as writing, so a hand-edited file cannot bring in longer texts than
// the console writes.
QString bounded(const QString& text)
{
    return text.left(AlertListFile::MaxTextChars);
}

// An invalid time becomes empty text, and timeOf of empty text gives an invalid QDateTime, so an
// unset time survives the round trip as unset.
QString timeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeOf(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Only id, rule and since are required; a line failing any of them is rejected and counted
// unreadable by read. The other fields fall back: raised to since, times to at least 1, ack to
// false, and mail to not sent.
std::optional<AlertListFile::Entry> entryOf(const QJsonObject& item)
{
    AlertListFile::Entry entry;
    Alert& alert = entry.alert;
    // A negative id is clamped to 0 and so rejected: "id":-5 gives 0, then std::nullopt.
    alert.id = quint64(qMax<qint64>(0, item.value(u"id").toInteger()));
    const std::optional<AlertRule> rule = ruleOf(item.value(u"rule").toString());
    alert.since = timeOf(item.value(u"since"));
    if (alert.id == 0 || !rule || !alert.since.isValid())
        return std::nullopt;
    alert.rule = *rule;
    alert.terminal = bounded(item.value(u"terminal").toString());
    alert.address = bounded(item.value(u"address").toString());
    alert.lastRaised = timeOf(item.value(u"raised"));
    if (!alert.lastRaised.isValid())
        alert.lastRaised = alert.since;
    alert.clearedAt = timeOf(item.value(u"cleared"));
    // toInt(1) gives 1 when the key is missing or not a number; qMax lifts 0 or a negative count
    // to 1.
    alert.timesRaised = qMax(1, item.value(u"times").toInt(1));
    alert.detail = bounded(item.value(u"detail").toString());
    alert.acknowledged = item.value(u"ack").toBool();
    alert.conditionTime = timeOf(item.value(u"condition"));
    for (const QJsonValue& value : item.value(u"skips").toArray()) {
        // The cap counts skips kept, so entries dropped for a bad time do not use up places.
        if (alert.skips.size() >= AlertEngine::MaxSkipLines)
            break;
        const QJsonObject skip = value.toObject();
        FaultRecord record;
        record.time = timeOf(skip.value(u"time"));
        record.kind = skip.value(u"kind").toString().left(FaultRecord::MaxKindChars);
        record.window = qMax(0, skip.value(u"window").toInt());
        record.subject = skip.value(u"subject").toString().left(FaultRecord::MaxSubjectChars);
        record.detail = skip.value(u"detail").toString().left(FaultRecord::MaxDetailChars);
        // A skip whose time does not parse is left out rather than failing the whole alert.
        if (record.time.isValid())
            alert.skips.append(record);
    }
    // Only the exact text "sent" counts; lineOf writes "sent" or an empty string.
    entry.mailSent = item.value(u"mail").toString() == u"sent";
    return entry;
}

} // namespace

namespace
{

// A JSON object on one line, written by hand: a pass that changes
// thousands of alerts writes a line for each, on the window's thread.
class JsonLine
{
public:
    JsonLine& text(const char* key, const QString& value)
    {
        name(key);
        quote(value.toUtf8());
        return *this;
    }
    JsonLine& number(const char* key, qint64 value)
    {
        name(key);
        m_bytes += QByteArray::number(value);
        return *this;
    }
    JsonLine& flag(const char* key, bool value)
    {
        name(key);
        m_bytes += value ? "true" : "false";
        return *this;
    }
    // A value already written as JSON.
    JsonLine& raw(const char* key, const QByteArray& json)
    {
        name(key);
        m_bytes += json;
        return *this;
    }
    // Returns a copy with the closing brace; m_bytes itself stays open, so calling done again
    // gives the same result.
    QByteArray done() { return m_bytes + '}'; }

private:
    // The size is 1 only while m_bytes holds just the opening brace, so the first key gets no
    // comma and every later one does. Keys are appended as given, without escaping.
    void name(const char* key)
    {
        m_bytes += m_bytes.size() == 1 ? "\"" : ",\"";
        m_bytes += key;
        m_bytes += "\":";
    }
    void quote(const QByteArray& utf8)
    {
        m_bytes += '"';
        for (const char c : utf8) {
            if (c == '"' || c == '\\') {
                m_bytes += '\\';
                m_bytes += c;
            } else if (uchar(c) < 0x20 || c == 0x7f) {
                m_bytes +=
                    QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            } else {
                m_bytes += c;
            }
        }
        m_bytes += '"';
    }

    // name() relies on this opening brace being the only byte before the first key.
    QByteArray m_bytes = "{";
};

} // namespace

// Every field is written on every line, with empty text for unset times and unsent mail. Skips are
// nested as a raw JSON array only when there are any; entryOf reads a missing key as an empty
// array.
QByteArray AlertListFile::lineOf(const Entry& entry)
{
    const Alert& alert = entry.alert;
    JsonLine line;
    line.number("id", qint64(alert.id))
        .text("terminal", bounded(alert.terminal))
        .text("address", bounded(alert.address))
        .text("rule", ruleKey(alert.rule))
        .text("since", timeText(alert.since))
        .text("raised", timeText(alert.lastRaised))
        .text("cleared", timeText(alert.clearedAt))
        .number("times", alert.timesRaised)
        .text("detail", bounded(alert.detail))
        .flag("ack", alert.acknowledged)
        .text("condition", timeText(alert.conditionTime))
        .text("mail", entry.mailSent ? QStringLiteral("sent") : QString());
    if (!alert.skips.isEmpty()) {
        QByteArray skips = "[";
        for (const FaultRecord& skip : alert.skips) {
            // A size above 1 means an element already follows the opening bracket.
            if (skips.size() > 1)
                skips += ',';
            skips += JsonLine()
                         .text("time", timeText(skip.time))
                         .text("kind", skip.kind)
                         .number("window", skip.window)
                         .text("subject", bounded(skip.subject))
                         .text("detail", bounded(skip.detail))
                         .done();
        }
        line.raw("skips", skips + ']');
    }
    return line.done();
}

// A missing file is an empty list with zero lines, not an error. A file that cannot be opened, or
// is over MaxFileBytes, returns std::nullopt with the reason in error.
std::optional<AlertListFile::Contents> AlertListFile::read(QString* error) const
{
    Contents contents;
    QFile file(m_path);
    if (!file.exists()) {
        m_lines = 0;
        return contents;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > MaxFileBytes) {
        *error = AlertEngine::tr("文件过大（%1 字节）").arg(file.size());
        return std::nullopt;
    }
    // std::map orders by id, which gives the ascending order of Contents::alerts.
    std::map<quint64, Entry> byId;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(MaxLineBytes);
        // Every line counts, including unreadable and gone lines, since all of them take room in
        // the file and weigh towards compacting.
        ++contents.lines;
        // Without its line feed it was cut short (or is longer than any
        // line written here): the rest of it is passed over too.
        if (!line.endsWith('\n')) {
            ++contents.unreadable;
            // Reads on in MaxLineBytes pieces until a piece ends in a line feed, so the tail of an
            // over-long line is not parsed as lines of its own.
            while (!file.atEnd() && !file.readLine(MaxLineBytes).endsWith('\n')) {
            }
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            ++contents.unreadable;
            continue;
        }
        const QJsonObject item = document.object();
        // A gone line erases any earlier state of that id without counting as unreadable; a later
        // full line for the same id brings the alert back.
        if (item.value(u"gone").toBool()) {
            byId.erase(quint64(qMax<qint64>(0, item.value(u"id").toInteger())));
            continue;
        }
        const std::optional<Entry> entry = entryOf(item);
        if (!entry) {
            ++contents.unreadable;
            continue;
        }
        // A later line for the same id replaces the earlier one.
        byId[entry->alert.id] = *entry;
    }
    for (const auto& [id, entry] : byId)
        contents.alerts.append(entry);
    // m_lines is mutable so that this const read can reset the count.
    m_lines = contents.lines;
    return contents;
}

// The file is opened for each call. O_APPEND puts the write at the current end, O_NOFOLLOW refuses
// a symbolic link as the last path part, and a new file gets mode 0600. The size from fstat is
// kept so that a partial write can be truncated back.
bool AlertListFile::appendLines(const QByteArray& whole, qsizetype count, QString* error)
{
    if (whole.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat before {
    };
    // If fstat fails, the regular-file check is skipped and no truncation is possible after a
    // short write.
    const bool sized = ::fstat(fd, &before) == 0;
    if (sized && !S_ISREG(before.st_mode)) {
        ::close(fd);
        *error = AlertEngine::tr("%1 不是普通文件").arg(m_path);
        return false;
    }
    ssize_t written = -1;
    // Retried only when a signal interrupted the call before anything was written.
    do
        written = ::write(fd, whole.constData(), size_t(whole.size()));
    while (written < 0 && errno == EINTR);
    // errno is saved before close or ftruncate can change it.
    const int writeErrno = errno;
    if (written == whole.size()) {
        ::close(fd);
        // The count grows only when every byte went, so m_lines never includes lines taken back.
        m_lines += count;
        return true;
    }
    // Cut short (a full disk): taken back, so that the next line does not
    // begin inside this one.
    if (written > 0 && sized)
        ::ftruncate(fd, before.st_size);
    ::close(fd);
    *error = written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                         : AlertEngine::tr("磁盘已满");
    return false;
}

// Entry lines come before gone markers. Within one call, a gone id that also appears in entries
// therefore ends up removed when the file is read.
bool AlertListFile::append(const QList<Entry>& entries, const QList<quint64>& gone, QString* error)
{
    QByteArray lines;
    for (const Entry& entry : entries)
        lines += lineOf(entry) + '\n';
    for (quint64 id : gone)
        lines += QJsonDocument(QJsonObject{{QStringLiteral("id"), qint64(id)},
                                           {QStringLiteral("gone"), true}})
                     .toJson(QJsonDocument::Compact) +
                 '\n';
    // The count is entries plus gone ids, one per line, for m_lines.
    return appendLines(lines, entries.size() + gone.size(), error);
}

// QSaveFile writes beside the file and renames over it on commit, so a failure before commit
// leaves the old file whole. The owner-only permissions are set before anything is written.
bool AlertListFile::rewrite(const QList<Entry>& alerts, QString* error)
{
    QByteArray bytes;
    for (const Entry& entry : alerts)
        bytes += lineOf(entry) + '\n';
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    // After a rewrite, the file holds exactly one line per alert.
    m_lines = alerts.size();
    return true;
}

} // namespace quorvel

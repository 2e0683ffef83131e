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
constexpr RuleName RuleNames[] = {
    {AlertRule::Offline, "offline"},   {AlertRule::Restarts, "restarts"},
    {AlertRule::LowDisk, "lowdisk"},   {AlertRule::SkippedSource, "skipped"},
    {AlertRule::Clock, "clock"},
};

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

QString bounded(const QString& text)
{
    return text.left(AlertListFile::MaxTextChars);
}

QString timeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeOf(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

std::optional<AlertListFile::Entry> entryOf(const QJsonObject& item)
{
    AlertListFile::Entry entry;
    Alert& alert = entry.alert;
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
    alert.timesRaised = qMax(1, item.value(u"times").toInt(1));
    alert.detail = bounded(item.value(u"detail").toString());
    alert.acknowledged = item.value(u"ack").toBool();
    alert.conditionTime = timeOf(item.value(u"condition"));
    for (const QJsonValue& value : item.value(u"skips").toArray()) {
        if (alert.skips.size() >= AlertEngine::MaxSkipLines)
            break;
        const QJsonObject skip = value.toObject();
        FaultRecord record;
        record.time = timeOf(skip.value(u"time"));
        record.kind = skip.value(u"kind").toString().left(FaultRecord::MaxKindChars);
        record.window = qMax(0, skip.value(u"window").toInt());
        record.subject = skip.value(u"subject").toString().left(FaultRecord::MaxSubjectChars);
        record.detail = skip.value(u"detail").toString().left(FaultRecord::MaxDetailChars);
        if (record.time.isValid())
            alert.skips.append(record);
    }
    entry.mailSent = item.value(u"mail").toString() == u"sent";
    return entry;
}

} // namespace

QByteArray AlertListFile::lineOf(const Entry& entry)
{
    const Alert& alert = entry.alert;
    QJsonArray skips;
    for (const FaultRecord& skip : alert.skips)
        skips.append(QJsonObject{
            {QStringLiteral("time"), timeText(skip.time)},
            {QStringLiteral("kind"), skip.kind},
            {QStringLiteral("window"), skip.window},
            {QStringLiteral("subject"), bounded(skip.subject)},
            {QStringLiteral("detail"), bounded(skip.detail)},
        });
    QJsonObject item{
        {QStringLiteral("id"), qint64(alert.id)},
        {QStringLiteral("terminal"), bounded(alert.terminal)},
        {QStringLiteral("address"), bounded(alert.address)},
        {QStringLiteral("rule"), ruleKey(alert.rule)},
        {QStringLiteral("since"), timeText(alert.since)},
        {QStringLiteral("raised"), timeText(alert.lastRaised)},
        {QStringLiteral("cleared"), timeText(alert.clearedAt)},
        {QStringLiteral("times"), alert.timesRaised},
        {QStringLiteral("detail"), bounded(alert.detail)},
        {QStringLiteral("ack"), alert.acknowledged},
        {QStringLiteral("condition"), timeText(alert.conditionTime)},
        {QStringLiteral("mail"), entry.mailSent ? QStringLiteral("sent") : QString()},
    };
    if (!skips.isEmpty())
        item.insert(QStringLiteral("skips"), skips);
    // Compact JSON escapes line breaks inside strings: one line.
    return QJsonDocument(item).toJson(QJsonDocument::Compact);
}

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
    std::map<quint64, Entry> byId;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(MaxLineBytes);
        ++contents.lines;
        // Without its line feed it was cut short (or is longer than any
        // line written here): the rest of it is passed over too.
        if (!line.endsWith('\n')) {
            ++contents.unreadable;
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
        if (item.value(u"gone").toBool()) {
            byId.erase(quint64(qMax<qint64>(0, item.value(u"id").toInteger())));
            continue;
        }
        const std::optional<Entry> entry = entryOf(item);
        if (!entry) {
            ++contents.unreadable;
            continue;
        }
        byId[entry->alert.id] = *entry;
    }
    for (const auto& [id, entry] : byId)
        contents.alerts.append(entry);
    m_lines = contents.lines;
    return contents;
}

bool AlertListFile::appendLine(const QByteArray& line, QString* error)
{
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat before {
    };
    const bool sized = ::fstat(fd, &before) == 0;
    if (sized && !S_ISREG(before.st_mode)) {
        ::close(fd);
        *error = AlertEngine::tr("%1 不是普通文件").arg(m_path);
        return false;
    }
    const QByteArray whole = line + '\n';
    ssize_t written = -1;
    do
        written = ::write(fd, whole.constData(), size_t(whole.size()));
    while (written < 0 && errno == EINTR);
    const int writeErrno = errno;
    if (written == whole.size()) {
        ::close(fd);
        ++m_lines;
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

bool AlertListFile::append(const Entry& entry, QString* error)
{
    return appendLine(lineOf(entry), error);
}

bool AlertListFile::appendGone(quint64 id, QString* error)
{
    return appendLine(QJsonDocument(QJsonObject{{QStringLiteral("id"), qint64(id)},
                                                {QStringLiteral("gone"), true}})
                          .toJson(QJsonDocument::Compact),
                      error);
}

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
    m_lines = alerts.size();
    return true;
}

} // namespace quorvel

/*
 * Reads and writes the file of alert mails left unsent, a versioned JSON object. read takes a
 * missing file as an empty list, and rejects one that is too large, is not valid JSON, lacks an
 * alerts array or has another version. write removes the file when there is nothing to keep, and
 * otherwise replaces it through QSaveFile. Both cut each text to MaxTextChars and keep only the
 * newest AlertMailer::MaxUnsent alerts.
 */
#include "client/unsentmailfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorvel::unsentmail
{
namespace
{

// read rejects any other version, including a file with no version at all, since toInt gives 0
// then.
constexpr int Version = 1;

QString bounded(const QString& text)
{
    // A shorter text comes back whole.
    return text.left(MaxTextChars);
}

} // namespace

std::optional<QList<AlertMail>> read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return QList<AlertMail>();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // The size is checked before reading, so an oversized file is never loaded; the read below is
    // capped as well.
    if (file.size() > MaxFileBytes) {
        *error = AlertMailer::tr("文件过大（%1 字节）").arg(file.size());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileBytes), &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(u"version").toInt() != Version || !root.value(u"alerts").isArray()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? parseError.errorString()
                     : AlertMailer::tr("不是未发送告警的文件");
        return std::nullopt;
    }
    QList<AlertMail> alerts;
    for (const QJsonValue& value : root.value(u"alerts").toArray()) {
        const QJsonObject item = value.toObject();
        AlertMail mail;
        mail.terminal = bounded(item.value(u"terminal").toString());
        mail.address = bounded(item.value(u"address").toString());
        mail.rule = bounded(item.value(u"rule").toString());
        // A missing or non-ISO time gives an invalid QDateTime.
        mail.since = QDateTime::fromString(item.value(u"since").toString(), Qt::ISODate);
        mail.detail = bounded(item.value(u"detail").toString());
        mail.cleared = item.value(u"cleared").toBool();
        mail.clearedAt = QDateTime::fromString(item.value(u"clearedAt").toString(), Qt::ISODate);
        // A missing or negative id becomes 0.
        mail.alertId = quint64(qMax<qint64>(0, item.value(u"id").toInteger()));
        // A missing count defaults to 1, and 0 or a negative count is raised to 1.
        mail.timesRaised = qMax(1, item.value(u"times").toInt(1));
        if (mail.terminal.isEmpty() && mail.rule.isEmpty())
            continue; // nothing to tell
        alerts.append(mail);
    }
    // The newest alerts are at the end: a file holding three more than the limit loses its first
    // three.
    if (alerts.size() > AlertMailer::MaxUnsent)
        alerts.remove(0, alerts.size() - AlertMailer::MaxUnsent);
    return alerts;
}

bool write(const QString& path, const QList<AlertMail>& alerts, QString* error)
{
    // Nothing to keep means no file; a file already missing counts as success.
    if (alerts.isEmpty()) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return true;
        *error = file.errorString();
        return false;
    }
    QJsonArray list;
    // Only the last MaxUnsent alerts are written, the same ones read would keep.
    const qsizetype first = qMax<qsizetype>(0, alerts.size() - AlertMailer::MaxUnsent);
    for (qsizetype i = first; i < alerts.size(); ++i) {
        const AlertMail& mail = alerts[i];
        list.append(QJsonObject{
            {QStringLiteral("terminal"), bounded(mail.terminal)},
            {QStringLiteral("address"), bounded(mail.address)},
            {QStringLiteral("rule"), bounded(mail.rule)},
            {QStringLiteral("since"), mail.since.toString(Qt::ISODate)},
            {QStringLiteral("detail"), bounded(mail.detail)},
            {QStringLiteral("cleared"), mail.cleared},
            {QStringLiteral("times"), mail.timesRaised},
            {QStringLiteral("clearedAt"), mail.clearedAt.toString(Qt::ISODate)},
            {QStringLiteral("id"), qint64(mail.alertId)},
        });
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("version"), Version},
                                                       {QStringLiteral("alerts"), list}})
                                 .toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit; on any failure nothing is
    // committed, so the old file stays as it was. The owner-only mode is set before any byte is
    // written.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel::unsentmail

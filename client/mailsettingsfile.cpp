#include "client/mailsettingsfile.h"

#include "core/profilefile.h"

#include <QDir>
#include <QSettings>
#include <QUuid>

namespace quorvel
{
namespace
{

const QString Section = QStringLiteral("Mail");

// A format whose file is never read or written: the values live in the
// QSettings object alone.
QSettings::Format memoryFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("quorvelmemory"), [](QIODevice&, QSettings::SettingsMap&) { return true; },
        [](QIODevice&, const QSettings::SettingsMap&) { return false; });
    return format;
}

// A name no file has, in a folder that exists; nothing is ever written
// there (the format's writer refuses).
QString unusedPath()
{
    return QDir::temp().filePath(QStringLiteral("quorvel-mail-%1.none")
                                     .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

} // namespace

MailSettings readMailSettings(const ProfileFile& ini)
{
    QSettings settings(unusedPath(), memoryFormat());
    for (const QString& key : ini.keys(Section))
        settings.setValue(Section + u'/' + key, ini.readString(Section, key));
    return MailSettings::read(settings);
}

void writeMailSettings(ProfileFile& ini, const MailSettings& mail)
{
    QSettings settings(unusedPath(), memoryFormat());
    mail.write(settings);
    const QString prefix = Section + u'/';
    for (const QString& key : settings.allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QStringList
                                 ? value.toStringList().join(QStringLiteral(", "))
                                 : value.toString();
        ini.writeString(Section, key.mid(prefix.size()), text);
    }
}

} // namespace quorvel

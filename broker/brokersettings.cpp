/*
 * Turns the [Broker] section of a profile into settings, checks broker addresses and secret files,
 * and builds the MQTT topic names for a terminal. read() fills the fields. endpoints() splits the
 * comma list from urls() and runs each entry through parse(), and endpoint() takes the first
 * result. openSecret() does the checks shared by checkKeyFile() and readPassword(). Every topic is
 * prefix, terminal id, then a suffix, and terminalOfStatusTopic() undoes statusTopic().
 */
#include "broker/brokersettings.h"

#include "core/profilefile.h"
#include "core/wire.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel
{
BrokerSettings BrokerSettings::read(const ProfileFile& ini, const QString& defaultId)
{
    BrokerSettings s;
    s.url = ini.readString(u"Broker", u"Url").trimmed();
    s.allowPlain = ini.readInteger(u"Broker", u"AllowPlain", 0) == 1;
    s.id = ini.readString(u"Broker", u"Id", defaultId).trimmed();
    // readString only falls back to defaultId when the key is missing, so a present but blank Id=
    // still needs this step.
    if (s.id.isEmpty())
        s.id = defaultId;
    s.user = ini.readString(u"Broker", u"User").trimmed();
    s.passwordFile = ini.readString(u"Broker", u"PasswordFile").trimmed();
    s.caFile = ini.readString(u"Broker", u"CaFile").trimmed();
    s.certFile = ini.readString(u"Broker", u"CertFile").trimmed();
    s.keyFile = ini.readString(u"Broker", u"KeyFile").trimmed();
    const int keepAlive = ini.readInteger(u"Broker", u"KeepAlive", DefaultKeepAliveSeconds);
    // A value outside the range is ignored rather than clamped. For example, KeepAlive=0 leaves
    // keepAliveSeconds at the value BrokerSettings starts with.
    if (keepAlive >= MinKeepAliveSeconds && keepAlive <= MaxKeepAliveSeconds)
        s.keepAliveSeconds = keepAlive;
    const QString prefix = ini.readString(u"Broker", u"Prefix").trimmed();
    // '+' and '#' are the MQTT wildcards, so a prefix containing either would make the topics
    // match other terminals. Such a prefix is dropped and the starting value is kept.
    if (!prefix.isEmpty() && !prefix.contains(u'+') && !prefix.contains(u'#'))
        s.prefix = prefix;
    return s;
}

QStringList BrokerSettings::urls() const
{
    QStringList list;
    for (const QString& part : url.split(u','))
        if (!part.trimmed().isEmpty())
            list.append(part.trimmed());
    return list;
}

std::optional<QList<BrokerSettings::Endpoint>> BrokerSettings::endpoints(QString* error) const
{
    const QStringList list = urls();
    if (list.isEmpty()) {
        *error = tr("代理服务器地址 %1 无效：应为 mqtts://主机:端口").arg(url);
        return std::nullopt;
    }
    QList<Endpoint> all;
    // The first bad address fails the whole list, and parse() has already written the message to
    // error.
    for (const QString& one : list) {
        const std::optional<Endpoint> e = parse(one, error);
        if (!e)
            return std::nullopt;
        all.append(*e);
    }
    return all;
}

std::optional<BrokerSettings::Endpoint> BrokerSettings::endpoint(QString* error) const
{
    const auto all = endpoints(error);
    if (!all)
        return std::nullopt;
    // At least one endpoint is present here, because an empty list returns earlier.
    return all->first();
}

std::optional<BrokerSettings::Endpoint> BrokerSettings::parse(const QString& url,
                                                              QString* error) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    Endpoint e;
    if (scheme == QLatin1String("mqtts")) {
        e.tls = true;
    } else if (scheme == QLatin1String("mqtt")) {
        if (!allowPlain) {
            *error = tr("代理服务器地址 %1 不加密，只有设置 AllowPlain=1 时才能使用").arg(url);
            return std::nullopt;
        }
        e.tls = false;
    } else {
        *error = tr("代理服务器地址 %1 无效：应为 mqtts://主机:端口").arg(url);
        return std::nullopt;
    }
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.path().isEmpty() ||
        !parsed.userInfo().isEmpty()) {
        *error = tr("代理服务器地址 %1 无效：应为 mqtts://主机:端口").arg(url);
        return std::nullopt;
    }
    e.host = parsed.host();
    e.port = quint16(parsed.port(e.tls ? DefaultTlsPort : DefaultPlainPort));
    return e;
}

// On success the caller owns the returned descriptor and must close it. On failure the result is
// -1 and error is set.
int BrokerSettings::openSecret(const QString& path, Secret kind, QString* error)
{
    // Every message whole for either kind of file, so that each one
    // translates as a sentence.
    auto says = [kind](const QString& password, const QString& key) {
        return kind == Secret::Password ? password : key;
    };
    // Opened once and judged by what was opened, so the file cannot be
    // swapped between the check and the read.
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last component of the path is a symbolic link.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        *error =
            says(tr("无法读取密码文件 %1：%2"), tr("无法读取私钥文件 %1：%2")).arg(path, reason);
        return -1;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = says(tr("密码文件 %1 不是普通文件"), tr("私钥文件 %1 不是普通文件")).arg(path);
        return -1;
    }
    // Any group or other bit fails this test. Mode 0640 is refused and 0600 passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        *error = says(tr("密码文件 %1 其他用户也能读取，拒绝使用（请执行 chmod 600）"),
                      tr("私钥文件 %1 其他用户也能读取，拒绝使用（请执行 chmod 600）"))
                     .arg(path);
        return -1;
    }
    return fd;
}

bool BrokerSettings::checkKeyFile(const QString& path, QString* error)
{
    const int fd = openSecret(path, Secret::Key, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<QByteArray> BrokerSettings::readPassword(const QString& path, QString* error)
{
    const int fd = openSecret(path, Secret::Password, error);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Once this open succeeds, QFile owns fd and closes it. Only when it fails is the descriptor
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = tr("无法读取密码文件 %1").arg(path);
        return std::nullopt;
    }
    // At most 4096 bytes are read and only the first line is kept. For example, "secret\r\nmore"
    // becomes "secret".
    QByteArray password = file.read(4096);
    const qsizetype end = password.indexOf('\n');
    if (end >= 0)
        password.truncate(end);
    if (password.endsWith('\r'))
        password.chop(1);
    // A file holding only a line break ends up empty here and is refused.
    if (password.isEmpty()) {
        *error = tr("密码文件 %1 是空的").arg(path);
        return std::nullopt;
    }
    return password;
}

QString BrokerSettings::statusTopic(const QString& terminalId) const
{
    // With prefix "q" and id "T1", this gives "q/T1/status".
    return prefix + u'/' + terminalId + QStringLiteral("/status");
}

QString BrokerSettings::requestTopic(const QString& terminalId, const QString& link) const
{
    return prefix + u'/' + terminalId + QStringLiteral("/req/") + link;
}

QString BrokerSettings::replyTopic(const QString& terminalId, const QString& link) const
{
    return prefix + u'/' + terminalId + QStringLiteral("/rep/") + link;
}

QString BrokerSettings::presenceTopic(const QString& terminalId) const
{
    return prefix + u'/' + terminalId + QStringLiteral("/agent");
}

bool BrokerSettings::isStatusWord(QByteArrayView payload)
{
    // An empty payload counts as a status word, alongside the two wire words and OfflineWord.
    return payload.isEmpty() || payload == wire::Standby || payload == wire::Working || payload == OfflineWord;
}

QString BrokerSettings::terminalOfStatusTopic(const QString& topic) const
{
    const QString head = prefix + u'/';
    static const QLatin1String tail("/status");
    // The size test requires a non-empty id between head and tail. With prefix "q", "q//status" is
    // 9 characters against 2 + 7, so it is refused.
    if (!topic.startsWith(head) || !topic.endsWith(tail) ||
        topic.size() <= head.size() + tail.size())
        return {};
    const QString id = topic.mid(head.size(), topic.size() - head.size() - tail.size());
    // Only one topic level is accepted, so "q/a/b/status" yields an empty id.
    return id.contains(u'/') ? QString() : id;
}

} // namespace quorvel

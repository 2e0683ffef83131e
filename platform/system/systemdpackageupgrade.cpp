/*
 * Asks systemd over D-Bus to start a per-version template unit, and later reads that unit's
 * ActiveState. It uses the system bus, or a private connection named per instance when Options
 * gives an address. Each call takes the mutex, opens or reuses the connection and makes blocking
 * calls bounded by timeoutMs. D-Bus errors become a refusal text, or std::nullopt when the unit's
 * state cannot be told.
 */
#include "platform/system/systemdpackageupgrade.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutexLocker>

namespace quorvel {
namespace {

QString uniqueConnectionName()
{
    // The counter gives each instance its own connection name, so two objects on private buses
    // neither share one connection nor close each other's in their destructors.
    static QAtomicInt counter;
    return QStringLiteral("quorvel-upgrade-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

SystemdPackageUpgrade::SystemdPackageUpgrade(QString runningVersion, Options options)
    : m_runningVersion(std::move(runningVersion)), m_options(std::move(options))
{
    // Only a private bus address gets a named connection; the shared system bus connection is
    // never disconnected here.
    if (!m_options.busAddress.isEmpty())
        m_connectionName = uniqueConnectionName();
}

SystemdPackageUpgrade::~SystemdPackageUpgrade()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QString SystemdPackageUpgrade::escapeInstance(const QString& text)
{
    QString escaped;
    // Escaping works on UTF-8 bytes, so a non-ASCII character becomes several \xHH groups, one per
    // byte.
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A dot is kept except in first place: "1.2-3+b1" becomes "1.2\x2d3\x2bb1", and ".1"
        // becomes "\x2e1".
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || (c == '.' && i > 0);
        // Each other byte is written as \xHH with two lowercase hex digits. The quint8 cast keeps
        // bytes above 0x7f from sign-extending through a possibly signed char, so "é" gives
        // "\xc3\xa9".
        if (c == '/')
            escaped += u'-';
        else if (plain)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString SystemdPackageUpgrade::unitName(const QString& version)
{
    return QStringLiteral("quorvel-upgrade@") + escapeInstance(version) +
           QStringLiteral(".service");
}

bool SystemdPackageUpgrade::startUpgrade(const QString& version, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The lock is held across the blocking call, so starts and activity queries reach systemd one
    // at a time, each waiting up to timeoutMs.
    QMutexLocker lock(&m_mutex);
    // Connected when first needed: an agent without a system bus starts all
    // the same, and says why only when asked.
    const QDBusConnection bus = m_connectionName.isEmpty()
                                    ? QDBusConnection::systemBus()
                                    : QDBusConnection::connectToBus(m_options.busAddress,
                                                                    m_connectionName);
    if (!bus.isConnected())
        return fail(QStringLiteral("no D-Bus system bus to reach systemd: %1")
                        .arg(bus.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), QLatin1String(ManagerInterface),
        QStringLiteral("StartUnit"));
    // Mode "replace" lets this start job replace a conflicting queued job for the same unit
    // instead of failing.
    call << unitName(version) << QStringLiteral("replace");
    // Never a password prompt on the terminal's screen: polkit answers by
    // its rule alone.
    call.setInteractiveAuthorizationAllowed(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, m_options.timeoutMs);
    // A reply means only that systemd accepted the start job; whether the upgrade then succeeds is
    // read later through upgradeActive and the file at statusPath().
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return fail(QStringLiteral("systemd did not start %1: %2 (%3)")
                    .arg(unitName(version), reply.errorMessage(), reply.errorName()));
}

std::optional<bool> SystemdPackageUpgrade::upgradeActive(const QString& version)
{
    QMutexLocker lock(&m_mutex);
    const QDBusConnection bus = m_connectionName.isEmpty()
                                    ? QDBusConnection::systemBus()
                                    : QDBusConnection::connectToBus(m_options.busAddress,
                                                                    m_connectionName);
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage getUnit = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), QLatin1String(ManagerInterface),
        QStringLiteral("GetUnit"));
    getUnit << unitName(version);
    const QDBusMessage unit = bus.call(getUnit, QDBus::Block, m_options.timeoutMs);
    if (unit.type() != QDBusMessage::ReplyMessage) {
        // A unit that is not loaded is not running; any other error tells
        // nothing.
        if (unit.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit"))
            return false;
        return std::nullopt;
    }
    // GetUnit answers with the unit's object path; an empty path gives no object to ask, so the
    // state is unknown.
    const QDBusObjectPath path = unit.arguments().value(0).value<QDBusObjectPath>();
    if (path.path().isEmpty())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(Service), path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Properties.Get takes the interface and property names and returns the value wrapped in a
    // variant, which is unwrapped below.
    get << QLatin1String(UnitInterface) << QStringLiteral("ActiveState");
    const QDBusMessage state = bus.call(get, QDBus::Block, m_options.timeoutMs);
    if (state.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QString activeState =
        state.arguments().value(0).value<QDBusVariant>().variant().toString();
    // An empty state means the reply carried no string, which tells nothing either way.
    if (activeState.isEmpty())
        return std::nullopt;
    // "activating" is how a one-shot unit runs; "inactive" and "failed" are
    // ended.
    return activeState != QLatin1String("inactive") && activeState != QLatin1String("failed");
}

} // namespace quorvel

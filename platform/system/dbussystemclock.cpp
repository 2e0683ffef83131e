#include "platform/system/dbussystemclock.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutexLocker>

namespace quorvel {
namespace {

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("quorvel-clock-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

DBusSystemClock::DBusSystemClock() = default;

DBusSystemClock::DBusSystemClock(QString busAddress, int timeoutMs)
    : m_busAddress(std::move(busAddress)), m_connectionName(uniqueConnectionName()),
      m_timeoutMs(timeoutMs)
{
}

DBusSystemClock::~DBusSystemClock()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool DBusSystemClock::setLocalTime(const QDateTime& localTime, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!localTime.isValid())
        return fail(QStringLiteral("invalid date and time"));

    // One request at a time: "TIM" arrives on any connection's thread.
    QMutexLocker lock(&m_mutex);
    // Connected when first needed, so an agent on a machine without a
    // system bus starts all the same and says why only when asked.
    const QDBusConnection bus = m_busAddress.isEmpty()
                                    ? QDBusConnection::systemBus()
                                    : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected())
        return fail(QStringLiteral("no D-Bus system bus to reach %1: %2")
                        .arg(QLatin1String(Service), bus.lastError().message()));

    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                       QLatin1String(Interface), QStringLiteral("SetTime"));
    // Microseconds since the epoch, in UTC; not relative to now; never an
    // interactive password prompt on the terminal's screen.
    call << qlonglong(localTime.toMSecsSinceEpoch()) * 1000 << false << false;
    const QDBusMessage reply = bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return fail(QStringLiteral("%1 did not set the clock: %2 (%3)")
                    .arg(QLatin1String(Service), reply.errorMessage(), reply.errorName()));
}

} // namespace quorvel

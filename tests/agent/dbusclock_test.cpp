// The agent's real clock asks systemd-timedated over D-Bus. Here a private
// bus (dbus-daemon of the test's own) carries the same call to a double of
// the service that records it, and refuses it when told to, as polkit does
// for a user outside the group "quorvel".

#include "agent/agentplatform.h"
#include "agent/agentsettings.h"
#include "platform/system/dbussystemclock.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace quorvel::test {

// What systemd-timedated offers on the bus, as far as the agent uses it.
class TimedatedDouble : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")

public:
    struct Call {
        qlonglong usecUtc;
        bool relative;
        bool interactive;
    };
    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void refuse(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_refuse = refuse;
    }

public slots:
    void SetTime(qlonglong usecUtc, bool relative, bool interactive)
    {
        QMutexLocker lock(&m_mutex);
        if (m_refuse) {
            sendErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                QStringLiteral("Interactive authentication required."));
            return;
        }
        m_calls.append({usecUtc, relative, interactive});
    }

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    bool m_refuse = false;
};

namespace {

class DBusClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
        ASSERT_TRUE(m_bus.waitForStarted(10000))
            << "dbus-daemon is needed (scripts/setup.sh installs it): "
            << m_bus.errorString().toStdString();
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        // The double answers on a thread of its own while the test's thread
        // waits in the blocking call, as the agent's connection threads do.
        m_serviceThread.start();
        m_double.moveToThread(&m_serviceThread);
    }

    void register_()
    {
        QDBusConnection service = QDBusConnection::connectToBus(m_address, ServiceConnection);
        ASSERT_TRUE(service.isConnected()) << service.lastError().message().toStdString();
        ASSERT_TRUE(service.registerObject(QLatin1String(DBusSystemClock::Path), &m_double,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QLatin1String(DBusSystemClock::Service)));
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(ServiceConnection);
        m_serviceThread.quit();
        m_serviceThread.wait();
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    // Set from a thread that is not the application's, as a "TIM" is.
    static bool setFromAnotherThread(DBusSystemClock& clock, const QDateTime& time, QString* error)
    {
        bool done = false;
        std::thread request([&] { done = clock.setLocalTime(time, error); });
        request.join();
        return done;
    }

    static constexpr char ServiceConnection[] = "timedated-double";
    QProcess m_bus;
    QString m_address;
    QThread m_serviceThread;
    TimedatedDouble m_double;
};

TEST_F(DBusClock, SetTimeCarriesTheLocalTimeAsMicrosecondsUtc)
{
    register_();
    DBusSystemClock clock(m_address);
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9));
    QString error;
    ASSERT_TRUE(setFromAnotherThread(clock, local, &error)) << error.toStdString();
    const QList<TimedatedDouble::Call> calls = m_double.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].usecUtc, local.toMSecsSinceEpoch() * 1000);
    EXPECT_FALSE(calls[0].relative);
    // Never a password prompt on the terminal's screen.
    EXPECT_FALSE(calls[0].interactive);
}

TEST_F(DBusClock, ARefusalOrNoServiceSaysWhy)
{
    DBusSystemClock clock(m_address, 5000);
    QString error;
    // Nothing answers for timedated on this bus yet.
    EXPECT_FALSE(setFromAnotherThread(clock, QDateTime::currentDateTime(), &error));
    EXPECT_TRUE(error.contains(QLatin1String(DBusSystemClock::Service))) << error.toStdString();

    register_();
    m_double.refuse(true);
    error.clear();
    EXPECT_FALSE(setFromAnotherThread(clock, QDateTime::currentDateTime(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Interactive authentication required")))
        << error.toStdString();
    EXPECT_TRUE(m_double.calls().isEmpty());

    m_double.refuse(false);
    EXPECT_TRUE(setFromAnotherThread(clock, QDateTime::currentDateTime(), &error))
        << error.toStdString();
    EXPECT_EQ(m_double.calls().size(), 1);
}

TEST(AgentClock, TheRealClockIsTimedatedUnlessACommandIsNamed)
{
    AgentSettings settings;
    EXPECT_NE(dynamic_cast<DBusSystemClock*>(AgentPlatform::fromSettings(settings).clock.get()),
              nullptr);
    settings.setClockCommand = QStringLiteral("true");
    EXPECT_EQ(dynamic_cast<DBusSystemClock*>(AgentPlatform::fromSettings(settings).clock.get()),
              nullptr);
}

} // namespace
} // namespace quorvel::test

#include "dbusclock_test.moc"

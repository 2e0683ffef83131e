#include "broker/brokersettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using quorvel::BrokerSettings;

TEST(BrokerSettings, OnlyEncryptedUrlsUnlessPlainIsAllowed)
{
    struct Case {
        const char* url;
        bool allowPlain;
        bool accepted;
        const char* host;
        quint16 port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtts://broker.example:8883", false, true, "broker.example", 8883, true},
        {"mqtts://10.0.0.9", false, true, "10.0.0.9", 8883, true},
        {"MQTTS://[::1]:9883", false, true, "::1", 9883, true},
        {"mqtt://broker.example", false, false, "", 0, false},
        {"mqtt://broker.example", true, true, "broker.example", 1883, false},
        {"tcp://broker.example:8883", true, false, "", 0, false},
        {"mqtts://user:secret@broker.example", false, false, "", 0, false},
        {"mqtts://broker.example/path", false, false, "", 0, false},
        {"broker.example:8883", false, false, "", 0, false},
        {"", false, false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        BrokerSettings s;
        s.url = QString::fromLatin1(c.url);
        s.allowPlain = c.allowPlain;
        QString error;
        const auto e = s.endpoint(&error);
        ASSERT_EQ(e.has_value(), c.accepted) << error.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(e->host, QString::fromLatin1(c.host));
        EXPECT_EQ(e->port, c.port);
        EXPECT_EQ(e->tls, c.tls);
    }
}

// A client certificate's private key is held to the same rule.
TEST(BrokerSettings, PasswordOrKeyFileThatOthersMayReadIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret\nignored\n");
    file.close();
    struct Case {
        mode_t mode;
        bool accepted;
    };
    for (const Case c : {Case{0600, true}, Case{0400, true}, Case{0640, false}, Case{0604, false},
                         Case{0660, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        QString error;
        const auto password = BrokerSettings::readPassword(path, &error);
        ASSERT_EQ(password.has_value(), c.accepted) << error.toStdString();
        if (c.accepted)
            EXPECT_EQ(*password, "s3cret");
        else
            EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
        QString keyError;
        EXPECT_EQ(BrokerSettings::checkKeyFile(path, &keyError), c.accepted)
            << keyError.toStdString();
    }
    QString error;
    EXPECT_FALSE(BrokerSettings::readPassword(dir.filePath(QStringLiteral("none")), &error));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(BrokerSettings::readPassword(link, &error)) << "a link is not followed";
    EXPECT_FALSE(BrokerSettings::checkKeyFile(link, &error));
    EXPECT_FALSE(BrokerSettings::checkKeyFile(dir.path(), &error)) << "a folder is no key";
}

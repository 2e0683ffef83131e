#include "broker/brokersettings.h"
#include "core/profilefile.h"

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
// A cluster's nodes as a comma-separated list, in the order given; every
// address is held to the rules of one, and a file with one address reads as
// before.
TEST(BrokerSettings, SeveralAddressesAreTakenInOrderEachOneChecked)
{
    struct Case {
        const char* line; // the "Url=" line of the file
        bool allowPlain;
        QStringList hosts; // empty: refused
        QList<quint16> ports;
        const char* named; // the address the refusal names
    };
    const Case cases[] = {
        {"mqtts://a.example:8883", false, {"a.example"}, {8883}, ""},
        {"mqtts://a.example:9001, mqtts://b.example ,mqtts://[::1]:9002", false,
         {"a.example", "b.example", "::1"}, {9001, 8883, 9002}, ""},
        {"mqtts://a.example,", false, {"a.example"}, {8883}, ""},
        {"mqtts://a.example,mqtt://b.example", false, {}, {}, "mqtt://b.example"},
        {"mqtts://a.example,mqtt://b.example", true, {"a.example", "b.example"}, {8883, 1883}, ""},
        {"mqtts://a.example,b.example:8883", false, {}, {}, "b.example:8883"},
        {" , ", false, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const BrokerSettings s = BrokerSettings::read(
            quorvel::ProfileFile::fromBytes(QByteArray("[Broker]\r\nUrl=") + c.line +
                                            (c.allowPlain ? "\r\nAllowPlain=1\r\n" : "\r\n")),
            QStringLiteral("t1"));
        QString error;
        const auto all = s.endpoints(&error);
        ASSERT_EQ(all.has_value(), !c.hosts.isEmpty()) << error.toStdString();
        if (!all) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.named))) << error.toStdString();
            EXPECT_FALSE(s.endpoint(&error).has_value());
            continue;
        }
        ASSERT_EQ(all->size(), c.hosts.size());
        for (qsizetype i = 0; i < all->size(); ++i) {
            EXPECT_EQ(all->at(i).host, c.hosts[i]);
            EXPECT_EQ(all->at(i).port, c.ports[i]);
        }
        EXPECT_EQ(s.endpoint(&error)->host, c.hosts.first());
    }
}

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

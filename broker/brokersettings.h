#pragma once

#include <QCoreApplication>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel
{

class ProfileFile;

// Section "[Broker]" of the agent's and the console's settings file: where
// the broker is and how to prove who we are. The password itself is never
// kept here, only the file it is in (see readPassword).
struct BrokerSettings {
    Q_DECLARE_TR_FUNCTIONS(quorvel::BrokerSettings)
public:
    static constexpr quint16 DefaultTlsPort = 8883;
    static constexpr quint16 DefaultPlainPort = 1883;
    static constexpr int DefaultKeepAliveSeconds = 30;
    // The protocol carries it in 16 bits; below 5 s a busy link would be cut.
    static constexpr int MinKeepAliveSeconds = 5;
    static constexpr int MaxKeepAliveSeconds = 65535;

    // "mqtts://host[:port]", or "mqtt://..." with allowPlain; several,
    // separated by commas, for the nodes of a cluster: the first that
    // answers is used.
    QString url;
    bool allowPlain = false;
    QString id; // the terminal's id (agent); the console's own name
    QString user;
    QString passwordFile;
    QString caFile;
    QString certFile; // a client certificate, with keyFile
    QString keyFile;
    int keepAliveSeconds = DefaultKeepAliveSeconds;
    QString prefix = QStringLiteral("quorvel");

    // The status word the broker publishes for a terminal whose agent lost
    // its connection (its last will); "STB" and "WKG" come from the agent.
    static constexpr const char* OfflineWord = "OFF";
    // No status word is longer; anything longer on a status topic is no
    // word of an agent's, and is dropped before it is copied.
    static constexpr qsizetype MaxStatusWordBytes = 8;
    // Whether `payload` of a status topic is a word an agent or the broker
    // puts there ("STB", "WKG", "OFF"), or empty (the word was cleared).
    static bool isStatusWord(QByteArrayView payload);
    // The largest message on a presence topic (an agent's mark, see
    // presenceTopic).
    static constexpr qsizetype MaxPresenceBytes = 64;

    // Where to connect, once the URL has been checked.
    struct Endpoint {
        QString host;
        quint16 port = 0;
        bool tls = true;
    };

    // The section read from `ini`; `defaultId` when "Id" is missing. No
    // check here: see endpoint().
    static BrokerSettings read(const ProfileFile& ini, const QString& defaultId);
    bool configured() const { return !url.trimmed().isEmpty(); }

    // The URL taken apart; std::nullopt and `error` for a URL that is not
    // "mqtts://host[:port]", and for "mqtt://" unless plain text is allowed
    // (a password must never cross a network in clear by mistake). Of a
    // list, the first address, once all of them passed.
    std::optional<Endpoint> endpoint(QString* error) const;
    // Every address of the list, in its order, each checked as above.
    std::optional<QList<Endpoint>> endpoints(QString* error) const;
    // The addresses of the list as written, blanks around them left out.
    QStringList urls() const;

    // The password from `passwordFile` (its first line). Refused, with
    // `error`, when the group or others may read the file: a secret kept
    // where anyone may read it is no secret.
    static std::optional<QByteArray> readPassword(const QString& path, QString* error);
    // Whether `keyFile` (a client certificate's private key) may be used:
    // false, with `error`, when it cannot be read or when the group or
    // others may read it, by the same rule as the password file.
    static bool checkKeyFile(const QString& path, QString* error);

    QString statusTopic(const QString& terminalId) const;
    QString requestTopic(const QString& terminalId, const QString& link) const;
    QString replyTopic(const QString& terminalId, const QString& link) const;
    // Where each agent of a terminal announces a mark of its own when it
    // connects, and hears the marks of other agents that use the same Id
    // (a cloned disk, say). Read and written by the terminal's account.
    QString presenceTopic(const QString& terminalId) const;
    // The terminal id of a status topic; empty for any other topic.
    QString terminalOfStatusTopic(const QString& topic) const;

private:
    enum class Secret { Password, Key };
    // `path` opened for reading when it is a regular file that its owner
    // alone may read (a link is not followed); -1, with `error` naming the
    // `kind` of file, otherwise.
    static int openSecret(const QString& path, Secret kind, QString* error);
    std::optional<Endpoint> parse(const QString& one, QString* error) const;
};

} // namespace quorvel

#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QSettings;
class QThread;

namespace quorvel
{

// Where alert mail goes: the section "Mail" of quorvel.ini.
//
//     [Mail]
//     Server=smtp.example.com
//     Port=587
//     Security=starttls        ; or "tls" (SMTPS, port 465)
//     User=signage@example.com
//     PasswordFile=/home/op/.config/quorvel/mail-password   ; 0600, one line
//     From=signage@example.com
//     To=ops@example.com, lead@example.com
//     CaFile=                  ; certificates to trust besides the system's
//     BatchSeconds=30          ; alerts raised within this time go in one mail
//
// The password itself is never in quorvel.ini: only the name of a file
// that others cannot read.
struct MailSettings {
    enum class Security { StartTls, Tls };
    static constexpr int DefaultPort = 587;
    static constexpr int DefaultBatchSeconds = 30;

    QString server;
    int port = DefaultPort;
    Security security = Security::StartTls;
    QString user;
    QString passwordFile;
    QString sender;
    QStringList recipients;
    QString caFile;
    int batchSeconds = DefaultBatchSeconds;

    // Mail is sent only when a server, a sender and a recipient are set.
    bool isSet() const;

    static MailSettings read(QSettings& settings);
    void write(QSettings& settings) const;

    // The password from passwordFile, or why there is none: the file is
    // missing, unreadable, or readable by group or others (then it is not
    // read at all). An empty file name means no login.
    struct Password {
        QString text;
        QString error; // empty: fine
    };
    Password readPassword() const;
};

// One alert raised or cleared, as a mail tells of it.
struct AlertMail {
    quint64 alertId = 0; // the alert list's own number, handed back in the signals;
                         // 0 for none
    QString terminal;    // ID
    QString address;
    QString rule; // the rule's name, in words
    QDateTime since;
    QString detail;
    bool cleared = false;
    int timesRaised = 1; // more than 1: its condition came back while it was listed
    QDateTime clearedAt; // cleared: when its condition ended
};

// Sends alert mail over SMTP (STARTTLS or TLS, with login) through libcurl
// on a worker thread, never on the caller's. Alerts posted within
// batchSeconds of the first of a batch go out in one message, so a site
// that loses power sends one mail for all its screens. A batch that cannot
// be sent is reported with the server's reason and tried again later
// (after 1, 2, 5, 10, then every 10 minutes), merged with what came since.
//
// What waits holds one line per alert, its latest state, and at most
// MaxUnsent lines: past that the oldest are dropped (reported through
// `dropped`, and counted in the next mail). With an unsent file set, what
// could not be sent by the end (a transfer under way is stopped then) is
// kept there and sent at the next start.
class AlertMailer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxUnsent = 2000;
    // How long the end waits for a transfer under way to stop.
    static constexpr int StopWaitMs = 3000;

    explicit AlertMailer(QObject* parent = nullptr);
    // Stops, as stop() does.
    ~AlertMailer() override;

    void setSettings(const MailSettings& settings);
    const MailSettings& settings() const { return m_settings; }

    // The file that keeps alerts not yet sent from one run to the next (see
    // unsentmailfile.h). What it holds is queued at once when mail is set; it
    // is rewritten when a batch fails or goes, and at stop().
    void setUnsentPath(const QString& path);
    QString unsentPath() const { return m_unsentPath; }
    // Ends the mailer's work: a transfer under way is aborted, waited for
    // at most StopWaitMs, and what has not gone is kept in the unsent file.
    // Nothing is sent after it, and no signal comes.
    void stop();
    // Alerts waiting for a batch or a retry, or being sent.
    qsizetype unsentCount() const { return m_unsent.size() + m_inFlight.size(); }
    // The alert numbers of what waits or is being sent (none for 0).
    QList<quint64> unsentIds() const;

    // Queues one alert for the next batch; does nothing when mail is not set.
    void post(const AlertMail& mail);
    // Sends a short test message now, outside the batches; the answer comes
    // through testFinished.
    void sendTest();

    // The text of one batch's message: subject and body (plain text, UTF-8).
    // leftOut: alerts dropped since the last mail went, told at its end.
    static QString subjectOf(const QList<AlertMail>& batch);
    static QString bodyOf(const QList<AlertMail>& batch, qsizetype leftOut = 0);

signals:
    void delivered(const QList<quint64>& alertIds);
    // Not sent; reason is the server's answer or the transport's error.
    void failed(const QList<quint64>& alertIds, const QString& reason);
    // Dropped unsent: more than MaxUnsent were waiting.
    void dropped(const QList<quint64>& alertIds);
    void testFinished(bool ok, const QString& reason);

private:
    struct Worker;
    void sendBatch();
    void scheduleRetry();
    // Puts `mail` in place of the line of the same alert, or at the end.
    static void merge(QList<AlertMail>& list, const AlertMail& mail);
    void keepWithinBound();
    void saveUnsent();

    MailSettings m_settings;
    QString m_unsentPath;
    QList<AlertMail> m_unsent;   // waiting for the batch or the retry timer
    QList<AlertMail> m_inFlight; // the batch being sent
    qsizetype m_leftOut = 0;
    qsizetype m_inFlightLeftOut = 0;
    QTimer m_batchTimer;
    QTimer m_retryTimer;
    int m_failures = 0;
    bool m_sending = false;
    QThread* m_batchThread = nullptr;
    bool m_stopped = false;
    std::unique_ptr<Worker> m_worker;
};

} // namespace quorvel

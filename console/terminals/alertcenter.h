#pragma once

#include "client/alertengine.h"
#include "client/alertlistfile.h"
#include "client/alertmail.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace quorvel
{

// The console's alerts: the engine fed by every status pass, the desktop
// notice and the mail of each new and each cleared alert, and how that
// mail fared. The rules and the mail settings come from quorvel.ini.
class AlertCenter : public QObject
{
    Q_OBJECT
public:
    // Dropped: never sent, too many were waiting.
    enum class MailState { None, Waiting, Sent, Failed, Dropped };
    struct MailNote {
        MailState state = MailState::None;
        QString reason; // Failed: the server's answer or the transport's error
    };
    // More new alerts than this in one pass give one desktop notice for
    // all of them, not a notice each.
    static constexpr int MaxSeparateNotices = 3;

    // The alert list is kept beside the settings file (see alertlistfile.h)
    // and taken up again at the next start: an alert whose condition still
    // holds goes on, neither raised nor mailed again, and an acknowledged
    // one stays acknowledged. Alert mail not sent by the end of a run is
    // kept there too and sent at the next start.
    explicit AlertCenter(const QString& settingsPath, QObject* parent = nullptr);
    ~AlertCenter() override;

    // Reads [Alerts] and [Mail] again (after the settings dialog).
    void reloadSettings();
    QString settingsPath() const { return m_settingsPath; }

    const AlertEngine& engine() const { return m_engine; }
    AlertMailer& mailer() { return m_mailer; }

    // One status pass's results, taken at `now`.
    void takePass(const QList<TerminalObservation>& pass,
                  const QDateTime& now = QDateTime::currentDateTime());
    bool acknowledge(quint64 alertId);

    MailNote mailNote(quint64 alertId) const { return m_mail.value(alertId); }
    // Terminals that answered the last pass without telling their health:
    // their agent is older than health reports. ID by key.
    QHash<quint64, QString> terminalsWithoutHealth() const { return m_withoutHealth; }

    // Where each alert mail goes; the mailer by default. For tests.
    using Poster = std::function<void(const AlertMail&)>;
    void setPoster(Poster poster) { m_poster = std::move(poster); }
    // How a desktop notice is shown; the system tray's message by default,
    // where there is a tray.
    using Notifier = std::function<void(const QString& title, const QString& text)>;
    void setNotifier(Notifier notifier) { m_notifier = std::move(notifier); }

signals:
    // The list of alerts, or how their mail fared, changed.
    void changed();

private:
    void post(const Alert& alert, bool cleared);
    void notify(const QList<Alert>& raised);
    void showTrayMessage(const QString& title, const QString& text);
    void mailDelivered(const QList<quint64>& alertIds);
    void mailFailed(const QList<quint64>& alertIds, const QString& reason);
    void mailDropped(const QList<quint64>& alertIds);
    void restoreList();
    // Writes the alerts' states, or their leaving the list for those that
    // have left, to the list's file.
    void keep(const QList<quint64>& alertIds);
    void keepCompact(bool atStart = false);
    void listFileFailed(bool ok, const QString& error);

    QString m_settingsPath;
    AlertEngine m_engine;
    AlertMailer m_mailer;
    Poster m_poster;
    Notifier m_notifier;
    QHash<quint64, MailNote> m_mail;
    QHash<quint64, QString> m_withoutHealth;
    std::unique_ptr<AlertListFile> m_listFile; // none when it cannot be used
    bool m_listFileFailing = false;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace quorvel

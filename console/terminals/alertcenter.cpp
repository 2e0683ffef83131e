/*
 * Keeps the console's alerts: each status pass goes through the engine, and the alerts it raises
 * or clears are mailed, raised ones also get a desktop notice, and every change is written to the
 * list file beside the settings file. The constructor wires the mailer's outcome signals, reads
 * the rules and mail settings, restores the list, and then takes up the mail the last run left
 * unsent. m_mail holds how each alert's mail fared, and entries are added only for ids the engine
 * still lists. The list file is appended to after each change and rewritten when compaction is
 * wanted; a failure to write it is warned about once until a write succeeds again.
 */
#include "console/terminals/alertcenter.h"

#include "client/mailsettingsfile.h"
#include "client/unsentmailfile.h"
#include "console/common/plaintext.h"
#include "console/terminals/termicons.h"
#include "core/profilefile.h"
#include "core/uilanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace quorvel
{

AlertCenter::AlertCenter(const QString& settingsPath, QObject* parent)
    : QObject(parent), m_settingsPath(settingsPath)
{
    // Default poster and notifier; setPoster and setNotifier can replace them, and post and notify
    // only ever go through these two.
    m_poster = [this](const AlertMail& mail) { m_mailer.post(mail); };
    m_notifier = [this](const QString& title, const QString& text) {
        showTrayMessage(title, text);
    };
    connect(&m_mailer, &AlertMailer::delivered, this, &AlertCenter::mailDelivered);
    connect(&m_mailer, &AlertMailer::failed, this, &AlertCenter::mailFailed);
    connect(&m_mailer, &AlertMailer::dropped, this, &AlertCenter::mailDropped);
    // The list is restored before unsent mail is looked at, so the m_engine.alert(id) test below
    // sees the restored alerts.
    reloadSettings();
    restoreList();
    // Alert mail the last run could not send goes out now.
    m_mailer.setUnsentPath(
        QFileInfo(m_settingsPath).dir().filePath(QString::fromLatin1(unsentmail::FileName)));
    for (quint64 id : m_mailer.unsentIds()) {
        // Gets one past each unsent id (41 gives 42). Only ids the restored engine still lists are
        // marked Waiting, so mail for an alert that has left the list is still sent but not
        // tracked.
        m_engine.reserveIds(id + 1);
        if (m_engine.alert(id))
            m_mail.insert(id, {MailState::Waiting, {}});
    }
}

void AlertCenter::restoreList()
{
    const QString path =
        QFileInfo(m_settingsPath).dir().filePath(QString::fromLatin1(AlertListFile::FileName));
    auto file = std::make_unique<AlertListFile>(path);
    QString error;
    const std::optional<AlertListFile::Contents> contents = file->read(&error);
    if (!contents) {
        // Set aside for a person to look at; a new list begins.
        QString aside = path + QStringLiteral(".bad");
        // Tries "path.bad", then "path.bad.1" up to "path.bad.99", stopping at the first name that
        // is free.
        for (int n = 1; QFile::exists(aside) && n < 100; ++n)
            aside = path + QStringLiteral(".bad.%1").arg(n);
        // With no free name or a failed rename, m_listFile stays null, and keep and keepCompact
        // then do nothing for the whole run.
        if (QFile::exists(aside) || !QFile::rename(path, aside)) {
            qWarning("alerts: %s cannot be read (%s); the alert list is not kept",
                     qUtf8Printable(path), qUtf8Printable(error));
            return;
        }
        qWarning("alerts: %s cannot be read (%s); moved to %s", qUtf8Printable(path),
                 qUtf8Printable(error), qUtf8Printable(aside));
    } else {
        if (contents->unreadable > 0)
            qWarning("alerts: %lld lines of %s cannot be read and were passed over",
                     qlonglong(contents->unreadable), qUtf8Printable(path));
        QList<Alert> alerts;
        alerts.reserve(contents->alerts.size());
        for (const AlertListFile::Entry& entry : contents->alerts)
            alerts.append(entry.alert);
        m_engine.restore(alerts);
        // The sent flag is taken up only for alerts the engine kept after restore, so m_mail never
        // gets a note for an id it does not list.
        for (const AlertListFile::Entry& entry : contents->alerts)
            if (entry.mailSent && m_engine.alert(entry.alert.id))
                m_mail.insert(entry.alert.id, {MailState::Sent, {}});
    }
    m_listFile = std::move(file);
    // A file with more lines than alerts is rewritten at once, e.g. 12 lines holding 5 alerts
    // become 5 lines.
    keepCompact(true);
}

void AlertCenter::keep(const QList<quint64>& alertIds)
{
    // Nothing is written when the list is not kept or nothing changed.
    if (!m_listFile || alertIds.isEmpty())
        return;
    QList<AlertListFile::Entry> entries;
    QList<quint64> gone;
    for (quint64 id : alertIds) {
        if (const std::optional<Alert> alert = m_engine.alert(id))
            entries.append({*alert, m_mail.value(id).state == MailState::Sent});
        else
            gone.append(id);
    }
    QString error;
    listFileFailed(m_listFile->append(entries, gone, &error), error);
}

void AlertCenter::keepCompact(bool atStart)
{
    // At the start, whatever the file holds beyond one line an alert goes.
    if (!m_listFile || !(atStart ? m_listFile->lines() > m_engine.alertCount()
                                 : m_listFile->wantsCompacting(m_engine.alertCount())))
        return;
    QList<AlertListFile::Entry> entries;
    for (const Alert& alert : m_engine.alerts())
        entries.append({alert, m_mail.value(alert.id).state == MailState::Sent});
    QString error;
    listFileFailed(m_listFile->rewrite(entries, &error), error);
}

void AlertCenter::listFileFailed(bool ok, const QString& error)
{
    // Said once until it works again, not at every pass.
    if (!ok && !m_listFileFailing)
        qWarning("alerts: the alert list cannot be kept in %s: %s",
                 qUtf8Printable(m_listFile->path()), qUtf8Printable(error));
    // A success clears the flag, so a later failure is warned about again.
    m_listFileFailing = !ok;
}

AlertCenter::~AlertCenter()
{
    // Before anything of this goes: the mailer ends a transfer under way
    // within seconds and keeps what it could not send for the next start.
    m_mailer.stop();
}

void AlertCenter::reloadSettings()
{
    const ProfileFile ini(m_settingsPath);
    m_engine.setRules(AlertRules::read(ini));
    m_mailer.setSettings(readMailSettings(ini));
}

void AlertCenter::takePass(const QList<TerminalObservation>& pass, const QDateTime& now)
{
    for (const TerminalObservation& seen : pass) {
        // Terminals that answered with health are dropped from m_withoutHealth; those that
        // answered without it are added. Offline terminals keep whatever entry they had.
        if (!seen.online || !seen.healthAsked)
            continue; // nothing learnt of its health in this pass
        if (seen.health)
            m_withoutHealth.remove(seen.key);
        else
            m_withoutHealth.insert(seen.key, seen.terminal);
    }
    const AlertEngine::Changes changes = m_engine.observe(pass, now);
    // Every alert of the pass is posted before control returns to the
    // event loop, so they all fall into one batch of mail.
    for (const Alert& alert : changes.raised)
        post(alert, false);
    for (const Alert& alert : changes.cleared) {
        post(alert, true);
        if (!m_engine.alert(alert.id))
            m_mail.remove(alert.id); // acknowledged before: it has left the list
    }
    for (quint64 id : changes.removed)
        m_mail.remove(id);
    // Kept in the list's file: a condition that held at the end is not
    // raised anew at the next start.
    QList<quint64> changedIds = changes.removed;
    for (const QList<Alert>* list : {&changes.raised, &changes.cleared, &changes.updated})
        for (const Alert& alert : *list)
            changedIds.append(alert.id);
    keep(changedIds);
    // Compaction runs after the append, so a rewrite holds the pass's changes.
    keepCompact();
    // Only raised alerts give a desktop notice; cleared ones are mailed but not noticed.
    notify(changes.raised);
    emit changed();
}

bool AlertCenter::acknowledge(quint64 alertId)
{
    // When the engine refuses, nothing is written and changed() is not emitted.
    if (!m_engine.acknowledge(alertId))
        return false;
    // An acknowledged alert whose condition is already cleared leaves the list, and its mail note
    // goes with it.
    if (!m_engine.alert(alertId))
        m_mail.remove(alertId);
    keep({alertId});
    keepCompact();
    emit changed();
    return true;
}

void AlertCenter::post(const Alert& alert, bool cleared)
{
    AlertMail mail;
    mail.alertId = alert.id;
    mail.terminal = alert.terminal;
    mail.address = alert.address;
    mail.rule = alertRuleName(alert.rule);
    mail.since = alert.since;
    mail.detail = alert.detail;
    mail.cleared = cleared;
    mail.timesRaised = alert.timesRaised;
    if (cleared)
        mail.clearedAt = alert.clearedAt;
    // Waiting is noted only when mail settings are set and the alert is still listed; the mail is
    // handed to the poster either way.
    if (m_mailer.settings().isSet() && m_engine.alert(alert.id))
        m_mail.insert(alert.id, {MailState::Waiting, {}});
    m_poster(mail);
}

void AlertCenter::notify(const QList<Alert>& raised)
{
    if (raised.isEmpty())
        return;
    // Five raised alerts on two terminals give one notice counting 5 and naming the two terminals
    // once each; three or fewer give one notice each.
    if (raised.size() > MaxSeparateNotices) {
        QStringList terminals;
        for (const Alert& alert : raised)
            if (!terminals.contains(alert.terminal))
                terminals.append(alert.terminal);
        m_notifier(tr("%1 个新告警").arg(raised.size()),
                   plaintext::notice(uilanguage::textLocale().createSeparatedList(terminals)));
        return;
    }
    for (const Alert& alert : raised)
        m_notifier(
            plaintext::notice(tr("告警：%1 %2").arg(alert.terminal, alertRuleName(alert.rule))),
            plaintext::notice(alert.detail));
}

void AlertCenter::showTrayMessage(const QString& title, const QString& text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The tray icon is made on the first notice, as a child of this object; without a system tray
    // the notice is dropped.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(TermIcons::offline(), this);
        m_tray->setToolTip(tr("Quorvel 告警"));
        m_tray->show();
    }
    m_tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

void AlertCenter::mailDelivered(const QList<quint64>& alertIds)
{
    for (quint64 id : alertIds)
        if (m_engine.alert(id))
            m_mail.insert(id, {MailState::Sent, {}});
    // Only Sent is written to the list file, so the sent flag of listed alerts survives a restart;
    // Failed and Dropped notes last only for this run.
    QList<quint64> listed = alertIds;
    listed.removeIf([this](quint64 id) { return !m_engine.alert(id); });
    keep(listed);
    keepCompact();
    emit changed();
}

void AlertCenter::mailDropped(const QList<quint64>& alertIds)
{
    for (quint64 id : alertIds)
        if (m_engine.alert(id))
            m_mail.insert(id, {MailState::Dropped, {}});
    emit changed();
}

void AlertCenter::mailFailed(const QList<quint64>& alertIds, const QString& reason)
{
    for (quint64 id : alertIds)
        if (m_engine.alert(id))
            m_mail.insert(id, {MailState::Failed, reason});
    emit changed();
}

} // namespace quorvel

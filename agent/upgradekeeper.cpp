/*
 * Takes an upgrade request, checks the version and free disk space, and marks the state "running"
 * under the mutex before asking the platform to start the upgrade. Later, check() brings that
 * state into line with the outcome file the unit writes. request() and check() share m_report,
 * m_asked and m_askedAt, which change only under m_mutex, while slow platform calls (starting,
 * asking whether the unit is active) are made outside it. Each finished outcome goes to the
 * journal through journalOnce(), which compares a key with the one in the mark file, so a
 * restarted agent does not write it a second time.
 */
#include "agent/upgradekeeper.h"

#include "core/debianversion.h"
#include "core/faultrecord.h"
#include "core/textcodec.h"
#include "core/wire.h"

#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>

namespace quorvel {
namespace {

// Only this much of the outcome file is read; lines past it are ignored.
constexpr qsizetype MaxOutcomeBytes = 64 * 1024;
// The cap applies after whitespace is collapsed, so it counts the text as it will be sent.
constexpr qsizetype MaxReasonChars = 200;

// One line, without commas' worth of trouble for the reply's readers.
QString oneLine(QString text)
{
    // Control characters such as tab or 0x01 become blanks first, so simplified() folds them into
    // single spaces with the rest: "disk\x01\tfull" gives "disk full".
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text.simplified().left(MaxReasonChars);
}

// Whole mebibytes, rounded down by integer division: 314572799 bytes gives "299".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// std::nullopt when the text is not an ISO date, so check() treats an unreadable "started" as no
// evidence either way.
std::optional<QDateTime> utcTime(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

} // namespace

UpgradeKeeper::UpgradeKeeper(PackageUpgrade& platform, const DiskSpace& disk, QString markPath,
                             Journal journal, Limits limits)
    : m_platform(platform), m_disk(disk), m_markPath(std::move(markPath)),
      m_journal(std::move(journal)), m_limits(std::move(limits))
{
}

bool UpgradeKeeper::isDebianVersion(QStringView text) { return debianversion::valid(text); }

QByteArray UpgradeKeeper::request(const QString& argument)
{
    // The refusal reply: the failure tag, a comma and the reason squeezed onto one line, passed
    // through toGb18030.
    auto refuse = [](const QString& reason) {
        return QByteArray(wire::UpgradeFailed) + ',' + toGb18030(oneLine(reason));
    };
    // Surrounding blanks are dropped, so " 1.2-3 " is checked as "1.2-3".
    const QString version = argument.trimmed();
    if (!isDebianVersion(version))
        return refuse(QStringLiteral("not a Debian version: \"%1\"").arg(version.left(40)));
    // The first folder whose volume has less than minFreeBytes free refuses the request; with the
    // defaults, 299 MB free against 300 MB needed is refused.
    for (const QString& folder : m_limits.folders) {
        const std::optional<DiskFigures> figures = m_disk.query(folder);
        // A volume that cannot be queried is left to apt, which checks
        // again before it unpacks.
        if (figures && figures->availableBytes < m_limits.minFreeBytes)
            return refuse(QStringLiteral("not enough free disk space for the upgrade in %1: "
                                         "%2 MB free, %3 MB needed")
                              .arg(folder, megabytes(figures->availableBytes),
                                   megabytes(m_limits.minFreeBytes)));
    }
    Report before;
    {
        QMutexLocker lock(&m_mutex);
        // Only one upgrade at a time: "running" is set here or by check() from an outcome file
        // that still says "running".
        if (m_report.state == QLatin1String("running"))
            return refuse(QStringLiteral("an upgrade to %1 is running").arg(m_report.version));
        // Taken before systemd is asked, which may take a while: a second
        // request meanwhile is refused.
        before = m_report;
        // m_asked marks a version this agent waits to see in the outcome file; m_askedAt starts
        // the grace period and goes into the journal key.
        m_report = {version, QStringLiteral("running"), {}};
        m_asked = version;
        m_askedAt = QDateTime::currentDateTimeUtc();
    }
    QString error;
    // Called without the lock, so report() and running() are not held up meanwhile.
    if (m_platform.startUpgrade(version, &error))
        return QByteArray(wire::UpgradeOk);
    // On failure nothing will write an outcome, so m_asked is cleared and check() stops waiting
    // for one.
    error = oneLine(error);
    QMutexLocker lock(&m_mutex);
    m_report = {version, QStringLiteral("failed"), error};
    m_asked.clear();
    // The key holds the request's time to the millisecond, so each refused request is journaled
    // once, while separate refusals of the same version each get an entry.
    journalOnce(QStringLiteral("refused|%1|%2").arg(version, m_askedAt.toString(Qt::ISODateWithMs)),
                QLatin1String(FaultRecord::UpgradeFailed), version, error);
    return refuse(error);
}

std::optional<UpgradeKeeper::Outcome> UpgradeKeeper::readOutcome(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Outcome outcome;
    // Lines are "key=value"; a line without '=' or with nothing before it is skipped, and a key
    // given twice keeps its last value.
    for (const QByteArray& raw : file.read(MaxOutcomeBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = oneLine(line.mid(equals + 1));
        if (key == u"version")
            outcome.version = value;
        else if (key == u"previous")
            outcome.previous = value;
        else if (key == u"result")
            outcome.result = value;
        else if (key == u"reason")
            outcome.reason = value;
        else if (key == u"started")
            outcome.started = value;
        else if (key == u"finished")
            outcome.finished = value;
    }
    // A file without a version is treated like no file at all.
    if (outcome.version.isEmpty())
        return std::nullopt;
    return outcome;
}

bool UpgradeKeeper::withinGrace() const
{
    // False when nothing was asked since the start (invalid time); with the default 60 s, a
    // request 59 s old is still within grace.
    return m_askedAt.isValid() &&
           m_askedAt.secsTo(QDateTime::currentDateTimeUtc()) < m_limits.startGraceSeconds;
}

void UpgradeKeeper::check()
{
    // Read before taking the lock, so file I/O does not hold it.
    const std::optional<Outcome> outcome = readOutcome(m_platform.statusPath());
    QString asked;
    QDateTime askedAt;
    bool grace = false;
    {
        QMutexLocker lock(&m_mutex);
        asked = m_asked;
        askedAt = m_askedAt;
        grace = withinGrace();
    }
    // The file still tells of an earlier upgrade until the unit asked for
    // here has written its own (an outcome a little older than the request
    // is the clock's rounding).
    bool forAsked = outcome && !asked.isEmpty() && outcome->version == asked;
    // A missing or unreadable start time counts as this request's; otherwise 5 s of slack: asked
    // at 12:00:10, a start of 12:00:06 is accepted and 12:00:04 is not.
    if (forAsked) {
        const std::optional<QDateTime> started = utcTime(outcome->started);
        forAsked = !started || *started >= askedAt.addSecs(-5);
    }
    // The file is older than the request: within grace the unit may not have written yet, so wait;
    // afterwards only a plain false from upgradeActive() records a failure, and anything else
    // leaves it to the next check.
    if (!asked.isEmpty() && !forAsked) {
        if (grace)
            return;
        // Asked outside the lock: the bus may be slow.
        if (m_platform.upgradeActive(asked) != false)
            return;
        const QString reason =
            QStringLiteral("the upgrade unit for %1 ended without writing its outcome").arg(asked);
        QMutexLocker lock(&m_mutex);
        // A new request came while the bus was asked; its state is left alone.
        if (m_asked != asked)
            return;
        m_report = {asked, QStringLiteral("failed"), reason};
        m_asked.clear();
        journalOnce(QStringLiteral("asked|%1|%2").arg(asked, askedAt.toString(Qt::ISODateWithMs)),
                    QLatin1String(FaultRecord::UpgradeFailed), asked, reason);
        return;
    }
    if (!outcome)
        return;

    // The same outcome gives the same key on every check and after a restart, so it is journaled
    // once; a later run has a new start time and so a new key.
    const QString key = QStringList{outcome->version, outcome->result, outcome->started,
                                    outcome->finished}
                            .join(u'|');
    Report report{outcome->version, {}, {}};
    QString kind, subject, detail;
    // Success journals the previous version as subject and the new one as detail.
    if (outcome->result == u"ok") {
        report.state = QStringLiteral("ok");
        kind = QLatin1String(FaultRecord::Upgraded);
        subject = outcome->previous;
        detail = outcome->version;
    } else if (outcome->result == u"running") {
        // A unit that no longer runs and left "running" was cut off: the
        // power went, or it was killed. dpkg sets itself right on the next
        // run; the terminal runs what it runs.
        const bool ended = !(forAsked && grace) && m_platform.upgradeActive(outcome->version) == false;
        if (!ended) {
            // Still running: no kind, so nothing is journaled until the unit finishes.
            report.state = QStringLiteral("running");
        } else {
            report.state = QStringLiteral("failed");
            report.error = QStringLiteral("the upgrade to %1 stopped before it finished (power "
                                          "lost or the unit killed); running %2")
                               .arg(outcome->version, m_platform.runningVersion());
            kind = QLatin1String(FaultRecord::UpgradeFailed);
            subject = outcome->version;
            detail = report.error;
        }
    } else {
        report.state = QStringLiteral("failed");
        report.error = outcome->result == u"failed"
                           ? (outcome->reason.isEmpty() ? QStringLiteral("the upgrade failed")
                                                        : outcome->reason)
                           : QStringLiteral("the upgrade's outcome \"%1\" is not understood")
                                 .arg(outcome->result);
        kind = QLatin1String(FaultRecord::UpgradeFailed);
        subject = outcome->version;
        detail = report.error;
    }
    QMutexLocker lock(&m_mutex);
    // Here asked is either empty or matched by this outcome, so the wait ends unless a newer
    // request replaced it.
    if (m_asked != asked)
        return; // asked again meanwhile: the next check tells
    m_asked.clear();
    m_report = report;
    if (!kind.isEmpty())
        journalOnce(key, kind, subject, detail);
}

void UpgradeKeeper::journalOnce(const QString& key, const QString& kind, const QString& subject,
                                const QString& detail)
{
    QFile mark(m_markPath);
    // The mark file holds the last key journaled; only its first 4096 bytes are compared.
    if (mark.open(QIODevice::ReadOnly) && QString::fromUtf8(mark.read(4096)).trimmed() == key)
        return;
    mark.close();
    // The journal comes before the mark, so a crash or a failed write between them gives a second
    // entry rather than a lost one.
    if (m_journal)
        m_journal(kind, subject, detail);
    // QSaveFile writes aside and renames on commit, so the mark holds either the old key or the
    // new one, never part of it.
    QSaveFile save(m_markPath);
    if (!save.open(QIODevice::WriteOnly) || save.write(key.toUtf8() + '\n') < 0 || !save.commit())
        qWarning("tarrow: cannot note the upgrade's outcome in %s: %s",
                 qPrintable(m_markPath), qPrintable(save.errorString()));
}

bool UpgradeKeeper::running() const
{
    QMutexLocker lock(&m_mutex);
    return m_report.state == QLatin1String("running");
}

UpgradeKeeper::Report UpgradeKeeper::report() const
{
    QMutexLocker lock(&m_mutex);
    return m_report;
}

} // namespace quorvel

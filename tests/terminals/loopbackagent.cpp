/*
 * Builds a real CommandServer over a Repository in a temporary folder, using the platform doubles,
 * and lets a test add pieces later. enableUpgrades adds an UpgradeKeeper polled on a background
 * thread, and useStore adds a ContentFetcher. Both are handed to the server through setUpgrades
 * and setFetcher while it is already listening. The server holds references to the repository,
 * system operations, command executor and host, so these must outlive it. The destructor closes
 * the server first and then stops and joins the check thread.
 */
#include "tests/terminals/loopbackagent.h"

#include "core/faultlogfolder.h"

#include <QDateTime>
#include <QSaveFile>
#include <QThread>
#include "core/faultrecord.h"

#include <QDir>
#include <QFile>

namespace quorvel::test {

LoopbackAgent::LoopbackAgent(const QString& address, quint16 port, QString* error)
    : m_address(address)
{
    // Repository is built on this folder, so it has to exist first.
    QDir().mkpath(repoPath());
    m_repository = std::make_unique<Repository>(repoPath(), QString(), m_disk);
    // The tests look at the queue; nothing runs it.
    m_commands.setEnabled(false);
    m_server = std::make_unique<CommandServer>(*m_repository, m_system, m_commands, m_host);
    // An empty string means listening succeeded; any other text is the reason it failed.
    const QString failure = m_server->listen(address, port);
    if (!failure.isEmpty()) {
        // With no server, port() and connectionCount() report 0, and every method below skips the
        // server.
        m_server.reset();
        if (error)
            *error = failure;
    }
}

LoopbackAgent::~LoopbackAgent()
{
    if (m_server)
        m_server->close();
    // The check loop sees this flag within one 50 ms sleep. The join is required because
    // destroying a joinable std::thread calls std::terminate.
    m_stopChecks = true;
    if (m_checks.joinable())
        m_checks.join();
}

RecordingPackageUpgrade& LoopbackAgent::enableUpgrades(const QString& version)
{
    // The double is given the outcome file's path; writeUpgradeOutcome writes that same path.
    m_upgrade = std::make_unique<RecordingPackageUpgrade>(version, upgradeStatusPath());
    m_keeper = std::make_unique<UpgradeKeeper>(
        *m_upgrade, m_disk, m_dir.path() + QStringLiteral("/upgrade-reported"),
        [this](const QString& kind, const QString& subject, const QString&) {
            // Keeper reports become fault-journal entries; the third argument is dropped.
            journal(kind, subject);
        },
        UpgradeKeeper::Limits{.folders = {repoPath()}});
    if (m_server)
        m_server->setUpgrades(m_keeper.get());
    // The thread calls check() only while the keeper reports running(), and it reads m_keeper,
    // which lives until the destructor has joined the thread.
    m_checks = std::thread([this] {
        while (!m_stopChecks.load()) {
            if (m_keeper->running())
                m_keeper->check();
            QThread::msleep(50);
        }
    });
    return *m_upgrade;
}

void LoopbackAgent::writeUpgradeOutcome(const QString& version, const QString& previous,
                                        const QString& result, const QString& reason) const
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QSaveFile file(upgradeStatusPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    // %5 is used twice, so `started` and `finished` hold the same instant.
    file.write(QStringLiteral("version=%1\nprevious=%2\nresult=%3\nreason=%4\nstarted=%5\n"
                              "finished=%5\n")
                   .arg(version, previous, result, reason, now)
                   .toUtf8());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the 50 ms
    // poller never reads half an outcome.
    file.commit();
}

void LoopbackAgent::journal(const QString& kind, const QString& subject) const
{
    // The record is timestamped with local time, while writeUpgradeOutcome uses UTC.
    FaultLogFolder::besideRepository(repoPath())
        .append(FaultRecord{QDateTime::currentDateTime(), kind, 0, subject, {}});
}

void LoopbackAgent::stopServing()
{
    if (m_server)
        m_server->close();
}

QByteArray LoopbackAgent::repoFile(const QString& name) const
{
    QFile file(repoPath() + name);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool LoopbackAgent::repoHas(const QString& name) const
{
    // repoPath() ends with a slash, so `name` is a path relative to the repository.
    return QFile::exists(repoPath() + name);
}

void LoopbackAgent::useStore(const ContentSettings& settings)
{
    // The server lets go of the old fetcher before it is destroyed, so the server never holds a
    // pointer to a freed fetcher.
    if (m_server)
        m_server->setFetcher(nullptr);
    m_fetcher = std::make_unique<ContentFetcher>(
        settings, *m_repository, [this](const QString& name, const QString& reason) {
            // Each failed download becomes a FetchFailed fault on the recording host.
            m_host.recordFault(QString::fromLatin1(FaultRecord::FetchFailed), 0, name, reason);
        });
    if (m_server)
        m_server->setFetcher(m_fetcher.get());
}

void LoopbackAgent::writeRepoFile(const QString& name, const QByteArray& content) const
{
    QFile file(repoPath() + name);
    // Truncate keeps shorter content from leaving the tail of an earlier file behind. If the file
    // cannot be opened, nothing is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace quorvel::test

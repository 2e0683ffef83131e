/*
 * Converts presentations to PDF with a headless office run in a sandbox, one job at a time from a
 * queue. convert() queues a job and schedules startNext() through the event loop. startNext()
 * answers from the cache, or with an error, wherever it can; otherwise it starts the office and
 * returns, and the finished or errorOccurred handler then moves the PDF into the cache, reports,
 * and calls startNext() again. finishCurrent() always takes the head of the queue, so while
 * m_process is set the head is the job under way. A single-shot timer kills the office's process
 * group when a conversion runs too long.
 */
#include "playback/web/slideshowconverter.h"

#include "core/textcodec.h"
#include "playback/web/officesandbox.h"
#include "playback/web/processgroup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel
{
namespace
{

// How long the end of a killed office is waited for.
constexpr int OfficeEndMs = 3000;

// The settings of the office's own profile. A presentation comes from the
// network: it may load nothing from outside itself (a picture linked as
// "file:///home/.../secret.png" would end up in the PDF on the screen) and
// run no macros.
const char OfficeSettings[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)";

// Makes profile/user and writes the settings there as registrymodifications.xcu. Returns false
// when the folder cannot be made or the file is not written in full.
bool writeOfficeSettings(const QString& profile)
{
    if (!QDir().mkpath(profile + QStringLiteral("/user")))
        return false;
    QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
    const QByteArray settings(OfficeSettings);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(settings) == settings.size();
}

} // namespace

SlideShowConverter* SlideShowConverter::instance()
{
    // Because this is a QPointer, once the application object has deleted the converter, the next
    // call makes a new one instead of returning a dangling pointer.
    static QPointer<SlideShowConverter> converter;
    if (!converter)
        converter = new SlideShowConverter(QCoreApplication::instance());
    return converter;
}

SlideShowConverter::SlideShowConverter(QObject* parent) : QObject(parent)
{
    m_cacheFolder = qEnvironmentVariable("QUORVEL_SLIDE_CACHE");
    if (m_cacheFolder.isEmpty())
        m_cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/quorvel/slides");
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    // The negative pid sends SIGKILL to every process of the office's group, its helpers included,
    // not just the first process.
    connect(m_limit, &QTimer::timeout, this, [this] {
        // finished() then reports the failure.
        if (m_officeGroup > 0)
            ::kill(-pid_t(m_officeGroup), SIGKILL);
    });
}

SlideShowConverter::~SlideShowConverter()
{
    // In this order: an office still running would write its folders again.
    endOffice();
    m_output.reset();
    m_profile.reset();
}

void SlideShowConverter::endOffice()
{
    // The limit is stopped and the handlers are disconnected first, so neither finished nor
    // errorOccurred runs for the abandoned job; the queue itself is left as it is.
    m_limit->stop();
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    const qint64 group = std::exchange(m_officeGroup, 0);
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
    process->waitForFinished(OfficeEndMs);
    waitForProcessGroup(group, OfficeEndMs);
    delete process;
}

QString SlideShowConverter::officeProgram()
{
    // A configured path that is not executable gives an empty result instead of a PATH search, so
    // a wrong setting shows up as a missing office.
    const QString configured = qEnvironmentVariable("QUORVEL_SOFFICE");
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable() ? configured : QString();
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString SlideShowConverter::cachedPdfPath(const QString& file) const
{
    const QFileInfo info(file);
    // The key hashes the absolute path, the size and the modification time, separated by newlines.
    // A new version of a file with a different size or time therefore gets a PDF of another name.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(info.absoluteFilePath().toUtf8());
    hash.addData("\n" + QByteArray::number(info.size()));
    hash.addData("\n" + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    return m_cacheFolder + u'/' + QString::fromLatin1(hash.result().toHex()) +
           QStringLiteral(".pdf");
}

void SlideShowConverter::convert(const QString& file, QObject* context, Done done)
{
    // The path is made absolute when the job is queued, so a later change of working folder
    // changes neither the file converted nor its cache key.
    m_queue.append(Job{QFileInfo(file).absoluteFilePath(), context, std::move(done)});
    // The call is queued rather than direct, so even a cached answer reaches `done` only after
    // convert() has returned. While an office runs, the job waits for the finished handler to call
    // startNext().
    if (!m_process)
        QMetaObject::invokeMethod(this, &SlideShowConverter::startNext, Qt::QueuedConnection);
}

void SlideShowConverter::startNext()
{
    // The loop drains in one pass every job that can be answered without the office: a gone
    // context, a missing file, a cached PDF or a setup failure. It stops once an office has been
    // started or the queue is empty.
    while (!m_process && !m_queue.isEmpty()) {
        const Job& job = m_queue.first();
        // A job whose context was destroyed reads as a null QPointer and is dropped without any
        // call.
        if (!job.context) {
            m_queue.removeFirst();
            continue;
        }
        if (!QFileInfo(job.file).isFile()) {
            finishCurrent({}, QStringLiteral("no such file: %1").arg(job.file));
            continue;
        }
        const QString cached = cachedPdfPath(job.file);
        // An empty file at the cache path is not taken as a PDF, and the presentation is converted
        // again.
        if (QFileInfo(cached).isFile() && QFileInfo(cached).size() > 0) {
            finishCurrent(cached, {});
            continue;
        }
        const QString office = officeProgram();
        if (office.isEmpty()) {
            finishCurrent({}, QStringLiteral("LibreOffice is not installed (no soffice on PATH): "
                                             "cannot show %1")
                                  .arg(job.file));
            continue;
        }
        // The profile is made once and kept for every conversion of this converter. The output
        // folder is new for each job, so the only PDF found in it is the current one.
        if (!m_profile)
            m_profile = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                        QStringLiteral("/quorvel-office-XXXXXX"));
        m_output = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                   QStringLiteral("/quorvel-slides-XXXXXX"));
        if (!m_profile->isValid() || !m_output->isValid()) {
            finishCurrent({}, QStringLiteral("cannot make a temporary folder for LibreOffice"));
            continue;
        }
        // Once, into the new profile: the office keeps them as it saves it.
        if (!QFileInfo::exists(m_profile->path() + QStringLiteral("/user")) &&
            !writeOfficeSettings(m_profile->path())) {
            finishCurrent(
                {},
                QStringLiteral("cannot write LibreOffice's settings in %1").arg(m_profile->path()));
            continue;
        }
        // Never without its sandbox: a presentation's links to files of the
        // disk would be followed.
        QString noSandbox;
        // The warning is printed only the first time, but each job still fails with the reason.
        if (!OfficeSandbox::available(&noSandbox)) {
            if (!std::exchange(m_saidNoSandbox, true))
                qWarning("quorvel: slide shows are not converted: LibreOffice runs only in a "
                         "sandbox, and %s",
                         qPrintable(noSandbox));
            finishCurrent({}, QStringLiteral("LibreOffice runs only in a sandbox, and %1: cannot "
                                             "show %2")
                                  .arg(noSandbox, job.file));
            continue;
        }
        m_process = new QProcess(this);
        m_process->setProgram(OfficeSandbox::program());
        // The sandbox gets the office, the file and the profile and output folders, then the
        // office's own arguments. Those give the profile as a file URL, run the office headless
        // without restore or lock checks, and convert the file to PDF in the output folder.
        m_process->setArguments(OfficeSandbox::arguments(
            office, job.file, {m_profile->path(), m_output->path()},
            {QStringLiteral("-env:UserInstallation=") +
                 QUrl::fromLocalFile(m_profile->path()).toString(QUrl::FullyEncoded),
             QStringLiteral("--headless"), QStringLiteral("--invisible"),
             QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
             QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
             m_output->path(), job.file}));
        m_process->setStandardInputFile(QProcess::nullDevice());
        // Merged channels keep stdout and stderr in one buffer, which the finished handler quotes
        // when no PDF appears.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that its helpers end with it; and should the
        // player die, the office goes too.
        m_process->setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        connect(m_process, &QProcess::finished, this, [this] {
            m_limit->stop();
            // Helpers of a killed office may outlive it for a moment; the
            // folders go only once nothing writes into them.
            if (const qint64 group = std::exchange(m_officeGroup, 0); group > 0) {
                ::kill(-pid_t(group), SIGKILL);
                waitForProcessGroup(group, OfficeEndMs);
            }
            // The head of the queue is the job this office was started for, since startNext()
            // starts nothing while m_process is set.
            const Job& current = m_queue.first();
            // The expected output is the input's complete base name plus .pdf: for /shows/a.v2.ppt
            // it is a.v2.pdf in the output folder.
            const QString produced = m_output->path() + u'/' +
                                     QFileInfo(current.file).completeBaseName() +
                                     QStringLiteral(".pdf");
            const QByteArray output = m_process->readAll().trimmed();
            m_process->deleteLater();
            m_process = nullptr;
            QString pdf;
            QString error;
            if (QFileInfo(produced).isFile() && QFileInfo(produced).size() > 0) {
                const QString cached = cachedPdfPath(current.file);
                QDir().mkpath(QFileInfo(cached).absolutePath());
                // An existing cache file is removed first, since QFile::rename does not overwrite;
                // a copy is tried when the rename fails.
                QFile::remove(cached);
                if (QFile::rename(produced, cached) || QFile::copy(produced, cached))
                    pdf = cached;
                else
                    error = QStringLiteral("cannot keep the PDF of %1 in %2")
                                .arg(current.file, m_cacheFolder);
            } else {
                // Only the last 400 bytes of the office's output are quoted in the reason.
                error = QStringLiteral("LibreOffice could not convert %1: %2")
                            .arg(current.file, QString::fromLocal8Bit(output.right(400)));
            }
            // The output folder is deleted only after the PDF has been moved or copied out of it.
            m_output.reset();
            finishCurrent(pdf, error);
            // m_process has already been cleared, so the loop in startNext() can start the next
            // job.
            startNext();
        });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only a failure to start is handled here. A crash or a kill by the time limit ends in
            // finished(), which does the reporting; the null check covers a second call for the
            // same process.
            if (error != QProcess::FailedToStart || !m_process)
                return;
            m_limit->stop();
            m_officeGroup = 0;
            const QString reason = m_process->errorString();
            m_process->deleteLater();
            m_process = nullptr;
            m_output.reset();
            finishCurrent({}, QStringLiteral("cannot start LibreOffice: %1").arg(reason));
            startNext();
        });
        // The limit is started before the process, so it covers the whole run: 180 seconds gives
        // 180000 ms.
        m_limit->start(m_timeLimitSeconds * 1000);
        m_process->start();
        // This pid is also the group id, because the child modifier's setpgid makes the office the
        // leader of its own group.
        if (m_process) // a start that failed at once has been reported
            m_officeGroup = m_process->processId();
    }
}

void SlideShowConverter::finishCurrent(const QString& pdf, const QString& error)
{
    // The job is taken off the queue before anything else. `done` runs later through a queued call
    // in the context's thread, and not at all if the context is destroyed before that call is
    // delivered.
    Job job = m_queue.takeFirst();
    if (job.context)
        QMetaObject::invokeMethod(
            job.context, [job, pdf, error] { job.done(pdf, error); }, Qt::QueuedConnection);
}

QStringList readSlideShowList(const QString& listFile)
{
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString folder = QFileInfo(listFile).absolutePath();
    QStringList presentations;
    // The text is split on LF only; trimmed() removes the CR that CRLF lines leave behind.
    const QStringList lines = fromGb18030(file.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Backslashes become slashes, so a Windows-style relative name such as sub\a.ppt resolves
        // under the list's folder.
        line.replace(u'\\', u'/');
        QString path = line.startsWith(u'/') ? line : folder + u'/' + line;
        // A Windows path ("C:/show/a.ppt") is looked for by its name beside
        // the list, where the upload put it.
        if (!QFileInfo::exists(path) && line.size() > 1 && line.at(1) == u':')
            path = folder + u'/' + QFileInfo(line).fileName();
        // cleanPath folds "." and ".." segments. A path is kept even when no file exists there;
        // callers check.
        presentations.append(QDir::cleanPath(path));
    }
    return presentations;
}

} // namespace quorvel

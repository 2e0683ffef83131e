/*
 * Writes the agent's metrics text into one file in a configured folder, replacing it whole through
 * QSaveFile, and reports failures through the Report callback. The constructor makes the folder
 * end in "/" so path() can join the file name directly. write() checks the folder, then opens,
 * sets permissions, writes and commits, turning any failure into a reason string. m_failing is
 * what limits reporting to the switch from working to failing.
 */
#include "agent/metricsfile.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel
{

MetricsFile::MetricsFile(QString folder, Report report)
    : m_folder(std::move(folder)), m_report(std::move(report))
{
    // An empty folder stays empty, so enabled() stays false rather than turning into "/".
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';
}

QString MetricsFile::path() const { return m_folder + QLatin1String(FileName); }

bool MetricsFile::write(const QByteArray& text)
{
    if (!enabled())
        return false;
    const QFileInfo folder(m_folder);
    QString reason;
    if (!folder.isDir()) {
        reason = folder.exists() ? QStringLiteral("not a folder")
                                 : QStringLiteral("no such folder");
    } else {
        QSaveFile file(path());
        // The collector runs as another user: the file is for all to read.
        if (!file.open(QIODevice::WriteOnly)) {
            reason = file.errorString();
        } else {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
            // A short write skips commit(); an uncommitted QSaveFile drops its temporary file, so
            // the old file stays.
            if (file.write(text) != text.size() || !file.commit())
                reason = file.errorString();
        }
    }
    if (reason.isEmpty()) {
        m_failing = false;
        return true;
    }
    // Only the first failure after a success is reported, e.g. success, fail, fail, success, fail
    // reports twice.
    if (!m_failing && m_report)
        m_report(m_folder, reason);
    m_failing = true;
    return false;
}

} // namespace quorvel

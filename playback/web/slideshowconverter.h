#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;
#include <QTemporaryDir>
class QTimer;

namespace quorvel
{

// Turns presentations into PDF files with LibreOffice, headless, once per
// version of a file: the PDF is kept in a cache named by the file's path,
// size and modification time, and used again as long as those stay. One
// conversion runs at a time per process, with a LibreOffice profile of its
// own, so players in other processes never wait on each other's office.
// The office runs in a sandbox (OfficeSandbox) that sees only the file it
// converts; where none can be made, nothing is converted.
class SlideShowConverter : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QString& pdf, const QString& error)>;

    static SlideShowConverter* instance();
    // Ends a conversion under way, office and all, then removes the office's
    // temporary folders.
    ~SlideShowConverter() override;

    // The office program: $QUORVEL_SOFFICE, else "soffice" or "libreoffice"
    // on PATH; empty when there is none.
    static QString officeProgram();

    // The cache: $QUORVEL_SLIDE_CACHE, else quorvel/slides in the user's
    // cache folder.
    QString cacheFolder() const { return m_cacheFolder; }
    void setCacheFolder(const QString& folder) { m_cacheFolder = folder; }

    // Where the PDF of `file` is kept once converted (whether or not it is).
    QString cachedPdfPath(const QString& file) const;

    // Calls `done` on this thread with the PDF, or with the reason it could
    // not be made; never once `context` is gone. A cached PDF is handed over
    // at once (still through the event loop).
    void convert(const QString& file, QObject* context, Done done);

    // Seconds a conversion may take before it is given up (default 180).
    void setTimeLimit(int seconds) { m_timeLimitSeconds = seconds; }

private:
    explicit SlideShowConverter(QObject* parent);
    struct Job {
        QString file;
        QPointer<QObject> context;
        Done done;
    };
    void startNext();
    void finishCurrent(const QString& pdf, const QString& error);
    // Ends the office's whole process group (it runs helpers of its own)
    // and waits until none of it is left to write into the folders.
    void endOffice();

    QString m_cacheFolder;
    int m_timeLimitSeconds = 180;
    QList<Job> m_queue;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QTemporaryDir> m_output;
    QProcess* m_process = nullptr;
    qint64 m_officeGroup = 0; // the office's process group while it runs
    QTimer* m_limit = nullptr;
    bool m_saidNoSandbox = false;
};

// The presentations a ".lst" file names, one a line (GB2312), blank lines
// left out; a name that is not a whole path is taken in the list's folder.
QStringList readSlideShowList(const QString& listFile);

} // namespace quorvel

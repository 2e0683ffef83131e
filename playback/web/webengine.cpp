/*
 * Sets up the WebEngine pieces that the players share: process-wide switches that take effect only
 * before the QApplication exists, a single off-the-record profile, and the lookup of Ruffle's
 * folder.
 */
#include "playback/web/webengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

namespace quorvel
{

void prepareWebEngine()
{
    // The sandbox is switched off only for effective root, and only when the variable is not
    // already set, so an explicit value wins.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile* playerWebProfile()
{
    // The profile is built once, on the first call; it is parented to the application object, so
    // it lasts until that object is destroyed.
    static QWebEngineProfile* profile = [] {
        // Off the record: no cache or cookies pile up on a terminal's disk.
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, true);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        return p;
    }();
    return profile;
}

QString ruffleFolder(QString* reason)
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RUFFLE_DIR");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    const QString programDir = QCoreApplication::applicationDirPath();
    candidates << programDir + QStringLiteral("/ruffle")
               << programDir + QStringLiteral("/../ruffle")
               << programDir + QStringLiteral("/Terminal/ruffle");
    // The first folder holding ruffle.js wins, and $QUORVEL_RUFFLE_DIR is tried first.
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(folder + QStringLiteral("/ruffle.js")))
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    // The reason lists every folder that was tried, with its path cleaned.
    if (reason) {
        QStringList cleaned;
        for (const QString& folder : candidates)
            cleaned << QDir::cleanPath(folder);
        *reason = QStringLiteral("Ruffle is not installed (no ruffle.js in %1)")
                      .arg(cleaned.join(QStringLiteral(", ")));
    }
    return {};
}

} // namespace quorvel

#include "console/shell/consolestartup.h"
#include "core/version.h"
#include "platform/system/openfiles.h"
#include "playback/web/webengine.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The status monitor keeps a connection open to every terminal during
    // its pass; the usual soft limit of 1024 descriptors would cut a large
    // network into waves.
    quorvel::raiseOpenFileLimit();
    // Web pages and Flash clips of the previews run in Qt WebEngine, which
    // must be set up before the application object exists.
    quorvel::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(quorvel::packageVersion());
    return quorvel::runConsole(application, QCoreApplication::applicationDirPath());
}

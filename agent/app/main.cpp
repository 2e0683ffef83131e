/*
 * Starts the Qt application named "tarrow" and hands it to runAgent.
 */
#include "agent/app/agentstartup.h"
#include "core/version.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarrow"));
    QApplication::setApplicationVersion(quorvel::packageVersion());
    // runAgent's result, 128 plus a signal's number included, becomes the process exit status.
    return quorvel::runAgent(application, QCoreApplication::applicationDirPath(),
                             application.arguments());
}

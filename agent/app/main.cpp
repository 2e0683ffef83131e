#include "agent/app/agentstartup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarrow"));
    return quorvel::runAgent(application, QCoreApplication::applicationDirPath(),
                             application.arguments());
}

/*
 * Helpers shared by the viewer programs. They read the window rectangle from the environment, take
 * the single file argument, and turn a widget into a frameless black window placed at that
 * rectangle.
 */
#include "playback/web/viewerwindow.h"

#include <QFileInfo>
#include <QWidget>

namespace quorvel
{

QRect viewerGeometry()
{
    const QRect fallback(0, 0, 400, 300);
    // Exactly four comma-separated integers are needed, so "10,20,640,480" becomes QRect(10, 20,
    // 640, 480); anything else gives the fallback.
    const QStringList parts = qEnvironmentVariable("QUORVEL_WINDOW_GEOMETRY").split(u',');
    if (parts.size() != 4)
        return fallback;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return fallback;
    }
    // A width or height below 1 gives the fallback; negative x and y are allowed.
    if (values[2] < 1 || values[3] < 1)
        return fallback;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString viewerFile(const QStringList& arguments, QString* error)
{
    // arguments[0] is the program.
    if (arguments.size() != 2 || arguments[1].isEmpty()) {
        if (error)
            *error = QStringLiteral("usage: %1 \"FILE\"")
                         .arg(arguments.isEmpty() ? QString() : QFileInfo(arguments[0]).fileName());
        return {};
    }
    QString file = arguments[1];
    // Only one pair of surrounding quotes is stripped, so "\"a b.ppt\"" becomes a b.ppt; a lone
    // quote is kept.
    if (file.size() >= 2 && file.startsWith(u'"') && file.endsWith(u'"'))
        file = file.mid(1, file.size() - 2);
    return file;
}

void setUpViewerWindow(QWidget* window, const QString& file)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setWindowTitle(QFileInfo(file).fileName());
    window->setAutoFillBackground(true);
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
    window->setGeometry(viewerGeometry());
}

} // namespace quorvel

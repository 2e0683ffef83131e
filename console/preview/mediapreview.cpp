/*
 * Shared helpers for the console previews: placing a form over a window's region, and locating the
 * terminal settings file and the viewers folder relative to the console executable's folder.
 */
#include "console/preview/mediapreview.h"

#include "playback/media/playersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace quorvel {

void placeOverRegion(QWidget& form, const WindowRect& rect)
{
    // A zero or negative size is raised to 1 pixel.
    form.setFixedSize(std::max(1, rect.width()), std::max(1, rect.height()));
    // A top-level widget's position is that of its frame.
    form.move(rect.Left, rect.Top);
}

int consolePictureSeconds()
{
    return playback::readPictureSeconds(QDir(QCoreApplication::applicationDirPath())
                                            .absoluteFilePath(QStringLiteral("Terminal/tarrow.ini")));
}

QString consoleViewersDir()
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("Terminal/Xlators"));
}

} // namespace quorvel

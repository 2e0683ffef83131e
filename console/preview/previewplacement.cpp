/*
 * Applies the shared preview look to a widget that already exists: flags, delete-on-close, a black
 * background, fixed size and position. It also locates the terminal settings file and the viewers
 * folder relative to the console executable's folder.
 */
#include "console/preview/previewplacement.h"

#include "playback/media/playersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace quorvel {

void placePreviewForm(QWidget& form, const WindowRect& rect, bool alwaysOnTop)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // In Qt, setting window flags hides the widget, so this must run before the form is shown.
    form.setWindowFlags(flags);
    form.setAttribute(Qt::WA_DeleteOnClose);
    form.setAutoFillBackground(true);
    QPalette black = form.palette();
    black.setColor(QPalette::Window, Qt::black);
    form.setPalette(black);
    // Each side is at least 1 pixel, even for an empty or inverted rectangle.
    form.setFixedSize(std::max(1, rect.width()), std::max(1, rect.height()));
    // A top-level widget's position is that of its frame.
    form.move(rect.Left, rect.Top);
}

int consolePictureSeconds()
{
    return readPictureSeconds(QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("Terminal/tarrow.ini")));
}

QString consoleViewersDir()
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("Terminal/Xlators"));
}

} // namespace quorvel

// vidrunner.EXE "FILE": shows one video or picture in a window at
// QUORVEL_WINDOW_GEOMETRY=x,y,w,h and exits by itself when it is done: a clip
// at its end, a picture after [Player] PictureSeconds of the terminal's
// settings file (tarrow.ini in the folder above this program's). Exit status
// 0 when the file played, 1 when it could not be played, 2 for a bad
// command line.
#include "playback/media/mpvplayer.h"
#include "playback/media/playersettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

// The file as one argument, with or without the double quotes a Windows
// command line puts around it; a path split at its blanks is joined again.
QString fileArgument(const QStringList& arguments)
{
    QString path = arguments.mid(1).join(u' ').trimmed();
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    return path;
}

QRect windowGeometry()
{
    const QStringList parts = qEnvironmentVariable("QUORVEL_WINDOW_GEOMETRY").split(u',');
    if (parts.size() == 4) {
        bool ok[4];
        const int x = parts[0].trimmed().toInt(&ok[0]);
        const int y = parts[1].trimmed().toInt(&ok[1]);
        const int w = parts[2].trimmed().toInt(&ok[2]);
        const int h = parts[3].trimmed().toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && w > 0 && h > 0)
            return QRect(x, y, w, h);
    }
    return QRect(0, 0, 400, 300);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString file = fileArgument(application.arguments());
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: vidrunner.EXE \"FILE\"\n");
        return 2;
    }
    const QString settingsFile =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tarrow.ini"));
    const int pictureSeconds = quorvel::playback::readPictureSeconds(settingsFile);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("vidrunner - %1").arg(QFileInfo(file).fileName()));
    window.setGeometry(windowGeometry());
    window.setAutoFillBackground(true);
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setCursor(Qt::BlankCursor);

    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* player = new quorvel::playback::MpvPlayer(&window, pictureSeconds);
    layout->addWidget(player);
    int status = 0;
    QObject::connect(player, &quorvel::playback::MpvPlayer::entryEnded, &application,
                     [&status](const QString& entry, quorvel::playback::MpvPlayer::EndReason reason,
                               const QString& error) {
                         if (reason == quorvel::playback::MpvPlayer::EndReason::Replaced)
                             return;
                         if (reason != quorvel::playback::MpvPlayer::EndReason::Finished) {
                             std::fprintf(stderr, "vidrunner: %s: %s\n",
                                          qPrintable(QDir::toNativeSeparators(entry)),
                                          qPrintable(error));
                             status = 1;
                         }
                         QCoreApplication::exit(status);
                     });
    if (!player->isReady()) {
        std::fprintf(stderr, "vidrunner: %s\n", qPrintable(player->initError()));
        return 1;
    }
    window.show();
    player->play(file);
    return application.exec();
}

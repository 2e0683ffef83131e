// Draws the window properties dialog in three states into PNG files, for a
// look by eye. Run on an X server, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./designer_props_shots /tmp/shots
// which writes props-text.png, props-clock.png, props-video.png and
// props-font.png (the font dialog of the frames) there.
#include "console/designer/fontcolordialog.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tpropform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <cstdio>

using namespace quorvel;

namespace {

bool shoot(QDialog& dialog, const QString& path)
{
    dialog.show();
    QEventLoop settle;
    // Long enough for the X server to map and draw the window.
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();
    const QPixmap picture = dialog.screen()->grabWindow(
        0, dialog.frameGeometry().x(), dialog.frameGeometry().y(), dialog.frameGeometry().width(),
        dialog.frameGeometry().height());
    dialog.hide();
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    bool ok = true;

    WindowRecPtr text = NewWindowRec();
    text->Mode = pmText;
    text->Loop = true;
    text->Sources = {QStringLiteral("[T]欢迎光临\r\n本店今日全场八折\r\n"),
                     QStringLiteral("[F]/srv/notes/今日通知.txt")};
    text->Font.font.setFamily(QStringLiteral("楷体_GB2312"));
    text->Font.font.setPointSize(14);
    text->Font.color = 255;
    {
        TPropForm dialog(text, {0, 0, 800, 120});
        ok = shoot(dialog, folder.filePath(QStringLiteral("props-text.png"))) && ok;
    }

    WindowRecPtr clock = NewWindowRec();
    clock->Mode = pmClock;
    clock->Effect = 1;
    clock->Sources = {QStringLiteral("YYYY年MM月DD日 hh:mm:ss"), QString()};
    clock->Font.font.setFamily(QStringLiteral("黑体"));
    clock->Font.font.setPointSize(24);
    clock->Font.font.setBold(true);
    clock->Font.color = 0xFFFFFF;
    clock->BgColor = 0x800000;
    {
        TPropForm dialog(clock, {0, 0, 400, 60});
        ok = shoot(dialog, folder.filePath(QStringLiteral("props-clock.png"))) && ok;
    }

    WindowRecPtr video = NewWindowRec();
    video->Mode = pmVideo;
    video->Loop = true;
    video->Sources = {QStringLiteral("[F]/srv/media/片头.avi"),
                      QStringLiteral("[U]http://example.com/live/news.mp4")};
    {
        TPropForm dialog(video, {0, 0, 640, 480});
        ok = shoot(dialog, folder.filePath(QStringLiteral("props-video.png"))) && ok;
    }
    {
        FontColorDialog dialog;
        ColoredFont font;
        SpecToFont(QStringLiteral("\"宋体\"/[粗体]/12/16711680"), font);
        dialog.setCurrentFont(font);
        ok = shoot(dialog, folder.filePath(QStringLiteral("props-font.png"))) && ok;
    }
    return ok ? 0 : 1;
}

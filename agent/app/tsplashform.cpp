#include "agent/app/tsplashform.h"

#include "agent/app/stretchedpicture.h"

namespace quorvel {

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    Img = fillWithPicture(*this, QStringLiteral("Img"), QStringLiteral(":/agent/splash.jpg"));
    // The picture holds no words: they are written over it in the agent's
    // language.
    const QSize drawn(1280, 720);
    addCaption(*Img, drawn,
               {QStringLiteral("TerminalCaption"), tr("数字标牌终端"), {114, 400}, 40,
                QColor(0x9c, 0xc7, 0xf0)});
    addCaption(*Img, drawn,
               {QStringLiteral("StartingCaption"), tr("正在启动..."), {1220, 670}, 26,
                QColor(0x9c, 0xc7, 0xf0), true});
}

} // namespace quorvel

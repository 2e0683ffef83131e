#include "agent/app/tsplashform.h"

#include "agent/app/stretchedpicture.h"

namespace quorvel {

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    Img = fillWithPicture(*this, QStringLiteral("Img"), QStringLiteral(":/agent/splash.jpg"));
}

} // namespace quorvel

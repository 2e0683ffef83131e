#include "console/designer/tmoviemodeframe.h"

namespace quorvel {

TMoviemodeFrame::TMoviemodeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              QStringLiteral("影片来源"),
              QStringLiteral("视频文件|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx|"
                             "音频文件|*.mp3;*.wma;*.wav;*.au|所有文件|*.*"),
              true,
              true,
              SpeedBox::Stored,
          },
          parent)
{
    setObjectName(QStringLiteral("MoviemodeFrame"));
}

} // namespace quorvel

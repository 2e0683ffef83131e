#include "console/designer/tmoviemodeframe.h"

namespace quorvel {

TMoviemodeFrame::TMoviemodeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              tr("影片来源"),
              // The video window plays any file libmpv plays; the filters
              // name today's common containers beside the classic ones, so
              // that an operator's .mp4 clips show without switching to
              // "所有文件".
              tr("视频文件|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx;*.mp4;*.m4v;*.mkv;"
                 "*.webm;*.mov|"
                 "音频文件|*.mp3;*.wma;*.wav;*.au;*.ogg;*.flac;*.m4a|所有文件|*.*"),
              true,
              true,
              SpeedBox::Stored,
              true,
              true,
          },
          parent)
{
    setObjectName(QStringLiteral("MoviemodeFrame"));
}

} // namespace quorvel

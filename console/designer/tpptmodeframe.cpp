/*
 * Builds the slide-show window's settings frame on the shared source-list frame, giving it a
 * caption, a file filter, two false flags and no speed box.
 */
#include "console/designer/tpptmodeframe.h"

namespace quorvel {

TPptModeFrame::TPptModeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              tr("Power Point文件(PPT/PPS/POT等)"),
              tr("Power Point幻灯片文件|*.ppt;*.pps;*.pot|播放列表文件|*.lst|"
                 "所有文件|*.*"),
              false,
              false,
              SpeedBox::Absent,
          },
          parent)
{
    setObjectName(QStringLiteral("PptModeFrame"));
    setMinimumHeight(FrameHeight + 1);
}

} // namespace quorvel

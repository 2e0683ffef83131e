/*
 * Sets up the shared source-list frame for Flash clips: its caption, a chooser filter for .swf or
 * any file, and a speed box that stores nothing.
 */
#include "console/designer/tflashmodeframe.h"

namespace quorvel {

TFlashModeFrame::TFlashModeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              tr("Flash剪辑来源"),
              tr("Flash 影片|*.swf|所有文件|*.*"),
              false,
              true,
              SpeedBox::NotStored,
          },
          parent)
{
    setObjectName(QStringLiteral("FlashModeFrame"));
}

} // namespace quorvel

/*
 * Sets up the universal window's frame as a source-list frame that takes addresses, keeps loop and
 * speed, and offers the aspect choice and the video wall.
 */
#include "console/designer/tanymodeframe.h"

namespace quorvel {

TAnymodeFrame::TAnymodeFrame(QWidget* parent)
    : SourceListFrame(
          Setup{
              tr("节目来源（可以是视频、图片、Flash或幻灯片文件）"),
              tr("视频文件|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx|"
                 "图片文件|*.jpg;*.bmp;*.gif|幻灯片文件|*.ppt;*.pps;*.pot|"
                 "Flash文件|*.swf|所有文件|*.*"),
              true,
              true,
              SpeedBox::Stored,
              true,
              true,
          },
          parent)
{
    setObjectName(QStringLiteral("AnymodeFrame"));
}

} // namespace quorvel

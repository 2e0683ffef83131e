#include "console/designer/tmyframe.h"

namespace quorvel {

TMyFrame::TMyFrame(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(FrameWidth, FrameHeight);
    QFont frameFont = font();
    frameFont.setFamilies({QStringLiteral("宋体")});
    frameFont.setPointSize(9);
    setFont(frameFont);
}

void TMyFrame::LoadFrom(const WINDOW_REC*) {}

void TMyFrame::SaveTo(WINDOW_REC*) {}

bool TMyFrame::InputComplete() { return true; }

} // namespace quorvel

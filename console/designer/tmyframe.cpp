#include "console/designer/tmyframe.h"

namespace quorvel {

TMyFrame::TMyFrame(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The dialog's own font, as every other part of it.
}

QSize TMyFrame::minimumSizeHint() const
{
    // A fixed minimum would hide the layout's own, and the layout would
    // squeeze the fields below their texts.
    return QFrame::minimumSizeHint().expandedTo(QSize(FrameWidth, FrameHeight));
}

void TMyFrame::LoadFrom(const WINDOW_REC*) {}

void TMyFrame::SaveTo(WINDOW_REC*) {}

bool TMyFrame::InputComplete() { return true; }

} // namespace quorvel

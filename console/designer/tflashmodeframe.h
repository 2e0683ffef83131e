#pragma once

#include "console/designer/sourcelistframe.h"

namespace quorvel {

// The settings of a Flash window: a list of Flash clips. Its speed box is shown
// for likeness with the video frame and stores nothing.
class TFlashModeFrame : public SourceListFrame {
    Q_OBJECT
public:
    explicit TFlashModeFrame(QWidget* parent = nullptr);
};

} // namespace quorvel

#pragma once

#include "console/designer/sourcelistframe.h"

namespace quorvel {

// The settings of a slide-show window: a list of presentations and playlists.
// The loop box shows the stored setting and cannot be changed.
class TPptModeFrame : public SourceListFrame {
    Q_OBJECT
public:
    explicit TPptModeFrame(QWidget* parent = nullptr);
};

} // namespace quorvel

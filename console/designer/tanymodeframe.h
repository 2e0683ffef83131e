#pragma once

#include "console/designer/sourcelistframe.h"

namespace quorvel {

// The settings of a universal window: a mixed list of videos, pictures, Flash
// clips and slide shows, files or addresses.
class TAnymodeFrame : public SourceListFrame {
    Q_OBJECT
public:
    explicit TAnymodeFrame(QWidget* parent = nullptr);
};

} // namespace quorvel

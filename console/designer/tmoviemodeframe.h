#pragma once

#include "console/designer/sourcelistframe.h"

namespace quorvel {

// The settings of a video window: a list of video and audio files and
// addresses, played over and over or once.
class TMoviemodeFrame : public SourceListFrame {
    Q_OBJECT
public:
    explicit TMoviemodeFrame(QWidget* parent = nullptr);
};

} // namespace quorvel

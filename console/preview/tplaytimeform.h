#pragma once

#include "console/preview/previewform.h"
#include "playback/clockplayer.h"

namespace quorvel {

// The preview of a clock window (mode 3). A background picture or a
// count-down target that cannot be read is shown in a message box; the form
// stays open and no clock runs.
class TPlayTimeForm : public PreviewForm {
    Q_OBJECT
public:
    explicit TPlayTimeForm(const QString& repositoryPath);

    void LoadSettings(const WINDOW_REC& rec);
    bool StartClock();

    playback::ClockPlayer* clockPlayer() const { return m_clock; }

private:
    playback::ClockPlayer* m_clock = nullptr;
};

} // namespace quorvel

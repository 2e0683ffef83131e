#pragma once

#include "console/preview/previewform.h"
#include "playback/textplayer.h"

namespace quorvel {

// The preview of a text window (mode 0).
class TPlaytxtForm : public PreviewForm {
    Q_OBJECT
public:
    explicit TPlaytxtForm(const QString& repositoryPath);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    playback::TextPlayer* textPlayer() const { return m_text; }

private:
    playback::TextPlayer* m_text = nullptr;
};

} // namespace quorvel

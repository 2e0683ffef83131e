/*
 * Sets up the clock preview. The form builds a ClockPlayer from the repository's preview context
 * and shows each player failure in an error prompt under the window title. Settings loading and
 * clock start go straight to that player.
 */
#include "console/preview/tplaytimeform.h"

#include "console/common/prompts.h"

namespace quorvel {

TPlayTimeForm::TPlayTimeForm(const QString& repositoryPath)
    : PreviewForm(QStringLiteral("PlayTimeForm"), QStringLiteral("PlayTimeForm"))
{
    m_clock = new playback::ClockPlayer(previewContext(repositoryPath), this);
    connect(m_clock, &playback::Player::failed, this,
            [this](const QString& message) { prompts::error(this, windowTitle(), message); });
}

void TPlayTimeForm::LoadSettings(const WINDOW_REC& rec) { loadPlayer(m_clock, rec); }

bool TPlayTimeForm::StartClock() { return m_clock->StartClock(); }

} // namespace quorvel

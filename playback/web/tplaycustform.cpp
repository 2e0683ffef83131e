/*
 * Preview form for a custom-program window: it wraps a ProgramPlayer of kind CustomPrograms in the
 * Preview role, filling the form without margins. LoadSettings() places the form at the window's
 * rectangle, then hands the record to the player. PlayNext() delegates to the player.
 */
#include "playback/web/tplaycustform.h"

#include "playback/web/previewform.h"
#include "playback/web/programplayer.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quorvel
{

TPlayCustForm::TPlayCustForm(QString repositoryPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayCustForm"));
    setUpPreviewForm(this, QStringLiteral("PlayCustForm"), true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new ProgramPlayer(ProgramPlayer::Kind::CustomPrograms, std::move(repositoryPath),
                                 PlayerRole::Preview, this);
    layout->addWidget(m_player);
}

void TPlayCustForm::LoadSettings(const WINDOW_REC& rec)
{
    placePreviewForm(this, rec.Rect);
    m_player->LoadSettings(rec);
}

void TPlayCustForm::PlayNext()
{
    m_player->PlayNext();
}

void TPlayCustForm::closeEvent(QCloseEvent* event)
{
    // The running program is ended before the close goes on.
    m_player->endProgram();
    QWidget::closeEvent(event);
}

} // namespace quorvel

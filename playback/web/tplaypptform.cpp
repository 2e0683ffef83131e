/*
 * Preview form for a slide-show window: it wraps a ProgramPlayer of kind SlideShowViewer in the
 * Preview role, filling the form without margins. LoadSettings() places the form at the window's
 * rectangle, then passes the record to the player, and PlayNext() delegates to it.
 */
#include "playback/web/tplaypptform.h"

#include "playback/web/previewform.h"
#include "playback/web/programplayer.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quorvel
{

TPlayPptForm::TPlayPptForm(QString repositoryPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayPptForm"));
    setUpPreviewForm(this, QStringLiteral("PlayPptForm"), true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new ProgramPlayer(ProgramPlayer::Kind::SlideShowViewer, std::move(repositoryPath),
                                 PlayerRole::Preview, this);
    layout->addWidget(m_player);
}

void TPlayPptForm::LoadSettings(const WINDOW_REC& rec)
{
    placePreviewForm(this, rec.Rect);
    m_player->LoadSettings(rec);
}

void TPlayPptForm::PlayNext()
{
    m_player->PlayNext();
}

void TPlayPptForm::closeEvent(QCloseEvent* event)
{
    // The program still running is ended before the close goes on.
    m_player->endProgram();
    QWidget::closeEvent(event);
}

} // namespace quorvel

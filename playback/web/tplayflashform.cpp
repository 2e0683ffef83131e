/*
 * Preview form for a Flash window: a FlashPlayer in the Preview role fills it without margins.
 * LoadSettings() puts the form at the window's rectangle before passing the record on, and
 * PlayNext() is forwarded to the player.
 */
#include "playback/web/tplayflashform.h"

#include "playback/web/flashplayer.h"
#include "playback/web/previewform.h"

#include <QVBoxLayout>

namespace quorvel
{

TPlayFlashForm::TPlayFlashForm(QString repositoryPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayFlashForm"));
    setUpPreviewForm(this, QStringLiteral("PlayFlashForm"), true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new FlashPlayer(std::move(repositoryPath), PlayerRole::Preview, this);
    layout->addWidget(m_player);
}

void TPlayFlashForm::LoadSettings(const WINDOW_REC& rec)
{
    placePreviewForm(this, rec.Rect);
    m_player->LoadSettings(rec);
}

void TPlayFlashForm::PlayNext()
{
    m_player->PlayNext();
}

} // namespace quorvel

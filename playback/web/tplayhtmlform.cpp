/*
 * Preview form for a web-page window: a WebPagePlayer in the Preview role fills it without
 * margins. LoadSettings() places the form at the window's rectangle and passes on the record;
 * ShowPage() loads the page through the player.
 */
#include "playback/web/tplayhtmlform.h"

#include "playback/web/previewform.h"
#include "playback/web/webpageplayer.h"

#include <QVBoxLayout>

namespace quorvel
{

TPlayhtmlForm::TPlayhtmlForm(QString repositoryPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayhtmlForm"));
    setUpPreviewForm(this, QStringLiteral("PlayhtmlForm"), true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new WebPagePlayer(std::move(repositoryPath), PlayerRole::Preview, this);
    layout->addWidget(m_player);
}

void TPlayhtmlForm::LoadSettings(const WINDOW_REC& rec)
{
    placePreviewForm(this, rec.Rect);
    m_player->LoadSettings(rec);
}

void TPlayhtmlForm::ShowPage()
{
    m_player->ShowPage();
}

} // namespace quorvel

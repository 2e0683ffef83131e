/*
 * Sets up the text preview by building a TextPlayer from the repository's preview context and
 * passing settings loading and next-item playback straight to it.
 */
#include "console/preview/tplaytxtform.h"

namespace quorvel {

TPlaytxtForm::TPlaytxtForm(const QString& repositoryPath)
    : PreviewForm(QStringLiteral("PlaytxtForm"), QStringLiteral("PlaytxtForm"))
{
    m_text = new playback::TextPlayer(previewContext(repositoryPath), this);
}

void TPlaytxtForm::LoadSettings(const WINDOW_REC& rec) { loadPlayer(m_text, rec); }

void TPlaytxtForm::PlayNext() { m_text->PlayNext(); }

} // namespace quorvel

#include "playback/web/slideshowplayer.h"

#include "playback/web/slideshowview.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quorvel
{

SlideShowPlayer::SlideShowPlayer(QString repositoryPath, PlayerRole role, QWidget* parent)
    : QWidget(parent), m_files(std::move(repositoryPath)), m_role(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SlideShowView(this);
    layout->addWidget(m_view);

    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(5000);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (m_walk) {
            m_walk->restart();
            PlayNext();
        }
    });
    connect(m_view, &SlideShowView::pageShown, this, [this] {
        if (m_walk)
            m_walk->markPlayed();
    });
    connect(m_view, &SlideShowView::presentationFailed, this,
            [this](const QString& presentation, const QString& reason) {
                emit entrySkipped(presentation, reason);
            });
    // Whether it showed pages or failed, the walk goes on: a presentation
    // that does not convert is passed over at once.
    connect(m_view, &SlideShowView::finished, this, &SlideShowPlayer::PlayNext);
}

SlideShowPlayer::~SlideShowPlayer() = default;

void SlideShowPlayer::setSourceFiles(playback::SourceFiles files)
{
    m_view->setSourceFiles(files);
    m_files = std::move(files);
}

void SlideShowPlayer::LoadSettings(const WINDOW_REC& rec)
{
    const playback::SourceFiles files = m_files;
    m_walk = std::make_unique<EntryWalk>(rec.Sources, rec.Loop, [files](const QString& item) {
        return slideShowEntries(item, files);
    });
}

void SlideShowPlayer::PlayNext()
{
    if (!m_walk)
        return;
    const std::optional<QString> entry = m_walk->next();
    if (!entry) {
        emit walkEnded();
        if (m_role == PlayerRole::Terminal)
            m_retry->start();
        return;
    }
    emit entryStarted(*entry);
    m_view->play(*entry);
}

} // namespace quorvel

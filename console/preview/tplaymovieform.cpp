#include "console/preview/tplaymovieform.h"

#include "console/preview/previewplacement.h"

#include <QVBoxLayout>

namespace quorvel {

TPlaymovieForm::TPlaymovieForm(const QString& repositoryDir, int pictureSeconds, QWidget* parent)
    : QWidget(parent), m_repositoryDir(repositoryDir)
{
    setObjectName(QStringLiteral("PlaymovieForm"));
    setWindowTitle(QStringLiteral("PlaymovieForm"));
    placePreviewForm(*this, Rect, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new MpvPlayer(this, pictureSeconds > 0 ? pictureSeconds : consolePictureSeconds());
    m_player->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    layout->addWidget(m_player);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(ClipGapMs);
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &TPlaymovieForm::Timer1Timer);
    connect(m_player, &MpvPlayer::entryEnded, this,
            [this](const QString& entry, MpvPlayer::EndReason reason, const QString&) {
                WindowsMediaPlayer1PlayStateChange(entry, reason);
            });
}

TPlaymovieForm::TPlaymovieForm(const WINDOW_REC& rec, const QString& repositoryDir,
                               int pictureSeconds, QWidget* parent)
    : TPlaymovieForm(repositoryDir, pictureSeconds, parent)
{
    LoadSettings(rec);
}

void TPlaymovieForm::LoadSettings(const WINDOW_REC& rec)
{
    Rect = rec.Rect;
    Sources = rec.Sources;
    Loop = rec.Loop;
    placePreviewForm(*this, Rect, true);
    m_timer1.stop();
    m_walk.emplace(Sources, Loop, EntryRule::Video, repositoryFileLister(m_repositoryDir));
    m_passAtLastSuccess = 0;
    m_stopped = false;
}

void TPlaymovieForm::PlayNext()
{
    if (!m_walk || m_stopped)
        return;
    const std::optional<QString> entry = m_walk->next();
    if (!entry) {
        stopWalk();
        return;
    }
    m_player->setVisible(true);
    m_player->play(*entry);
}

void TPlaymovieForm::WindowsMediaPlayer1PlayStateChange(const QString&,
                                                        MpvPlayer::EndReason reason)
{
    switch (reason) {
    case MpvPlayer::EndReason::Finished:
        m_passAtLastSuccess = m_walk->passes();
        m_timer1.start();
        return;
    case MpvPlayer::EndReason::Failed:
    case MpvPlayer::EndReason::Stalled:
        // Nothing played for a whole pass: all broken, stop instead of
        // spinning over them.
        if (m_walk->passes() - m_passAtLastSuccess >= 2) {
            stopWalk();
            return;
        }
        // From the event loop: play() may report a failure straight back.
        QMetaObject::invokeMethod(this, &TPlaymovieForm::PlayNext, Qt::QueuedConnection);
        return;
    case MpvPlayer::EndReason::Replaced:
        return;
    }
}

void TPlaymovieForm::Timer1Timer()
{
    m_timer1.stop();
    PlayNext();
}

void TPlaymovieForm::stopWalk()
{
    if (m_stopped)
        return;
    m_stopped = true;
    emit walkStopped();
}

} // namespace quorvel

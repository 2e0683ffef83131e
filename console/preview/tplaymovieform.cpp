/*
 * Previews a video window with an mpv player that fills the form. LoadSettings builds a
 * PlaylistWalk over the sources, and PlayNext hands the next entry to the player. The player's
 * entryEnded signal drives the walk: a finished entry starts a single-shot gap timer that calls
 * PlayNext, while a failed or stalled one is recorded and skipped at once. A second failure of the
 * same entry with no success in between stops the walk.
 */
#include "console/preview/tplaymovieform.h"

#include "console/preview/mediapreview.h"
#include "model/colorvalue.h"

#include <QVBoxLayout>

namespace quorvel {

TPlaymovieForm::TPlaymovieForm(const QString& repositoryPath, int pictureSeconds)
    : PreviewForm(QStringLiteral("PlaymovieForm"), QStringLiteral("PlaymovieForm")),
      m_files(repositoryPath)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A pictureSeconds of 0 or less reads the duration from the console's tarrow.ini.
    m_player = new playback::MpvPlayer(this, pictureSeconds > 0 ? pictureSeconds
                                                                : consolePictureSeconds());
    m_player->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    layout->addWidget(m_player);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(ClipGapMs);
    // Single-shot, so each finished clip schedules exactly one PlayNext.
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &TPlaymovieForm::Timer1Timer);
    connect(m_player, &playback::MpvPlayer::entryEnded, this,
            [this](const QString& entry, playback::MpvPlayer::EndReason reason, const QString&) {
                WindowsMediaPlayer1PlayStateChange(entry, reason);
            });
}

TPlaymovieForm::TPlaymovieForm(const WINDOW_REC& rec, const QString& repositoryPath,
                               int pictureSeconds)
    : TPlaymovieForm(repositoryPath, pictureSeconds)
{
    LoadSettings(rec);
}

void TPlaymovieForm::LoadSettings(const WINDOW_REC& rec)
{
    Rect = rec.Rect;
    Sources = rec.Sources;
    Loop = rec.Loop;
    // The background colour fills the space left when the aspect is kept.
    m_player->setKeepAspect(rec.KeepAspect, colorFromValue(rec.BgColor));
    // The operator sees the tile the terminal will show.
    m_player->setWallTile(rec.Wall);
    placeOverRegion(*this, Rect);
    m_timer1.stop();
    const playback::SourceFiles files = m_files;
    // The lambda captures its own copy of the file lookup.
    m_walk.emplace(Sources, Loop, [files](const QString& item) {
        return playback::rules::mediaEntries(item, files);
    });
    m_failedSinceSuccess.clear();
    m_stopped = false;
}

void TPlaymovieForm::PlayNext()
{
    // Nothing plays before LoadSettings or after the walk has stopped.
    if (!m_walk || m_stopped)
        return;
    const playback::PlaylistWalk::Next next = m_walk->next();
    if (next.step != playback::PlaylistWalk::Step::Entry) {
        stopWalk();
        return;
    }
    m_player->setVisible(true);
    m_player->play(next.entry);
}

void TPlaymovieForm::WindowsMediaPlayer1PlayStateChange(const QString& entry,
                                                        playback::MpvPlayer::EndReason reason)
{
    switch (reason) {
    case playback::MpvPlayer::EndReason::Finished:
        // A success resets the failure set, and the next entry comes after the gap.
        m_failedSinceSuccess.clear();
        m_timer1.start();
        return;
    case playback::MpvPlayer::EndReason::Failed:
    case playback::MpvPlayer::EndReason::Stalled:
        // The same entry failing again: nothing played in a whole round.
        if (m_failedSinceSuccess.contains(entry)) {
            stopWalk();
            return;
        }
        m_failedSinceSuccess.insert(entry);
        // From the event loop: play() may report a failure straight back.
        QMetaObject::invokeMethod(this, &TPlaymovieForm::PlayNext, Qt::QueuedConnection);
        return;
    // Replaced counts neither as a failure nor as an end, so it schedules nothing.
    case playback::MpvPlayer::EndReason::Replaced:
        return;
    }
}

void TPlaymovieForm::Timer1Timer()
{
    // Stops the timer before PlayNext so a late tick cannot start a second entry.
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

#pragma once

#include "model/windowrec.h"
#include "console/preview/previewform.h"
#include "playback/media/mpvplayer.h"
#include "playback/playlistwalk.h"

#include <QSet>
#include <QTimer>
#include <optional>

namespace quorvel {

// The preview of a video window (mode 2): plays the window's sources one
// after another, stretched to the form, with half a second between clips.
//
//     auto* form = new TPlaymovieForm(rec, RepositoryPath);
//     form->show();
//     form->PlayNext();
//
// An entry that does not play (a file libmpv refuses, a picture that does
// not decode) is passed over at once, one that makes no progress for 10 s
// then; when every entry has failed since the last one that played, the
// walk stops.
class TPlaymovieForm : public PreviewForm {
    Q_OBJECT
public:
    static constexpr int ClipGapMs = 500;

    // `pictureSeconds` below 1: [Player] PictureSeconds of the console's
    // Terminal/tarrow.ini.
    explicit TPlaymovieForm(const QString& repositoryPath, int pictureSeconds = 0);
    // Made and loaded in one step.
    TPlaymovieForm(const WINDOW_REC& rec, const QString& repositoryPath, int pictureSeconds = 0);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    playback::MpvPlayer* WindowsMediaPlayer1() const { return m_player; }
    QTimer* Timer1() { return &m_timer1; }

signals:
    // The walk stopped: every entry played with Loop off, nothing to play,
    // or nothing that played in a whole round.
    void walkStopped();

private:
    void WindowsMediaPlayer1PlayStateChange(const QString& entry,
                                            playback::MpvPlayer::EndReason reason);
    void Timer1Timer();
    void stopWalk();

    playback::SourceFiles m_files;
    WindowRect Rect;
    QStringList Sources;
    bool Loop = false;
    std::optional<playback::PlaylistWalk> m_walk;
    QSet<QString> m_failedSinceSuccess;
    bool m_stopped = false;

    playback::MpvPlayer* m_player = nullptr;
    QTimer m_timer1;
};

} // namespace quorvel

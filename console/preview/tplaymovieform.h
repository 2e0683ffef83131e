#pragma once

#include "console/model/windowrec.h"
#include "playback/media/mediawalk.h"
#include "playback/media/mpvplayer.h"

#include <QTimer>
#include <QWidget>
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
// then; a whole pass in which nothing played ends the preview's walk.
class TPlaymovieForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClipGapMs = 500;

    // `pictureSeconds` below 1: [Player] PictureSeconds of the console's
    // Terminal/tarrow.ini.
    explicit TPlaymovieForm(const QString& repositoryDir, int pictureSeconds = 0,
                            QWidget* parent = nullptr);
    // Made and loaded in one step.
    TPlaymovieForm(const WINDOW_REC& rec, const QString& repositoryDir, int pictureSeconds = 0,
                   QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    MpvPlayer* WindowsMediaPlayer1() const { return m_player; }
    QTimer* Timer1() { return &m_timer1; }

signals:
    // The walk stopped: every entry played with Loop off, nothing to play,
    // or nothing that played in a whole pass.
    void walkStopped();

private:
    void WindowsMediaPlayer1PlayStateChange(const QString& entry, MpvPlayer::EndReason reason);
    void Timer1Timer();
    void stopWalk();

    QString m_repositoryDir;
    WindowRect Rect;
    QStringList Sources;
    bool Loop = false;
    std::optional<MediaWalk> m_walk;
    int m_passAtLastSuccess = 0;
    bool m_stopped = false;

    MpvPlayer* m_player = nullptr;
    QTimer m_timer1;
};

} // namespace quorvel

#pragma once

#include "model/windowrec.h"
#include "playback/foreignentryplayer.h"
#include "playback/player.h"
#include "playback/playlistwalk.h"

#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace quorvel::playback {

class MpvPlayer;
class WallClockFollower;

// The terminal's player of a video window (mode 2) or a universal window
// (mode 7): plays the window's entries one after another in its own area, in
// a loop when Loop is on.
//
//     TerminalMediaPlayer player(context, pictureSeconds);
//     player.LoadSettings(rec);  ...  player.start();
//
// Videos and pictures follow each other without a gap: the next entry is
// handed to libmpv while the current one plays, so the screen goes from the
// last picture of one straight to the first of the next. Pictures stay for
// `pictureSeconds`.
//
// With a sync start in its context (a template of a sync group) a video
// window plays its clips in step by the clock (WallClockFollower). A window
// that cannot (a picture, a stream, a clip of no known length, entries for
// other players) plays from its start on its own, and says so once through
// failed() and unsynchronised().
//
// Nothing holds the walk: an entry that does not play is skipped at once
// (and reported through failed()), one that makes no progress for 10 s is
// skipped then. When nothing can be played (no files, or every entry has
// failed since the last one that played), the player tries again after the
// context's emptyPassRetryMs, so files uploaded later appear; with a
// negative value it stops.
class TerminalMediaPlayer : public Player {
    Q_OBJECT
public:
    TerminalMediaPlayer(PlayerContext context, int pictureSeconds, QWidget* parent = nullptr);
    ~TerminalMediaPlayer() override;

    void LoadSettings(const WINDOW_REC& rec) override;
    void start() override;

    // Plays the universal entries that are neither videos nor pictures.
    // Without one they are skipped. Set before start(); the player owns it.
    void setForeignPlayer(std::unique_ptr<ForeignEntryPlayer> player);

    MpvPlayer* mediaPlayer() const { return m_media; }
    // The follower of a play in step (the context's syncStartMs); nullptr
    // when the window plays on its own.
    WallClockFollower* follower() const { return m_follower; }

signals:
    void entryStarted(const QString& entry);
    void entrySkipped(const QString& entry, const QString& reason);
    // A video or picture played to its end; `note` says what was missing
    // ("played without sound (...)"), if anything. Told before the next
    // entry starts and before walkEnded().
    void entryPlayed(const QString& entry, const QString& note);
    // Loop is off and the last entry has ended; its last picture stays.
    void walkEnded();
    // Nothing to play now; the next try comes after emptyPassRetryMs.
    void waiting();
    // A play in step that this window cannot keep: it plays on its own.
    void unsynchronised(const QString& entry, const QString& reason);

private:
    // A play in step: every entry a clip of known length. False (the
    // window then plays on its own) when one is not; `why` says which.
    bool startInStep(const EntryRule& rule, QString* why);
    bool isForeign(const QString& entry) const;
    void fill();
    void advance();
    void startForeign();
    void foreignDone(const QString& entry, bool played);
    void noteFailure(const QString& entry, const QString& reason);
    void rest();

    PlayMode m_mode = pmVideo;
    QStringList m_sources;
    bool m_loop = false;
    std::optional<PlaylistWalk> m_walk;

    QStackedLayout* m_stack = nullptr;
    MpvPlayer* m_media = nullptr;
    WallClockFollower* m_follower = nullptr;
    std::unique_ptr<ForeignEntryPlayer> m_foreign;
    std::optional<QString> m_foreignNext;
    bool m_foreignPlaying = false;

    QTimer m_retry;
    bool m_filling = false;
    bool m_walkDone = false; // ended with Loop off, or resting without retries
    bool m_endReported = false;
    // Entries that failed since one last played: one failing again means a
    // whole round with nothing that plays.
    QSet<QString> m_failedSinceSuccess;
};

} // namespace quorvel::playback

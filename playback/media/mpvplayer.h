#pragma once

#include "model/walltile.h"
#include "playback/media/playersettings.h"

#include <QElapsedTimer>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <initializer_list>
#include <optional>

struct mpv_handle;
struct mpv_event;

namespace quorvel::playback {

// Plays videos, sound and pictures through libmpv in its own native window,
// stretched to the widget's whole area, or, with setKeepAspect(), as large as
// fits in their own proportions, centred, on a background colour.
//
// Entries form a queue inside libmpv: play() replaces everything, queue()
// adds an entry after the current one, which libmpv opens ahead of time and
// starts without a gap when the current one ends. After the last entry the
// last picture stays on screen.
//
// Every entry that starts ends with exactly one entryEnded(): Finished at
// its end, Failed when libmpv refuses it or it does not decode (libmpv then
// goes on with the next queued entry), Stalled when it makes no progress for
// stallSeconds (a picture: for its display time and stallSeconds more; the
// player then moves on to the next queued entry itself), Replaced when
// play() or stop() took it away.
//
// An entry is the one file or address it names: a file that lists others
// (a play list saved under a clip's name) is refused, never followed.
// Without a sound device entries play on without sound: soundMissing() says
// so once, and an entry with sound that finishes silent carries a note in
// entryEnded()'s `error`.
//
// libmpv calls back from its own threads only to wake the widget; its events
// are read on the widget's thread through a queued call.
class MpvPlayer : public QWidget {
    Q_OBJECT
public:
    enum class EndReason { Finished, Failed, Stalled, Replaced };
    Q_ENUM(EndReason)

    static constexpr int DefaultStallSeconds = 10;

    explicit MpvPlayer(QWidget* parent = nullptr, int pictureSeconds = DefaultPictureSeconds,
                       const MediaOutputs& outputs = MediaOutputs::fromEnvironment());
    ~MpvPlayer() override;

    // Sets libmpv up on the widget's native window, if that has not been
    // done: the first play() or queue() does it too. Call it once the widget
    // sits in its final window (a native window does not follow a widget
    // that becomes a child of another window). False when libmpv could not
    // be set up; initError() says why. Such a player fails every entry.
    bool isReady();
    QString initError() const { return m_initError; }

    int pictureSeconds() const { return m_pictureSeconds; }
    // Keeps what plays in its proportions, with bars of `background` where it
    // does not reach; off, it fills the widget. Any time.
    void setKeepAspect(bool keep, const QColor& background = Qt::black);
    bool keepsAspect() const { return m_keepAspect; }
    // Shows only this tile of a video wall (see wallTileProperties()), the
    // clip fitted to the wall as setKeepAspect() says; none shows the whole
    // clip. Any time; follows the widget's size.
    void setWallTile(const std::optional<WallTile>& wall);
    // libmpv's hardware decoding ("no", "auto-safe", ...), before the first
    // play(). "no" by default, so libmpv does not probe decoders the PC lacks.
    void setHardwareDecoding(const QString& mode) { m_hwdec = mode; }
    void setStallSeconds(int seconds) { m_stallSeconds = seconds; }

    // Drops whatever plays or waits and plays `entry` now.
    void play(const QString& entry);
    // Plays `entry` after the current and the already queued entries; at
    // once when nothing plays.
    void queue(const QString& entry);
    // Entries handed over and not yet ended, the current one included.
    int pendingCount() const { return int(m_pending.size()); }
    // Stops and leaves the widget black.
    void stop();

    QString currentEntry() const;
    // Seconds into the current entry; negative when nothing plays.
    double position() const { return m_position; }

    // For a play kept in step by the clock (WallClockFollower): the entries
    // played stay in libmpv's list, a pause or a speed carries from one
    // entry to the next, and with `loop` libmpv loops by itself (one entry
    // with loop-file, several with loop-playlist). Before the first queue().
    void setLooping(bool loop, bool singleEntry);
    void setPaused(bool paused);
    // libmpv's playback speed (1 = normal).
    void setSpeed(double speed);
    // An exact seek into the current entry.
    void seekTo(double seconds);
    // Goes to entry `index` of libmpv's list (0 = the first queued).
    void playIndex(int index);
    // Read from libmpv now, not from the last event: the position in the
    // current entry and the entry's place in the list; std::nullopt while
    // none is open.
    std::optional<double> livePosition() const;
    std::optional<int> listPosition() const;

signals:
    // libmpv opened the entry and starts to show it.
    void entryStarted(const QString& entry);
    // The first picture of the entry is on its way to the screen.
    void firstFrame(const QString& entry);
    void entryEnded(const QString& entry, quorvel::playback::MpvPlayer::EndReason reason,
                    const QString& error);
    // No sound device could be opened; `reason` is libmpv's. Once per player.
    void soundMissing(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pending {
        QString entry;
        bool started = false;
        bool loaded = false;
        bool shown = false;
        bool hasSound = false;
        bool startHeld = false; // until the entry before has ended
    };

    void setUp();
    // Ends libmpv: before the native window it draws in goes, and at the end.
    void shutDown();
    qint64 loadFile(const QString& entry, const char* how);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void finishEntry(qint64 id, EndReason reason, const QString& error);
    void checkProgress();
    // Whether an entry handed over before `id` has started and not ended.
    bool earlierEntryOpen(qint64 id) const;
    // Notes once that libmpv plays to no output for want of a device.
    void checkSoundOutput();
    void dropPlayedEntries();
    void dropPending();
    void command(std::initializer_list<const char*> args);
    // Hands libmpv the tile's geometry for the widget's size now.
    void applyWallTile();

    static void wakeUp(void* context);

    mpv_handle* m_mpv = nullptr;
    bool m_keepAspect = false;
    std::optional<WallTile> m_wall;
    bool m_wallApplied = false; // libmpv holds a tile's geometry
    double m_clipAspect = 0;    // of the entry shown; 0 before it is decoded
    bool m_keepList = false; // a play in step: played entries stay
    QColor m_background = Qt::black;
    QString m_hwdec = QStringLiteral("no");
    bool m_setUpDone = false;
    MediaOutputs m_outputs;
    QString m_initError;
    int m_pictureSeconds;
    int m_stallSeconds = DefaultStallSeconds;
    std::atomic_bool m_wakeQueued{false};

    // libmpv's playlist entry ids of the entries handed over, in order.
    QList<qint64> m_order;
    QHash<qint64, Pending> m_pending;
    QSet<qint64> m_dropped; // taken away by play() or stop()
    qint64 m_currentId = -1;
    QString m_currentEntry;
    QString m_lastError; // libmpv's last error message for the current entry
    QString m_soundError; // the sound output's last error message
    bool m_soundMissing = false;
    QString m_soundReason;
    bool m_atEnd = false;
    bool m_currentIsPicture = false;
    double m_position = -1;
    QElapsedTimer m_sinceProgress;
    QTimer m_watchdog;
};

} // namespace quorvel::playback

/*
 * Drives a terminal window's media from its sources. A PlaylistWalk yields entries, which fill()
 * hands to the MpvPlayer at most two at a time; each entry that ends calls advance() for more. In
 * universal mode, entries for a viewer other than VideoPicture go to the foreign player, which
 * starts only once MpvPlayer has nothing pending, its widget shown in the stack meanwhile. An
 * entry failing twice without a success in between, or an empty pass with nothing queued, makes
 * rest() wait emptyPassRetryMs before the walk goes on. With a sync start time, startInStep()
 * hands the whole list to a WallClockFollower and no walk is made.
 */
#include "playback/media/terminalmediaplayer.h"

#include "playback/media/mediaduration.h"
#include "playback/media/mediaentries.h"
#include "playback/media/mpvplayer.h"
#include "playback/media/wallclockfollower.h"
#include "model/colorvalue.h"

#include <QPointer>
#include <QStackedLayout>

namespace quorvel::playback {

TerminalMediaPlayer::TerminalMediaPlayer(PlayerContext context, int pictureSeconds,
                                         QWidget* parent)
    : Player(std::move(context), parent)
{
    setObjectName(QStringLiteral("TerminalMediaPlayer"));
    setAutoFillBackground(true);
    // A black window background shows wherever no picture covers the widget.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Added first, so the stack shows it until startForeign() switches.
    m_media = new MpvPlayer(this, pictureSeconds);
    m_media->setObjectName(QStringLiteral("MediaPlayer"));
    m_stack->addWidget(m_media);

    connect(m_media, &MpvPlayer::entryStarted, this, [this](const QString& entry) {
        emit entryStarted(entry);
        // Each start gives fill() a chance to top the queue back up to two entries.
        fill();
    });
    connect(m_media, &MpvPlayer::entryEnded, this,
            [this](const QString& entry, MpvPlayer::EndReason reason, const QString& error) {
                switch (reason) {
                case MpvPlayer::EndReason::Finished:
                    // A success clears the failures, so any later failure counts as a first one
                    // again.
                    m_failedSinceSuccess.clear();
                    emit entryPlayed(entry, error);
                    break;
                case MpvPlayer::EndReason::Failed:
                case MpvPlayer::EndReason::Stalled:
                    noteFailure(entry, error);
                    break;
                case MpvPlayer::EndReason::Replaced:
                    // Taken away by play() or stop(): no advance here. rest()'s stop(), for one,
                    // is followed by the retry timer instead.
                    return;
                }
                advance();
            });

    // Said once; the clips play on in silence.
    connect(m_media, &MpvPlayer::soundMissing, this, [this](const QString& reason) {
        emit failed(QStringLiteral("no sound output, clips play on silent: %1").arg(reason));
    });

    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Each broken entry gets one more round before the player rests again.
        m_failedSinceSuccess.clear();
        advance();
    });
}

TerminalMediaPlayer::~TerminalMediaPlayer()
{
    if (m_foreign) {
        // Stopped before the widgets go.
        m_foreign->stop();
        m_foreign.reset();
    }
}

void TerminalMediaPlayer::LoadSettings(const WINDOW_REC& rec)
{
    m_mode = rec.Mode;
    m_sources = rec.Sources;
    m_loop = rec.Loop;
    m_media->setKeepAspect(rec.KeepAspect, colorFromValue(rec.BgColor));
    m_media->setWallTile(rec.Wall);
    // At least 1×1, even for an empty rectangle.
    resize(std::max(1, rec.Rect.width()), std::max(1, rec.Rect.height()));
}

void TerminalMediaPlayer::setForeignPlayer(std::unique_ptr<ForeignEntryPlayer> player)
{
    m_foreign = std::move(player);
    // Only added to the stack; shown when a foreign entry starts.
    if (m_foreign && m_foreign->widget())
        m_stack->addWidget(m_foreign->widget());
}

void TerminalMediaPlayer::start()
{
    // Copied into the rules, so they do not depend on this player.
    const SourceFiles files = m_context.files;
    EntryRule rule;
    if (m_mode == pmUniversal)
        rule = [files](const QString& item) { return universalEntries(item, files); };
    else
        rule = [files](const QString& item) { return rules::mediaEntries(item, files); };
    if (m_context.syncStartMs > 0) {
        QString why;
        // On success no walk is made: m_walk stays empty, so advance() and fill() do nothing.
        if (startInStep(rule, &why))
            return;
        // An empty reason means no entries yet, not a failure; the walk below waits for files.
        if (!why.isEmpty()) {
            emit failed(QStringLiteral("not in step with the sync group: %1").arg(why));
        }
    }
    // Replaces any earlier walk; the flags start afresh with it.
    m_walk.emplace(m_sources, m_loop, std::move(rule));
    m_walkDone = false;
    m_endReported = false;
    m_failedSinceSuccess.clear();
    advance();
}

bool TerminalMediaPlayer::startInStep(const EntryRule& rule, QString* why)
{
    QStringList entries;
    for (const QString& item : std::as_const(m_sources))
        entries += rule(item);
    if (entries.isEmpty())
        return false; // nothing yet: the walk waits for files
    QList<double> durations;
    for (const QString& entry : std::as_const(entries)) {
        // Every entry needs a known length; foreign entries never have one, so any foreign entry
        // leaves the whole window unsynchronised.
        const std::optional<double> length = isForeign(entry) ? std::nullopt : probeDuration(entry);
        if (!length) {
            *why = QStringLiteral("\"%1\" has no length known here; played from its start")
                       .arg(entry);
            emit unsynchronised(entry, *why);
            return false;
        }
        durations.append(*length);
    }
    PlaybackClock* clock = m_context.clock;
    m_follower = new WallClockFollower(
        m_media, m_context.syncStartMs, [clock] { return clock->now().toMSecsSinceEpoch(); }, this);
    m_follower->start(entries, durations, m_loop);
    return true;
}

bool TerminalMediaPlayer::isForeign(const QString& entry) const
{
    if (m_mode != pmUniversal)
        return false;
    const auto viewer = universalViewerFor(entry);
    // Entries without a viewer stay with MpvPlayer too.
    return viewer && *viewer != UniversalViewer::VideoPicture;
}

void TerminalMediaPlayer::advance()
{
    if (!m_walk || m_foreignPlaying)
        return;
    // A held foreign entry waits until the clips before it have ended.
    if (m_foreignNext && m_media->pendingCount() == 0) {
        startForeign();
        return;
    }
    fill();
    // Reported once, only when nothing is queued, held, playing or waiting for the retry.
    if (m_walkDone && !m_endReported && m_media->pendingCount() == 0 && !m_foreignNext &&
        !m_foreignPlaying && !m_retry.isActive()) {
        m_endReported = true;
        emit walkEnded();
    }
}

void TerminalMediaPlayer::fill()
{
    // Handing an entry over can fail at once and report back into here.
    if (!m_walk || m_filling || m_walkDone || m_foreignNext || m_foreignPlaying ||
        m_retry.isActive())
        return;
    m_filling = true;
    // The current entry and the next: libmpv opens the next one early.
    while (m_media->pendingCount() < 2 && !m_retry.isActive() && !m_walkDone) {
        const PlaylistWalk::Next next = m_walk->next();
        if (next.step == PlaylistWalk::Step::Ended) {
            m_walkDone = true;
            break;
        }
        if (next.step == PlaylistWalk::Step::EmptyPass) {
            // With entries still playing, the loop just stops; their end calls advance() again.
            if (m_media->pendingCount() == 0)
                rest();
            break;
        }
        if (isForeign(next.entry)) {
            if (!m_foreign) {
                // Example: a foreign file with no player, the only source of a looping walk: the
                // first round notes it, the second calls rest(), whose active timer ends the loop.
                noteFailure(next.entry, QStringLiteral("no player for this kind of file here"));
                continue;
            }
            // The walk is not pulled further until this entry has played.
            m_foreignNext = next.entry;
            break;
        }
        m_media->queue(next.entry);
    }
    m_filling = false;
    // Started at once when nothing is pending; otherwise advance() starts it after the last clip
    // ends.
    if (m_foreignNext && m_media->pendingCount() == 0 && !m_foreignPlaying)
        startForeign();
}

void TerminalMediaPlayer::startForeign()
{
    const QString entry = *m_foreignNext;
    m_foreignNext.reset();
    m_foreignPlaying = true;
    m_stack->setCurrentWidget(m_foreign->widget());
    emit entryStarted(entry);
    // A callback after this player is gone does nothing; queued, so foreignDone() never runs
    // inside play().
    QPointer<TerminalMediaPlayer> alive(this);
    m_foreign->play(entry, [alive, entry](bool played) {
        // Always from the event loop, whatever the foreign player does.
        QMetaObject::invokeMethod(
            alive,
            [alive, entry, played] {
                if (alive)
                    alive->foreignDone(entry, played);
            },
            Qt::QueuedConnection);
    });
}

void TerminalMediaPlayer::foreignDone(const QString& entry, bool played)
{
    // A second report for the same run finds the flag cleared and is ignored.
    if (!m_foreignPlaying)
        return;
    m_foreignPlaying = false;
    m_stack->setCurrentWidget(m_media);
    if (played)
        m_failedSinceSuccess.clear();
    else
        noteFailure(entry, m_foreign->lastError().isEmpty() ? QStringLiteral("could not be played")
                                                            : m_foreign->lastError());
    advance();
}

void TerminalMediaPlayer::noteFailure(const QString& entry, const QString& reason)
{
    emit entrySkipped(entry, reason);
    emit failed(QStringLiteral("\"%1\" skipped: %2").arg(entry, reason));
    // The same entry failing again: a whole round in which nothing played.
    // Rest instead of spinning over broken files.
    if (m_failedSinceSuccess.contains(entry))
        rest();
    else
        m_failedSinceSuccess.insert(entry);
}

void TerminalMediaPlayer::rest()
{
    // Does nothing while a retry waits, or once the walk has ended.
    if (m_retry.isActive() || m_walkDone)
        return;
    // Broken entries still queued go; a picture that stands stays.
    if (m_media->pendingCount() > 0)
        m_media->stop();
    // A negative retry time gives up: the walk counts as done and advance() reports walkEnded.
    if (m_context.emptyPassRetryMs < 0) {
        m_walkDone = true;
        return;
    }
    emit waiting();
    // The timer clears the failures and calls advance() when it fires.
    m_retry.start(m_context.emptyPassRetryMs);
}

} // namespace quorvel::playback

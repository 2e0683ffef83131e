/*
 * Plays a window's Flash clips in turn through one FlashView. LoadSettings builds the EntryWalk,
 * and PlayNext pulls entries until one loads, skipping non-".swf" entries and those that cannot
 * load. The end of a clip is learned by Timer2 polling the page every 5 s, and on a terminal also
 * from movieStopped. movieFailed skips the clip and steps on. On a terminal, a walk that ended is
 * restarted 5 s later by m_retry.
 */
#include "playback/web/flashplayer.h"

#include "playback/web/flashview.h"

#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel
{

FlashPlayer::FlashPlayer(QString repositoryPath, PlayerRole role, QWidget* parent)
    : QWidget(parent), m_files(std::move(repositoryPath)), m_role(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_flash = new FlashView(this);
    layout->addWidget(m_flash);

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(5000);
    connect(m_timer2, &QTimer::timeout, this, &FlashPlayer::Timer2Timer);

    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(5000);
    // The walk exists only after LoadSettings; restarting makes next() hand out entries again as a
    // new pass.
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (m_walk) {
            m_walk->restart();
            PlayNext();
        }
    });

    connect(m_flash, &FlashView::movieFailed, this, [this](const QString& clip) {
        // Stopping the poll first keeps a pending poll answer from stepping a second time.
        m_timer2->stop();
        skip(clip, QStringLiteral("Ruffle could not play it"));
        PlayNext();
    });
    connect(m_flash, &FlashView::movieStopped, this, [this] {
        if (m_walk)
            m_walk->markPlayed();
        // The preview learns of the end at its next poll, as it always has.
        // The terminal moves on at once, but shows a clip at least as long
        // as one poll would: a one-frame clip is a still picture, not a
        // reason to reload the player ten times a second.
        if (m_role == PlayerRole::Terminal) {
            m_timer2->stop();
            // Waits out the rest of one poll interval: a clip that stops after 300 ms moves on
            // 4700 ms later, one shown for 6 s moves on at once.
            const qint64 shown = m_started.elapsed();
            QTimer::singleShot(qMax<qint64>(0, m_timer2->interval() - shown), this,
                               [this, clip = m_flash->movie()] {
                                   // Drops the delayed step if another clip was loaded meanwhile
                                   // or this one no longer counts as stopped.
                                   if (m_flash->movie() == clip &&
                                       m_flash->state() == FlashView::State::Stopped)
                                       PlayNext();
                               });
        }
    });
    connect(m_flash, &FlashView::stateChanged, this, [this](FlashView::State state) {
        if (state == FlashView::State::Playing && m_walk)
            m_walk->markPlayed();
    });
}

FlashPlayer::~FlashPlayer() = default;

void FlashPlayer::LoadSettings(const WINDOW_REC& rec)
{
    // The expander captures a copy, so a later setSourceFiles affects the walk only after the next
    // LoadSettings.
    const playback::SourceFiles files = m_files;
    m_walk = std::make_unique<EntryWalk>(
        rec.Sources, rec.Loop, [files](const QString& item) { return flashEntries(item, files); });
}

void FlashPlayer::PlayNext()
{
    // m_stepping turns nested calls into no-ops, for example from a receiver of entrySkipped or
    // walkEnded that calls PlayNext again.
    if (!m_walk || m_stepping)
        return;
    m_stepping = true;
    for (;;) {
        const std::optional<QString> entry = m_walk->next();
        if (!entry) {
            emit walkEnded();
            if (m_role == PlayerRole::Terminal)
                m_retry->start();
            break;
        }
        // Compares the suffix case-insensitively: "intro.SWF" is played.
        if (QFileInfo(*entry).suffix().compare(u"swf", Qt::CaseInsensitive) != 0) {
            skip(*entry, QStringLiteral("not a Flash clip"));
            continue;
        }
        QString error;
        if (!m_flash->loadMovie(*entry, false, &error)) {
            skip(*entry, error);
            continue;
        }
        m_flash->play();
        m_started.start();
        m_timer2->start();
        emit entryStarted(*entry);
        break;
    }
    m_stepping = false;
}

void FlashPlayer::Timer2Timer()
{
    m_flash->isPlaying([this](bool playing) {
        // The answer comes back later. If Timer2 was stopped in the meantime, another path has
        // already stepped, so the answer is ignored.
        if (playing || !m_timer2->isActive())
            return;
        m_timer2->stop();
        PlayNext();
    });
}

void FlashPlayer::skip(const QString& entry, const QString& reason)
{
    emit entrySkipped(entry, reason);
}

} // namespace quorvel

#include "playback/media/terminalmediaplayer.h"

#include "playback/media/mpvplayer.h"

#include <QStackedLayout>

namespace quorvel {

TerminalMediaPlayer::TerminalMediaPlayer(const WINDOW_REC& rec, const QString& repositoryDir,
                                         int pictureSeconds, QWidget* parent)
    : QWidget(parent),
      m_mode(rec.Mode),
      m_sources(rec.Sources),
      m_loop(rec.Loop),
      m_repositoryDir(repositoryDir),
      m_listFiles(repositoryFileLister(repositoryDir))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_media = new MpvPlayer(this, pictureSeconds);
    m_media->setObjectName(QStringLiteral("MediaPlayer"));
    m_stack->addWidget(m_media);

    connect(m_media, &MpvPlayer::entryStarted, this, [this](const QString& entry) {
        emit entryStarted(entry);
        fill();
    });
    connect(m_media, &MpvPlayer::entryEnded, this,
            [this](const QString& entry, MpvPlayer::EndReason reason, const QString& error) {
                switch (reason) {
                case MpvPlayer::EndReason::Finished:
                    // Played to its end: the walk is not all broken entries.
                    m_passAtLastSuccess = m_walk ? m_walk->passes() : 0;
                    break;
                case MpvPlayer::EndReason::Failed:
                case MpvPlayer::EndReason::Stalled:
                    noteFailure(entry, error);
                    break;
                case MpvPlayer::EndReason::Replaced:
                    return;
                }
                advance();
            });

    m_retry.setSingleShot(true);
    m_retry.setInterval(RetrySeconds * 1000);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        m_passAtLastSuccess = m_walk ? m_walk->passes() : 0;
        advance();
    });
}

TerminalMediaPlayer::~TerminalMediaPlayer()
{
    if (m_foreign) {
        m_foreign->stop();
        m_foreign.reset();
    }
}

void TerminalMediaPlayer::setFileLister(FileLister listFiles) { m_listFiles = std::move(listFiles); }

void TerminalMediaPlayer::setForeignPlayer(std::unique_ptr<ForeignEntryPlayer> player)
{
    m_foreign = std::move(player);
    if (m_foreign && m_foreign->widget())
        m_stack->addWidget(m_foreign->widget());
}

void TerminalMediaPlayer::start()
{
    const EntryRule rule = m_mode == pmUniversal ? EntryRule::Universal : EntryRule::Video;
    m_walk.emplace(m_sources, m_loop, rule, m_listFiles);
    m_ended = false;
    m_passAtLastSuccess = 0;
    advance();
}

bool TerminalMediaPlayer::isForeign(const QString& entry) const
{
    if (m_mode != pmUniversal)
        return false;
    const auto viewer = universalViewerFor(entry);
    return viewer && *viewer != UniversalViewer::VideoPicture;
}

void TerminalMediaPlayer::advance()
{
    if (!m_walk || m_foreignPlaying)
        return;
    if (m_foreignNext && m_media->pendingCount() == 0) {
        startForeign();
        return;
    }
    fill();
    if (m_media->pendingCount() == 0 && !m_foreignNext && !m_foreignPlaying && !m_ended &&
        m_walk->stop() == MediaWalk::Stop::Ended) {
        m_ended = true;
        emit walkEnded();
    }
}

void TerminalMediaPlayer::fill()
{
    // Handing an entry over can fail at once and report back into here.
    if (!m_walk || m_filling || m_foreignNext || m_foreignPlaying || m_retry.isActive())
        return;
    m_filling = true;
    // The current entry and the next: libmpv opens the next one early.
    while (m_media->pendingCount() < 2 && !m_retry.isActive()) {
        const std::optional<QString> entry = m_walk->next();
        if (!entry) {
            if (m_walk->stop() == MediaWalk::Stop::NothingFound && m_media->pendingCount() == 0)
                waitAndRetry();
            break;
        }
        if (isForeign(*entry)) {
            if (!m_foreign) {
                noteFailure(*entry, QStringLiteral("no player for this type here"));
                continue;
            }
            m_foreignNext = *entry;
            break;
        }
        m_media->queue(*entry);
    }
    m_filling = false;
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
    if (!m_foreignPlaying)
        return;
    m_foreignPlaying = false;
    m_stack->setCurrentWidget(m_media);
    if (played)
        m_passAtLastSuccess = m_walk->passes();
    else
        noteFailure(entry, QStringLiteral("could not be played"));
    advance();
}

void TerminalMediaPlayer::noteFailure(const QString& entry, const QString& reason)
{
    emit entrySkipped(entry, reason);
    // A whole pass with nothing that played: rest instead of spinning over
    // broken files.
    if (m_walk && m_walk->passes() - m_passAtLastSuccess >= 2)
        waitAndRetry();
}

void TerminalMediaPlayer::waitAndRetry()
{
    if (m_retry.isActive())
        return;
    // Broken entries still queued go; a picture that stands stays.
    if (m_media->pendingCount() > 0)
        m_media->stop();
    emit waiting();
    m_retry.start();
}

} // namespace quorvel

/*
 * Plays slide shows in one of two ways: one presentation after another through an entry walk and
 * the view, or in step with other terminals on a shared clock. start() chooses between them. With
 * a sync start, prepareInStep() expands the sources into presentations and converts them all, and
 * once every one has an answer, startInStep() lists every page with the view's page time.
 * turnByClock() then shows the page the clock gives and sets a single-shot timer for the next
 * turn. If any presentation yields no pages, playOnOwn() falls back to the walk, and
 * m_stepGeneration discards conversion answers left from an earlier preparation.
 */
#include "playback/web/slideshowplayer.h"

#include "playback/web/slideclock.h"
#include "playback/web/slideshowconverter.h"
#include "playback/web/slideshowview.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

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
    // The retry timer serves both modes: in step it prepares the whole show again, otherwise it
    // restarts the walk from the first source. It is started only for the Terminal role, once
    // nothing was found or the walk has ended.
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (m_inStep) {
            prepareInStep();
        } else if (m_walk) {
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

    m_turn = new QTimer(this);
    m_turn->setSingleShot(true);
    // A precise timer keeps each turn on the millisecond the clock gives, instead of letting Qt
    // coarsen the wait.
    m_turn->setTimerType(Qt::PreciseTimer);
    connect(m_turn, &QTimer::timeout, this, &SlideShowPlayer::turnByClock);
}

SlideShowPlayer::~SlideShowPlayer() = default;

void SlideShowPlayer::setSourceFiles(playback::SourceFiles files)
{
    m_view->setSourceFiles(files);
    // The view gets a copy first, because `files` is moved into m_files afterwards.
    m_files = std::move(files);
}

void SlideShowPlayer::LoadSettings(const WINDOW_REC& rec)
{
    m_sources = rec.Sources;
    m_loop = rec.Loop;
    // The lambda captures a copy of the source files as they are now, so a later setSourceFiles
    // does not change this walk's lookups.
    const playback::SourceFiles files = m_files;
    m_walk = std::make_unique<EntryWalk>(rec.Sources, rec.Loop, [files](const QString& item) {
        return slideShowEntries(item, files);
    });
}

void SlideShowPlayer::setSyncStart(qint64 startMs, NowMs nowMs)
{
    // Without a clock the start is set to 0, so start() plays the show on its own.
    m_syncStartMs = nowMs ? startMs : 0;
    m_nowMs = std::move(nowMs);
}

void SlideShowPlayer::start()
{
    // A start of 0 or less means the show does not play in step.
    m_inStep = m_syncStartMs > 0;
    if (m_inStep)
        prepareInStep();
    else
        PlayNext();
}

void SlideShowPlayer::prepareInStep()
{
    // Each conversion answer carries the generation it was asked under; bumping it here makes
    // answers to earlier requests return without effect.
    const int generation = ++m_stepGeneration;
    m_turn->stop();
    m_stepPresentations.clear();
    for (const QString& item : std::as_const(m_sources)) {
        for (const QString& entry : slideShowEntries(item, m_files)) {
            // An entry that is not a .lst file is taken as a presentation itself. A .lst file is
            // expanded, and each presentation it names is checked for reach and for existence.
            if (QFileInfo(entry).suffix().compare(u"lst", Qt::CaseInsensitive) != 0) {
                m_stepPresentations.append({entry, entry, {}, {}, false});
                continue;
            }
            const QStringList named = readSlideShowList(entry);
            if (named.isEmpty())
                emit entrySkipped(entry, QStringLiteral("the list names no presentation"));
            for (const QString& presentation : named) {
                // Passed over alike on every terminal of the group.
                if (!m_files.reaches(presentation))
                    emit entrySkipped(presentation, QStringLiteral("outside the repository"));
                else if (!QFileInfo(presentation).isFile())
                    emit entrySkipped(presentation, QStringLiteral("no such file"));
                else
                    m_stepPresentations.append({entry, presentation, {}, {}, false});
            }
        }
    }
    if (m_stepPresentations.isEmpty()) {
        // Nothing yet: files uploaded later are looked for again.
        emit walkEnded();
        if (m_role == PlayerRole::Terminal)
            m_retry->start();
        return;
    }
    // Each presentation's pages are known once it is converted (at once
    // from the cache); the show starts when all of them are.
    QPointer<SlideShowPlayer> self(this);
    // Every presentation is queued at once, and each answer fills its own slot by index; the last
    // to arrive starts the show. The converter always answers through the event loop, so no answer
    // arrives before this loop ends.
    for (int i = 0; i < m_stepPresentations.size(); ++i) {
        SlideShowConverter::instance()->convert(
            m_stepPresentations[i].presentation, this,
            [self, generation, i](const QString& pdf, const QString& error) {
                if (!self || generation != self->m_stepGeneration ||
                    i >= self->m_stepPresentations.size())
                    return;
                StepPresentation& done = self->m_stepPresentations[i];
                done.pdf = pdf;
                done.error = error;
                done.done = true;
                for (const StepPresentation& p : std::as_const(self->m_stepPresentations)) {
                    if (!p.done)
                        return;
                }
                self->startInStep();
            });
    }
}

void SlideShowPlayer::startInStep()
{
    m_stepPages.clear();
    m_stepPageMs.clear();
    // Every page gets the same time, the view's: three pages of 10000 ms make a looping show
    // repeat every 30000 ms.
    const qint64 pageMs = m_view->pageMilliseconds();
    for (const StepPresentation& p : std::as_const(m_stepPresentations)) {
        int pages = 0;
        QString why = p.error;
        if (!p.pdf.isEmpty()) {
            QPdfDocument document;
            if (document.load(p.pdf) == QPdfDocument::Error::None)
                pages = document.pageCount();
            if (pages < 1)
                why = QStringLiteral("cannot read the PDF %1").arg(p.pdf);
        }
        // A single presentation without pages ends step play for the whole show. It is first
        // reported as skipped and as unsynchronised, then the walk takes over.
        if (pages < 1) {
            emit entrySkipped(p.presentation, why);
            emit unsynchronised(p.presentation,
                                QStringLiteral("\"%1\" gives no pages here (%2); the slide show "
                                               "plays on its own")
                                    .arg(p.presentation, why));
            playOnOwn();
            return;
        }
        for (int page = 0; page < pages; ++page) {
            m_stepPages.append({p.entry, p.presentation, p.pdf, page});
            m_stepPageMs.append(pageMs);
        }
    }
    // -1 forces the first turnByClock() to show a page and emit entryStarted.
    m_shownPage = -1;
    m_endSaid = false;
    turnByClock();
}

void SlideShowPlayer::playOnOwn()
{
    m_inStep = false;
    m_stepPresentations.clear();
    m_stepPages.clear();
    m_stepPageMs.clear();
    if (m_walk)
        m_walk->restart();
    PlayNext();
}

void SlideShowPlayer::turnByClock()
{
    if (!m_inStep || m_stepPages.isEmpty())
        return;
    const SlidePosition at = slidePositionAt(m_nowMs() - m_syncStartMs, m_stepPageMs, m_loop);
    if (at.page != m_shownPage) {
        const StepPage& page = m_stepPages[at.page];
        // A new entry, or the same one again on the next pass.
        if (m_shownPage < 0 || at.page < m_shownPage ||
            page.entry != m_stepPages[m_shownPage].entry)
            emit entryStarted(page.entry);
        if (!m_view->showPdfPage(page.presentation, page.pdf, page.page))
            emit entrySkipped(page.presentation,
                              QStringLiteral("cannot read the PDF %1").arg(page.pdf));
        m_shownPage = at.page;
    }
    if (at.untilNextMs < 0) {
        // Loop off and past the end: the last page stays.
        if (!m_endSaid) {
            m_endSaid = true;
            emit walkEnded();
        }
        return;
    }
    // The wait is clamped to the int range QTimer takes; after a clamped wait, the timeout
    // recomputes the position and starts the timer again.
    m_turn->start(int(std::min<qint64>(at.untilNextMs, std::numeric_limits<int>::max())));
}

void SlideShowPlayer::PlayNext()
{
    if (!m_walk)
        return;
    const std::optional<QString> entry = m_walk->next();
    if (!entry) {
        // Once the walk is exhausted, a Terminal looks for sources again after the retry interval;
        // other roles stop here.
        emit walkEnded();
        if (m_role == PlayerRole::Terminal)
            m_retry->start();
        return;
    }
    emit entryStarted(*entry);
    m_view->play(*entry);
}

} // namespace quorvel

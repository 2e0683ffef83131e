/*
 * Plays one entry at a time, a Flash clip or a slide show, in a black stacked widget, and reports
 * through a done callback whether it played. The FlashView and SlideShowView are made on first
 * need, and their signals are connected to m_receiver. Each handler checks m_kind, and for Flash
 * the entry, so signals about an entry no longer current are ignored. finish calls the callback
 * once and resets; stop drops the callback without calling it.
 */
#include "playback/web/foreignentries.h"

#include "playback/web/flashview.h"
#include "playback/web/slideshowview.h"

#include <QFileInfo>
#include <QStackedWidget>

namespace quorvel
{

ForeignEntries::ForeignEntries(int pageSeconds)
    : m_widget(new QStackedWidget), m_pageMilliseconds(std::max(1, pageSeconds) * 1000)
{
    m_widget->setObjectName(QStringLiteral("ForeignEntries"));
    m_widget->setAutoFillBackground(true);
    QPalette black = m_widget->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_widget->setPalette(black);

    // Both timers are children of m_receiver, which also receives every connection made here.
    m_hold = new QTimer(&m_receiver);
    m_hold->setSingleShot(true);
    QObject::connect(m_hold, &QTimer::timeout, &m_receiver, [this] { finish(true); });

    m_loadLimit = new QTimer(&m_receiver);
    m_loadLimit->setSingleShot(true);
    m_loadLimit->setInterval(LoadLimitMs);
    QObject::connect(m_loadLimit, &QTimer::timeout, &m_receiver, [this] {
        m_error = QStringLiteral("the Flash player did not start it");
        finish(false);
    });
}

ForeignEntries::~ForeignEntries()
{
    // stop clears the callback first, so no done runs while the object is torn down.
    stop();
    delete m_widget.data();
}

QWidget* ForeignEntries::widget()
{
    return m_widget;
}

FlashView* ForeignEntries::flash()
{
    // Returns null once the widget has been deleted.
    if (m_flash || !m_widget)
        return m_flash;
    // Its web page is made here, once: a window without clips never starts
    // a browser engine.
    m_flash = new FlashView(m_widget);
    m_widget->addWidget(m_flash);
    QObject::connect(m_flash, &FlashView::stateChanged, &m_receiver,
                     [this](FlashView::State state) {
                         // A clip that reaches Playing is no longer failed for being slow to
                         // start.
                         if (m_kind == Kind::Flash && state == FlashView::State::Playing)
                             m_loadLimit->stop();
                     });
    QObject::connect(m_flash, &FlashView::movieFailed, &m_receiver, [this](const QString& clip) {
        if (m_kind != Kind::Flash || clip != m_entry)
            return;
        m_error = QStringLiteral("Ruffle could not play it");
        finish(false);
    });
    QObject::connect(m_flash, &FlashView::movieStopped, &m_receiver, [this](const QString& clip) {
        if (m_kind != Kind::Flash || clip != m_entry)
            return;
        m_loadLimit->stop();
        // Keeps a short clip on screen until ClipMinimumMs have passed since it was shown. If that
        // time has already passed, it finishes at once.
        m_hold->start(std::max<qint64>(0, ClipMinimumMs - m_clipShown.elapsed()));
    });
    return m_flash;
}

SlideShowView* ForeignEntries::slides()
{
    if (m_slides || !m_widget)
        return m_slides;
    m_slides = new SlideShowView(m_widget);
    m_slides->setSourceFiles(m_files);
    m_slides->setPageMilliseconds(m_pageMilliseconds);
    m_widget->addWidget(m_slides);
    QObject::connect(m_slides, &SlideShowView::pageShown, &m_receiver, [this] {
        if (m_kind == Kind::SlideShow)
            ++m_pagesShown;
    });
    QObject::connect(m_slides, &SlideShowView::presentationFailed, &m_receiver,
                     [this](const QString& presentation, const QString& reason) {
                         // Only records the reason; the entry finishes when finished() arrives.
                         if (m_kind == Kind::SlideShow)
                             m_error = QStringLiteral("%1: %2").arg(presentation, reason);
                     });
    QObject::connect(m_slides, &SlideShowView::finished, &m_receiver, [this] {
        // finished() comes through the event loop: one from a show stopped
        // before it arrived finds the next show still under way.
        if (m_kind != Kind::SlideShow || !m_slides->currentPresentation().isEmpty())
            return;
        // The show counts as played only if at least one page was shown.
        finish(m_pagesShown > 0);
    });
    return m_slides;
}

void ForeignEntries::play(const QString& entry, std::function<void(bool played)> done)
{
    // Stopping first drops the previous entry's callback, so it is never called on behalf of this
    // one.
    stop();
    m_entry = entry;
    m_error.clear();
    m_done = std::move(done);
    // The suffix is lower-cased, so "Talk.PPS" plays as a slide show.
    const QString suffix = QFileInfo(entry).suffix().toLower();
    if (suffix == u"swf") {
        playFlash(entry);
    } else if (suffix == u"ppt" || suffix == u"pps" || suffix == u"pot" || suffix == u"lst") {
        playSlideShow(entry);
    } else {
        m_error = QStringLiteral("neither a Flash clip nor a slide show");
        finish(false);
    }
}

void ForeignEntries::playFlash(const QString& clip)
{
    FlashView* view = flash();
    if (!view) {
        finish(false);
        return;
    }
    m_kind = Kind::Flash;
    m_widget->setCurrentWidget(view);
    // loadMovie writes its reason into m_error, which done's receiver can read.
    if (!view->loadMovie(clip, false, &m_error)) {
        finish(false);
        return;
    }
    view->play();
    m_clipShown.start();
    // If Playing does not arrive within LoadLimitMs, the load limit finishes the entry as not
    // played.
    m_loadLimit->start();
}

void ForeignEntries::playSlideShow(const QString& file)
{
    SlideShowView* view = slides();
    if (!view) {
        finish(false);
        return;
    }
    m_kind = Kind::SlideShow;
    m_pagesShown = 0;
    m_widget->setCurrentWidget(view);
    view->play(file);
}

void ForeignEntries::finish(bool played)
{
    if (m_kind == Kind::Flash && m_flash)
        m_flash->unload(); // Ruffle would run on behind the next entry
    m_kind = Kind::None;
    m_hold->stop();
    m_loadLimit->stop();
    // Clearing m_done before the call means each callback runs at most once. It also lets done
    // start the next entry with play(), which installs a new callback.
    if (auto done = std::exchange(m_done, {}))
        done(played);
}

void ForeignEntries::stop()
{
    m_done = {};
    m_hold->stop();
    m_loadLimit->stop();
    if (m_kind == Kind::Flash && m_flash)
        m_flash->unload();
    // A slide show is stopped only here; finish leaves the view to end itself.
    if (m_kind == Kind::SlideShow && m_slides)
        m_slides->stop();
    m_kind = Kind::None;
}

} // namespace quorvel

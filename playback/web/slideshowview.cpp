/*
 * Plays presentations page by page in this widget. play() fills m_presentations, either from a
 * ".lst" filtered through m_files or with the one file, and nextPresentation() takes them in
 * order: it asks SlideShowConverter for a PDF, loads it into m_document, and showPage() starts the
 * single-shot page timer, whose timeout turns the page or moves on to the next presentation.
 * m_generation goes up on every stop, showPdfPage() and conversion request, so a conversion answer
 * that arrives late is dropped. renderPage() draws the current page into m_image fitted to the
 * widget, and paintEvent() centres that image on black.
 */
#include "playback/web/slideshowview.h"

#include "playback/web/slideshowconverter.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>

namespace quorvel
{

SlideShowView::SlideShowView(QWidget* parent) : QWidget(parent)
{
    // paintEvent() fills the whole rectangle black itself, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_document = new QPdfDocument(this);
    m_pageTimer = new QTimer(this);
    m_pageTimer->setSingleShot(true);
    m_pageTimer->setInterval(10000);
    // The timer is single-shot and showPage() restarts it, so each page schedules the next one;
    // for example, a three-page PDF shows pages 0, 1 and 2 for one interval each, then moves on to
    // the next presentation.
    connect(m_pageTimer, &QTimer::timeout, this, [this] {
        if (m_page + 1 < m_document->pageCount())
            showPage(m_page + 1);
        else
            nextPresentation();
    });
}

SlideShowView::~SlideShowView() = default;

void SlideShowView::setPageMilliseconds(int milliseconds)
{
    // Zero or negative values become 1 ms, so the timer never gets an interval below 1.
    m_pageTimer->setInterval(qMax(1, milliseconds));
}

int SlideShowView::pageMilliseconds() const
{
    return m_pageTimer->interval();
}

bool SlideShowView::showPdfPage(const QString& presentation, const QString& pdf, int page)
{
    ++m_generation; // a conversion of play() still on its way is dropped
    m_pageTimer->stop();
    // Without a queue or a running timer, the view stays on this page until its caller turns it.
    m_presentations.clear();
    // The PDF is reopened only when it changes, so turning pages within one PDF reuses the loaded
    // document; m_loadedPdf is cleared before load() so that a failed load leaves no stale match.
    if (pdf != m_loadedPdf) {
        m_document->close();
        m_loadedPdf.clear();
        if (m_document->load(pdf) != QPdfDocument::Error::None)
            return false;
        m_loadedPdf = pdf;
    }
    // On false, m_current, m_page and the picture on screen are left as they were.
    if (page < 0 || page >= m_document->pageCount())
        return false;
    m_current = presentation;
    m_page = page;
    renderPage();
    update();
    emit pageShown(m_current, page, m_document->pageCount());
    return true;
}

void SlideShowView::play(const QString& file)
{
    // The picture of the last page stays until the first of this one.
    const QImage last = m_image;
    stop();
    // stop() cleared the picture; restoring it avoids a black flash while the next conversion
    // runs.
    m_image = last;
    // The suffix test ignores case, so "SHOW.LST" is read as a list.
    if (QFileInfo(file).suffix().compare(u"lst", Qt::CaseInsensitive) == 0) {
        for (const QString& presentation : readSlideShowList(file)) {
            if (m_files.reaches(presentation))
                m_presentations.append(presentation);
            else
                emit presentationFailed(presentation, QStringLiteral("outside the repository"));
        }
    } else {
        m_presentations = QStringList{file};
    }
    // With an empty queue, nextPresentation() goes straight on to queue finished().
    if (m_presentations.isEmpty())
        emit presentationFailed(file, QStringLiteral("the list names no presentation"));
    nextPresentation();
}

void SlideShowView::stop()
{
    ++m_generation; // a conversion still on its way is dropped on arrival
    m_pageTimer->stop();
    m_presentations.clear();
    m_current.clear();
    m_document->close();
    m_loadedPdf.clear();
    m_page = -1;
    m_image = QImage();
    update();
}

void SlideShowView::nextPresentation()
{
    m_pageTimer->stop();
    if (m_presentations.isEmpty()) {
        m_current.clear();
        // The last page stays on screen until the next entry replaces it.
        QMetaObject::invokeMethod(this, &SlideShowView::finished, Qt::QueuedConnection);
        return;
    }
    m_current = m_presentations.takeFirst();
    const int generation = ++m_generation;
    // QPointer lets the callback tell whether the view was destroyed before the conversion
    // answered.
    QPointer<SlideShowView> self(this);
    SlideShowConverter::instance()->convert(
        m_current, this, [self, generation](const QString& pdf, const QString& error) {
            if (!self || generation != self->m_generation)
                return;
            // An empty PDF path means the conversion failed; this presentation is skipped and the
            // next one is tried, until the queue runs dry.
            if (pdf.isEmpty()) {
                emit self->presentationFailed(self->m_current, error);
                self->nextPresentation();
                return;
            }
            self->m_document->close();
            self->m_loadedPdf.clear();
            const QPdfDocument::Error loaded = self->m_document->load(pdf);
            // A PDF without any page counts as unreadable.
            if (loaded != QPdfDocument::Error::None || self->m_document->pageCount() < 1) {
                emit self->presentationFailed(self->m_current,
                                              QStringLiteral("cannot read the PDF %1").arg(pdf));
                self->nextPresentation();
                return;
            }
            self->showPage(0);
        });
}

void SlideShowView::showPage(int page)
{
    m_page = page;
    renderPage();
    update();
    emit pageShown(m_current, page, m_document->pageCount());
    m_pageTimer->start();
}

void SlideShowView::renderPage()
{
    // Nothing is drawn with no page (m_page is -1 after stop()) or a zero-sized widget, and the
    // old m_image is kept.
    if (m_page < 0 || m_page >= m_document->pageCount() || width() < 1 || height() < 1) {
        return;
    }
    const QSizeF points = m_document->pagePointSize(m_page);
    QSize target = size();
    if (points.width() > 0 && points.height() > 0)
        target = points.scaled(QSizeF(size()), Qt::KeepAspectRatio).toSize();
    // expandedTo() keeps the render at least 1 × 1 when scaling rounds a side down to 0.
    m_image = m_document->render(m_page, target.expandedTo(QSize(1, 1)));
}

void SlideShowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // The image is centred; the 1440-wide example gets an origin x of (1920 - 1440) / 2 = 240.
    const QPoint origin((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    painter.drawImage(origin, m_image);
}

void SlideShowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page is rendered again at the new size; paintEvent() alone would only centre the old
    // image.
    renderPage();
}

} // namespace quorvel

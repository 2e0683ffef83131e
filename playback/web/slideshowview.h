#pragma once

#include "playback/sourcefiles.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPdfDocument;
class QTimer;

namespace quorvel
{

// Shows one slide show in the widget: a presentation (".ppt", ".pps",
// ".pot", or anything LibreOffice reads), or a ".lst" naming several, page
// after page, each page fitted to the widget on black. finished() comes after
// the last page of the last presentation. A presentation that does not
// convert is passed over (presentationFailed() says why); when none of them
// does, finished() comes at once. The universal player uses it for its
// slide-show entries, the terminal's slide-show player for each entry.
class SlideShowView : public QWidget
{
    Q_OBJECT
public:
    explicit SlideShowView(QWidget* parent = nullptr);
    ~SlideShowView() override;

    void play(const QString& file);
    // The presentations a ".lst" names are shown only where `files` reaches
    // (a terminal: its repository and shared folder); any path by default.
    void setSourceFiles(playback::SourceFiles files) { m_files = std::move(files); }
    void stop();

    // How long each page shows (default 10 s).
    void setPageMilliseconds(int milliseconds);
    int pageMilliseconds() const;

    // Shows page `page` (from 0) of `pdf`, the converted `presentation`,
    // and stays on it: for a player that turns the pages itself. False when
    // the PDF cannot be read or has no such page.
    bool showPdfPage(const QString& presentation, const QString& pdf, int page);

    int currentPage() const { return m_page; }
    QString currentPresentation() const { return m_current; }

signals:
    void pageShown(const QString& presentation, int page, int pageCount);
    void presentationFailed(const QString& presentation, const QString& reason);
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void nextPresentation();
    void showPage(int page);
    void renderPage();

    QStringList m_presentations;
    playback::SourceFiles m_files;
    QString m_current;
    QString m_loadedPdf; // the PDF in m_document, when shown by showPdfPage()
    QPdfDocument* m_document = nullptr;
    QTimer* m_pageTimer = nullptr;
    QImage m_image;
    int m_page = -1;
    int m_generation = 0;
};

} // namespace quorvel

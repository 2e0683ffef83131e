/*
 * Fills a window with a picture stretched to its size and lays text labels over it that keep their
 * place and proportion as it stretches. fillWithPicture puts a scaled-contents label into a
 * margin-free layout on a black background. addCaption makes each caption a child label of the
 * picture and hands it to that picture's one CaptionPlacer, which it finds again by object name.
 * The placer watches the picture's resize events and, on each, rescales every caption's font and
 * position from the drawn size to the picture's current size.
 */
#include "agent/app/stretchedpicture.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Keeps the captions of one picture in place while it is stretched.
class CaptionPlacer : public QObject {
public:
    CaptionPlacer(QLabel& picture, const QSize& drawnSize)
        : QObject(&picture), m_picture(picture), m_drawnSize(drawnSize)
    {
        // addCaption looks this name up among the picture's direct children, so a picture gets one
        // placer however many captions it has.
        setObjectName(Name);
        picture.installEventFilter(this);
    }

    static inline const QString Name = QStringLiteral("CaptionPlacer");

    void add(QLabel* label, const PictureCaption& caption)
    {
        m_captions.push_back({label, caption});
        // Placed at once, since the picture may already have its final size and send no further
        // resize.
        place(m_captions.back());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_picture && event->type() == QEvent::Resize)
            for (const Placed& placed : m_captions)
                place(placed);
        // Returning false lets the picture go on handling its own resize.
        return false;
    }

private:
    struct Placed {
        QLabel* label;
        PictureCaption caption;
    };

    void place(const Placed& placed) const
    {
        // Example: a 1920x1080 picture drawn at 1280x720 gives sx = sy = 1.5, so a caption at
        // (114, 400) with size 40 becomes 60 px, with x 171 and baseline 600.
        const double sx = double(m_picture.width()) / m_drawnSize.width();
        const double sy = double(m_picture.height()) / m_drawnSize.height();
        QFont font = placed.label->font();
        // Only the vertical factor scales the font; the floor of 1 keeps a very small picture from
        // giving a zero pixel size.
        font.setPixelSize(std::max(1, int(std::lround(placed.caption.pixelSize * sy))));
        placed.label->setFont(font);
        // Resizing the label to the new font first makes its width and ascent, used below, match
        // the new size.
        placed.label->adjustSize();
        const int baseline = int(std::lround(placed.caption.at.y() * sy));
        const int x = int(std::lround(placed.caption.at.x() * sx));
        // The top is the baseline minus the ascent, so the text's baseline lands on the scaled
        // point.
        const int top = baseline - placed.label->fontMetrics().ascent();
        placed.label->move(placed.caption.fromRight ? x - placed.label->width() : x, top);
    }

    QLabel& m_picture;
    QSize m_drawnSize;
    std::vector<Placed> m_captions;
};

} // namespace

QLabel* fillWithPicture(QWidget& window, const QString& objectName, const QString& picture)
{
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);

    auto* label = new QLabel(&window);
    label->setObjectName(objectName);
    label->setPixmap(QPixmap(picture));
    label->setScaledContents(true);
    // Without this the pixmap's own size would keep the layout from shrinking the picture below
    // it.
    label->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    return label;
}

QLabel* addCaption(QLabel& picture, const QSize& drawnSize, const PictureCaption& caption)
{
    // The first caption creates the placer; later calls reuse it, and the drawnSize they pass is
    // ignored.
    auto* placer = static_cast<CaptionPlacer*>(
        picture.findChild<QObject*>(CaptionPlacer::Name, Qt::FindDirectChildrenOnly));
    if (!placer)
        placer = new CaptionPlacer(picture, drawnSize);
    auto* label = new QLabel(caption.text, &picture);
    label->setObjectName(caption.objectName);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    // The picture shows through around the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, caption.color);
    label->setPalette(palette);
    placer->add(label, caption);
    return label;
}

} // namespace quorvel

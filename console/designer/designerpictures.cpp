/*
 * Paints the designer's pictures at run time: a fixed 16-pixel list icon, and a monitor whose
 * screen is split by the fractional rectangles of patternWindows(). patternPicture() scales each
 * fraction to the screen area and insets it by a small gap. It then fills each part with a
 * gradient of a colour picked by its index and prints its 1-based number.
 */
#include "console/designer/designerpictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <vector>

namespace quorvel {
namespace {

// The windows of each pattern as fractions of the screen, numbered in the
// order the pattern creates them.
std::vector<QRectF> patternWindows(int pattern)
{
    // Patterns 2 and 3 share these split lines. Pattern 2, for example, is a full-width strip 0.34
    // high, with windows 0.40 and 0.60 wide below it.
    const qreal top = 0.34;
    const qreal left = 0.40;
    switch (pattern) {
    case 0:
        return {{0, 0, 1, 0.45}, {0, 0.45, 1, 0.55}};
    case 1:
        return {{0, 0, left, 1}, {left, 0, 1 - left, 1}};
    case 2:
        return {{0, 0, 1, top}, {0, top, left, 1 - top}, {left, top, 1 - left, 1 - top}};
    case 3:
        return {{0, 0, 1, 0.25},
                {0, 0.75, 1, 0.25},
                {0, 0.25, left, 0.5},
                {left, 0.25, 1 - left, 0.5}};
    // Any other pattern number gives one full-screen window.
    default:
        return {{0, 0, 1, 1}};
    }
}

// Each window gets a colour of its own, so the parts read at a glance.
const QColor windowColours[] = {
    QColor(0x3b, 0x7d, 0xd8), QColor(0x46, 0xa3, 0x5e), QColor(0xe0, 0x8a, 0x2c),
    QColor(0xb4, 0x4c, 0xc0)};

} // namespace

QIcon templateListIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
    // With a one-pixel pen the outline spans 1..14 across and 2..12 down, so the three fills below
    // sit inside it.
    painter.drawRect(1, 2, 13, 10);
    painter.fillRect(2, 3, 12, 4, QColor(0x3b, 0x7d, 0xd8));
    painter.fillRect(2, 8, 5, 4, QColor(0x46, 0xa3, 0x5e));
    painter.fillRect(8, 8, 6, 4, QColor(0xe0, 0x8a, 0x2c));
    painter.drawLine(5, 14, 10, 14); // the stand
    return QIcon(pixmap);
}

QPixmap patternPicture(int pattern, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal w = size.width();
    const qreal h = size.height();
    // The monitor: a dark bezel on a small stand.
    const QRectF bezel(w * 0.04, h * 0.04, w * 0.92, h * 0.74);
    QPainterPath bezelPath;
    bezelPath.addRoundedRect(bezel, w * 0.04, w * 0.04);
    QLinearGradient shade(bezel.topLeft(), bezel.bottomLeft());
    shade.setColorAt(0, QColor(0x4a, 0x4a, 0x50));
    shade.setColorAt(1, QColor(0x22, 0x22, 0x26));
    painter.fillPath(bezelPath, shade);
    const QRectF neck(w * 0.44, bezel.bottom(), w * 0.12, h * 0.1);
    painter.fillRect(neck, QColor(0x38, 0x38, 0x3c));
    QPainterPath foot;
    foot.addRoundedRect(QRectF(w * 0.28, neck.bottom(), w * 0.44, h * 0.06), h * 0.03, h * 0.03);
    painter.fillPath(foot, QColor(0x2c, 0x2c, 0x30));

    // The screen is the bezel inset by 6% of the width on every side, so the bezel stays even all
    // round.
    const qreal margin = w * 0.06;
    const QRectF screen = bezel.adjusted(margin, margin, -margin, -margin);
    painter.fillRect(screen, Qt::black);

    QFont font = painter.font();
    font.setBold(true);
    // Numbers are about 22% of the screen's height, but never under 8 pixels.
    font.setPixelSize(std::max(8, int(screen.height() * 0.22)));
    painter.setFont(font);

    // At least 1.5 pixels, so windows stay apart in small pictures. Half goes on each side of
    // every window, giving a full gap between neighbours.
    const qreal gap = std::max<qreal>(1.5, w * 0.012);
    const std::vector<QRectF> windows = patternWindows(pattern);
    for (size_t i = 0; i < windows.size(); ++i) {
        const QRectF& part = windows[i];
        QRectF r(screen.left() + part.left() * screen.width(),
                 screen.top() + part.top() * screen.height(), part.width() * screen.width(),
                 part.height() * screen.height());
        r.adjust(gap / 2, gap / 2, -gap / 2, -gap / 2);
        // Colours would repeat after the fourth window; no pattern here has more than four.
        const QColor colour = windowColours[i % std::size(windowColours)];
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, colour.lighter(125));
        fill.setColorAt(1, colour);
        painter.fillRect(r, fill);
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, QString::number(i + 1));
    }
    return pixmap;
}

} // namespace quorvel

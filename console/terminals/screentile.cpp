/*
 * Shows one terminal's screenshot tile: a bold title with the ID and install position, a label
 * with the capture time, a state label, and a picture area that paintEvent draws below them.
 * setFetching, setPicture, setFailed and setScreenOff change what the labels and the picture area
 * show. paintEvent draws either the screen-off text or the thumbnail, scaled to the area and
 * cached in m_scaled. A double-click is passed on as doubleClicked only while the tile holds a
 * JPEG.
 */
#include "console/terminals/screentile.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

// A 16:9 picture area, as most terminal screens are.
constexpr int PictureWidth = 320;
constexpr int PictureHeight = 180;

} // namespace

ScreenTile::ScreenTile(const QString& id, const QString& position, QWidget* parent)
    : QFrame(parent), m_id(id)
{
    setObjectName(QStringLiteral("ScreenTile"));
    setFrameShape(QFrame::StyledPanel);
    setToolTip(tr("双击显示原大小的截图"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(position.isEmpty() ? id : tr("%1    安装位置：%2").arg(id, position));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_takenLabel = new QLabel(this);
    m_takenLabel->setObjectName(QStringLiteral("TakenLabel"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("StateLabel"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_takenLabel);
    layout->addWidget(m_state);
    // The layout only reserves this empty height for the picture; nothing is placed there, and
    // pictureRect finds the area again below the state label.
    layout->addSpacing(PictureHeight + 4);
    layout->addStretch(1);
    // 12 is the 6-pixel inset on each side that pictureRect takes off, so the picture area can
    // stay PictureWidth wide.
    setMinimumWidth(PictureWidth + 12);
    // m_taken is still invalid here, so the label starts with the dash text.
    showTaken();
}

QSize ScreenTile::sizeHint() const
{
    // As wide as the picture area, whatever the texts above it.
    return QFrame::sizeHint().expandedTo(QSize(PictureWidth + 12, 0));
}

void ScreenTile::setFetching()
{
    m_state->setStyleSheet({});
    m_state->setText(tr("正在截图..."));
}

QSize ScreenTile::thumbnailSize()
{
    return QSize(PictureWidth, PictureHeight);
}

void ScreenTile::setPicture(const QByteArray& jpeg, QSize fullSize, const QImage& thumbnail,
                            const QDateTime& taken)
{
    m_jpeg = jpeg;
    m_fullSize = fullSize;
    m_picture = thumbnail;
    // The cache in paintEvent is checked only by size, so it must be dropped here; otherwise a new
    // thumbnail of the same size would be drawn from the old scaled copy.
    m_scaled = {};
    m_taken = taken;
    // A new picture ends both the dimming and the screen-off text.
    m_failure.clear();
    m_screenOff.clear();
    m_state->setStyleSheet({});
    m_state->setText(QStringLiteral("%1 × %2").arg(fullSize.width()).arg(fullSize.height()));
    showTaken();
    update();
}

void ScreenTile::setFailed(const QString& reason)
{
    // The picture, JPEG and capture time are kept, so hasPicture stays true and paintEvent draws
    // the old picture dimmed under the red reason.
    m_failure = reason;
    m_state->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_state->setText(reason);
    update();
}

void ScreenTile::setScreenOff(const QString& text, const QDateTime& taken)
{
    // An older picture would show what the screen no longer shows.
    m_jpeg.clear();
    m_fullSize = {};
    m_picture = {};
    m_scaled = {};
    m_taken = taken;
    m_failure.clear();
    m_screenOff = text;
    m_state->setStyleSheet({});
    m_state->setText(text);
    showTaken();
    update();
}

void ScreenTile::showTaken()
{
    m_takenLabel->setText(
        m_taken.isValid()
            ? tr("截图时间：%1").arg(m_taken.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
            : tr("截图时间：-"));
}

QRect ScreenTile::pictureRect() const
{
    // Example: a state label ending at y = 60 puts the picture top at 64; with an inside bottom of
    // 250 the area is 186 high. qMax keeps the height at 0 when the labels reach past the bottom.
    const QRect inside = contentsRect().adjusted(6, 0, -6, -6);
    const int top = m_state->geometry().bottom() + 4;
    return QRect(inside.left(), top, inside.width(), qMax(0, inside.bottom() - top));
}

void ScreenTile::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = pictureRect();
    painter.fillRect(area, QColor(0x20, 0x20, 0x20));
    // With no thumbnail, the area shows either the "no screenshot" text or the screen-off text at
    // one and a half times the font size.
    if (m_picture.isNull()) {
        painter.setPen(Qt::lightGray);
        if (m_screenOff.isEmpty()) {
            painter.drawText(area, Qt::AlignCenter, tr("无截图"));
            return;
        }
        QFont large = painter.font();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        painter.setFont(large);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_screenOff);
        return;
    }
    QSize size = m_picture.size();
    // Example: a 320 × 180 thumbnail in a 300 × 200 area becomes 300 × 168, the largest size with
    // its aspect ratio that fits.
    size.scale(area.size(), Qt::KeepAspectRatio);
    // Scaled once per picture and size, not on every repaint: a window of a
    // hundred tiles repaints often.
    if (m_scaled.size() != size)
        m_scaled = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    painter.drawImage(target.topLeft(), m_scaled);
    if (!m_failure.isEmpty()) {
        // An older picture: dimmed, so nobody takes it for the screen as it is.
        painter.fillRect(target, QColor(0, 0, 0, 110));
    }
}

void ScreenTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted, so the double-click does not reach the parent widget.
    event->accept();
    // No signal for a tile with no picture or a screen that is off.
    if (hasPicture())
        emit doubleClicked();
}

} // namespace quorvel

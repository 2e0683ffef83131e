#pragma once

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QString>

class QLabel;

namespace quorvel
{

// One terminal in the screen window: its ID, where it is installed, when
// its picture was taken and the picture, scaled to the tile. When a picture
// could not be had, the tile says why; an older picture stays in view below
// that line, with the time it was taken.
//
// The tile keeps the picture as the terminal sent it (JPEG, a few hundred
// kilobytes) and a copy at its own size, not the whole screen decoded: a
// window of a hundred terminals would hold most of a gigabyte otherwise.
class ScreenTile : public QFrame
{
    Q_OBJECT
public:
    ScreenTile(const QString& id, const QString& position, QWidget* parent = nullptr);

    // A fetch is under way.
    void setFetching();
    // The largest copy a tile draws.
    static QSize thumbnailSize();

    // `jpeg` as sent, `fullSize` its size, `thumbnail` a copy of at most
    // thumbnailSize().
    void setPicture(const QByteArray& jpeg, QSize fullSize, const QImage& thumbnail,
                    const QDateTime& taken);
    // No new picture: `reason` is shown instead.
    void setFailed(const QString& reason);
    // The terminal's screen is off (`text` says by plan or by hand): that
    // is shown in place of a picture, which would only be black. Asked at
    // `taken`.
    void setScreenOff(const QString& text, const QDateTime& taken);

    bool hasPicture() const { return !m_jpeg.isEmpty(); }
    QByteArray jpeg() const { return m_jpeg; }
    QSize fullSize() const { return m_fullSize; }
    QImage thumbnail() const { return m_picture; }
    QDateTime taken() const { return m_taken; }
    // Why the last fetch brought no picture; empty when it did.
    QString failure() const { return m_failure; }
    // What the tile says of a screen that is off; empty when it is on.
    QString screenOff() const { return m_screenOff; }
    QString id() const { return m_id; }

    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect pictureRect() const;
    void showTaken();

    QString m_id;
    QLabel* m_title = nullptr;
    QLabel* m_takenLabel = nullptr;
    QLabel* m_state = nullptr;
    QByteArray m_jpeg;
    QSize m_fullSize;
    QImage m_picture; // the thumbnail
    QImage m_scaled;  // the thumbnail at the size last drawn
    QDateTime m_taken;
    QString m_failure;
    QString m_screenOff;
};

} // namespace quorvel

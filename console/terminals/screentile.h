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
class ScreenTile : public QFrame
{
    Q_OBJECT
public:
    ScreenTile(const QString& id, const QString& position, QWidget* parent = nullptr);

    // A fetch is under way.
    void setFetching();
    void setPicture(const QImage& picture, const QDateTime& taken);
    // No new picture: `reason` is shown instead.
    void setFailed(const QString& reason);

    bool hasPicture() const { return !m_picture.isNull(); }
    QImage picture() const { return m_picture; }
    QDateTime taken() const { return m_taken; }
    // Why the last fetch brought no picture; empty when it did.
    QString failure() const { return m_failure; }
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
    QImage m_picture;
    QImage m_scaled; // m_picture at the size last drawn
    QDateTime m_taken;
    QString m_failure;
};

} // namespace quorvel

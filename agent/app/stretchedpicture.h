#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace quorvel {

// Makes `window` black and fills it with `picture`, stretched to its size;
// returns the picture control. The agent's splash and its main window look
// like this.
QLabel* fillWithPicture(QWidget& window, const QString& objectName, const QString& picture);

// A line of text over a picture that fillWithPicture() stretches, in the
// language of the running program: placed and sized in the pixels of the
// picture as drawn (`drawnSize`), so that it keeps its place and its
// proportion on any screen. `at` is the left end of the text's baseline, or
// its right end with `fromRight`.
struct PictureCaption {
    QString objectName;
    QString text;
    QPoint at;
    int pixelSize = 0;
    QColor color;
    bool fromRight = false;
};
QLabel* addCaption(QLabel& picture, const QSize& drawnSize, const PictureCaption& caption);

} // namespace quorvel

#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quorvel {

// Makes `window` black and fills it with `picture`, stretched to its size;
// returns the picture control. The agent's splash and its main window look
// like this.
QLabel* fillWithPicture(QWidget& window, const QString& objectName, const QString& picture);

} // namespace quorvel

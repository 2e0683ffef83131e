#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {

// The agent's start-up picture: black, borderless, over the whole screen,
// the picture stretched to fit.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    TSplashForm();

private:
    QLabel* Img = nullptr;
};

} // namespace quorvel

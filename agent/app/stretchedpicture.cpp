#include "agent/app/stretchedpicture.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace quorvel {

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
    label->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    return label;
}

} // namespace quorvel

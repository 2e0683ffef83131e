#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace quorvel::test {

// Runs `step` on the next modal dialog once it is shown; `step` closes it.
inline void onNextModal(std::function<void(QDialog*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(dialog);
        }
    });
    timer->start();
}

} // namespace quorvel::test

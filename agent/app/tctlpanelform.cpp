/*
 * A frameless, always-on-top window that holds a single button in the screen's top-left corner.
 * Pressing the button asks the first agent window found to close, then closes the panel. A timer
 * started in the constructor fires once after RaiseDelayMs, raising and activating the panel again
 * so that windows opened meanwhile do not cover it. Closing the panel stops that timer and
 * destroys the panel.
 */
#include "agent/app/tctlpanelform.h"

#include "platform/windows/windowsystem.h"

#include <QCloseEvent>
#include <QIcon>
#include <QTimer>
#include <QToolButton>

namespace quorvel {

TctlPanelForm::TctlPanelForm(WindowSystem& windows, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_windows(windows)
{
    setObjectName(QStringLiteral("ctlPanelForm"));
    setWindowTitle(caption());
    setAttribute(Qt::WA_DeleteOnClose);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFixedSize(43, 42);
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/agent/endpreview.png")));
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(tr("结束预览"));
    connect(SpeedButton1, &QToolButton::clicked, this, &TctlPanelForm::SpeedButton1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(RaiseDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TctlPanelForm::Timer1Timer);

    FormCreate();
    Timer1->start();
}

void TctlPanelForm::FormCreate()
{
    // Sized from the button, so the button's fixed size has to be set before this runs, as the
    // constructor does.
    setFixedSize(SpeedButton1->size());
    move(0, 0);
}

void TctlPanelForm::Timer1Timer()
{
    // Once: the players that started meanwhile came up above the panel.
    Timer1->stop();
    raise();
    activateWindow();
}

void TctlPanelForm::SpeedButton1Click()
{
    // The first agent window found, whichever agent it belongs to.
    if (const auto agent = m_windows.findFirstByClass(QStringLiteral("TsgAgentForm")))
        m_windows.requestClose(*agent);
    // The panel closes whether or not an agent window was found.
    close();
}

void TctlPanelForm::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    event->accept();
}

} // namespace quorvel

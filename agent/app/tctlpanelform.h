#pragma once

#include <QWidget>

class QTimer;
class QToolButton;

namespace quorvel {

class WindowSystem;

// The preview's control panel: one button in the top left corner of the
// screen, above the players, that ends the preview.
class TctlPanelForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int RaiseDelayMs = 2000;

    TctlPanelForm(WindowSystem& windows, QWidget* owner);

    static QString caption() { return tr("预览控制"); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Timer1Timer();
    void SpeedButton1Click();

    WindowSystem& m_windows;
    QToolButton* SpeedButton1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace quorvel

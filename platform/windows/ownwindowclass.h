#pragma once

#include <QByteArray>

class QWidget;

namespace quorvel {

// Names one of this program's own top-level widgets for the window system
// (WM_CLASS on X11), so that other programs can find that window, and only
// that one, by its class. Creates the native window if needed; call it before
// the widget is shown. False where the platform has no such name (for
// example the offscreen platform of headless runs).
bool setOwnWindowClass(QWidget* window, const QByteArray& instanceName,
                       const QByteArray& className);

} // namespace quorvel

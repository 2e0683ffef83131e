#include "platform/windows/ownwindowclass.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace quorvel {

bool setOwnWindowClass(QWidget* window, const QByteArray& instanceName,
                       const QByteArray& className)
{
    // Other platforms may offer the X11 interface too (offscreen does, with
    // no connection behind it); only windows on the xcb platform are X11
    // windows.
    if (!qGuiApp || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Qt's own connection: the request reaches the display after the one
    // that created the window, which another connection could overtake.
    const QByteArray value = instanceName + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    xcb_flush(connection);
    return true;
}

} // namespace quorvel

/*
 * Appends the skip-taskbar and skip-pager states to a widget's X11 _NET_WM_STATE on Qt's own
 * connection, interning each atom by name with a blocking round trip.
 */
#include "platform/windows/ownwindowstate.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quorvel {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed intern gives XCB_ATOM_NONE rather than an error; free on a null reply does nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool keepOwnWindowOutOfTaskbar(QWidget* window)
{
    if (!qGuiApp || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // winId() creates the native window when the widget has none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    // On a window not mapped yet the state is a plain property; the window
    // manager reads it when the window is mapped.
    const xcb_atom_t states[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // APPEND keeps any states already on the window; the two 32-bit atoms are added after them.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id,
                        internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(connection);
    return true;
}

} // namespace quorvel

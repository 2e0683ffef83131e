/*
 * Switches and reads the monitor's DPMS state through XCB, opening a new connection for each call
 * and closing it on return. connectWithDpms checks in turn that the server is reachable, has the
 * DPMS extension and calls the display capable. It leaves the first failing check's reason in
 * error. setDisplayOn enables DPMS before forcing off and disables it again after forcing on.
 * displayOn reads the state and the level back.
 */
#include "platform/display/xcbdpmsdisplaypower.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quorvel {
namespace {

// The deleter makes every early return disconnect.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

void fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// A connection to a server that has DPMS and can switch it; null otherwise.
Connection connectWithDpms(const QByteArray& displayName, QString* error)
{
    Connection connection(
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr));
    // A failed xcb_connect still returns a connection object in an error state, so the error check
    // is needed. With no name given, the reason names $DISPLAY.
    if (!connection || xcb_connection_has_error(connection.get())) {
        fail(error, QStringLiteral("cannot reach the X display %1")
                        .arg(QString::fromLocal8Bit(displayName.isEmpty() ? qgetenv("DISPLAY")
                                                                          : displayName)));
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection.get(), &xcb_dpms_id);
    if (!extension || !extension->present) {
        fail(error, QStringLiteral("the X server has no DPMS extension"));
        return nullptr;
    }
    // XCB allocates its replies with malloc, so they are released with std::free.
    std::unique_ptr<xcb_dpms_capable_reply_t, decltype(&std::free)> capable(
        xcb_dpms_capable_reply(connection.get(), xcb_dpms_capable(connection.get()), nullptr),
        &std::free);
    if (!capable || !capable->capable) {
        fail(error, QStringLiteral("the X server's display is not DPMS capable"));
        return nullptr;
    }
    return connection;
}

} // namespace

XcbDpmsDisplayPower::XcbDpmsDisplayPower(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

bool XcbDpmsDisplayPower::setDisplayOn(bool on, QString* error)
{
    const Connection connection = connectWithDpms(m_displayName, error);
    if (!connection)
        return false;
    xcb_connection_t* c = connection.get();
    // Forcing a level needs DPMS enabled; a kiosk session turns it off
    // ("xset -dpms") so the screen never sleeps on its own.
    if (!on) {
        // A checked request with xcb_request_check waits for the server's answer, so a refusal is
        // seen here before the level is forced.
        if (xcb_generic_error_t* e = xcb_request_check(c, xcb_dpms_enable_checked(c))) {
            std::free(e);
            fail(error, QStringLiteral("the X server refused to enable DPMS"));
            return false;
        }
    }
    const uint16_t level = on ? XCB_DPMS_DPMS_MODE_ON : XCB_DPMS_DPMS_MODE_OFF;
    // Forcing off while DPMS stays disabled would be refused, which is why enabling comes first.
    if (xcb_generic_error_t* e = xcb_request_check(c, xcb_dpms_force_level_checked(c, level))) {
        std::free(e);
        fail(error, QStringLiteral("the X server refused the DPMS level"));
        return false;
    }
    // A refused disable is ignored: the display is already on, and the call still returns true.
    if (on) {
        // Back to how the kiosk keeps it: no sleeping of its own.
        if (xcb_generic_error_t* e = xcb_request_check(c, xcb_dpms_disable_checked(c)))
            std::free(e);
    }
    return true;
}

std::optional<bool> XcbDpmsDisplayPower::displayOn(QString* error) const
{
    const Connection connection = connectWithDpms(m_displayName, error);
    if (!connection)
        return std::nullopt;
    std::unique_ptr<xcb_dpms_info_reply_t, decltype(&std::free)> info(
        xcb_dpms_info_reply(connection.get(), xcb_dpms_info(connection.get()), nullptr), &std::free);
    // A null reply means the server sent an error or the connection failed.
    if (!info) {
        fail(error, QStringLiteral("the X server did not say its DPMS state"));
        return std::nullopt;
    }
    // With DPMS disabled the monitor is kept on whatever the level says.
    return !info->state || info->power_level == XCB_DPMS_DPMS_MODE_ON;
}

} // namespace quorvel

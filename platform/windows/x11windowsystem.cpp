/*
 * Implements WindowSystem on X11 with one xcb connection guarded by a mutex. Every call of the
 * interface locks, connects or reconnects through connectLocked, and then works on windows.
 * clientWindowsLocked lists the root's mapped children from bottom to top, replacing each frame
 * with the client inside it. describeLocked reads names and classes, plus geometry and process ids
 * for topLevelWindows, sending every request before it reads any reply. The other calls send
 * single requests, most of them checked, so that an X error becomes false.
 */
#include "platform/windows/x11windowsystem.h"

#include <QList>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

namespace quorvel {

namespace {

// xcb replies and errors are allocated with malloc, so Reply frees them with std::free when it
// goes out of scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The _NET_WM_STATE action "add" and the source indication "application" for client messages under
// the window-manager hints.
constexpr uint32_t NetWmStateAdd = 1;
constexpr uint32_t SourceApplication = 1;
// How many levels below a root child clientIn searches for a window with WM_STATE; the root child
// itself is level 0.
constexpr int MaxFrameDepth = 4;

QString decodeName(const xcb_get_property_reply_t* reply, xcb_atom_t utf8)
{
    // Names are strings of 8-bit units; a missing reply or another format gives an empty name,
    // which lets the caller fall back to WM_NAME.
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply);
    if (length <= 0)
        return {};
    const char* data = static_cast<const char*>(xcb_get_property_value(reply));
    QByteArray bytes(data, length);
    // Some clients end the name with a NUL; it is not part of the title.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    // The reply's type decides the decoding: UTF8_STRING is read as UTF-8, and any other type as
    // Latin-1, whichever property it came from.
    if (reply->type == utf8)
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

} // namespace

// Atoms interned on the current connection; a reconnect replaces them all, because atom numbers
// belong to one server.
struct X11WindowSystem::Atoms {
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateAbove = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    // The X resource extension answers which process a client is.
    bool hasResourceExtension = false;
};

// An empty display name makes xcb_connect fall back to the DISPLAY variable.
X11WindowSystem::X11WindowSystem(QByteArray display) : m_display(std::move(display)) {}

X11WindowSystem::~X11WindowSystem()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    delete m_atoms;
}

bool X11WindowSystem::connectLocked(QString* reason)
{
    // A healthy connection is reused. One in error, for example after the server went away, is
    // closed and replaced, so a restarted display is picked up on the next call.
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (reason) {
            // For the message only: with no display name given, the text shows what DISPLAY held.
            const QByteArray shown = m_display.isEmpty() ? qgetenv("DISPLAY") : m_display;
            *reason = QStringLiteral("cannot open X display \"%1\"").arg(QString::fromLocal8Bit(shown));
        }
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // it.rem is 0 when the screen number is beyond the server's screens, as for ":0.3" on a
    // one-screen display.
    if (!it.rem) {
        xcb_disconnect(connection);
        if (reason)
            *reason = QStringLiteral("the X display has no screen %1").arg(screenNumber);
        return false;
    }
    m_root = it.data->root;

    static constexpr const char* names[] = {
        "WM_PROTOCOLS",  "WM_DELETE_WINDOW",    "WM_STATE",
        "UTF8_STRING",   "_NET_WM_NAME",        "_NET_SUPPORTING_WM_CHECK",
        "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_PID",
    };
    constexpr size_t count = sizeof(names) / sizeof(names[0]);
    xcb_intern_atom_cookie_t cookies[count];
    // All nine intern requests go out before any reply is read, one round trip instead of nine.
    for (size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t values[count];
    for (size_t i = 0; i < count; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The Atoms object is created once and overwritten in place. The values follow the order of
    // names, and the extension flag stays false until it is checked below.
    if (!m_atoms)
        m_atoms = new Atoms;
    *m_atoms = Atoms{values[0], values[1], values[2], values[3], values[4],
                     values[5], values[6], values[7], values[8], false};
    // Client ids (and with them process ids) came with version 1.2.
    if (const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection, &xcb_res_id);
        extension && extension->present) {
        Reply<xcb_res_query_version_reply_t> version(xcb_res_query_version_reply(
            connection, xcb_res_query_version(connection, 1, 2), nullptr));
        // 1.2 or later passes, so 1.2 and 2.0 do and 1.1 does not.
        m_atoms->hasResourceExtension =
            version && (version->server_major > 1 ||
                        (version->server_major == 1 && version->server_minor >= 2));
    }
    // m_connection is set only after full success, so a half-set-up connection is never reused.
    m_connection = connection;
    return true;
}

bool X11WindowSystem::isAvailable(QString* reason)
{
    std::lock_guard lock(m_mutex);
    return connectLocked(reason);
}

bool X11WindowSystem::hasWindowManager()
{
    std::lock_guard lock(m_mutex);
    // False when the display cannot be reached, as well as when no manager runs.
    return connectLocked(nullptr) && windowManagerLocked();
}

// A manager leaves _NET_SUPPORTING_WM_CHECK on the root behind when it ends;
// only a check window that still exists and names itself proves it is alive.
bool X11WindowSystem::windowManagerLocked()
{
    auto readCheck = [this](xcb_window_t window) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_atoms->netSupportingWmCheck,
                             XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        // A missing property, another format, or a window that no longer exists gives no reply or
        // fewer than 4 bytes, and so no manager.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return XCB_WINDOW_NONE;
        return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
    };
    const xcb_window_t check = readCheck(m_root);
    // The root names a check window, and that window must name itself; a stale property left on
    // the root points at a window whose read fails.
    return check != XCB_WINDOW_NONE && readCheck(check) == check;
}

std::vector<WindowId> X11WindowSystem::clientWindowsLocked()
{
    // The root's children in stacking order, whether or not a manager runs:
    // a manager's client list misses the windows it never took (one that
    // was mapped while the manager was starting stays on the root as it is),
    // and those are on the screen all the same.
    std::vector<WindowId> result;
    // The server lists the children from the bottom of the stack to the top, and the result keeps
    // that order.
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return result;
    const int n = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* children = xcb_query_tree_children(tree.get());

    // All attribute requests are sent before any reply is read, so they cost one round trip
    // together.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(n);
    for (int i = 0; i < n; ++i)
        attributeCookies[i] = xcb_get_window_attributes(m_connection, children[i]);

    auto hasWmState = [this](xcb_window_t window) {
        // A zero length fetches no value; the reply's type alone tells whether WM_STATE exists,
        // since a missing property has type None.
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_atoms->wmState, XCB_ATOM_ANY, 0, 0),
            nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    };
    // The client inside a frame of a manager that keeps no client list.
    auto clientIn = [&](xcb_window_t frame) -> xcb_window_t {
        // The search is breadth-first, so the shallowest window with WM_STATE wins; a root child
        // that has WM_STATE itself, an unframed client, is its own answer.
        std::deque<std::pair<xcb_window_t, int>> queue{{frame, 0}};
        while (!queue.empty()) {
            auto [window, depth] = queue.front();
            queue.pop_front();
            if (hasWmState(window))
                return window;
            // Windows at MaxFrameDepth are tested, but their children are not queued.
            if (depth >= MaxFrameDepth)
                continue;
            Reply<xcb_query_tree_reply_t> sub(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (!sub)
                continue;
            const int m = xcb_query_tree_children_length(sub.get());
            const xcb_window_t* kids = xcb_query_tree_children(sub.get());
            for (int k = 0; k < m; ++k)
                queue.emplace_back(kids[k], depth + 1);
        }
        return XCB_WINDOW_NONE;
    };

    for (int i = 0; i < n; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, attributeCookies[i], nullptr));
        // Menus, tool tips and hidden helper windows are not top-level windows
        // of a program.
        if (!attributes || attributes->override_redirect ||
            attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            continue;
        const xcb_window_t client = clientIn(children[i]);
        // When no client turns up within the depth, the root child itself stands for the window.
        result.push_back(client != XCB_WINDOW_NONE ? client : children[i]);
    }
    return result;
}

std::vector<WindowInfo> X11WindowSystem::describeLocked(const std::vector<WindowId>& windows,
                                                        bool withGeometry)
{
    const size_t n = windows.size();
    std::vector<xcb_get_property_cookie_t> netName(n), name(n), wmClass(n);
    // Geometry and process ids are requested only when withGeometry is set; the find calls need
    // only names and classes.
    std::vector<xcb_get_geometry_cookie_t> geometry(withGeometry ? n : 0);
    std::vector<xcb_translate_coordinates_cookie_t> origin(withGeometry ? n : 0);
    std::vector<xcb_get_property_cookie_t> netPid(withGeometry ? n : 0);
    std::vector<xcb_res_query_client_ids_cookie_t> clientPid(
        withGeometry && m_atoms->hasResourceExtension ? n : 0);
    for (size_t i = 0; i < n; ++i) {
        // The length 4096 counts 32-bit units, so up to 16 KiB of each name or class is read.
        netName[i] = xcb_get_property(m_connection, 0, windows[i], m_atoms->netWmName,
                                      m_atoms->utf8String, 0, 4096);
        name[i] = xcb_get_property(m_connection, 0, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY,
                                   0, 4096);
        wmClass[i] = xcb_get_property(m_connection, 0, windows[i], XCB_ATOM_WM_CLASS,
                                      XCB_ATOM_STRING, 0, 4096);
        if (withGeometry) {
            geometry[i] = xcb_get_geometry(m_connection, windows[i]);
            origin[i] = xcb_translate_coordinates(m_connection, windows[i], m_root, 0, 0);
            netPid[i] = xcb_get_property(m_connection, 0, windows[i], m_atoms->netWmPid,
                                         XCB_ATOM_CARDINAL, 0, 1);
            if (!clientPid.empty()) {
                xcb_res_client_id_spec_t spec{windows[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                clientPid[i] = xcb_res_query_client_ids(m_connection, 1, &spec);
            }
        }
    }
    std::vector<WindowInfo> result;
    result.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Reply<xcb_get_property_reply_t> netNameReply(
            xcb_get_property_reply(m_connection, netName[i], nullptr));
        Reply<xcb_get_property_reply_t> nameReply(
            xcb_get_property_reply(m_connection, name[i], nullptr));
        Reply<xcb_get_property_reply_t> classReply(
            xcb_get_property_reply(m_connection, wmClass[i], nullptr));
        Reply<xcb_get_geometry_reply_t> geometryReply(
            withGeometry ? xcb_get_geometry_reply(m_connection, geometry[i], nullptr) : nullptr);
        Reply<xcb_translate_coordinates_reply_t> originReply(
            withGeometry ? xcb_translate_coordinates_reply(m_connection, origin[i], nullptr)
                         : nullptr);
        Reply<xcb_get_property_reply_t> netPidReply(
            withGeometry ? xcb_get_property_reply(m_connection, netPid[i], nullptr) : nullptr);
        Reply<xcb_res_query_client_ids_reply_t> clientPidReply(
            clientPid.empty()
                ? nullptr
                : xcb_res_query_client_ids_reply(m_connection, clientPid[i], nullptr));
        // A window that went away between the listing and now has no
        // attributes left; it is no longer a window.
        if (!classReply && !nameReply)
            continue;

        WindowInfo info;
        info.id = windows[i];
        info.title = decodeName(netNameReply.get(), m_atoms->utf8String);
        if (info.title.isEmpty())
            info.title = decodeName(nameReply.get(), m_atoms->utf8String);
        if (classReply && classReply->format == 8) {
            const int length = xcb_get_property_value_length(classReply.get());
            const char* data = static_cast<const char*>(xcb_get_property_value(classReply.get()));
            // WM_CLASS holds two NUL-ended strings, so "inst\0Cls\0" splits into "inst", "Cls" and
            // an empty tail; value(1) gives an empty class when there is no second part.
            const QList<QByteArray> parts = QByteArray(data, length).split('\0');
            if (!parts.isEmpty())
                info.instanceName = QString::fromLatin1(parts.value(0));
            info.className = QString::fromLatin1(parts.value(1));
        }
        // translate_coordinates maps the window's own (0,0) to root coordinates, which for a
        // framed client lies inside the frame. get_geometry supplies only the size, because its
        // position is relative to the parent.
        if (geometryReply && originReply)
            info.geometry = QRect(originReply->dst_x, originReply->dst_y, geometryReply->width,
                                  geometryReply->height);
        // The server's answer cannot be set by the client; the property can,
        // and clients on other machines only have the property.
        if (clientPidReply) {
            for (xcb_res_client_id_value_iterator_t it =
                     xcb_res_query_client_ids_ids_iterator(clientPidReply.get());
                 it.rem; xcb_res_client_id_value_next(&it)) {
                // Only a value that carries the local-client-PID mask is a process id; if several
                // do, the last one read wins.
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1)
                    info.processId = *xcb_res_client_id_value_value(it.data);
            }
        }
        // _NET_WM_PID is used only when the server gave no process id, and only when it holds a
        // full 32-bit value.
        if (info.processId == 0 && netPidReply && netPidReply->format == 32 &&
            xcb_get_property_value_length(netPidReply.get()) >= 4)
            info.processId =
                *static_cast<const uint32_t*>(xcb_get_property_value(netPidReply.get()));
        result.push_back(std::move(info));
    }
    return result;
}

std::vector<WindowInfo> X11WindowSystem::topLevelWindows()
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return {};
    return describeLocked(clientWindowsLocked(), true);
}

std::optional<WindowId> X11WindowSystem::findByTitle(const QString& title)
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return std::nullopt;
    // The topmost of several windows of the same title is the one found.
    const std::vector<WindowInfo> windows = describeLocked(clientWindowsLocked(), false);
    // Walking from the end of the bottom-to-top list finds the topmost match first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->title.compare(title, Qt::CaseInsensitive) == 0)
            return it->id;
    return std::nullopt;
}

std::optional<WindowId> X11WindowSystem::findFirstByClass(const QString& className)
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return std::nullopt;
    const std::vector<WindowInfo> windows = describeLocked(clientWindowsLocked(), false);
    // As in findByTitle, "first" means the topmost window of that class.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->className.compare(className, Qt::CaseInsensitive) == 0)
            return it->id;
    return std::nullopt;
}

bool X11WindowSystem::requestClose(WindowId window)
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return false;
    // A WM_PROTOCOLS message with WM_DELETE_WINDOW in its first word is the ICCCM close request;
    // the second word is the timestamp.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_atoms->wmProtocols;
    event.data.data32[0] = m_atoms->wmDeleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the window's creator.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_send_event_checked(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                             reinterpret_cast<const char*>(&event))));
    // False only when the send itself fails, such as BadWindow for a window that no longer exists;
    // the owner's close is not awaited.
    return !error;
}

bool X11WindowSystem::moveResize(WindowId window, const QRect& geometry)
{
    std::lock_guard lock(m_mutex);
    // An empty or negative size is refused before any request is sent.
    if (!connectLocked(nullptr) || geometry.width() <= 0 || geometry.height() <= 0)
        return false;
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()),
                               uint32_t(geometry.width()), uint32_t(geometry.height())};
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection,
        xcb_configure_window_checked(m_connection, window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     values)));
    return !error;
}

bool X11WindowSystem::makeTopmost(WindowId window)
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return false;
    // Whether a manager runs is checked on each call, since one can start or stop between calls.
    if (windowManagerLocked()) {
        // The manager owns the stacking: ask it for the "above" layer.
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_atoms->netWmState;
        event.data.data32[0] = NetWmStateAdd;
        event.data.data32[1] = m_atoms->netWmStateAbove;
        event.data.data32[2] = 0;
        event.data.data32[3] = SourceApplication;
        // The message goes to the root with the substructure masks, where the manager listens.
        // This send is unchecked, so its outcome is not part of the result.
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Without a manager nothing keeps a layer; leave the state for a
        // manager that starts later, and raise the window now.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_atoms->netWmState,
                            XCB_ATOM_ATOM, 32, 1, &m_atoms->netWmStateAbove);
    }
    // The raise follows in both cases, and only its error decides the result.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_configure_window_checked(m_connection, window,
                                                   XCB_CONFIG_WINDOW_STACK_MODE, &above)));
    return !error;
}

bool X11WindowSystem::setWindowClass(WindowId window, const QString& instanceName,
                                     const QString& className)
{
    std::lock_guard lock(m_mutex);
    if (!connectLocked(nullptr))
        return false;
    // toLatin1 turns characters outside Latin-1 into '?'; each part ends with a NUL, as WM_CLASS
    // requires.
    QByteArray value = instanceName.toLatin1();
    value.append('\0');
    value.append(className.toLatin1());
    value.append('\0');
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, window,
                                                  XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                                  uint32_t(value.size()), value.constData())));
    return !error;
}

} // namespace quorvel

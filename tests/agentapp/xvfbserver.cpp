/*
 * Runs an Xvfb server on a display number it picks itself, can add openbox and wait until openbox
 * really manages newly mapped windows, and hands out an environment for programs that should show
 * on that display. start sets m_display, which startWindowManager, environment and pixel all use,
 * so it has to succeed first. pixel and the readiness probe each open and close a connection of
 * their own per call. On destruction the window manager is stopped before the server it runs on.
 */
#include "tests/agentapp/xvfbserver.h"

#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/waituntil.h"

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// True once the window manager has taken a window mapped now: it sets
// WM_STATE on every window it manages. Openbox names itself on the root
// window, and even publishes its client list, before it handles map
// requests; a window mapped in between is never managed.
bool managesNewWindows(const QByteArray& display)
{
    // xcb_connect returns a connection object even on failure, and that object still has to be
    // passed to xcb_disconnect.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char stateName[] = "WM_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(stateName)), stateName), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);

    // A 10x10 probe window at the top-left corner; WM_STATE gets up to 3 s to appear on it, and
    // only the property's type is asked for, with zero length.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const bool managed = waitUntil([&] {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, probe, wmState, XCB_ATOM_ANY, 0, 0), nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
        return has;
    }, 3000);
    // The probe is destroyed whether or not it was managed.
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    return managed;
}

} // namespace

XvfbServer::~XvfbServer()
{
    stopWindowManager();
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000))
            m_server->kill();
        m_server->waitForFinished(5000);
    }
}

bool XvfbServer::start(QString* error, const QString& screen, const QStringList& options)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    // Separate channels keep the display number on standard output apart from Xvfb's messages on
    // standard error, which go into the error text on failure.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd picks a free display number and writes it to standard output
    // once the server accepts connections.
    m_server->start(program, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                                 options);
    if (!m_server->waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: %1").arg(m_server->errorString());
        return false;
    }
    QByteArray number;
    // Reads in rounds of up to 100 ms until a newline has come or Xvfb has exited, for at most 20
    // s.
    const bool done = waitUntil([&] {
        m_server->waitForReadyRead(100);
        number += m_server->readAllStandardOutput();
        return number.contains('\n') || m_server->state() != QProcess::Running;
    }, 20000);
    // An Xvfb that ended before writing a whole line is an error too.
    if (!done || !number.contains('\n')) {
        *error = QStringLiteral("Xvfb gave no display number: %1")
                     .arg(QString::fromLocal8Bit(m_server->readAllStandardError()));
        return false;
    }
    // A reply of "5\n" gives the display ":5".
    m_display = ":" + number.trimmed();
    return true;
}

bool XvfbServer::startWindowManager(QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        *error = QStringLiteral("openbox is not installed");
        return false;
    }
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(environment());
    // openbox's error output goes to the test's own standard error.
    m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager->start(program, {QStringLiteral("--sm-disable")});
    if (!m_windowManager->waitForStarted(10000)) {
        *error = QStringLiteral("openbox did not start: %1").arg(m_windowManager->errorString());
        return false;
    }
    quorvel::X11WindowSystem windows(m_display);
    // A name on the root window alone is not enough; the probe must also be taken. Each round can
    // take up to 3 s of the 30.
    auto ready = [&] { return windows.hasWindowManager() && managesNewWindows(m_display); };
    if (!waitUntil(ready, 30000)) {
        *error = QStringLiteral("openbox did not take the screen");
        return false;
    }
    return true;
}

void XvfbServer::stopWindowManager()
{
    if (!m_windowManager)
        return;
    m_windowManager->terminate();
    if (!m_windowManager->waitForFinished(5000))
        m_windowManager->kill();
    m_windowManager->waitForFinished(5000);
    // Reset, so a second call, such as the destructor's, does nothing.
    m_windowManager.reset();
}

QProcessEnvironment XvfbServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    // Xvfb was started with no authority file, so none of the caller's session is passed on;
    // without WAYLAND_DISPLAY and with QT_QPA_PLATFORM=xcb, Qt programs use this X display.
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

qint64 XvfbServer::pixel(int x, int y) const
{
    xcb_connection_t* c = xcb_connect(m_display.constData(), nullptr);
    qint64 result = -1;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // A 1x1 Z-pixmap of the root window with all planes; fewer than 4 bytes of data leaves -1,
        // and bytes 00 00 ff 00 give 0xff0000.
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y), 1, 1,
                          ~0u),
            nullptr);
        if (image && xcb_get_image_data_length(image) >= 4) {
            const uint8_t* data = xcb_get_image_data(image);
            // Little-endian 32 bits a pixel: blue, green, red, unused.
            result = (qint64(data[2]) << 16) | (qint64(data[1]) << 8) | data[0];
        }
        std::free(image);
    }
    xcb_disconnect(c);
    return result;
}

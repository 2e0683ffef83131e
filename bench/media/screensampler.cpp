/*
 * Watches one screen pixel from its own thread. start opens an X connection, notes the root window
 * and the time origin, then starts run, which reads a 1 x 1 image at the pixel in a loop, sorts it
 * into a shade and logs each change under the lock. changes copies that log out, and stop ends the
 * thread before it closes the connection.
 */
#include "bench/media/screensampler.h"

#include <cstdlib>
#include <xcb/xcb.h>

bool ScreenSampler::start(QString* error)
{
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error check is what tells
    // failure apart.
    if (xcb_connection_has_error(m_connection)) {
        *error = QStringLiteral("no X display");
        return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_start = std::chrono::steady_clock::now();
    m_running = true;
    // The thread starts last, so run sees the root, the start time and the running flag already
    // set.
    m_thread = std::thread([this] { run(); });
    return true;
}

void ScreenSampler::stop()
{
    // exchange makes stop safe to call twice, as the destructor does, and skips the join when
    // start never ran.
    if (m_running.exchange(false))
        m_thread.join();
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

void ScreenSampler::run()
{
    Shade last = Shade::Other;
    bool first = true;
    while (m_running) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(m_x),
                          int16_t(m_y), 1, 1, ~0u),
            nullptr);
        const auto now = std::chrono::steady_clock::now();
        // A failed read is not counted and is retried at once, with no sleep.
        if (!reply)
            continue;
        const uint8_t* bgrx = xcb_get_image_data(reply);
        const int blue = bgrx[0], green = bgrx[1], red = bgrx[2];
        free(reply);
        Shade shade = Shade::Other;
        if (red < 30 && green < 30 && blue < 30)
            shade = Shade::Black;
        else if (red > 150 && green < 90 && blue < 90)
            shade = Shade::Red;
        else if (red < 90 && green < 90 && blue > 150)
            shade = Shade::Blue;
        ++m_samples;
        m_end = now;
        // About a thousand reads a second: fine enough, and leaves the
        // machine to the player.
        std::this_thread::sleep_for(std::chrono::microseconds(800));
        // The change carries the time taken before the sleep, so the sleep does not shift it.
        if (first || shade != last) {
            std::lock_guard guard(m_lock);
            m_changes.push_back({std::chrono::duration<double>(now - m_start).count(), shade});
            last = shade;
            first = false;
        }
    }
}

std::vector<ScreenSampler::Change> ScreenSampler::changes() const
{
    std::lock_guard guard(m_lock);
    return m_changes;
}

double ScreenSampler::meanIntervalMs() const
{
    if (m_samples < 2)
        return 0;
    // Dividing by the sample count, 20 s of 20000 samples gives 1 ms.
    return std::chrono::duration<double, std::milli>(m_end - m_start).count() / double(m_samples);
}

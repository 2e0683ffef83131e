/*
 * Measures a clip's length by opening it in a paused, idle libmpv of its own with null video and
 * sound outputs, then waiting for its first load or end event until a deadline. The handle is
 * created, configured, given one loadfile command and destroyed on every path after creation, so
 * nothing is shared between calls.
 */
#include "playback/media/mediaduration.h"

#include <QDeadlineTimer>
#include <mpv/client.h>

namespace quorvel::playback
{

std::optional<double> probeDuration(const QString& entry, int timeoutMs)
{
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return std::nullopt;
    // Nothing of the user's, nothing to a screen or a sound device, and only
    // the file itself (as the player opens it).
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"terminal", "no"},
                                      {"load-scripts", "no"},
                                      {"ytdl", "no"},
                                      {"vo", "null"},
                                      {"ao", "null"},
                                      {"pause", "yes"},
                                      {"idle", "yes"},
                                      {"access-references", "no"},
                                      {"load-unsafe-playlists", "no"},
                                      {"sub-auto", "no"},
                                      {"audio-file-auto", "no"},
                                      {"cover-art-auto", "no"},
                                      {"hwdec", "no"}})
        mpv_set_option_string(mpv, name, value);
    std::optional<double> duration;
    if (mpv_initialize(mpv) >= 0) {
        const QByteArray path = entry.toUtf8();
        const char* load[] = {"loadfile", path.constData(), nullptr};
        if (mpv_command(mpv, load) >= 0) {
            // Each wait is the time left on the deadline, in seconds and at least 1 ms: with 1200
            // ms left it waits 1.2 s. A wait that times out returns an event of neither checked
            // kind, so the loop comes back to test the deadline.
            const QDeadlineTimer deadline(timeoutMs);
            while (!deadline.hasExpired()) {
                const double wait = std::max<qint64>(1, deadline.remainingTime()) / 1000.0;
                const mpv_event* event = mpv_wait_event(mpv, wait);
                // The file ended or failed before it loaded, so there is no length.
                if (event->event_id == MPV_EVENT_END_FILE)
                    break;
                if (event->event_id != MPV_EVENT_FILE_LOADED)
                    continue;
                int image = 0;
                double seconds = 0;
                // A still picture's reported length is not its showing time, so an image track
                // leaves the result empty; so does a duration libmpv cannot give, or one of 0.05 s
                // or less.
                const bool picture = mpv_get_property(mpv, "current-tracks/video/image",
                                                      MPV_FORMAT_FLAG, &image) >= 0 &&
                                     image;
                if (!picture &&
                    mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &seconds) >= 0 &&
                    seconds > 0.05)
                    duration = seconds;
                break;
            }
        }
    }
    mpv_terminate_destroy(mpv);
    return duration;
}

} // namespace quorvel::playback

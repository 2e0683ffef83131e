#include "playback/media/mpvplayer.h"

#include "playback/media/walltileview.h"
#include "playback/sourcefiles.h"

#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>
#include <alsa/asoundlib.h>
#include <mpv/client.h>
#include <vector>

namespace quorvel::playback {
namespace {

enum ObservedProperty : uint64_t {
    TimePosition = 1,
    EndReached,
    ShowsPicture,
    ClipAspect,
};

// libasound writes its errors straight to stderr, some ten lines for every
// try on a PC without a sound card; libmpv reports the same through its log.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool isNullOutput(const QString& output) { return output.trimmed().startsWith(u"null"); }

// The protocols a network source may open, in mpv's quoting of a list
// value ("[...]"): the carriers of HTTP, HLS and its keys, RTSP, RTMP, SRT
// and MMS. "file", "pipe", "fd", "subfile", "concat" and the like are not
// among them.
const char NetworkProtocols[] =
    "protocol_whitelist=[http,https,httpproxy,tls,tcp,udp,rtp,srtp,rtsp,rtsps,rtmp,rtmps,rtmpe,"
    "rtmpt,rtmpte,rtmpts,ffrtmpcrypt,ffrtmphttp,srt,libsrt,mmsh,mmst,crypto,data]";

void setOption(mpv_handle* mpv, const char* name, const QString& value)
{
    mpv_set_option_string(mpv, name, value.toUtf8().constData());
}

} // namespace

MpvPlayer::MpvPlayer(QWidget* parent, int pictureSeconds, const MediaOutputs& outputs)
    : QWidget(parent), m_outputs(outputs), m_pictureSeconds(std::max(1, pictureSeconds))
{
    // libmpv draws into a native window of its own below this one; the
    // parent windows stay Qt's.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(false);

    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &MpvPlayer::checkProgress);
}

MpvPlayer::~MpvPlayer() { shutDown(); }

void MpvPlayer::shutDown()
{
    m_watchdog.stop();
    if (m_mpv) {
        // After this no callback is running or will run.
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
    // A new native window (the widget moved to another window) gets a new
    // libmpv at the next play().
    m_setUpDone = false;
    m_pending.clear();
    m_order.clear();
    m_dropped.clear();
    m_currentId = -1;
    m_atEnd = false;
}

bool MpvPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // A closing window destroys its native children before their widgets:
    // libmpv must let go of its window first.
    if (watched == windowHandle() && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        shutDown();
    return QWidget::eventFilter(watched, event);
}

bool MpvPlayer::isReady()
{
    if (!m_setUpDone) {
        m_setUpDone = true;
        setUp();
    }
    return m_mpv != nullptr;
}

void MpvPlayer::setUp()
{
    const MediaOutputs& outputs = m_outputs;
    m_mpv = mpv_create();
    if (!m_mpv) {
        m_initError = QStringLiteral("libmpv could not be created");
        return;
    }
    int64_t window = int64_t(winId());
    mpv_set_option(m_mpv, "wid", MPV_FORMAT_INT64, &window);
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }

    // Stretched to the window, or kept in proportion on the window's
    // background colour.
    setOption(m_mpv, "keepaspect", m_keepAspect ? QStringLiteral("yes") : QStringLiteral("no"));
    setOption(m_mpv, "background", m_background.name());
    // Stay alive between entries and after the last, keeping the window and
    // the last picture.
    setOption(m_mpv, "idle", QStringLiteral("yes"));
    setOption(m_mpv, "force-window", QStringLiteral("yes"));
    setOption(m_mpv, "keep-open", QStringLiteral("yes"));
    setOption(m_mpv, "reset-on-next-file", QStringLiteral("pause"));
    // Open the next queued entry while the current one still plays.
    setOption(m_mpv, "prefetch-playlist", QStringLiteral("yes"));
    setOption(m_mpv, "image-display-duration", QString::number(m_pictureSeconds));
    setOption(m_mpv, "audio-display", QStringLiteral("no"));
    // A signage screen: no keys, no mouse, no on-screen controls, no user
    // configuration or scripts of whoever runs the program.
    setOption(m_mpv, "config", QStringLiteral("no"));
    setOption(m_mpv, "load-scripts", QStringLiteral("no"));
    setOption(m_mpv, "ytdl", QStringLiteral("no"));
    setOption(m_mpv, "osc", QStringLiteral("no"));
    setOption(m_mpv, "osd-level", QStringLiteral("0"));
    setOption(m_mpv, "input-default-bindings", QStringLiteral("no"));
    setOption(m_mpv, "input-vo-keyboard", QStringLiteral("no"));
    setOption(m_mpv, "input-cursor", QStringLiteral("no"));
    setOption(m_mpv, "cursor-autohide", QStringLiteral("always"));
    setOption(m_mpv, "terminal", QStringLiteral("no"));
    // Probing hardware decoders writes lines about every driver the PC does
    // not have (CUDA, VDPAU) to stderr, for every entry: only where asked.
    setOption(m_mpv, "hwdec", m_hwdec.isEmpty() ? QStringLiteral("no") : m_hwdec);
    setOption(m_mpv, "vo",
              outputs.videoOutput.isEmpty() ? QString::fromLatin1(WindowVideoOutputs)
                                            : outputs.videoOutput);
    // The X11 window is the only place to draw: never a Wayland surface or
    // the DRM console, which the "gpu" output would otherwise also try.
    // Older libmpv takes one context only, not a list.
    if (mpv_set_option_string(m_mpv, "gpu-context", "x11egl,x11vk") < 0)
        mpv_set_option_string(m_mpv, "gpu-context", "x11egl");
    if (!outputs.audioOutput.isEmpty())
        setOption(m_mpv, "ao", outputs.audioOutput);
    // No sound device (a signage PC often has none): play on without sound
    // rather than fail the entry.
    setOption(m_mpv, "audio-fallback-to-null", QStringLiteral("yes"));
    snd_lib_error_set_handler(&dropAlsaMessage);
    // An entry is the one file or address it names. libmpv does not open
    // what a file names inside itself (play lists, EDL and HLS lists,
    // ordered chapters, references in MOV files), nor subtitles, sound or
    // cover art that lie beside it: a file of the repository must not show
    // other files of the disk.
    setOption(m_mpv, "access-references", QStringLiteral("no"));
    setOption(m_mpv, "load-unsafe-playlists", QStringLiteral("no"));
    setOption(m_mpv, "ordered-chapters", QStringLiteral("no"));
    setOption(m_mpv, "sub-auto", QStringLiteral("no"));
    setOption(m_mpv, "audio-file-auto", QStringLiteral("no"));
    setOption(m_mpv, "cover-art-auto", QStringLiteral("no"));

    mpv_request_log_messages(m_mpv, "error");
    if (const int status = mpv_initialize(m_mpv); status < 0) {
        m_initError = QStringLiteral("libmpv could not start: %1")
                          .arg(QString::fromUtf8(mpv_error_string(status)));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_observe_property(m_mpv, TimePosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, EndReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, ShowsPicture, "current-tracks/video/image", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, ClipAspect, "video-params/aspect", MPV_FORMAT_DOUBLE);
    applyWallTile();
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::wakeUp, this);
    m_watchdog.start();
}

void MpvPlayer::wakeUp(void* context)
{
    // libmpv's thread: only ask the widget's thread to look, once.
    auto* self = static_cast<MpvPlayer*>(context);
    if (self->m_wakeQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_wakeQueued = false;
            self->drainEvents();
        },
        Qt::QueuedConnection);
}

void MpvPlayer::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command(m_mpv, list.data());
}

qint64 MpvPlayer::loadFile(const QString& entry, const char* how)
{
    const QByteArray path = entry.toUtf8();
    // A stream of the network may be a list of its parts (HLS): libmpv
    // follows it. What such a list names is opened through libavformat,
    // which would take "file:" (or "concat:", "pipe:", "subfile,") as
    // readily as "http:": only protocols that reach the network are let
    // through, so no list from the network shows a file of the disk.
    const bool stream = SourceFiles::isNetworkAddress(entry);
    char* optionKeys[] = {const_cast<char*>("access-references"),
                          const_cast<char*>("demuxer-lavf-o")};
    mpv_node optionValues[2];
    optionValues[0].format = MPV_FORMAT_STRING;
    optionValues[0].u.string = const_cast<char*>("yes");
    optionValues[1].format = MPV_FORMAT_STRING;
    optionValues[1].u.string = const_cast<char*>(NetworkProtocols);
    mpv_node_list options{2, optionValues, optionKeys};

    char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                    const_cast<char*>("options")};
    mpv_node values[4];
    values[0].format = MPV_FORMAT_STRING;
    values[0].u.string = const_cast<char*>("loadfile");
    values[1].format = MPV_FORMAT_STRING;
    values[1].u.string = const_cast<char*>(path.constData());
    values[2].format = MPV_FORMAT_STRING;
    values[2].u.string = const_cast<char*>(how);
    values[3].format = MPV_FORMAT_NODE_MAP;
    values[3].u.list = &options;
    mpv_node_list arguments{stream ? 4 : 3, values, keys};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &arguments;

    mpv_node result;
    if (mpv_command_node(m_mpv, &command, &result) < 0)
        return -1;
    qint64 id = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
    return id;
}

void MpvPlayer::play(const QString& entry)
{
    if (!isReady()) {
        emit entryEnded(entry, EndReason::Failed, m_initError);
        return;
    }
    // What plays is taken away now; what waited never started.
    const qint64 current = m_currentId;
    if (current >= 0 && m_pending.contains(current) && m_pending.value(current).started)
        finishEntry(current, EndReason::Replaced, {});
    dropPending();

    const qint64 id = loadFile(entry, "replace");
    if (id < 0) {
        emit entryEnded(entry, EndReason::Failed, QStringLiteral("libmpv refused the entry"));
        return;
    }
    m_pending.insert(id, Pending{entry});
    m_order.append(id);
    mpv_set_property_string(m_mpv, "pause", "no");
}

void MpvPlayer::queue(const QString& entry)
{
    if (!isReady()) {
        emit entryEnded(entry, EndReason::Failed, m_initError);
        return;
    }
    const qint64 id = loadFile(entry, "append-play");
    if (id < 0) {
        emit entryEnded(entry, EndReason::Failed, QStringLiteral("libmpv refused the entry"));
        return;
    }
    m_pending.insert(id, Pending{entry});
    m_order.append(id);
    if (m_atEnd) {
        // Held at the end of the last entry: go on with the new one.
        m_atEnd = false;
        command({"playlist-next", "force"});
        mpv_set_property_string(m_mpv, "pause", "no");
    }
}

void MpvPlayer::stop()
{
    if (!m_mpv)
        return;
    const qint64 current = m_currentId;
    if (current >= 0 && m_pending.contains(current) && m_pending.value(current).started)
        finishEntry(current, EndReason::Replaced, {});
    dropPending();
    command({"stop"});
}

QString MpvPlayer::currentEntry() const { return m_currentEntry; }

void MpvPlayer::setKeepAspect(bool keep, const QColor& background)
{
    m_keepAspect = keep;
    m_background = keep ? background : QColor(Qt::black);
    // The widget shows the colour until libmpv draws.
    QPalette bars = palette();
    bars.setColor(QPalette::Window, m_background);
    setPalette(bars);
    if (m_mpv) {
        mpv_set_property_string(m_mpv, "keepaspect", keep ? "yes" : "no");
        mpv_set_property_string(m_mpv, "background", m_background.name().toLatin1().constData());
    }
    applyWallTile();
}

void MpvPlayer::setWallTile(const std::optional<WallTile>& wall)
{
    m_wall = wall;
    applyWallTile();
}

void MpvPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWallTile();
}

void MpvPlayer::applyWallTile()
{
    // A player that never was a tile keeps libmpv's settings as they are.
    if (!m_mpv || (!m_wall && !m_wallApplied))
        return;
    const QSize window = (QSizeF(size()) * devicePixelRatioF()).toSize();
    for (const MpvProperty& property :
         wallTileProperties(m_wall, window, m_keepAspect, m_clipAspect))
        mpv_set_property_string(m_mpv, property.name.constData(), property.value.constData());
    m_wallApplied = m_wall.has_value();
}

void MpvPlayer::dropPending()
{
    // Events about them may still be on their way; they are not ours any more.
    for (const qint64 id : std::as_const(m_order))
        m_dropped.insert(id);
    m_pending.clear();
    m_order.clear();
    m_atEnd = false;
}

void MpvPlayer::drainEvents()
{
    QPointer<MpvPlayer> alive(this);
    while (alive && m_mpv) {
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const qint64 id = static_cast<mpv_event_start_file*>(event.data)->playlist_entry_id;
        m_currentId = id;
        m_atEnd = false;
        m_currentIsPicture = false;
        m_position = -1;
        m_lastError.clear();
        m_sinceProgress.start();
        if (m_dropped.contains(id))
            break;
        if (!m_pending.contains(id)) {
            // An entry libmpv made itself (the items of a play-list file).
            char* path = mpv_get_property_string(m_mpv, "path");
            m_pending.insert(id, Pending{path ? QString::fromUtf8(path) : QString()});
            mpv_free(path);
            m_order.prepend(id);
        }
        m_pending[id].started = true;
        m_currentEntry = m_pending.value(id).entry;
        dropPlayedEntries();
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_pending.contains(m_currentId)) {
            int64_t track = 0;
            m_pending[m_currentId].hasSound =
                mpv_get_property(m_mpv, "current-tracks/audio/id", MPV_FORMAT_INT64, &track) >= 0;
            m_pending[m_currentId].loaded = true;
            m_sinceProgress.start();
            // libmpv may start the next entry before it reports the end of
            // the one before: the end is told first, as it happened.
            if (earlierEntryOpen(m_currentId))
                m_pending[m_currentId].startHeld = true;
            else
                emit entryStarted(m_currentEntry);
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_pending.contains(m_currentId) && m_pending.value(m_currentId).loaded &&
            !m_pending.value(m_currentId).shown) {
            Pending& current = m_pending[m_currentId];
            current.shown = true;
            if (current.hasSound)
                checkSoundOutput();
            if (!current.startHeld)
                emit firstFrame(m_currentEntry);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event.data);
        switch (end->reason) {
        case MPV_END_FILE_REASON_EOF:
            finishEntry(end->playlist_entry_id, EndReason::Finished, {});
            break;
        case MPV_END_FILE_REASON_ERROR: {
            QString error = QString::fromUtf8(mpv_error_string(end->error));
            if (!m_lastError.isEmpty())
                error += QStringLiteral(": ") + m_lastError;
            finishEntry(end->playlist_entry_id, EndReason::Failed, error);
            break;
        }
        case MPV_END_FILE_REASON_STOP:
        case MPV_END_FILE_REASON_QUIT:
            m_dropped.remove(end->playlist_entry_id);
            finishEntry(end->playlist_entry_id, EndReason::Replaced, {});
            break;
        case MPV_END_FILE_REASON_REDIRECT:
            // Replaced by the entries it named; those report for themselves.
            m_pending.remove(end->playlist_entry_id);
            m_order.removeAll(end->playlist_entry_id);
            break;
        }
        if (end->playlist_entry_id == m_currentId)
            m_position = -1;
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<mpv_event_property*>(event.data);
        switch (event.reply_userdata) {
        case TimePosition:
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double position = *static_cast<double*>(property->data);
                if (position != m_position) {
                    m_position = position;
                    m_sinceProgress.start();
                }
            }
            break;
        case EndReached:
            // Held at the end of the last entry (libmpv keeps it open).
            if (property->format == MPV_FORMAT_FLAG && *static_cast<int*>(property->data) &&
                m_currentId >= 0) {
                m_atEnd = true;
                finishEntry(m_currentId, EndReason::Finished, {});
                // An entry queued just as the end came: libmpv held on.
                if (!m_order.isEmpty()) {
                    m_atEnd = false;
                    command({"playlist-next", "force"});
                    mpv_set_property_string(m_mpv, "pause", "no");
                }
            }
            break;
        case ShowsPicture:
            m_currentIsPicture =
                property->format == MPV_FORMAT_FLAG && *static_cast<int*>(property->data);
            break;
        case ClipAspect: {
            const double aspect = property->format == MPV_FORMAT_DOUBLE
                                      ? *static_cast<double*>(property->data)
                                      : 0;
            // Only a wall that keeps the clip's proportions places it by them.
            if (aspect > 0 && aspect != m_clipAspect) {
                m_clipAspect = aspect;
                if (m_wall && m_keepAspect)
                    applyWallTile();
            }
            break;
        }
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<mpv_event_log_message*>(event.data);
        const QString text = QString::fromUtf8(message->text).trimmed();
        // The sound output's complaints are not the entry's.
        if (qstrncmp(message->prefix, "ao", 2) == 0)
            m_soundError = QStringLiteral("%1: %2").arg(QString::fromUtf8(message->prefix), text);
        else
            m_lastError = text;
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::finishEntry(qint64 id, EndReason reason, const QString& error)
{
    const auto found = m_pending.constFind(id);
    if (found == m_pending.constEnd())
        return;
    const Pending pending = *found;
    m_pending.erase(found);
    m_order.removeAll(id);
    // An entry taken away before libmpv started it never showed.
    if (reason != EndReason::Replaced || pending.started) {
        QString note = error;
        if (reason == EndReason::Finished && pending.hasSound) {
            checkSoundOutput();
            if (m_soundMissing && note.isEmpty())
                note = QStringLiteral("played without sound (%1)").arg(m_soundReason);
        }
        QPointer<MpvPlayer> alive(this);
        emit entryEnded(pending.entry, reason, note);
        if (!alive)
            return;
    }
    // The start held back for this end.
    const auto current = m_pending.find(m_currentId);
    if (current != m_pending.end() && current->startHeld && !earlierEntryOpen(m_currentId)) {
        current->startHeld = false;
        const QString entry = current->entry;
        const bool shown = current->shown;
        QPointer<MpvPlayer> alive(this);
        emit entryStarted(entry);
        if (alive && shown)
            emit firstFrame(entry);
    }
}

bool MpvPlayer::earlierEntryOpen(qint64 id) const
{
    for (const qint64 other : m_order) {
        if (other == id)
            return false;
        if (m_pending.value(other).started)
            return true;
    }
    return false;
}

void MpvPlayer::checkSoundOutput()
{
    if (m_soundMissing || isNullOutput(m_outputs.audioOutput))
        return;
    // libmpv fell back to no output: the sound device is missing.
    char* output = mpv_get_property_string(m_mpv, "current-ao");
    const bool fellBack = output && qstrcmp(output, "null") == 0;
    mpv_free(output);
    if (!fellBack)
        return;
    m_soundMissing = true;
    const QString reason = m_soundError.isEmpty()
                               ? QString::fromUtf8(mpv_error_string(MPV_ERROR_AO_INIT_FAILED))
                               : m_soundError;
    m_soundReason = reason;
    emit soundMissing(reason);
}

void MpvPlayer::checkProgress()
{
    if (!m_mpv || m_atEnd || !m_pending.contains(m_currentId) || !m_sinceProgress.isValid())
        return;
    // A picture stands still by design for its display time.
    const qint64 limitMs =
        qint64(m_currentIsPicture ? m_pictureSeconds + m_stallSeconds : m_stallSeconds) * 1000;
    if (m_sinceProgress.elapsed() < limitMs)
        return;
    const qint64 stalled = m_currentId;
    const bool moreQueued = m_order.indexOf(stalled) + 1 < m_order.size();
    finishEntry(stalled, EndReason::Stalled,
                QStringLiteral("no progress for %1 s").arg(limitMs / 1000));
    if (moreQueued)
        command({"playlist-next", "force"});
    else
        command({"stop"});
}

void MpvPlayer::setLooping(bool loop, bool singleEntry)
{
    // The follower counts entries by their place in libmpv's list.
    m_keepList = true;
    if (!isReady())
        return;
    // One clip loops inside libmpv without being opened again, so no frame
    // of black and no time lost between the passes.
    mpv_set_property_string(m_mpv, "loop-file", loop && singleEntry ? "inf" : "no");
    // The next entry runs on as the one before (libmpv would otherwise take
    // back the pause of the start at every entry).
    mpv_set_property_string(m_mpv, "reset-on-next-file", "");
    mpv_set_property_string(m_mpv, "loop-playlist", loop && !singleEntry ? "inf" : "no");
}

void MpvPlayer::setPaused(bool paused)
{
    if (isReady())
        mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
}

void MpvPlayer::setSpeed(double speed)
{
    if (isReady())
        mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvPlayer::seekTo(double seconds)
{
    if (!isReady())
        return;
    const QByteArray where = QByteArray::number(std::max(0.0, seconds), 'f', 3);
    command({"seek", where.constData(), "absolute+exact"});
    m_sinceProgress.start();
}

void MpvPlayer::playIndex(int index)
{
    if (!isReady())
        return;
    const QByteArray where = QByteArray::number(index);
    command({"playlist-play-index", where.constData()});
    m_sinceProgress.start();
}

std::optional<double> MpvPlayer::livePosition() const
{
    double position = 0;
    if (!m_mpv || mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &position) < 0)
        return std::nullopt;
    return position;
}

std::optional<int> MpvPlayer::listPosition() const
{
    int64_t position = -1;
    if (!m_mpv || mpv_get_property(m_mpv, "playlist-pos", MPV_FORMAT_INT64, &position) < 0 ||
        position < 0)
        return std::nullopt;
    return int(position);
}

void MpvPlayer::dropPlayedEntries()
{
    if (m_keepList)
        return;
    // libmpv keeps played entries in its list; only the current one and the
    // queued ones are needed.
    int64_t position = 0;
    if (mpv_get_property(m_mpv, "playlist-pos", MPV_FORMAT_INT64, &position) < 0)
        return;
    for (int64_t i = 0; i < position; ++i)
        command({"playlist-remove", "0"});
}

} // namespace quorvel::playback

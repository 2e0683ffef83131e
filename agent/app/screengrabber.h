#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel
{

// Pictures of the X screen for the console's screenshot request. The
// screen is read on the thread that owns the display (the one this object
// lives on), which is busy only for the grab itself; scaling and JPEG
// encoding run on the thread that asked. Requests that arrive while a grab
// is waiting for its turn share that grab, so a crowd of consoles costs
// the window thread one grab, not one each.
class ScreenGrabber : public QObject
{
public:
    static constexpr int JpegQuality = 80;
    // How long a connection waits for the window thread to take its turn;
    // past this the screen counts as unreadable.
    static constexpr int WaitMs = 8000;

    explicit ScreenGrabber(QObject* parent = nullptr);
    ~ScreenGrabber() override;

    // The screen as JPEG, `width` pixels wide when that is narrower than
    // the screen (0: full size); std::nullopt when it cannot be read, or
    // once stop() was called. Any thread; on the owning thread the grab
    // runs at once.
    std::optional<QByteArray> capture(int width);
    // Ends every wait with no picture and refuses the ones after. Called
    // before the server waits for its connections to end, which would
    // otherwise wait on a window thread that waits on them.
    void stop();

    // The primary screen's whole picture; a null image when there is none.
    // Owning thread only.
    static QImage grabScreen();
    // `image` scaled down to `width` (0: as it is) and encoded as JPEG;
    // std::nullopt when no JPEG writer is at hand.
    static std::optional<QByteArray> encode(const QImage& image, int width);

private:
    struct Grab {
        bool done = false;
        QImage image;
    };
    void runGrab();

    std::mutex m_mutex;
    std::condition_variable m_grabbed;
    std::shared_ptr<Grab> m_pending; // the grab that has been asked for and not yet begun
    bool m_stopped = false;
};

} // namespace quorvel

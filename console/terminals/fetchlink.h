#pragma once

#include "client/cancelflag.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>
#include <mutex>

namespace quorvel
{

// What the fetches a window runs on worker threads share with it: the
// window while it is there, and the flag that ends them when it goes. The
// window hands a copy to each fetch and calls detach() when it closes (or
// starts over); it never waits for a fetch.
template <typename Window> class FetchLink
{
public:
    explicit FetchLink(Window* window) : m_state(std::make_shared<State>())
    {
        m_state->window = window;
        m_state->cancel = CancelFlag::create();
    }

    const CancelFlag& cancelFlag() const { return m_state->cancel; }
    bool cancelled() const { return m_state->cancel.cancelled(); }

    // From a worker thread: `call(window)` runs on the window's thread, unless
    // the window went (or detached) first.
    template <typename Call> void post(Call call) const
    {
        std::lock_guard lock(m_state->mutex);
        Window* window = m_state->window;
        if (!window)
            return;
        // Posted while the window is sure to be there; a window that goes
        // before the call runs takes the posted call with it.
        QMetaObject::invokeMethod(
            window, [window, call = std::move(call)]() mutable { call(window); },
            Qt::QueuedConnection);
    }

    // On the window's thread: the fetches are cancelled and tell nobody.
    void detach() const
    {
        m_state->cancel.cancel();
        std::lock_guard lock(m_state->mutex);
        m_state->window = nullptr;
    }

private:
    struct State {
        std::mutex mutex;
        Window* window = nullptr;
        CancelFlag cancel;
    };
    std::shared_ptr<State> m_state;
};

// A pool of worker threads owned by the application, for the fetches of
// every window of one kind: a window that closes does not wait for its
// fetches, and cancelled ones end at once, so the application's exit does
// not wait for a terminal either.
inline QThreadPool& applicationPool(QPointer<QThreadPool>& slot, int threads)
{
    if (!slot) {
        slot = new QThreadPool(QCoreApplication::instance());
        slot->setMaxThreadCount(threads);
    }
    return *slot;
}

} // namespace quorvel

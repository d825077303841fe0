#pragma once
// How a request's change reaches the screen without waiting for the tick: the server's threads
// ask for a wake-up, and the user-interface thread, woken, shows the state. However many changes
// come before that thread gets round to it, at most one wake-up is pending, so a burst of
// requests costs one refresh, not one per request, and never floods the event queue.
#include <atomic>
#include <functional>

namespace quadrimo {

class WakeSignal {
public:
    // post hands one wake-up to the user-interface thread (an event in its queue); it is called
    // on the requesting thread, must not block and returns false when nothing could be posted.
    explicit WakeSignal(std::function<bool()> post);

    // Any thread, after the change is made. Posts unless a wake-up is already pending.
    void notify();
    // The user-interface thread, when a posted wake-up arrives, before it reads the state: true
    // when one was pending. A change made after this posts again, so none goes unseen.
    bool take();

private:
    std::function<bool()> post_;
    std::atomic<bool> pending_{false};
};

}  // namespace quadrimo

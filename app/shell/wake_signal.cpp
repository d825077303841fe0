#include "app/shell/wake_signal.h"

namespace quadrimo {

WakeSignal::WakeSignal(std::function<bool()> post) : post_(std::move(post)) {}

void WakeSignal::notify() {
    if (pending_.exchange(true, std::memory_order_acq_rel)) return;
    // Nothing was posted (a full queue): the next change tries again, and the tick shows this one.
    if (!post_()) pending_.store(false, std::memory_order_release);
}

bool WakeSignal::take() { return pending_.exchange(false, std::memory_order_acq_rel); }

}  // namespace quadrimo

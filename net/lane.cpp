/*
 * Waits on a future for the posted task, so an exception it throws reaches the caller.
 */
#include "net/lane.h"

#include <future>

#include <asio/post.hpp>

namespace quadrimo {

void run_on(Lane& lane, const std::function<void()>& what) {
    std::packaged_task<void()> task(what);
    std::future<void> done = task.get_future();
    asio::post(lane.io, [&task] { task(); });
    done.get();
}

}  // namespace quadrimo

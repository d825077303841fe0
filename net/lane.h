#pragma once
// One I/O thread of the control server with its own event loop. A connection lives on the lane
// that accepted it, from its accept to its close, so what is a lane's is touched by its thread alone
// and needs no lock.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "net/deadlines.h"

namespace quadrimo {

class Connection;

// The event streams open on one lane. The server hands each event it publishes to every lane in
// the order published; a stream that opens takes the last one its lane has seen, then every later
// one, so that it misses none and sees none twice out of order.
struct LaneStreams {
    std::shared_ptr<const std::string> last_event;
    std::vector<std::shared_ptr<Connection>> open;
};

struct Lane {
    // One thread runs it.
    asio::io_context io{1};
    // A lane runs while the server does, whether or not a connection is on it yet.
    asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(io);
    Deadlines deadlines{io};
    LaneStreams streams;
    std::thread thread;
};

// Whether the calling thread is the lane's own, where alone what is the lane's is touched.
inline bool on_lane(asio::io_context& io) { return io.get_executor().running_in_this_thread(); }

// From any thread but the lane's own: runs what on the lane, after whatever was handed to the lane
// before, and returns once it has run.
void run_on(Lane& lane, const std::function<void()>& what);

}  // namespace quadrimo

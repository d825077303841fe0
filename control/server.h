#pragma once
// The control server: HTTP on one TCP port, one request per connection, "Connection: close" on
// every reply. One I/O thread per core (a lane) accepts connections and runs them asynchronously,
// each connection on the lane that accepted it. What need not wait for another request is answered
// there; the handler runs on a small pool of its own, so a handler that waits (for the load or
// another request) never stalls the accepting or the timeouts of other connections.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http_request.h"
#include "reply.h"
#include "request.h"

namespace quadrimo {

// Activation failed: "Could not bind socket. Address and port are already in use." or
// "Could not bind socket. " followed by the system's reason (for instance a port below 1024
// without the capability to bind it).
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerLimits : RequestLimits {
    // A connection that sends nothing (or takes nothing of its reply) for this long is closed.
    std::chrono::milliseconds idle{30000};
    // At this many connections a newcomer takes the place of one that has had its reply, else of
    // one still waiting for its request, from the address that holds the most; when there is
    // none it is closed as soon as it is accepted.
    std::size_t max_connections = 256;
    std::size_t handler_threads = 4;
    // Threads that accept and run the connections; 0 is one per core, and at least two, so that
    // while one answers a request that takes a while (a step written to the disk), another accepts.
    std::size_t io_threads = 0;
};

// Gets the request. A returned Error reply becomes the 500 reply with its message as the whole
// body; an exception thrown becomes the 500 reply with a fixed body, since its message is a
// library's, not the protocol's.
using ReplyFunction = std::function<Reply(const Request& request)>;

// Tried first, on an I/O thread, so that a request which need not wait for another is answered
// without crossing to a handler thread and back. It must never wait for another request or for the
// load; it may take a while of its own (a step written to the disk), during which that thread's
// other connections wait and the other threads go on. It returns nothing when the request needs
// the full handler, which then runs on the pool as usual. A failure it throws is taken as nothing,
// so it throws only before it has changed anything.
using QuickReplyFunction = std::function<std::optional<Reply>(const Request& request)>;

// The body of the error reply to a request over the limits.
std::string request_too_long_message();

class ControlServer {
public:
    explicit ControlServer(ReplyFunction handler, ServerLimits limits = {}, QuickReplyFunction quick = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds address:port (port 0 picks a free one), listens and starts the threads. Throws
    // BindError and starts nothing when the port cannot be bound.
    void start(std::uint16_t port, const std::string& address = "0.0.0.0");
    // The bound port, once started.
    std::uint16_t port() const;
    // Stops listening, closes every connection and joins the threads. A handler still running is
    // waited for, so whatever it waits on (the scoreboard's load) must be over. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quadrimo

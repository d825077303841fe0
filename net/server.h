#pragma once
// The control server: HTTP on one TCP port, one request per connection, "Connection: close" on
// every reply. One I/O thread per core (a lane) accepts connections and runs them asynchronously,
// each connection on the lane that accepted it. What need not wait for another request is answered
// there; a request that must wait goes to a small pool of its own, so a handler that waits (for
// the load or another request) never stalls the accepting or the timeouts of other connections.
// Either way the reply may come later from another thread (once what it changed is durable), and
// the lane sends it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/http_request.h"
#include "net/reply.h"
#include "net/request.h"

namespace quadrimo {

// Activation failed: "Could not bind socket. Address and port are already in use." or
// "Could not bind socket. " followed by the system's reason (for instance a port below 1024
// without the capability to bind it).
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerLimits : RequestLimits {
    // The whole body of the error reply to a request over the limits, which names them.
    std::string too_large = "Request too long";
    // A connection that sends nothing (or takes nothing of its reply) for this long is closed.
    std::chrono::milliseconds idle{30000};
    // At this many connections a newcomer takes the place of one that has had its reply, else of
    // one still waiting for its request, from the address that holds the most; when there is
    // none it is closed as soon as it is accepted.
    std::size_t max_connections = 256;
    // A stream of events (Reply::Kind::Stream) whose client falls this many bytes behind is closed:
    // a viewer that stops reading is dropped, never buffered without bound.
    std::size_t stream_backlog = 64 * 1024;
    std::size_t handler_threads = 4;
    // Threads that accept and run the connections; 0 is one per core, and at least two, so that
    // while one answers a request that takes a while (a step written to the disk), another accepts.
    std::size_t io_threads = 0;
    // The server's threads give way to the program's others (the screen, another port's): for a
    // port whose work matters less than theirs.
    bool gives_way = false;
};

// Answers a request through respond, at once or later from another thread. Tried first on the
// I/O thread with waiting not allowed, so that a request which need not wait is answered without
// crossing to a pool thread and back: it then returns false, having changed nothing and with
// respond not called, when the request would have to wait, and the same request goes to the pool
// with waiting allowed, where it must answer. A returned Error reply becomes the 500 reply with its
// message as the whole body. It throws nothing: a failure has its error reply.
using RequestFunction = std::function<bool(const Request& request, Waiting waiting, const Respond& respond)>;

// For a handler that never waits and answers at once: its reply, or the 500 reply with a fixed
// body for a failure it throws, since the failure's message is a library's, not the protocol's.
RequestFunction answering_at_once(std::function<Reply(const Request& request)> handler);


class ControlServer {
public:
    explicit ControlServer(RequestFunction handler, ServerLimits limits = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds address:port (port 0 picks a free one), listens and starts the threads. Throws
    // BindError and starts nothing when the port cannot be bound.
    void start(std::uint16_t port, const std::string& address = "0.0.0.0");
    // The bound port, once started.
    std::uint16_t port() const;
    // Sends the event to every stream open now, from any thread; a stream that opens later begins
    // with the last event published. Events reach each stream in the order published. Nothing
    // while the server is not running.
    void publish(std::string event);
    // Stops listening, closes every connection and joins the threads. A handler still running, and
    // every reply still to come, is waited for, so whatever they wait on (the scoreboard's load,
    // its writer) must be able to finish. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quadrimo

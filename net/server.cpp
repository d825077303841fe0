#include "net/server.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "net/connection.h"
#include "net/connection_table.h"
#include "net/lane.h"
#include "net/listener.h"

#include "platform/network.h"
#include "platform/session.h"

namespace quadrimo {

using asio::ip::tcp;

namespace {

std::size_t lane_count(std::size_t asked) {
    if (asked != 0) return asked;
#if defined(ASIO_HAS_IOCP)
    // Only the first lane can accept (see the listener), so more would stand idle.
    return 1;
#else
    // At least two, so that while one answers a request that takes a while (a step written to the
    // disk), another accepts.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
#endif
}

}  // namespace

// The server as a whole: its lanes, the listener that gives each lane the connections it accepts,
// the table of every open connection, and the pool of threads that runs the handler.
struct ControlServer::Impl {
    Impl(RequestFunction h, ServerLimits l) : limits(l), handler(std::move(h)), table(limits.max_connections) {}

    // On the lane that accepted the socket.
    void accepted(Lane& lane, tcp::socket socket, std::string peer) {
        auto connection = std::make_shared<Connection>(*services, lane, std::move(socket), peer);
        const ConnectionPhase phase = connection->read_what_has_arrived();
        const ConnectionTable::Arrival arrival = table.admit(connection, std::move(peer), phase);
        if (arrival.gave_way) arrival.gave_way->close_on_its_lane();
        // A refused newcomer is closed with its connection, here.
        if (arrival.admitted) connection->start();
    }

    const ServerLimits limits;
    const RequestFunction handler;
    ConnectionTable table;
    PendingReplies pending;
    std::vector<std::unique_ptr<Lane>> lanes;
    std::optional<asio::thread_pool> handlers;
    std::optional<ConnectionServices> services;
    std::optional<Listener> listener;
    std::atomic<std::uint16_t> bound_port{0};
    std::mutex run_mutex;
    bool running = false;
};

RequestFunction answering_at_once(std::function<Reply(const Request& request)> handler) {
    return [handler = std::move(handler)](const Request& request, Waiting, const Respond& respond) {
        Reply reply;
        try {
            reply = handler(request);
        } catch (...) {
            reply = Reply{Reply::Kind::Error, kUnknownFailure};
        }
        respond(std::move(reply));
        return true;
    };
}

ControlServer::ControlServer(RequestFunction handler, ServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(handler), limits)) {}

ControlServer::~ControlServer() { stop(); }

void ControlServer::start(std::uint16_t port, const std::string& address) {
    std::lock_guard lock(impl_->run_mutex);
    if (impl_->running) return;
    Impl& s = *impl_;
    const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
    const std::size_t count = lane_count(s.limits.io_threads);
    std::vector<Lane*> lanes;
    for (std::size_t i = 0; i < count; ++i) lanes.push_back(s.lanes.emplace_back(std::make_unique<Lane>()).get());
    try {
        s.listener.emplace(std::span<Lane* const>(lanes), endpoint,
                           [&s](Lane& lane, tcp::socket socket, std::string peer) {
                               s.accepted(lane, std::move(socket), std::move(peer));
                           });
    } catch (...) {
        s.lanes.clear();
        throw;
    }
    s.bound_port = s.listener->port();
    s.handlers.emplace(s.limits.handler_threads);
    s.services.emplace(ConnectionServices{s.limits, s.handler, s.table, *s.handlers, s.pending});
    s.listener->start();
    for (auto& lane : s.lanes) {
        lane->thread = std::thread([&io = lane->io, gives_way = s.limits.gives_way] {
            if (gives_way) platform::lower_this_threads_priority();
            // Last line of defence: a failure that escapes a handler ends that handler, not the server.
            for (;;) {
                try {
                    io.run();
                    return;
                } catch (...) {
                }
            }
        });
    }
    s.running = true;
}

std::uint16_t ControlServer::port() const { return impl_->bound_port.load(); }

// Under the run's lock, so that every lane is handed the events in one order, and none while the
// lanes are being stopped.
void ControlServer::publish(std::string event) {
    std::lock_guard lock(impl_->run_mutex);
    if (!impl_->running) return;
    auto shared = std::make_shared<const std::string>(std::move(event));
    for (auto& lane : impl_->lanes) {
        asio::post(lane->io, [&streams = lane->streams, shared] {
            streams.last_event = shared;
            // A stream that falls too far behind closes, and leaves the list, while it is walked.
            const std::vector<std::shared_ptr<Connection>> open = streams.open;
            for (const auto& connection : open) connection->push(shared);
        });
    }
}

void ControlServer::stop() {
    std::lock_guard lock(impl_->run_mutex);
    if (!impl_->running) return;
    Impl& s = *impl_;
    s.listener->close();
    // The handlers first, and every reply still to come (a step's that waits for its write), while
    // the lanes run on, so that the replies they give back go out.
    s.handlers->join();
    s.pending.wait_for_none();
    for (const auto& connection : s.table.take_all()) connection->close_on_its_lane();
    // Each lane closes its connections, after whatever it was handed before.
    for (auto& lane : s.lanes) run_on(*lane, [] {});
    for (auto& lane : s.lanes) lane->io.stop();
    for (auto& lane : s.lanes) lane->thread.join();
    // What is still queued holds connections, whose sockets go before their lanes; a lane holds
    // only its own.
    s.listener.reset();
    s.handlers.reset();
    for (auto& lane : s.lanes) lane->deadlines.clear_all();
    s.lanes.clear();
    s.services.reset();
    s.running = false;
}

}  // namespace quadrimo

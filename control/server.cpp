#include "server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <asio.hpp>

#include "platform/network.h"

namespace quadrimo {

using asio::ip::tcp;

std::string request_too_long_message() {
    return "Request too long: a team name holds at most " + std::to_string(kLongestName) + " characters";
}

namespace {
// After the reply, what the client still sends is read and dropped for a short while, so that
// closing with unread bytes does not reset the connection before the client has read the reply.
constexpr std::chrono::milliseconds kDrainTime{2000};
// The body for a failure the handler did not expect: what an exception says names library
// internals, which the browser has no use for.
constexpr const char* kUnknownFailure = "Unknown failure";

std::size_t io_thread_count(std::size_t asked) {
    if (asked != 0) return asked;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}
}  // namespace

struct ControlServer::Impl {
    class Connection;

    // One I/O thread with its own event loop. A connection lives on one lane from its accept to
    // its close, so its own members need no lock; only the table of connections is shared.
    struct Lane {
        asio::io_context io{1};
        // A lane runs while the server does, whether or not a connection is on it yet.
        asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(io);
        std::thread thread;
    };

    Impl(ReplyFunction h, ServerLimits l, QuickReplyFunction q) : handler(std::move(h)), quick(std::move(q)), limits(l) {}

    void do_accept();
    bool make_room(const std::string& newcomer);
    // Leaves the table; false when it had already left it (made room for a newcomer).
    bool unregister(const std::shared_ptr<Connection>& c);

    ReplyFunction handler;
    QuickReplyFunction quick;
    ServerLimits limits;
    // Lane 0 also runs the acceptor, which hands each accepted socket to the next lane in turn.
    std::vector<std::unique_ptr<Lane>> lanes;
    std::size_t next_lane = 0;  // the acceptor's own
    tcp::endpoint accepted_peer;  // the acceptor's own: filled in by each accept
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> accept_retry;
    std::optional<asio::thread_pool> workers;
    // Every open connection, on whichever lane. The cap and the choice of who makes room look at
    // all of them at once, and a connection's phase changes under the same lock, so that a
    // connection chosen to make room while still reading can no longer pass its request on.
    std::mutex table_mutex;
    std::set<std::shared_ptr<Connection>> connections;
    std::atomic<std::uint16_t> bound_port{0};
    std::mutex run_mutex;
    bool running = false;
};

// Lives on its lane: every member is touched there, except the phase (under the table's lock) and
// the request text that the handler reads on a worker after reading has finished.
class ControlServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, asio::io_context& lane, tcp::socket socket, std::string peer)
        : server_(server),
          lane_(lane),
          socket_(std::move(socket)),
          timer_(lane),
          parser_(server.limits),
          peer_(std::move(peer)) {}

    // On the acceptor's thread, before the connection is in the table or on its lane: what has
    // already arrived is read and parsed there, so that a connection whose request came with it
    // leaves its reading phase at once, and can never be chosen to make room while it waits for
    // its lane to take it up.
    void read_what_has_arrived() {
        try {
            // Also so that the handler's thread can send the reply without ever waiting on a
            // slow client.
            asio::error_code ec;
            socket_.non_blocking(true, ec);
            if (ec) {
                arrival_failed_ = true;
                return;
            }
            const std::size_t n = socket_.read_some(asio::buffer(buffer_), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return;
            if (ec && ec != asio::error::eof) {
                arrival_failed_ = true;
                return;
            }
            arrived_ = ec ? parser_.finish() : parser_.feed(std::string_view(buffer_.data(), n));
            if (arrived_ == RequestParser::State::Complete) phase_ = Phase::Handling;
            if (arrived_ == RequestParser::State::TooLarge) phase_ = Phase::Writing;
        } catch (...) {
            arrival_failed_ = true;
        }
    }

    void start() {
        if (closed_) return;  // stopped before it began
        if (arrival_failed_) return close();
        if (arrived_) {
            try {
                return proceed(*arrived_);
            } catch (...) {
                return close();
            }
        }
        arm_timer(server_.limits.idle);
        read();
    }

    enum class Phase {
        Reading,   // waiting for its request to be complete
        Handling,  // the request is with the handler
        Writing,   // the reply is on its way
        Draining,  // answered; what the client still sends is read and dropped
    };
    // Under the table's lock.
    Phase phase() const { return phase_; }
    const std::string& peer() const { return peer_; }
    std::chrono::steady_clock::time_point accepted() const { return accepted_; }
    asio::io_context& lane() { return lane_; }

    // On its lane.
    // peer_done: the client has ended the connection after its reply, so there is nothing left
    // to shut down.
    void close(bool peer_done = false) {
        if (closed_) return;
        closed_ = true;
        timer_.cancel();
        asio::error_code ec;
        if (!peer_done) socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        server_.unregister(shared_from_this());
    }

private:
    // False when the connection was chosen to make room meanwhile; its close is on its way.
    bool enter(Phase next) {
        std::lock_guard lock(server_.table_mutex);
        if (!server_.connections.count(shared_from_this())) return false;
        phase_ = next;
        return true;
    }

    void arm_timer(std::chrono::milliseconds after) {
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->close();
        });
    }

    void read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                    self->on_read(ec, n);
                                });
    }

    // A failure while one connection is served (memory running out, for instance) closes that
    // connection alone; it never escapes into the I/O thread.
    void on_read(const asio::error_code& ec, std::size_t n) {
        try {
            read_more(ec, n);
        } catch (...) {
            close();
        }
    }

    void read_more(const asio::error_code& ec, std::size_t n) {
        if (closed_) return;
        RequestParser::State state;
        if (ec == asio::error::eof) state = parser_.finish();
        else if (ec) return close();
        else state = parser_.feed(std::string_view(buffer_.data(), n));
        proceed(state);
    }

    void proceed(RequestParser::State state) {
        if (state == RequestParser::State::Reject) return close();
        if (state == RequestParser::State::NeedMore) {
            arm_timer(server_.limits.idle);
            return read();
        }
        if (state == RequestParser::State::TooLarge) {
            if (!enter(Phase::Writing)) return close();
            return write(reply_bytes(Reply{Reply::Kind::Error, request_too_long_message()}, parser_.is_head()));
        }
        // The request is complete; the handler's time is not the client's idleness.
        if (!enter(Phase::Handling)) return close();
        timer_.cancel();
        if (server_.quick) {
            std::optional<Reply> reply;
            try {
                reply = server_.quick(parser_.request(peer_));
            } catch (...) {
                reply.reset();
            }
            if (reply) return write(reply_bytes(*reply, parser_.is_head()));
        }
        asio::post(*server_.workers, [self = shared_from_this()] { self->handle(); });
    }

    // On a worker thread. The reply goes out from here at once, as far as the socket takes it
    // without waiting, and with its end when it went out whole, rather than after a further wait
    // for the lane; the lane sends the rest, if any, and drains. While the request is with the
    // handler nothing else touches the socket: its timer is cancelled, it is never chosen to make
    // room, and stop() closes connections only once every handler has returned.
    void handle() {
        std::string bytes;
        try {
            Reply reply;
            try {
                reply = server_.handler(parser_.request(peer_));
            } catch (...) {
                reply = Reply{Reply::Kind::Error, kUnknownFailure};
            }
            bytes = reply_bytes(reply, parser_.is_head());
        } catch (...) {
            bytes.clear();  // no reply can be formed: the connection is closed without one
        }
        const std::optional<std::size_t> sent = bytes.empty() ? std::nullopt : send_without_waiting(bytes);
        const bool whole = sent && *sent == bytes.size();
        // The client reads until the end: it has its answer only with the end of the reply. From
        // then on the connection may make room for a newcomer, so it counts as answered first.
        if (whole) end_reply();
        asio::post(lane_, [self = shared_from_this(), bytes = std::move(bytes), sent, whole]() mutable {
            if (!sent) return self->close();
            if (whole) return self->start_draining();
            self->write(std::move(bytes), *sent);
        });
    }

    // How much of bytes the socket took; nothing when the connection failed.
    std::optional<std::size_t> send_without_waiting(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            asio::error_code ec;
            done += socket_.write_some(asio::buffer(bytes) + done, ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) break;
            if (ec == asio::error::interrupted) continue;
            if (ec) return std::nullopt;
        }
        return done;
    }

    // already: how much of bytes went out before.
    void write(std::string bytes, std::size_t already = 0) {
        if (closed_) return;
        {
            std::lock_guard lock(server_.table_mutex);
            phase_ = Phase::Writing;
        }
        out_ = std::move(bytes);
        if (already == out_.size()) return written();
        arm_timer(server_.limits.idle);
        asio::async_write(socket_, asio::buffer(out_) + already,
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) return self->close();
                              self->written();
                          });
    }

    void written() {
        end_reply();
        start_draining();
    }

    // The reply has gone out whole: the client sees the end, and the connection counts as
    // answered. Both under the table's lock: a client that has seen the end finds its connection
    // ready to make room, and one chosen to make room is closed only after this last use of its
    // socket from the handler's thread.
    void end_reply() {
        std::lock_guard lock(server_.table_mutex);
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        phase_ = Phase::Draining;
    }

    // On the lane, after end_reply.
    void start_draining() {
        if (closed_) return;
        // What the request and the reply held is given back for the drain.
        out_ = std::string();
        parser_ = RequestParser(server_.limits);
        arm_timer(std::min(kDrainTime, server_.limits.idle));
        drain();
    }

    void drain() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                    if (self->closed_) return;
                                    if (ec) return self->close(ec == asio::error::eof);
                                    self->drain();
                                });
    }

    Impl& server_;
    asio::io_context& lane_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    RequestParser parser_;
    std::string peer_;
    std::array<char, 8192> buffer_{};
    std::string out_;
    bool closed_ = false;
    // What read_what_has_arrived found, for the lane to go on from.
    std::optional<RequestParser::State> arrived_;
    bool arrival_failed_ = false;
    Phase phase_ = Phase::Reading;
    std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
};

bool ControlServer::Impl::unregister(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(table_mutex);
    return connections.erase(c) != 0;
}

// At the cap one connection makes room for the newcomer. One that has had its reply goes first:
// closing it costs its client nothing. Then one still waiting for its request, from the address
// that holds the most connections, the one that has waited longest among them; but never for a
// newcomer whose own address, with it, would hold more than that one's. A client at one address
// that floods the server (holding answered connections open, or opening unfinished ones faster
// than anyone else) thus only ever displaces its own connections, never those of an address with
// fewer, such as the controller's or a would-be controller's; and a client that stalls only ever
// displaces itself. When no connection can give way, the newcomer is refused instead.
// Under the table's lock. The one chosen leaves the table at once, so the count stays within the
// cap; its socket is closed on its own lane.
bool ControlServer::Impl::make_room(const std::string& newcomer) {
    std::map<std::string_view, std::size_t> held{{newcomer, 1}};
    for (const auto& c : connections) ++held[c->peer()];
    const std::size_t newcomers_share = held[newcomer];
    using Phase = Connection::Phase;
    // Smaller gives way first.
    const auto rank = [&held](const Connection& c) {
        return std::make_tuple(c.phase() == Phase::Draining ? 0 : 1, -static_cast<long>(held[c.peer()]),
                               c.accepted());
    };
    std::shared_ptr<Connection> victim;
    for (const auto& c : connections) {
        const bool may_go = c->phase() == Phase::Draining ||
                            (c->phase() == Phase::Reading && held[c->peer()] >= newcomers_share);
        if (may_go && (!victim || rank(*c) < rank(*victim))) victim = c;
    }
    if (!victim) return false;
    connections.erase(victim);
    asio::post(victim->lane(), [victim] { victim->close(); });
    return true;
}

void ControlServer::Impl::do_accept() {
    Lane& lane = *lanes[next_lane];
    next_lane = (next_lane + 1) % lanes.size();
    acceptor->async_accept(lane.io, accepted_peer, [this, &lane](const asio::error_code& ec, tcp::socket socket) {
        if (!acceptor->is_open()) return;
        if (ec) {
            // Out of descriptors or a similar passing shortage: try again shortly instead of
            // spinning or giving up for good.
            accept_retry->expires_after(std::chrono::milliseconds(50));
            accept_retry->async_wait([this](const asio::error_code& e) {
                if (!e) do_accept();
            });
            return;
        }
        std::shared_ptr<Connection> c;
        try {
            std::string peer = accepted_peer.address().to_string();
            c = std::make_shared<Connection>(*this, lane.io, std::move(socket), std::move(peer));
            c->read_what_has_arrived();
            std::lock_guard lock(table_mutex);
            if (connections.size() < limits.max_connections || make_room(c->peer())) connections.insert(c);
            else c.reset();
        } catch (...) {
            c.reset();
        }
        // A refused socket is closed with its connection object, or here when it never got one.
        asio::error_code ignored;
        if (c) asio::post(lane.io, [c] { c->start(); });
        else if (socket.is_open()) socket.close(ignored);
        do_accept();
    });
}

ControlServer::ControlServer(ReplyFunction handler, ServerLimits limits, QuickReplyFunction quick)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, std::move(quick))) {}

ControlServer::~ControlServer() { stop(); }

void ControlServer::start(std::uint16_t port, const std::string& address) {
    std::lock_guard lock(impl_->run_mutex);
    if (impl_->running) return;
    Impl& s = *impl_;
    const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
    const std::size_t lane_count = io_thread_count(s.limits.io_threads);
    for (std::size_t i = 0; i < lane_count; ++i) s.lanes.push_back(std::make_unique<Impl::Lane>());
    s.acceptor.emplace(s.lanes[0]->io);
    s.accept_retry.emplace(s.lanes[0]->io);
    asio::error_code ec;
    s.acceptor->open(endpoint.protocol(), ec);
    if (!ec) ec = platform::make_port_exclusive(s.acceptor->native_handle());
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        s.accept_retry.reset();
        s.acceptor.reset();
        s.lanes.clear();
        if (platform::port_taken(ec.value()))
            throw BindError("Could not bind socket. Address and port are already in use.");
        throw BindError("Could not bind socket. " + ec.message());
    }
    s.bound_port = s.acceptor->local_endpoint().port();
    s.workers.emplace(s.limits.handler_threads);
    s.next_lane = 0;
    s.do_accept();
    for (auto& lane : s.lanes) {
        lane->thread = std::thread([&io = lane->io] {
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

void ControlServer::stop() {
    std::lock_guard lock(impl_->run_mutex);
    if (!impl_->running) return;
    Impl& s = *impl_;
    asio::post(s.lanes[0]->io, [&s] {
        asio::error_code ignored;
        s.acceptor->close(ignored);
        s.accept_retry->cancel();
    });
    // The handlers first: a handler's thread sends its reply on the connection's socket, which
    // must not be closed meanwhile. The lanes run on, so that those replies are finished.
    s.workers->join();
    {
        std::lock_guard table(s.table_mutex);
        for (const auto& c : s.connections) asio::post(c->lane(), [c] { c->close(); });
    }
    for (auto& lane : s.lanes) lane->io.stop();
    for (auto& lane : s.lanes) lane->thread.join();
    {
        std::lock_guard table(s.table_mutex);
        s.connections.clear();
    }
    s.workers.reset();
    // What is still queued may hold connections of any lane; the acceptor's lane goes first, since
    // an accepted socket waiting there belongs to another lane, and every socket goes before its
    // own lane.
    s.accept_retry.reset();
    s.acceptor.reset();
    for (auto& lane : s.lanes) lane.reset();
    s.lanes.clear();
    s.running = false;
}

}  // namespace quadrimo

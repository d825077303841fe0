#include "server.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include <asio.hpp>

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
}  // namespace

struct ControlServer::Impl {
    class Connection;

    Impl(ReplyFunction h, ServerLimits l, QuickReplyFunction q) : handler(std::move(h)), quick(std::move(q)), limits(l) {}

    void do_accept();
    bool make_room(const std::string& newcomer);

    ReplyFunction handler;
    QuickReplyFunction quick;
    ServerLimits limits;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_retry{io};
    std::optional<asio::thread_pool> workers;
    std::thread io_thread;
    // Touched on the I/O thread only (and after it has been joined).
    std::set<std::shared_ptr<Connection>> connections;
    std::atomic<std::uint16_t> bound_port{0};
    std::mutex run_mutex;
    bool running = false;
};

// Lives on the I/O thread: every member is touched there, except the request text that the
// handler reads on a worker after reading has finished.
class ControlServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket, std::string peer)
        : server_(server),
          socket_(std::move(socket)),
          timer_(server.io),
          parser_(server.limits),
          peer_(std::move(peer)) {}

    void start() {
        arm_timer(server_.limits.idle);
        read();
    }

    enum class Phase {
        Reading,   // waiting for its request to be complete
        Handling,  // the request is with the handler
        Writing,   // the reply is on its way
        Draining,  // answered; what the client still sends is read and dropped
    };
    Phase phase() const { return phase_; }
    const std::string& peer() const { return peer_; }
    std::chrono::steady_clock::time_point accepted() const { return accepted_; }

    void close() {
        if (closed_) return;
        closed_ = true;
        timer_.cancel();
        asio::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        server_.connections.erase(shared_from_this());
    }

private:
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

        if (state == RequestParser::State::Reject) return close();
        if (state == RequestParser::State::NeedMore) {
            arm_timer(server_.limits.idle);
            return read();
        }
        if (state == RequestParser::State::TooLarge)
            return write(reply_bytes(Reply{Reply::Kind::Error, request_too_long_message()}, parser_.is_head()));
        // The request is complete; the handler's time is not the client's idleness.
        phase_ = Phase::Handling;
        timer_.cancel();
        if (server_.quick) {
            std::optional<Reply> reply;
            try {
                reply = server_.quick(parser_.params(), peer_, parser_.site());
            } catch (...) {
                reply.reset();
            }
            if (reply) return write(reply_bytes(*reply, parser_.is_head()));
        }
        asio::post(*server_.workers, [self = shared_from_this()] { self->handle(); });
    }

    // On a worker thread.
    void handle() {
        std::string bytes;
        try {
            Reply reply;
            try {
                reply = server_.handler(parser_.params(), peer_, parser_.site());
            } catch (...) {
                reply = Reply{Reply::Kind::Error, kUnknownFailure};
            }
            bytes = reply_bytes(reply, parser_.is_head());
        } catch (...) {
            bytes.clear();  // no reply can be formed: the connection is closed without one
        }
        asio::post(server_.io, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
            if (bytes.empty()) return self->close();
            self->write(std::move(bytes));
        });
    }

    void write(std::string bytes) {
        if (closed_) return;
        phase_ = Phase::Writing;
        out_ = std::move(bytes);
        arm_timer(server_.limits.idle);
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) return self->close();
                              // What the request and the reply held is given back for the drain.
                              self->phase_ = Phase::Draining;
                              self->out_ = std::string();
                              self->parser_ = RequestParser(self->server_.limits);
                              asio::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                              self->arm_timer(std::min(kDrainTime, self->server_.limits.idle));
                              self->drain();
                          });
    }

    void drain() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                    if (self->closed_) return;
                                    if (ec) return self->close();
                                    self->drain();
                                });
    }

    Impl& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    RequestParser parser_;
    std::string peer_;
    std::array<char, 8192> buffer_{};
    std::string out_;
    bool closed_ = false;
    Phase phase_ = Phase::Reading;
    std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
};

// At the cap one connection makes room for the newcomer. One that has had its reply goes first:
// closing it costs its client nothing. Then one still waiting for its request, from the address
// that holds the most connections, the one that has waited longest among them; but never for a
// newcomer whose own address, with it, would hold more than that one's. A client at one address
// that floods the server (holding answered connections open, or opening unfinished ones faster
// than anyone else) thus only ever displaces its own connections, never those of an address with
// fewer, such as the controller's or a would-be controller's; and a client that stalls only ever
// displaces itself. When no connection can give way, the newcomer is refused instead.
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
    victim->close();
    return true;
}

void ControlServer::Impl::do_accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or a similar passing shortage: try again shortly instead of
            // spinning or giving up for good.
            accept_retry.expires_after(std::chrono::milliseconds(50));
            accept_retry.async_wait([this](const asio::error_code& e) {
                if (!e) do_accept();
            });
            return;
        }
        asio::error_code peer_ec;
        const tcp::endpoint endpoint = socket.remote_endpoint(peer_ec);
        const std::string peer = peer_ec ? std::string() : endpoint.address().to_string();
        if (peer_ec || (connections.size() >= limits.max_connections && !make_room(peer))) {
            socket.close(peer_ec);
        } else {
            try {
                auto c = std::make_shared<Connection>(*this, std::move(socket), peer);
                connections.insert(c);
                c->start();
            } catch (...) {
                socket.close(peer_ec);
            }
        }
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
    asio::error_code ec;
    s.acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted program bind while connections of the previous run linger in TIME_WAIT;
    // on Linux it never lets two programs listen on one port.
    if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        asio::error_code ignored;
        s.acceptor.close(ignored);
        if (ec == asio::error::address_in_use)
            throw BindError("Could not bind socket. Address and port are already in use.");
        throw BindError("Could not bind socket. " + ec.message());
    }
    s.bound_port = s.acceptor.local_endpoint().port();
    s.io.restart();
    s.workers.emplace(s.limits.handler_threads);
    s.do_accept();
    s.io_thread = std::thread([&s] {
        // Last line of defence: a failure that escapes a handler ends that handler, not the server.
        for (;;) {
            try {
                s.io.run();
                return;
            } catch (...) {
            }
        }
    });
    s.running = true;
}

std::uint16_t ControlServer::port() const { return impl_->bound_port.load(); }

void ControlServer::stop() {
    std::lock_guard lock(impl_->run_mutex);
    if (!impl_->running) return;
    Impl& s = *impl_;
    asio::post(s.io, [&s] {
        asio::error_code ignored;
        s.acceptor.close(ignored);
        s.accept_retry.cancel();
        for (const auto& c : std::set(s.connections)) c->close();
    });
    s.workers->join();
    s.io.stop();
    s.io_thread.join();
    s.connections.clear();
    s.workers.reset();
    s.running = false;
}

}  // namespace quadrimo

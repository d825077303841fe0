#include "net/listener.h"

#include <cassert>
#include <chrono>
#include <utility>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "net/server.h"
#include "platform/network.h"

namespace quadrimo {

using asio::ip::tcp;

namespace {

// The options of the listening socket, set before it binds: the port is this program's alone,
// and a restarted program binds it at once (the platform layer says how each system does both).
void set_listening_options(tcp::acceptor& acceptor, asio::error_code& ec) {
    ec = platform::make_port_exclusive(acceptor.native_handle());
}

}  // namespace

// On its lane, but for its construction and destruction.
struct Listener::LaneAcceptor {
    LaneAcceptor(Lane& l, bool owns) : lane(l), acceptor(l.io), retry(l.io), owns_socket(owns) {}

    void stop() {
        retry.cancel();
        asio::error_code ignored;
        if (owns_socket) acceptor.close(ignored);
        else acceptor.release(ignored);
    }

    Lane& lane;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    tcp::endpoint peer;  // filled in by each accept
    const bool owns_socket;
};

Listener::Listener(std::span<Lane* const> lanes, const tcp::endpoint& endpoint, Accepted accepted)
    : accepted_(std::move(accepted)) {
    auto first = std::make_unique<LaneAcceptor>(*lanes.front(), true);
    tcp::acceptor& socket = first->acceptor;
    asio::error_code ec;
    socket.open(endpoint.protocol(), ec);
    if (!ec) set_listening_options(socket, ec);
    if (!ec) socket.bind(endpoint, ec);
    if (!ec) socket.listen(asio::socket_base::max_listen_connections, ec);
    if (ec && platform::port_taken(ec.value()))
        throw BindError("Could not bind socket. Address and port are already in use.");
    if (ec) throw BindError("Could not bind socket. " + ec.message());
    port_ = socket.local_endpoint().port();
    acceptors_.push_back(std::move(first));
#if !defined(ASIO_HAS_IOCP)
    for (Lane* lane : lanes.subspan(1)) {
        auto view = std::make_unique<LaneAcceptor>(*lane, false);
        view->acceptor.assign(endpoint.protocol(), acceptors_.front()->acceptor.native_handle(), ec);
        if (ec) break;  // the lanes that have one accept for all
        acceptors_.push_back(std::move(view));
    }
#endif
}

Listener::~Listener() {
    for (auto at = acceptors_.rbegin(); at != acceptors_.rend(); ++at) (*at)->stop();
}

void Listener::start() {
    for (auto& on : acceptors_) asio::post(on->lane.io, [this, &on = *on] { accept(on); });
}

void Listener::close() {
    // The lanes that only wait on the socket let go of it before the first lane closes it: the
    // system may give its number to a new socket at once, which no lane must take for this one.
    for (auto at = acceptors_.rbegin(); at != acceptors_.rend(); ++at) {
        LaneAcceptor& on = **at;
        run_on(on.lane, [&on] { on.stop(); });
    }
}

void Listener::accept(LaneAcceptor& on) {
    assert(on_lane(on.lane.io));
    on.acceptor.async_accept(on.lane.io, on.peer, [this, &on](const asio::error_code& ec, tcp::socket socket) {
        if (!on.acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or a similar passing shortage: try again shortly instead of
            // spinning or giving up for good.
            on.retry.expires_after(std::chrono::milliseconds(50));
            on.retry.async_wait([this, &on](const asio::error_code& e) {
                if (!e) accept(on);
            });
            return;
        }
        try {
            accepted_(on.lane, std::move(socket), on.peer.address().to_string());
        } catch (...) {
            // A failure with one newcomer (memory running out, say) closes that one alone.
        }
        accept(on);
    });
}

}  // namespace quadrimo

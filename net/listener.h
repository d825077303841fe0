#pragma once
// The listening socket of the control server. It is bound once, and every lane accepts from it
// through an acceptor of its own, so that a new connection is taken up by a lane that is free and
// stays there, with no hand-over between threads; while one lane is busy answering a request, the
// others go on accepting. Where a socket can belong to one event loop only (Windows' completion
// ports), the first lane alone accepts.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "net/lane.h"

namespace quadrimo {

class Listener {
public:
    // Gets each accepted socket and its peer's address, on the lane that accepted it.
    using Accepted = std::function<void(Lane& lane, asio::ip::tcp::socket socket, std::string peer)>;

    // Binds and listens; throws BindError, holding nothing, when the port cannot be bound.
    Listener(std::span<Lane* const> lanes, const asio::ip::tcp::endpoint& endpoint, Accepted accepted);
    // Once close() has run, or while no lane's thread runs.
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
    // Hands each lane its first accept.
    void start();
    // From any thread but a lane's: stops accepting, and returns once no lane holds the socket.
    void close();

private:
    struct LaneAcceptor;
    void accept(LaneAcceptor& on);

    Accepted accepted_;
    std::uint16_t port_ = 0;
    // The first lane's acceptor owns the socket; the others only wait on it.
    std::vector<std::unique_ptr<LaneAcceptor>> acceptors_;
};

}  // namespace quadrimo

#pragma once
// Who gives way when the control server is full: a policy over plain values, apart from the sockets,
// so that its rules can be read and tested as a table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quadrimo {

// What an open connection is doing, as far as making room goes.
enum class ConnectionPhase {
    Reading,    // waiting for its request to be complete
    Answering,  // its request is with the handler, or its reply on its way
    Answered,   // its reply went out whole; what the client still sends is read and dropped
    Streaming,  // its reply is a stream of events that goes on while the client reads it
};

struct OpenConnection {
    std::string_view peer;
    ConnectionPhase phase = ConnectionPhase::Reading;
    // Order of arrival: the smaller came first.
    std::uint64_t arrival = 0;
};

// At the cap one connection makes room for a newcomer from the address given. One that has had its
// reply goes first: closing it costs its client nothing. Then one still waiting for its request,
// from the address that holds the most connections, the one that came first among them; but never
// for a newcomer whose own address, with it, would hold more than that one's. A client at one
// address that floods the server (holding answered connections open, or opening unfinished ones
// faster than anyone else) thus only ever displaces its own connections, never those of an address
// with fewer, such as the controller's or a would-be controller's; and a client that stalls only
// ever displaces itself. A stream of events holds its place as one still waiting for its request
// does: a viewer at an address that holds many streams gives way to a viewer at another. A
// connection whose request is being answered never gives way.
// The index in open of the one that gives way; nothing when none can, and the newcomer is refused.
std::optional<std::size_t> connection_to_make_room(std::span<const OpenConnection> open, std::string_view newcomer);

}  // namespace quadrimo

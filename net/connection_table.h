#pragma once
// Every open connection of the control server, on whichever I/O thread it lives, with what it is
// doing. The cap and the choice of who makes room look at all of them at once, and a connection
// changes its phase under the same lock, so that one chosen to make room while still reading can
// no longer pass its request on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/making_room.h"

namespace quadrimo {

class Connection;

class ConnectionTable {
public:
    explicit ConnectionTable(std::size_t cap) : cap_(cap) {}

    struct Arrival {
        bool admitted = false;
        // The connection that left the table to make room; closing it is its own lane's business.
        std::shared_ptr<Connection> gave_way;
    };
    // The newcomer enters in the phase given, once one connection has made room for it when the
    // table is full; when none can, it is refused.
    Arrival admit(const std::shared_ptr<Connection>& newcomer, std::string peer, ConnectionPhase phase);
    // False when the connection has left the table meanwhile (it made room, or the server stops):
    // then it is to be closed, whatever it was about to do.
    bool enter(const Connection& connection, ConnectionPhase phase);
    void leave(const Connection& connection);
    // Empties the table and gives what it held, to be closed.
    std::vector<std::shared_ptr<Connection>> take_all();

private:
    struct Entry {
        std::shared_ptr<Connection> connection;
        std::string peer;
        ConnectionPhase phase;
        std::uint64_t arrival;
    };

    const std::size_t cap_;
    std::mutex mutex_;
    std::unordered_map<const Connection*, Entry> entries_;
    std::uint64_t arrivals_ = 0;
};

}  // namespace quadrimo

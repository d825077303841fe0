#pragma once
// One connection of the control server, from its accept to its close: it reads one request, has it
// answered, sends the reply and drains what the client still sends. It lives on the lane that
// accepted it, and everything of it happens on that lane's thread. A request that needs the full
// handler goes to the handler pool as a value of its own; what comes back is the reply's bytes,
// which the lane sends, so a handler's thread never touches the connection.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>

#include "control/admission.h"
#include "control/connection_table.h"
#include "control/deadlines.h"
#include "control/http_request.h"
#include "control/lane.h"
#include "control/server.h"

namespace quadrimo {

// What a connection uses of its server; all of it outlives every connection.
struct ConnectionServices {
    const ServerLimits& limits;
    const ReplyFunction& handler;
    const QuickReplyFunction& quick;
    ConnectionTable& table;
    asio::thread_pool& handlers;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(const ConnectionServices& server, Lane& lane, asio::ip::tcp::socket socket, std::string peer);

    // Right after the accept, before the connection enters the table: reads what has already
    // arrived, and gives the phase it enters in. A connection whose request came with it thus
    // enters answering, and can never be chosen to make room.
    ConnectionPhase read_what_has_arrived();
    // Once it is in the table.
    void start();
    // peer_done: the client has ended the connection after its reply, so there is nothing left to
    // shut down.
    void close(bool peer_done = false);
    // From its lane's deadlines: the one it had has passed.
    void deadline_passed() { close(); }
    // From any thread: the connection has left the table (it made room, or the server stops), and
    // its lane closes it.
    void close_on_its_lane();

private:
    // A failure while one connection is served (memory running out, for instance) closes that
    // connection alone; it never escapes into the lane.
    template <typename Step>
    void guarded(Step&& step) {
        try {
            step();
        } catch (...) {
            close();
        }
    }

    void wait_for_more();
    void read();
    void on_read(const asio::error_code& ec, std::size_t n);
    void proceed(RequestParser::State state);
    // The request is complete: from now on it is answered, and the client owes nothing until the
    // reply is on its way. False when the connection has made room meanwhile.
    bool enter_answering();
    void hand_to_handler();
    void send(std::string bytes);
    void reply_sent();
    void drain();

    const ConnectionServices& server_;
    Lane& lane_;
    asio::ip::tcp::socket socket_;
    RequestParser parser_;
    const std::string peer_;
    std::array<char, 8192> buffer_;
    std::string out_;
    Deadlines::Slot deadline_;
    bool closed_ = false;
    // What read_what_has_arrived found, for start() to go on from.
    std::optional<RequestParser::State> arrived_;
    bool arrival_failed_ = false;
};

}  // namespace quadrimo

#pragma once
// One connection of the control server, from its accept to its close: it reads one request, has it
// answered, sends the reply and drains what the client still sends. It lives on the lane that
// accepted it, and everything of it happens on that lane's thread. The request is one value that
// the reader builds and hands on whole: to the handler on the lane, or, when it must wait, to the
// handler pool. Whichever thread has the reply ready hands its bytes back to the lane, which sends
// them, so no other thread touches the connection.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>

#include "net/making_room.h"
#include "net/connection_table.h"
#include "net/deadlines.h"
#include "net/http_request.h"
#include "net/lane.h"
#include "net/server.h"

namespace quadrimo {

// The replies still to come, wherever they are being made; the server's stop waits until there are
// none, since each one hands its bytes to a lane.
class PendingReplies {
public:
    // One more reply to come, until what this returns and every copy of it is gone.
    std::shared_ptr<void> expect();
    void wait_for_none();

private:
    // Counted without the lock, which only the last reply to come takes, to wake the stop.
    std::atomic<std::size_t> count_{0};
    std::mutex mutex_;
    std::condition_variable none_;
};

// What a connection uses of its server; all of it outlives every connection.
struct ConnectionServices {
    const ServerLimits& limits;
    const RequestFunction& handler;
    ConnectionTable& table;
    asio::thread_pool& handlers;
    PendingReplies& pending;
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
    // On its lane: the next event of its stream, queued behind what the client has not taken yet.
    // A client too far behind is closed.
    void push(const std::shared_ptr<const std::string>& event);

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
    void answer(Request request);
    // How the reply reaches this connection, from whichever thread has it ready.
    Respond respond_here(bool head);
    void send(std::string bytes);
    std::optional<std::size_t> write_what_fits(std::string_view bytes);
    // The reply opens a stream of events: its own bytes go first, then the lane's last event and
    // every later one, until either side closes.
    void open_stream(std::string bytes);
    void write_backlog(std::size_t first_sent);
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
    // The stream's events not yet taken by the client, the first one being written, and how many
    // of their bytes are still to go.
    std::deque<std::shared_ptr<const std::string>> backlog_;
    std::size_t backlog_bytes_ = 0;
    bool streaming_ = false;
    // What read_what_has_arrived found, for start() to go on from.
    std::optional<RequestParser::State> arrived_;
    bool arrival_failed_ = false;
};

}  // namespace quadrimo

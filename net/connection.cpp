#include "net/connection.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string_view>
#include <utility>

#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "net/reply.h"

namespace quadrimo {

using asio::ip::tcp;

namespace {

// After the reply, what the client still sends is read and dropped for a short while, so that
// closing with unread bytes does not reset the connection before the client has read the reply.
constexpr std::chrono::milliseconds kDrainTime{2000};

bool would_block(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

}  // namespace

std::shared_ptr<void> PendingReplies::expect() {
    ++count_;
    return std::shared_ptr<void>(nullptr, [this](void*) {
        if (--count_ != 0) return;
        const std::lock_guard lock(mutex_);
        none_.notify_all();
    });
}

void PendingReplies::wait_for_none() {
    std::unique_lock lock(mutex_);
    none_.wait(lock, [this] { return count_ == 0; });
}

Connection::Connection(const ConnectionServices& server, Lane& lane, tcp::socket socket, std::string peer)
    : server_(server), lane_(lane), socket_(std::move(socket)), parser_(server.limits), peer_(std::move(peer)) {}

ConnectionPhase Connection::read_what_has_arrived() {
    try {
        // Also so that a reply goes out as far as the socket takes it at once, without a wait.
        asio::error_code ec;
        socket_.non_blocking(true, ec);
        if (ec) {
            arrival_failed_ = true;
            return ConnectionPhase::Reading;
        }
        const std::size_t n = socket_.read_some(asio::buffer(buffer_), ec);
        if (would_block(ec)) return ConnectionPhase::Reading;
        if (ec && ec != asio::error::eof) {
            arrival_failed_ = true;
            return ConnectionPhase::Reading;
        }
        arrived_ = ec ? parser_.finish() : parser_.feed(std::string_view(buffer_.data(), n));
        if (arrived_ == RequestParser::State::Complete || arrived_ == RequestParser::State::TooLarge)
            return ConnectionPhase::Answering;
    } catch (...) {
        arrival_failed_ = true;
    }
    return ConnectionPhase::Reading;
}

void Connection::start() {
    if (arrival_failed_) return close();
    if (arrived_) return guarded([&] { proceed(*arrived_); });
    guarded([&] { wait_for_more(); });
}

void Connection::close_on_its_lane() {
    asio::post(lane_.io, [self = shared_from_this()] { self->close(); });
}

void Connection::close(bool peer_done) {
    assert(on_lane(lane_.io));
    if (closed_) return;
    closed_ = true;
    lane_.deadlines.clear(deadline_);
    if (streaming_) {
        auto& open = lane_.streams.open;
        std::erase_if(open, [this](const std::shared_ptr<Connection>& c) { return c.get() == this; });
        backlog_.clear();
    }
    asio::error_code ignored;
    if (!peer_done) socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.table.leave(*this);
}

// A client that sends nothing for the idle time is closed; each part of its request gives it
// the idle time again.
void Connection::wait_for_more() {
    lane_.deadlines.set(deadline_, shared_from_this(), server_.limits.idle);
    read();
}

void Connection::read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                self->guarded([&] { self->on_read(ec, n); });
                            });
}

void Connection::on_read(const asio::error_code& ec, std::size_t n) {
    if (closed_) return;
    RequestParser::State state;
    if (ec == asio::error::eof) state = parser_.finish();
    else if (ec) return close();
    else state = parser_.feed(std::string_view(buffer_.data(), n));
    proceed(state);
}

void Connection::proceed(RequestParser::State state) {
    switch (state) {
        case RequestParser::State::Reject: return close();
        case RequestParser::State::NeedMore: return wait_for_more();
        case RequestParser::State::TooLarge:
            if (!enter_answering()) return close();
            return send(reply_bytes(Reply{Reply::Kind::Error, server_.limits.too_large}, parser_.is_head()));
        case RequestParser::State::Complete: break;
    }
    if (!enter_answering()) return close();
    answer(parser_.take_request(peer_));
}

// The handler's time is not the client's idleness.
bool Connection::enter_answering() {
    if (!server_.table.enter(*this, ConnectionPhase::Answering)) return false;
    lane_.deadlines.clear(deadline_);
    return true;
}

// Tried on this lane first, where the handler answers whatever need not wait. What must wait (for
// the load or another request) runs on the pool instead, where it never holds up this lane. The
// connection stays here, with nothing under way and no deadline, until its reply's bytes come back.
void Connection::answer(Request request) {
    assert(on_lane(lane_.io));
    Respond respond = respond_here(request.head);
    if (server_.handler(request, Waiting::NotAllowed, respond)) return;
    asio::post(server_.handlers, [&handler = server_.handler, request = std::move(request),
                                  respond = std::move(respond)] {
        if (!handler(request, Waiting::Allowed, respond)) respond(Reply{Reply::Kind::Error, kUnknownFailure});
    });
}

// Right here when the reply is ready on the lane; from any other thread through the lane. Bytes
// that cannot be formed (memory running out) close the connection without a reply.
Respond Connection::respond_here(bool head) {
    return [self = shared_from_this(), head, expected = server_.pending.expect()](Reply reply) {
        std::string bytes;
        try {
            bytes = reply_bytes(reply, head);
        } catch (...) {
            bytes.clear();
        }
        const bool stream = reply.kind == Reply::Kind::Stream && !head;
        asio::dispatch(self->lane_.io, [self, stream, bytes = std::move(bytes)]() mutable {
            self->guarded([&] {
                if (stream && !bytes.empty()) self->open_stream(std::move(bytes));
                else self->send(std::move(bytes));
            });
        });
    };
}

// The stream joins its lane's list here, on the lane, in the same turn as it takes the lane's last
// event: whatever the lane is handed later reaches it through push.
void Connection::open_stream(std::string bytes) {
    assert(on_lane(lane_.io));
    if (closed_) return;
    if (!server_.table.enter(*this, ConnectionPhase::Streaming)) return close();
    streaming_ = true;
    lane_.streams.open.push_back(shared_from_this());
    push(std::make_shared<const std::string>(std::move(bytes)));
    if (lane_.streams.last_event) push(lane_.streams.last_event);
    // What the request held is given back for the stream's life.
    parser_ = RequestParser(server_.limits);
    // What a streaming client sends is read and dropped, so that its closing is seen at once.
    drain();
}

// As much of bytes as the socket takes at once, without waiting; none when the socket failed.
std::optional<std::size_t> Connection::write_what_fits(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        asio::error_code ec;
        sent += socket_.write_some(asio::buffer(bytes) + sent, ec);
        if (would_block(ec)) break;
        if (ec == asio::error::interrupted) continue;
        if (ec) return std::nullopt;
    }
    return sent;
}

// A client that keeps up takes each event straight into its socket, as a reply goes; only what the
// socket cannot take at once waits in the backlog, and the backlog is what the client is behind.
void Connection::push(const std::shared_ptr<const std::string>& event) {
    assert(on_lane(lane_.io));
    if (closed_) return;
    if (!backlog_.empty()) {
        if (backlog_bytes_ + event->size() > server_.limits.stream_backlog) return close();
        backlog_.push_back(event);
        backlog_bytes_ += event->size();
        return;
    }
    const std::optional<std::size_t> sent = write_what_fits(*event);
    if (!sent) return close();
    if (*sent == event->size()) return;
    backlog_.push_back(event);
    backlog_bytes_ = event->size() - *sent;
    write_backlog(*sent);
}

// The backlog goes out one event at a time, as the client takes it, the first from where the
// socket left it; a client that takes nothing for the idle time is closed, one that has taken
// everything has no deadline.
void Connection::write_backlog(std::size_t first_sent) {
    if (closed_) return;
    if (backlog_.empty()) return lane_.deadlines.clear(deadline_);
    lane_.deadlines.set(deadline_, shared_from_this(), server_.limits.idle);
    asio::async_write(socket_, asio::buffer(*backlog_.front()) + first_sent,
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                          self->guarded([&] {
                              if (self->closed_) return;
                              if (ec) return self->close();
                              self->backlog_bytes_ -= n;
                              self->backlog_.pop_front();
                              self->write_backlog(0);
                          });
                      });
}

// The reply goes out as far as the socket takes it at once; the rest, if any, as the client takes
// it, within the idle time.
void Connection::send(std::string bytes) {
    assert(on_lane(lane_.io));
    if (closed_) return;
    if (bytes.empty()) return close();
    out_ = std::move(bytes);
    const std::optional<std::size_t> written = write_what_fits(out_);
    if (!written) return close();
    const std::size_t sent = *written;
    if (sent == out_.size()) return reply_sent();
    lane_.deadlines.set(deadline_, shared_from_this(), server_.limits.idle);
    asio::async_write(socket_, asio::buffer(out_) + sent,
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          self->guarded([&] {
                              if (self->closed_) return;
                              if (ec) return self->close();
                              self->reply_sent();
                          });
                      });
}

// The reply has gone out whole. The connection counts as answered before its client can see the
// end, so that a client that has seen it finds this connection ready to make room for its next.
void Connection::reply_sent() {
    if (!server_.table.enter(*this, ConnectionPhase::Answered)) return close();
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    // What the request and the reply held is given back for the drain.
    out_ = std::string();
    parser_ = RequestParser(server_.limits);
    lane_.deadlines.set(deadline_, shared_from_this(), std::min(kDrainTime, server_.limits.idle));
    drain();
}

void Connection::drain() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                self->guarded([&] {
                                    if (self->closed_) return;
                                    if (ec) return self->close(ec == asio::error::eof);
                                    self->drain();
                                });
                            });
}

}  // namespace quadrimo

#include "view/feed_client.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "view/feed_event.h"
#include "view/feed_reception.h"

namespace quadrimo {

using asio::ip::tcp;

// The client's thread with its event loop, its connection and its two timers. Everything but the
// value handed over under the mutex belongs to that thread: each completion checks the attempt it
// was started for, so that one that was already on its way when its attempt was dropped does
// nothing.
class FeedClient::Link {
public:
    Link(FollowAddress leader, std::function<void()> changed, Timing timing);
    ~Link();

    FollowedFeed latest() const;

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void connect();
    void send(std::uint64_t attempt);
    void read(std::uint64_t attempt);
    void receive(std::string_view bytes);
    void drop();
    Clock::time_point quiet_since() const;
    void watch();
    void on_watch();
    void publish();
    void stop_here();

    const FollowAddress leader_;
    const std::function<void()> changed_;
    const Timing timing_;
    const std::string request_;

    asio::io_context io_{1};
    // The loop runs until the client is destroyed, whatever is under way.
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_ = asio::make_work_guard(io_);
    tcp::resolver resolver_{io_};
    tcp::socket socket_{io_};
    asio::steady_timer pause_{io_};  // before the next connection
    asio::steady_timer watch_{io_};  // when the leader turns silent, or the connection counts as dead

    std::uint64_t attempt_ = 0;  // one more at every connection and every drop
    std::uint64_t watches_ = 0;  // one more at every wait of watch_, so that a replaced wait does nothing
    std::optional<FeedReception> reception_;  // from the start of a connection to its drop
    std::array<char, 8192> buffer_{};
    std::chrono::milliseconds next_pause_;
    Clock::time_point attempt_started_;
    std::optional<Clock::time_point> last_heard_;
    bool delivered_ = false;  // the connection under way has brought a game
    FollowedFeed feed_;

    mutable std::mutex mutex_;
    FollowedFeed shown_;  // what latest() gives, a copy of feed_ as last published

    std::thread thread_;  // last, so that all the rest is there when it starts
};

FeedClient::Link::Link(FollowAddress leader, std::function<void()> changed, Timing timing)
    : leader_(std::move(leader)),
      changed_(std::move(changed)),
      timing_(timing),
      request_("GET /feed HTTP/1.1\r\nHost: " + host_header(leader_) + "\r\nAccept: text/event-stream\r\n\r\n"),
      next_pause_(timing.first_retry),
      thread_([this] { run(); }) {
    asio::post(io_, [this] { connect(); });
}

FeedClient::Link::~Link() {
    asio::post(io_, [this] { stop_here(); });
    thread_.join();
}

FollowedFeed FeedClient::Link::latest() const {
    const std::lock_guard lock(mutex_);
    return shown_;
}

void FeedClient::Link::run() {
    for (;;) {
        try {
            io_.run();
            return;
        } catch (...) {
            // Only memory running out gets here, in the middle of a step: the connection starts
            // over rather than be left with nothing under way.
            asio::post(io_, [this] { drop(); });
        }
    }
}

// The name is resolved at every attempt, so a leader that changed its address is found again.
void FeedClient::Link::connect() {
    const std::uint64_t attempt = ++attempt_;
    reception_.emplace();
    delivered_ = false;
    attempt_started_ = Clock::now();
    resolver_.async_resolve(
        leader_.host, std::to_string(leader_.port), tcp::resolver::numeric_service,
        [this, attempt](const asio::error_code& ec, const tcp::resolver::results_type& endpoints) {
            if (attempt != attempt_) return;
            if (ec) return drop();
            asio::async_connect(socket_, endpoints, [this, attempt](const asio::error_code& ec, const tcp::endpoint&) {
                if (attempt != attempt_) return;
                if (ec) return drop();
                send(attempt);
            });
        });
    watch();
}

void FeedClient::Link::send(std::uint64_t attempt) {
    asio::async_write(socket_, asio::buffer(request_), [this, attempt](const asio::error_code& ec, std::size_t) {
        if (attempt != attempt_) return;
        if (ec) return drop();
        read(attempt);
    });
}

void FeedClient::Link::read(std::uint64_t attempt) {
    socket_.async_read_some(asio::buffer(buffer_), [this, attempt](const asio::error_code& ec, std::size_t n) {
        if (attempt != attempt_) return;
        if (ec) return drop();
        receive(std::string_view(buffer_.data(), n));
        if (attempt == attempt_) read(attempt);
    });
}

// Once the leader's reply is accepted every byte counts as hearing from it, a comment as much as
// a game: a leader with nothing new to say is not silent.
void FeedClient::Link::receive(std::string_view bytes) {
    const bool going = reception_->take(bytes, [this](const std::string& data) {
        std::optional<ShownGame> game = parse_feed_data(data);
        if (!game) return;
        delivered_ = true;
        feed_.game = std::move(game);
    });
    if (reception_->streaming()) {
        last_heard_ = Clock::now();
        feed_.silent = false;
    }
    publish();
    if (!going) return drop();
    watch();
}

// The pause doubles while connections fail, so that a leader that is away is not hammered, and is
// short again after one that delivered, so that a leader's restart is caught up with at once.
void FeedClient::Link::drop() {
    ++attempt_;
    resolver_.cancel();
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    reception_.reset();
    if (delivered_) next_pause_ = timing_.first_retry;
    delivered_ = false;
    pause_.expires_after(next_pause_);
    next_pause_ = std::min(std::max(next_pause_ * 2, std::chrono::milliseconds(1)), timing_.longest_retry);
    pause_.async_wait([this, attempt = attempt_](const asio::error_code&) {
        if (attempt == attempt_) connect();
    });
    watch();
}

// A connection under way is dead when neither it nor the leader has brought a byte for twice the
// silence since it started: a leader that hangs, or a network that swallows packets without a
// reset, keeps a connection open for minutes otherwise.
FeedClient::Link::Clock::time_point FeedClient::Link::quiet_since() const {
    return last_heard_ ? std::max(*last_heard_, attempt_started_) : attempt_started_;
}

// One wait for whichever comes first: the leader turning silent, or the connection under way
// counting as dead. Its wake-up judges by what is heard then, not by what was when it was set.
void FeedClient::Link::watch() {
    std::optional<Clock::time_point> at;
    if (!feed_.silent) at = *last_heard_ + timing_.silence;
    if (reception_) {
        const Clock::time_point dead = quiet_since() + 2 * timing_.silence;
        at = at ? std::min(*at, dead) : dead;
    }
    const std::uint64_t wait = ++watches_;
    if (!at) {
        watch_.cancel();
        return;
    }
    watch_.expires_at(*at);
    watch_.async_wait([this, wait](const asio::error_code&) {
        if (wait == watches_) on_watch();
    });
}

void FeedClient::Link::on_watch() {
    const Clock::time_point now = Clock::now();
    if (!feed_.silent && now - *last_heard_ >= timing_.silence) {
        feed_.silent = true;
        publish();
    }
    if (reception_ && now - quiet_since() >= 2 * timing_.silence) return drop();
    watch();
}

void FeedClient::Link::publish() {
    {
        const std::lock_guard lock(mutex_);
        if (shown_ == feed_) return;
        shown_ = feed_;
    }
    if (changed_) changed_();
}

void FeedClient::Link::stop_here() {
    ++attempt_;
    resolver_.cancel();
    asio::error_code ignored;
    socket_.close(ignored);
    pause_.cancel();
    watch_.cancel();
    keep_running_.reset();
    // At once, without waiting for a name look-up under way, which cannot be called off.
    io_.stop();
}

FeedClient::FeedClient(FollowAddress leader, std::function<void()> changed, Timing timing)
    : link_(std::make_unique<Link>(std::move(leader), std::move(changed), timing)) {}

FeedClient::FeedClient(FollowAddress leader, std::function<void()> changed)
    : FeedClient(std::move(leader), std::move(changed), Timing{}) {}

FeedClient::~FeedClient() = default;

FollowedFeed FeedClient::latest() const { return link_->latest(); }

}  // namespace quadrimo

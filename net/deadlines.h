#pragma once
// The deadlines of one lane's connections. Each connection has one deadline, which it moves as its
// phase changes: by when the client must have sent more of its request, taken its reply, or ended
// the connection; none while its request is being answered. One timer serves the whole lane, and
// its wake-up acts on the deadlines that the connections have then, not on those they had when it
// was set: a deadline that was moved or taken away while the wake-up was on its way (the request
// was completed in the same pass of the event loop) never closes its connection.
// On the lane's thread only, but for clear_all once the lane has stopped.
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

namespace quadrimo {

class Connection;

class Deadlines {
    struct Entry;
    struct Queue;

public:
    using Clock = std::chrono::steady_clock;

    // Where one connection's deadline is kept; a connection holds one and hands it in.
    class Slot {
        friend class Deadlines;
        Queue* queue_ = nullptr;
        std::list<Entry>::iterator at_;
    };

    explicit Deadlines(asio::io_context& lane) : lane_(lane), timer_(lane) {}
    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;

    // The connection's deadline becomes now + after, in place of the one it had. Until then the
    // lane holds the connection.
    void set(Slot& slot, std::shared_ptr<Connection> connection, std::chrono::milliseconds after);
    // The connection has no deadline.
    void clear(Slot& slot);
    // Lets go of every connection, for a lane that has stopped.
    void clear_all();

private:
    struct Entry {
        Clock::time_point when;
        std::shared_ptr<Connection> connection;
        Slot* slot;
    };
    // The deadlines set with one length are set in order of expiry, so each length has a queue
    // whose front is due first; a lane has two lengths, the idle time and the drain's.
    struct Queue {
        std::chrono::milliseconds after;
        std::list<Entry> entries;
    };

    Queue& queue_for(std::chrono::milliseconds after);
    // The timer fires by when at the latest.
    void wake_by(Clock::time_point when);
    void on_wake(std::uint64_t wait);

    asio::io_context& lane_;
    std::list<Queue> queues_;
    asio::steady_timer timer_;
    bool waiting_ = false;
    Clock::time_point wake_at_;
    // Counts the timer's waits, so that a wake-up of a wait that was replaced does nothing.
    std::uint64_t waits_ = 0;
};

}  // namespace quadrimo

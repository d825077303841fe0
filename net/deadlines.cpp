#include "net/deadlines.h"

#include <cassert>
#include <optional>
#include <utility>

#include "net/connection.h"
#include "net/lane.h"

namespace quadrimo {

Deadlines::Queue& Deadlines::queue_for(std::chrono::milliseconds after) {
    for (Queue& q : queues_)
        if (q.after == after) return q;
    return queues_.emplace_back(Queue{after, {}});
}

void Deadlines::set(Slot& slot, std::shared_ptr<Connection> connection, std::chrono::milliseconds after) {
    assert(on_lane(lane_));
    clear(slot);
    Queue& queue = queue_for(after);
    const Clock::time_point when = Clock::now() + after;
    queue.entries.push_back(Entry{when, std::move(connection), &slot});
    slot.queue_ = &queue;
    slot.at_ = std::prev(queue.entries.end());
    wake_by(when);
}

void Deadlines::clear(Slot& slot) {
    assert(on_lane(lane_));
    if (!slot.queue_) return;
    // The connection may be held only here: it goes once its slot no longer names the entry.
    const std::shared_ptr<Connection> keep = std::move(slot.at_->connection);
    slot.queue_->entries.erase(slot.at_);
    slot.queue_ = nullptr;
}

void Deadlines::clear_all() {
    for (Queue& q : queues_)
        for (Entry& e : q.entries) e.slot->queue_ = nullptr;
    queues_.clear();
    timer_.cancel();
    waiting_ = false;
}

void Deadlines::wake_by(Clock::time_point when) {
    // The wait under way ends first, and looks again.
    if (waiting_ && wake_at_ < when) return;
    waiting_ = true;
    wake_at_ = when;
    // Cancels a wait for later; its wake-up, even one already on its way, is no longer the current.
    timer_.expires_at(when);
    timer_.async_wait([this, wait = ++waits_](const asio::error_code&) { on_wake(wait); });
}

// Only the deadlines that this wait was for are acted on: one set since, even if due by now, waits
// for the next wake-up, which comes after the event loop has looked at the sockets again, so that
// a request whose last bytes came in time is read before its deadline is looked at.
void Deadlines::on_wake(std::uint64_t wait) {
    if (wait != waits_) return;
    waiting_ = false;
    std::optional<Clock::time_point> next;
    for (Queue& q : queues_) {
        while (!q.entries.empty() && q.entries.front().when <= wake_at_) {
            Entry due = std::move(q.entries.front());
            q.entries.pop_front();
            due.slot->queue_ = nullptr;
            due.connection->deadline_passed();
        }
        if (!q.entries.empty() && (!next || q.entries.front().when < *next)) next = q.entries.front().when;
    }
    if (next) wake_by(*next);
}

}  // namespace quadrimo

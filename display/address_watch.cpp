#include "display/address_watch.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace quadrimo {

class AddressWatch::SharedLookup {
public:
    explicit SharedLookup(Lookup lookup) : lookup_(std::move(lookup)) {}

    // Every watch of this look-up keeps its state under this lock and is told of changes through
    // this condition, so that a worker waits for the look-up in flight and for its watch's end in
    // one wait.
    std::mutex mutex;
    std::condition_variable changed;

    // The rest is called with the lock held.

    // The number of the look-up in flight, if one is.
    std::optional<std::uint64_t> in_flight() const {
        if (!in_flight_) return std::nullopt;
        return returned_ + 1;
    }

    // The result of the look-up numbered `awaited`, or of a later one, once it returns; whatever
    // the last one found when gone() holds first.
    template <typename Gone>
    std::optional<std::string> result_of(std::unique_lock<std::mutex>& lock, std::uint64_t awaited, Gone gone) {
        changed.wait(lock, [&] { return returned_ >= awaited || gone(); });
        return last_found_;
    }

    // A look-up run on this thread, with the lock let go meanwhile; its result is also that of
    // every watch that joined it. Nothing when it failed.
    std::optional<std::string> run(std::unique_lock<std::mutex>& lock) {
        in_flight_ = true;
        lock.unlock();
        std::optional<std::string> found;
        try {
            found = lookup_();
        } catch (...) {
            // A failed look-up tells nothing new: the address shown stays.
        }
        lock.lock();
        in_flight_ = false;
        ++returned_;
        last_found_ = found;
        changed.notify_all();
        return found;
    }

private:
    const Lookup lookup_;
    bool in_flight_ = false;
    std::uint64_t returned_ = 0;
    std::optional<std::string> last_found_;
};

struct AddressWatch::State {
    State(std::shared_ptr<SharedLookup> l, std::chrono::milliseconds i) : lookup(std::move(l)), interval(i) {}
    const std::shared_ptr<SharedLookup> lookup;
    const std::chrono::milliseconds interval;
    // Under the look-up's lock.
    std::optional<std::string> latest;
    bool returned_once = false;
    bool watch_gone = false;
};

std::shared_ptr<AddressWatch::SharedLookup> AddressWatch::share(Lookup lookup) {
    return std::make_shared<SharedLookup>(std::move(lookup));
}

AddressWatch::AddressWatch(std::shared_ptr<SharedLookup> lookup, std::chrono::milliseconds interval)
    : state_(std::make_shared<State>(std::move(lookup), interval)) {
    // Joined here rather than when the worker first runs, which may be after that look-up returned.
    std::optional<std::uint64_t> joined;
    {
        const std::lock_guard lock(state_->lookup->mutex);
        joined = state_->lookup->in_flight();
    }
    std::thread([state = state_, joined] { look_up_until_gone(*state, joined); }).detach();
}

AddressWatch::AddressWatch(Lookup lookup, std::chrono::milliseconds interval)
    : AddressWatch(share(std::move(lookup)), interval) {}

AddressWatch::~AddressWatch() {
    {
        const std::lock_guard lock(state_->lookup->mutex);
        state_->watch_gone = true;
    }
    state_->lookup->changed.notify_all();
}

std::optional<std::string> AddressWatch::latest() const {
    const std::lock_guard lock(state_->lookup->mutex);
    return state_->latest;
}

std::optional<std::string> AddressWatch::first(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->lookup->mutex);
    state_->lookup->changed.wait_for(lock, timeout, [this] { return state_->returned_once; });
    return state_->latest;
}

void AddressWatch::look_up_until_gone(State& state, std::optional<std::uint64_t> joined) {
    SharedLookup& shared = *state.lookup;
    const auto gone = [&state] { return state.watch_gone; };
    std::unique_lock lock(shared.mutex);
    while (!gone()) {
        std::optional<std::string> found = joined ? shared.result_of(lock, *joined, gone) : shared.run(lock);
        if (gone()) return;
        if (found) state.latest = std::move(found);
        state.returned_once = true;
        shared.changed.notify_all();
        // A machine without an address yet (its network still coming up at boot) is looked at
        // again sooner, so that the address is on the screen moments after it has one.
        const bool addressed = state.latest && !state.latest->empty();
        if (shared.changed.wait_for(lock, addressed ? state.interval : state.interval / 4, gone)) return;
        joined = shared.in_flight();
    }
}

}  // namespace quadrimo

#include "display/address_watch.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quadrimo {

struct AddressWatch::Shared {
    Shared(Lookup l, std::chrono::milliseconds i) : lookup(std::move(l)), interval(i) {}
    const Lookup lookup;
    const std::chrono::milliseconds interval;
    std::mutex mutex;
    // A look-up returned, or the watch went.
    std::condition_variable changed;
    std::optional<std::string> latest;
    bool returned_once = false;
    bool watch_gone = false;
};

AddressWatch::AddressWatch(Lookup lookup, std::chrono::milliseconds interval)
    : shared_(std::make_shared<Shared>(std::move(lookup), interval)) {
    std::thread([shared = shared_] { look_up_until_gone(*shared); }).detach();
}

AddressWatch::~AddressWatch() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->watch_gone = true;
    }
    shared_->changed.notify_all();
}

std::optional<std::string> AddressWatch::latest() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

std::optional<std::string> AddressWatch::first(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, timeout, [this] { return shared_->returned_once; });
    return shared_->latest;
}

void AddressWatch::look_up_until_gone(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    do {
        lock.unlock();
        std::optional<std::string> found;
        try {
            found = shared.lookup();
        } catch (...) {
            // A failed look-up tells nothing new: the address shown stays.
        }
        lock.lock();
        if (shared.watch_gone) return;
        if (found) shared.latest = std::move(found);
        shared.returned_once = true;
        shared.changed.notify_all();
    } while (!shared.changed.wait_for(lock, shared.interval, [&shared] { return shared.watch_gone; }));
}

}  // namespace quadrimo
